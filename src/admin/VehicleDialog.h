#pragma once

#include "VehicleStore.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;

// Adds a vehicle (no SIM number given) or changes one. Stays open after a
// save, and Enter saves; "关闭", Escape or the close box end it (rejected).
class CVehicleDialog : public QDialog
{
    Q_OBJECT

public:
    enum { IDD = 134 };

    explicit CVehicleDialog(const QString& editedSimId, QWidget* parent = nullptr);

    // The SIM number of the vehicle being changed; empty while adding. It
    // follows a saved change of the SIM number.
    QString EditedSimId() const { return m_editedSimId; }

private slots:
    void OnSave();

private:
    void showVehicle(const VehicleRecord& vehicle);
    // Shows a row the database now holds (after a merge), maker included.
    void showStored(const VehicleRecord& vehicle);
    // Saves a change, merged with what other operators changed meanwhile.
    void saveChange(const VehicleRecord& typed);
    // A field's stored text as the operator reads it (a choice's entry).
    QString fieldDisplay(int field, const QString& value) const;
    // False, after telling the user and focusing the field, when the SIM
    // number is empty or the alarm speed is no whole number.
    bool readControls(VehicleRecord& vehicle);

    QString m_editedSimId;
    // The vehicle as this editor last read or wrote it: what a save compares
    // with the vehicle as it is now.
    VehicleRecord m_loaded;

    QLineEdit* m_sim;
    QLineEdit* m_gpsId;
    QComboBox* m_manufacturer;
    QComboBox* m_commType;
    QLineEdit* m_password;
    QComboBox* m_lcd;
    QDateTimeEdit* m_registered;

    QLineEdit* m_serviceNumber;
    QComboBox* m_serviceNumberSet;
    QLineEdit* m_smsCenter;
    QComboBox* m_smsCenterSet;
    QLineEdit* m_monitorTel;
    QLineEdit* m_resetPhone;
    QComboBox* m_telState;
    QLineEdit* m_alarmSpeed;
    QComboBox* m_saveMode;
    QComboBox* m_inUse;

    QLineEdit* m_vehicleNumber;
    QLineEdit* m_plate;
    QLineEdit* m_driver1;
    QLineEdit* m_driver2;
    QLineEdit* m_driverPhone;
    QLineEdit* m_driverMobile;
    QLineEdit* m_businessType;
    QLineEdit* m_remark;
};
