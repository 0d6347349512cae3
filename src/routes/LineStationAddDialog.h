#pragma once

#include "RouteStore.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

// Adds one station of a bus line at a time. Stays open with its texts after
// an add, ready for the next station; "关闭" or Escape end it. Enter in a
// field adds, as "确定" does. A latitude or longitude that is no number in
// range is refused; one that looks swapped, or far from the line's other
// stations, is asked about first. What is stored is the text as typed.
class CLineStationAddDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 147 };

    explicit CLineStationAddDialog(QWidget* parent = nullptr);

private slots:
    void AddLineStation();

private:
    // The typed coordinates read as numbers in range, or asked about and
    // confirmed when they look swapped or far from the line's other
    // stations. False when refused or taken back; the user has been told.
    bool CoordinatesAccepted(const RouteStore::StationRecord& station);

    QLineEdit* m_stationName;
    QLineEdit* m_sim;
    QLineEdit* m_line;
    QComboBox* m_upDown;
    QLineEdit* m_latitude;
    QLineEdit* m_longitude;
    QLineEdit* m_direction;
    QLineEdit* m_stationNumber;
};
