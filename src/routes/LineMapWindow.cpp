/*
 * CLineMapView is the interactive picture. It keeps a pointer to a LineMap it does not own plus
 * its own View, turns wheel turns, keys and drags into zooms and pans through LineMapPainter, and
 * repaints with Paint. m_fitted records whether the view still shows the whole line, so a resize
 * refits only until the user zooms, pans or a highlight recentres. CLineMapWindow reads the line's
 * rows through DbThread, builds and owns the LineMap, hands its address to the view, fills the
 * findings list and turns a selection there into the view's highlight. Open runs the window
 * modally only when loading worked and the line has rows.
 */
#include "LineMapWindow.h"

#include "LineStationListDialog.h"
#include "RouteStore.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "model/CsvExport.h"
#include "ui/CsvExportRunner.h"
#include "ui/FileDialogLocale.h"
#include "ui/FormParts.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>

using namespace FormParts;

namespace {
// One notch of the wheel, or one press of + or -.
constexpr double kZoomStep = 1.25;
// One press of an arrow key, in pixels.
constexpr double kPanStep = 40.0;

// The reason last: it is the longest, and stretches.
enum FindingColumn { StationColumn, SimColumn, DrawnColumn, ReasonColumn };
} // namespace

// StrongFocus lets the zoom and arrow keys reach the picture after a click or a Tab.
CLineMapView::CLineMapView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("picture"));
    setAccessibleName(QStringLiteral("线路图"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setMinimumSize(240, 180);
}

// Only the pointer is kept, so the LineMap must stay alive and unchanged while the view shows it.
// Setting it refits at the current size.
void CLineMapView::SetLine(const LineGeometry::LineMap* line)
{
    m_line = line;
    FitWhole();
}

void CLineMapView::FitWhole()
{
    // Without a line the view is left as it was, but m_fitted is still set so that a later resize
    // refits.
    if (m_line)
        m_view = LineMapPainter::Fit(*m_line, PictureSize());
    m_fitted = true;
    update();
}

void CLineMapView::SetHighlightRow(int row)
{
    // The row is stored even while hidden, so the first paint shows it highlighted.
    m_highlightRow = row;
    // Before the window shows, the picture has no size of its own yet: the
    // fit that the first resize makes shows every station anyway.
    if (m_line && row >= 0 && isVisible()) {
        // A highlighted station out of sight is brought to the middle.
        for (const LineGeometry::PlacedStation& p : m_line->placed) {
            if (p.row != row)
                continue;
            const QPointF at = LineMapPainter::ToScreen(m_view, PictureSize(), p.ground);
            // Only a dot whose centre falls outside the widget moves the view; the scale is kept.
            // Clearing m_fitted stops the next resize from undoing the recentring.
            if (!rect().contains(at.toPoint())) {
                m_view.centre = p.ground;
                m_fitted = false;
            }
            break;
        }
    }
    update();
}

QString CLineMapView::TooltipAt(QPointF pos) const
{
    if (!m_line)
        return {};
    // Row indexes come from StationAt and are checked against rows before use.
    const int row = LineMapPainter::StationAt(*m_line, m_view, PictureSize(), pos);
    if (row < 0 || row >= m_line->rows.size())
        return {};
    const RouteStore::StationRecord& s = m_line->rows[row];
    // Paired by position with CLineStationListDialog::ColumnHeaders, so this order must follow
    // that column order. Extra entries on either side are dropped.
    const QStringList values = {s.stationName, s.simId,     s.lineName,  s.upDown,
                                s.latitude,    s.longitude, s.direction, s.stationNumber};
    const QStringList headers = CLineStationListDialog::ColumnHeaders();
    QStringList lines;
    for (int i = 0; i < values.size() && i < headers.size(); ++i)
        lines << QStringLiteral("%1：%2").arg(headers[i], values[i]);
    // Every reason the station looks mistyped is added as its own 可疑 line after the fields.
    for (const LineGeometry::PlacedStation& p : m_line->placed)
        if (p.row == row)
            for (const QString& why : p.suspicions)
                lines << QStringLiteral("可疑：%1").arg(why);
    return lines.join(QLatin1Char('\n'));
}

bool CLineMapView::event(QEvent* event)
{
    // Tool tip events are always consumed here. When no dot is under the pointer, any visible tip
    // is hidden and the event is marked ignored.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = TooltipAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void CLineMapView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Until SetLine is given a line, the widget shows only white.
    if (!m_line) {
        painter.fillRect(rect(), Qt::white);
        return;
    }
    LineMapPainter::Paint(painter, PictureSize(), *m_line, m_view, m_highlightRow);
}

void CLineMapView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A refit happens only while the whole line is shown. After a zoom or pan, resizing keeps the
    // chosen view.
    if (m_fitted)
        FitWhole();
}

