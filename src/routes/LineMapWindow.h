#pragma once

#include "LineGeometry.h"
#include "LineMapPainter.h"

#include <QDialog>
#include <QWidget>

class QPushButton;
class QTreeWidget;

// The picture of one line on screen: the wheel zooms about the pointer, the
// left button drags it, +/- and the arrow keys do the same from the
// keyboard; hovering a dot shows the station's row as a tooltip.
class CLineMapView : public QWidget
{
    Q_OBJECT

public:
    explicit CLineMapView(QWidget* parent = nullptr);

    // Shows `line` fitted to the widget; the map must outlive the view.
    void SetLine(const LineGeometry::LineMap* line);
    void FitWhole();
    void SetHighlightRow(int row);
    int HighlightRow() const { return m_highlightRow; }

    const LineMapPainter::View& CurrentView() const { return m_view; }
    QSizeF PictureSize() const { return QSizeF(size()); }

    // The tooltip for the station under `pos`, empty when there is none.
    QString TooltipAt(QPointF pos) const;

    QSize sizeHint() const override { return {640, 480}; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void zoomAbout(QPointF pos, double factor);
    void panBy(QPointF pixels);

    const LineGeometry::LineMap* m_line = nullptr;
    LineMapPainter::View m_view;
    int m_highlightRow = -1;
    // Until the user zooms or pans, a resize fits the whole line again.
    bool m_fitted = true;
    bool m_dragging = false;
    QPointF m_dragFrom;
};

// "线路图 - <line>": the picture, the list of stations that cannot be drawn
// or look mistyped beside it, "适合全图", "保存图片" and "关闭". Modal, like
// the list dialogs it opens from, through ModalDialogs::Run.
class CLineMapWindow : public QDialog
{
    Q_OBJECT

public:
    // Reads the line's stations; Loaded() tells whether that worked (the
    // failure has then been told to the user). The station equal to
    // `highlight` in every column is highlighted (none when it is empty).
    CLineMapWindow(const QString& lineName, const RouteStore::StationRecord& highlight, QWidget* parent = nullptr);

    bool Loaded() const { return m_loaded; }
    const LineGeometry::LineMap& Map() const { return m_map; }

    // What both lists do: opens the window for `lineName` with `highlight`
    // highlighted. A line that cannot be read, or has no station, is told
    // instead.
    static void Open(QWidget* parent, const QString& lineName, const RouteStore::StationRecord& highlight);

    // The save dialog as "保存图片" shows it: SVG or PNG, opening on
    // `storedPath` or the exports' last folder.
    static std::unique_ptr<class QFileDialog> CreateImageFileDialog(QWidget* parent, const QString& storedPath);

    // The size the saved picture is drawn at.
    static QSize SavedImageSize() { return {1600, 1200}; }

private slots:
    void OnFit();
    void OnSaveImage();
    void OnFindingSelected();

private:
    void fillFindings();

    LineGeometry::LineMap m_map;
    bool m_loaded = false;
    CLineMapView* m_view;
    QTreeWidget* m_findings;
    // As the exports keep theirs: offered again only after a failed save.
    QString m_imagePath;
};
