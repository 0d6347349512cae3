#pragma once

#include <QDialog>

class CSortableList;
class QKeyEvent;

// Every vehicle's bus line: delete one, open the add dialog, or double-click
// a row to see its line as a picture (线路图). The list is
// loaded once, when the dialog opens; adds made meanwhile show the next time.
// "关闭", Escape or Enter in the list end it.
class CVehicleLineListDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 143 };

    explicit CVehicleLineListDialog(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void OnAdd();
    void DeleteVehicleLine();
    void OnLineMap();

private:
    void LoadVehicleLines();

    CSortableList* m_list;
};
