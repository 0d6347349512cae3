#pragma once

#include <QDialog>
#include <QStringList>

class CSortableList;
class QKeyEvent;

// Every station of every bus line: delete one, open the add dialog, or see
// the selected station's line as a picture (线路图). The
// list is loaded once, when the dialog opens; adds made meanwhile show the
// next time. "关闭", Escape or Enter in the list end it.
class CLineStationListDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 144 };

    explicit CLineStationListDialog(QWidget* parent = nullptr);

    // The list's eight headers, in column order (the line map's tooltip
    // names a station's values by them too).
    static QStringList ColumnHeaders();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnAdd();
    void DeleteLineStation();
    void OnLineMap();

private:
    void LoadLineStations();

    CSortableList* m_list;
};
