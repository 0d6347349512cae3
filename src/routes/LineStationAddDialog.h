#pragma once

#include <QDialog>

class QComboBox;
class QLineEdit;

// Adds one station of a bus line at a time. Stays open with its texts after
// an add, ready for the next station; "关闭" or Escape end it. Enter in a
// field adds, as "确定" does.
class CLineStationAddDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 147 };

    explicit CLineStationAddDialog(QWidget* parent = nullptr);

private slots:
    void AddLineStation();

private:
    QLineEdit* m_stationName;
    QLineEdit* m_sim;
    QLineEdit* m_line;
    QComboBox* m_upDown;
    QLineEdit* m_latitude;
    QLineEdit* m_longitude;
    QLineEdit* m_direction;
    QLineEdit* m_stationNumber;
};
