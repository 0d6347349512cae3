#pragma once

#include <QDialog>

class QLineEdit;

// Assigns one vehicle (by SIM number) to a bus line at a time. Stays open
// with its texts after an add, ready for the next one; "关闭" or Escape end
// it. Enter in a field adds, as "确定" does.
class CVehicleLineAddDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 145 };

    explicit CVehicleLineAddDialog(QWidget* parent = nullptr);

private slots:
    void AddVehicleLine();

private:
    QLineEdit* m_sim;
    QLineEdit* m_line;
};