void CLineMapView::wheelEvent(QWheelEvent* event)
{
    // Standard wheels report 120 per notch. Finer devices give fractions, which pow turns into
    // partial steps: a delta of 60 zooms by 1.25^0.5, about 1.118. A purely horizontal scroll
    // gives 0 and is passed on.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) {
        event->ignore();
        return;
    }
    zoomAbout(event->position(), std::pow(kZoomStep, notches));
    event->accept();
}

void CLineMapView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A left press starts a drag; other buttons go to QWidget.
    m_dragging = true;
    m_dragFrom = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void CLineMapView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Each move pans by the distance since the previous event, then takes the new position as the
    // start, so the steps add up to the whole drag.
    panBy(event->position() - m_dragFrom);
    m_dragFrom = event->position();
}

void CLineMapView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        // The last stretch between the final move and the release is applied before the drag ends.
        panBy(event->position() - m_dragFrom);
        m_dragging = false;
        unsetCursor();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void CLineMapView::keyPressEvent(QKeyEvent* event)
{
    // Keyboard zooms keep the ground at the widget's middle fixed. Key_Equal zooms in too, for the
    // unshifted key that carries + on many layouts.
    const QPointF middle(width() / 2.0, height() / 2.0);
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAbout(middle, kZoomStep);
        return;
    case Qt::Key_Minus:
        zoomAbout(middle, 1.0 / kZoomStep);
        return;
    // An arrow moves the picture the way a drag in that direction would.
    case Qt::Key_Left:
        // Each press pans 40 pixels whatever the scale, so the ground distance follows the zoom.
        panBy({kPanStep, 0.0});
        return;
    case Qt::Key_Right:
        panBy({-kPanStep, 0.0});
        return;
    case Qt::Key_Up:
        panBy({0.0, kPanStep});
        return;
    case Qt::Key_Down:
        panBy({0.0, -kPanStep});
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void CLineMapView::zoomAbout(QPointF pos, double factor)
{
    // Any zoom, including one fully held back by the scale limits, counts as leaving the fitted
    // view.
    m_view = LineMapPainter::ZoomedAbout(m_view, PictureSize(), pos, factor);
    m_fitted = false;
    update();
}

void CLineMapView::panBy(QPointF pixels)
{
    // The ground follows the pointer: east when dragged right, north when
    // dragged down.
    m_view.centre -= QPointF(pixels.x() * m_view.metresPerPixel, -pixels.y() * m_view.metresPerPixel);
    m_fitted = false;
    update();
}

CLineMapWindow::CLineMapWindow(const QString& lineName, const RouteStore::StationRecord& highlight, QWidget* parent)
    : QDialog(parent)
    , m_view(new CLineMapView(this))
    , m_findings(new QTreeWidget(this))
{
    setWindowTitle(QStringLiteral("线路图 - %1").arg(lineName));
    setAccessibleName(windowTitle());

    QVector<RouteStore::StationRecord> rows;
    QString error;
    // The lambda captures rows and error by reference. The connection's error text is read only
    // when loading failed, and Call's result becomes m_loaded.
    m_loaded = DbThread::Call([&] {
        const bool ok = RouteStore::LoadLineStations(lineName, &rows);
        if (!ok)
            error = theConnection.LastError();
        return ok;
    });
    // On failure m_map stays empty and the message is shown under the caller's parent. The window
    // is still built, and Open checks Loaded before showing it.
    if (m_loaded)
        m_map = LineGeometry::Build(lineName, rows);
    else
        MessageBoxes::showResult(parent, QStringLiteral("读取线路%1的站点失败！").arg(lineName),
                                 error.trimmed());

    m_findings->setObjectName(QStringLiteral("findings"));
    m_findings->setAccessibleName(QStringLiteral("未画出及可疑的站点"));
    m_findings->setRootIsDecorated(false);
    m_findings->setUniformRowHeights(true);
    m_findings->setHeaderLabels({QStringLiteral("站点"), QStringLiteral("SIM卡号"), QStringLiteral("图上"),
                                 QStringLiteral("原因")});
    // Columns size to their contents.
    m_findings->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Selecting a finding highlights its station on the picture.
    connect(m_findings, &QTreeWidget::itemSelectionChanged, this, &CLineMapWindow::OnFindingSelected);

    auto* findingsLabel = new QLabel(QStringLiteral("未画出及可疑的站点："), this);
    findingsLabel->setBuddy(m_findings);
    auto* side = new QWidget(this);
    auto* sideLayout = new QGridLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(findingsLabel, 0, 0);
    sideLayout->addWidget(m_findings, 1, 0);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(m_view);
    splitter->addWidget(side);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    // Neither pane can be dragged shut, so the findings list cannot be hidden by the splitter.
    splitter->setChildrenCollapsible(false);

    QPushButton* fit = FormButton(this, QStringLiteral("适合全图"), QStringLiteral("fit"));
    QPushButton* save = FormButton(this, QStringLiteral("保存图片"), QStringLiteral("save"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));
    connect(fit, &QPushButton::clicked, this, &CLineMapWindow::OnFit);
    connect(save, &QPushButton::clicked, this, &CLineMapWindow::OnSaveImage);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(splitter, 0, 0, 1, 4);
    layout->addWidget(fit, 1, 0);
    layout->addWidget(save, 1, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(close, 1, 3);
    layout->setRowStretch(0, 1);
    resize(1000, 640);
    // Splitter sizes are set after the window is resized to 1000×640, so the picture takes the
    // larger share from the start.
    splitter->setSizes({640, 360});

    // Called before the window is shown, so this first fit uses a provisional size. The resize on
    // showing refits because m_fitted is still set.
    m_view->SetLine(&m_map);
    fillFindings();
    // One SIM number may stand for several stations of a line: every column
    // tells which row was meant.
    const auto same = [](const RouteStore::StationRecord& a, const RouteStore::StationRecord& b) {
        return a.stationName == b.stationName && a.simId == b.simId && a.lineName == b.lineName
            && a.upDown == b.upDown && a.latitude == b.latitude && a.longitude == b.longitude
            && a.direction == b.direction && a.stationNumber == b.stationNumber;
    };
    // An empty SIM number means no station was asked for. Otherwise the first row equal in every
    // column is highlighted; since the window is not visible yet, SetHighlightRow only stores the
    // row.
    if (!highlight.simId.isEmpty())
        for (int r = 0; r < m_map.rows.size(); ++r)
            if (same(m_map.rows[r], highlight)) {
                m_view->SetHighlightRow(r);
                break;
            }
    // Focus goes to the picture so + - and the arrows work without a click.
    m_view->setFocus();
}

void CLineMapWindow::Open(QWidget* parent, const QString& lineName, const RouteStore::StationRecord& highlight)
{
    // The window lives on the stack for the whole modal run. A failed load has already been
    // reported by the constructor.
    CLineMapWindow window(lineName, highlight, parent);
    if (!window.Loaded())
        return;
    if (window.Map().rows.isEmpty()) {
        // An empty picture would look like a drawing that failed.
        MessageBoxes::showResult(parent, QStringLiteral("线路%1还没有站点！").arg(lineName));
        return;
    }
    // Rows exist here even if none could be placed; the picture then shows its own message and the
    // list names every row.
    ModalDialogs::Run(window);
}

void CLineMapWindow::fillFindings()
{
    // Cleared first so a refill never duplicates entries.
    m_findings->clear();
    for (const LineGeometry::Finding& f : m_map.findings) {
        // Row indexes outside rows are skipped rather than read.
        if (f.row < 0 || f.row >= m_map.rows.size())
            continue;
        const RouteStore::StationRecord& s = m_map.rows[f.row];
        auto* item = new QTreeWidgetItem(m_findings);
        item->setText(StationColumn, QStringLiteral("%1 (%2)").arg(s.stationName, s.stationNumber));
        item->setText(SimColumn, s.simId);
        item->setText(ReasonColumn, f.reason);
        item->setToolTip(ReasonColumn, f.reason); // whole, when the column cuts it
        // The drawn ones wear the red ring on the picture; the others are
        // nowhere else to be seen.
        item->setText(DrawnColumn, f.drawn ? QStringLiteral("可疑（红圈）") : QStringLiteral("未画出"));
        if (f.drawn)
            item->setForeground(DrawnColumn, QColor(0xd6, 0x1f, 0x1f));
        // The row and drawn flag are stored on the item, and OnFindingSelected reads them back.
        item->setData(StationColumn, Qt::UserRole, f.row);
        item->setData(DrawnColumn, Qt::UserRole, f.drawn);
    }
}

void CLineMapWindow::OnFit()
{
    m_view->FitWhole();
}

void CLineMapWindow::OnFindingSelected()
{
    // Only the first selected item is used. Clearing the selection leaves the current highlight as
    // it is.
    const QList<QTreeWidgetItem*> chosen = m_findings->selectedItems();
    if (chosen.isEmpty())
        return;
    // An undrawn station has no dot to point at.
    if (chosen.first()->data(DrawnColumn, Qt::UserRole).toBool())
        m_view->SetHighlightRow(chosen.first()->data(StationColumn, Qt::UserRole).toInt());
    else
        m_view->SetHighlightRow(-1);
}

std::unique_ptr<QFileDialog> CLineMapWindow::CreateImageFileDialog(QWidget* parent, const QString& storedPath)
{
    auto dialog = std::make_unique<QFileDialog>(parent, QStringLiteral("另存为"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    UseProgramLocale(*dialog);
    const QStringList filters = {QStringLiteral("SVG 图片 (*.svg)"), QStringLiteral("PNG 图片 (*.png)")};
    dialog->setNameFilters(filters);
    // A name typed without a suffix gets the chosen filter's, as the exports do.
    dialog->setDefaultSuffix(QStringLiteral("svg"));
    QFileDialog* d = dialog.get();
    // The dialog itself is the connection's context, so the lambda cannot outlive it. A filter
    // containing *.png switches the suffix to png; any other filter switches it back to svg.
    QObject::connect(d, &QFileDialog::filterSelected, d, [d](const QString& filter) {
        d->setDefaultSuffix(filter.contains(QLatin1String("*.png")) ? QStringLiteral("png") : QStringLiteral("svg"));
    });
    // After a failed save m_imagePath still holds the rejected name, so the dialog reopens on it.
    // Otherwise it opens in the last export folder, if that is still a directory.
    if (!storedPath.isEmpty()) {
        dialog->selectFile(storedPath);
    } else {
        const QString folder = CsvExportRunner::LastExportFolder();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            dialog->setDirectory(folder);
    }
    dialog->setAccessibleName(dialog->windowTitle());
    return dialog;
}

void CLineMapWindow::OnSaveImage()
{
    const std::unique_ptr<QFileDialog> dialog = CreateImageFileDialog(this, m_imagePath);
    // The chosen path is read back from m_imagePath once the dialog is accepted.
    if (!CsvExportRunner::ChooseFileWith(*dialog, m_imagePath))
        return;
    const QString chosen = m_imagePath;

    QString error;
    // SaveImage fits the whole line itself, so the file ignores the window's zoom and pan. Passing
    // -1 leaves the highlight out of the file.
    if (!LineMapPainter::SaveImage(chosen, m_map, SavedImageSize(), -1, &error)) {
        MessageBoxes::showResult(this, error);
        return;
    }
    // Cleared only on success, so the next save starts from the export folder instead of the file
    // just written.
    m_imagePath.clear();
    MessageBoxes::showDone(this, ExportDoneMessage());
}
