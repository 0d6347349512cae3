#pragma once

#include "db/WriteResult.h"
#include "model/RowMerge.h"
#include "model/RowSink.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The database side of the vehicle dialogs, free of widgets. Vehicles are
// keyed by the SIM number of their terminal.

// One vehicle as the editor shows it. The choice values are the indexes of
// the editor's entries (-1 when none is chosen); the defaults are what a new
// vehicle starts with.
struct VehicleRecord
{
    QString simId;
    int isUse = 1;
    int isSmsCenterNoSet = 1;
    int isSaveMode = 1;
    int isCenterServerNoSet = 1;
    QString vehicleNumber;
    QString licensePlate;
    QString chauffeurName1;
    QString chauffeurName2;
    QString chauffeurPhone;
    QString chauffeurMobile;
    QString gpsId;
    int commType = 1;
    int manufacturerId = -1; // GpsManufacturer.ManufacturerID
    QString terminalPassword;
    int haveLcdMenu = 1;
    QString smsCenterNo;
    QString centerServerNo;
    QString monitorTel;
    int telState = 0;
    QString resetPhone;
    int alarmSpeed = 0;
    QString carTransType;
    QDateTime registerDate; // written as "yyyy-MM-dd HH:mm:ss"; an invalid one as empty text
    QString remark;         // read for the editor, never written
};

// One entry of the editor's manufacturer box.
struct ManufacturerEntry
{
    int id = 0;
    QString name; // as stored, blanks kept
};

// Every manufacturer in the database's order; empty when the query fails.
QList<ManufacturerEntry> LoadManufacturerEntries();

// Reads the vehicle `simId` into `vehicle`. A RegisterDate that is empty or
// names no real date leaves vehicle.registerDate as it was. False when there
// is no such vehicle or the query fails; `vehicle` is then untouched.
bool LoadVehicle(const QString& simId, VehicleRecord& vehicle);

// Adds `vehicle` with motorcadeid '1'; refuses a SIM number in use
// (Duplicate). Every text is stored whole, whatever its length, as far as the
// column takes it; a refusal comes back with the database's words.
[[nodiscard]] WriteResult AddVehicle(const VehicleRecord& vehicle);

// Saves `vehicle` over the vehicle `editedSimId`; motorcadeid and Remark stay
// as they are. A changed SIM number must be free (exact comparison), and it
// is carried into the vehicle's account links in the same transaction: either
// both change or neither. No other table is touched. Failed when the vehicle
// is no longer there.
[[nodiscard]] WriteResult ChangeVehicle(const QString& editedSimId, const VehicleRecord& vehicle);

// The fields a save writes, as text, in the update's order (the SIM number
// first; the remark is never written), with what the operator calls them. A
// registration date that names no date is the empty text.
const QStringList& VehicleFieldLabels();
QStringList VehicleFields(const VehicleRecord& vehicle);
// `base` with the fields of `fields` (as VehicleFields gives them) put in.
VehicleRecord VehicleFromFields(const QStringList& fields, const VehicleRecord& base);

// Saves `typed` over the vehicle the editor loaded as `loaded` (its simId is
// the key), merging with the vehicle as it is stored now, read locked inside
// the save's transaction: what only another operator changed stays theirs,
// what only this one changed is written. A clash (both changed a field, or
// this one changed the SIM number while another changed the vehicle) in a
// field not listed in `mineWins` writes nothing and comes back Clashed;
// those listed are written as typed ("用我的值覆盖"). A changed SIM number
// must be free and is carried into the account links in the same
// transaction. Gone when the vehicle was deleted meanwhile.
[[nodiscard]] MergedSave SaveVehicleMerged(const VehicleRecord& loaded, const VehicleRecord& typed,
                                           const QList<int>& mineWins = {});

// Deletes the vehicle and its account links in one transaction: when the
// vehicle cannot be deleted, its links stay. A SIM number that names no
// vehicle deletes nothing and is done.
[[nodiscard]] WriteResult DeleteVehicle(const QString& simId);

// Deletes the vehicle of `listed` (a row as LoadVehicleListRows gave it, the
// SIM number first) and its links in one transaction, but only when the
// vehicle, read locked, still reads as `listed`; otherwise nothing is deleted
// and the row as it reads now comes back. A SIM number that names no vehicle
// deletes its links only, as DeleteVehicle does.
[[nodiscard]] CheckedDelete DeleteVehicleAsListed(const QStringList& listed);

// The rows of the vehicle list, ordered by SIM number: SIM number, machine
// number, communication mode, manufacturer name, vehicle number, plate.
// Two queries whatever the number of vehicles (the makers' names are read
// once). False when the vehicle query fails.
bool LoadVehicleListRows(const RowSink& addRow);
