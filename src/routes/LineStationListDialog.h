#pragma once

#include <QDialog>

class CSortableList;
class QKeyEvent;

// Every station of every bus line: delete one, or open the add dialog. The
// list is loaded once, when the dialog opens; adds made meanwhile show the
// next time. "关闭", Escape or Enter in the list end it.
class CLineStationListDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 144 };

    explicit CLineStationListDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnAdd();
    void DeleteLineStation();

private:
    void LoadLineStations();

    CSortableList* m_list;
};
