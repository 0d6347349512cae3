#pragma once

#include <QDialog>

class CSortableList;
class QKeyEvent;

// Every vehicle's bus line: delete one, or open the add dialog. The list is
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

private:
    void LoadVehicleLines();

    CSortableList* m_list;
};
