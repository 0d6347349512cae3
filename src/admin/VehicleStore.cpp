#include "VehicleStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/CodeTables.h"
#include "model/DateText.h"
#include "model/Lookups.h"
#include "model/Statements.h"

#include <QVariantList>

namespace {
// An empty field is stored as empty text on every backend, never as NULL
// (Qt binds a null QString as NULL).
QVariant text(const QString& value)
{
    return value.isNull() ? QStringLiteral("") : value;
}

// The values both the insert and the update bind, in their placeholder order.
QVariantList boundValues(const VehicleRecord& v)
{
    return {text(v.simId),           v.isUse,
            v.isSmsCenterNoSet,      v.isSaveMode,
            v.isCenterServerNoSet,   text(v.vehicleNumber),
            text(v.licensePlate),    text(v.chauffeurName1),
            text(v.chauffeurName2),  text(v.chauffeurPhone),
            text(v.chauffeurMobile), text(v.gpsId),
            v.commType,              v.manufacturerId,
            text(v.terminalPassword), v.haveLcdMenu,
            text(v.smsCenterNo),     text(v.centerServerNo),
            text(v.monitorTel),      v.telState,
            text(v.resetPhone),      v.alarmSpeed,
            text(v.carTransType),    text(FormatDateTime(v.registerDate))};
}
} // namespace

QList<ManufacturerEntry> LoadManufacturerEntries()
{
    QList<ManufacturerEntry> entries;
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllManufacturers)))
        return entries;
    for (; !rs.IsEOF(); rs.MoveNext())
        entries.append({rs.Int(QStringLiteral("ManufacturerID")), rs.Text(QStringLiteral("ManufacturerName"))});
    return entries;
}

bool LoadVehicle(const QString& simId, VehicleRecord& vehicle)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectVehicleForEditor), {simId}) || rs.IsEOF())
        return false;
    VehicleRecord v = vehicle;
    v.simId = simId;
    v.isUse = rs.Int(QStringLiteral("IsUse"));
    v.isSmsCenterNoSet = rs.Int(QStringLiteral("IsSmsCenterNoSet"));
    v.isSaveMode = rs.Int(QStringLiteral("IsSaveMode"));
    v.isCenterServerNoSet = rs.Int(QStringLiteral("IsCenterServerNoSet"));
    v.vehicleNumber = rs.Text(QStringLiteral("VehicleNuber"));
    v.licensePlate = rs.Text(QStringLiteral("LicensePlate"));
    v.chauffeurName1 = rs.Text(QStringLiteral("Chauffeurname1"));
    v.chauffeurName2 = rs.Text(QStringLiteral("Chauffeurname2"));
    v.chauffeurPhone = rs.Text(QStringLiteral("ChauffeurPhone"));
    v.chauffeurMobile = rs.Text(QStringLiteral("ChauffeurMobPhone"));
    v.gpsId = rs.Text(QStringLiteral("GpsId"));
    v.commType = rs.Int(QStringLiteral("CommType"));
    v.manufacturerId = rs.Int(QStringLiteral("ManufacturerId"));
    v.terminalPassword = rs.Text(QStringLiteral("TerminalPasswd"));
    v.haveLcdMenu = rs.Int(QStringLiteral("HaveLcdMenu"));
    v.smsCenterNo = rs.Text(QStringLiteral("SmsCenterNo"));
    v.centerServerNo = rs.Text(QStringLiteral("CenterServerNo"));
    v.monitorTel = rs.Text(QStringLiteral("MonitorTel"));
    v.telState = rs.Int(QStringLiteral("TelState"));
    v.resetPhone = rs.Text(QStringLiteral("ResetPhone"));
    v.alarmSpeed = rs.Int(QStringLiteral("AlarmSpeed"));
    v.carTransType = rs.Text(QStringLiteral("CarTransType"));
    const QDateTime registered = ParseDateTime(rs.Text(QStringLiteral("RegisterDate")));
    if (registered.isValid())
        v.registerDate = registered;
    v.remark = rs.Text(QStringLiteral("Remark"));
    vehicle = v;
    return true;
}

WriteResult AddVehicle(const VehicleRecord& vehicle)
{
    if (VehicleExists(vehicle.simId))
        return WriteResult::duplicate();
    if (!theConnection.Execute(QLatin1String(Sql::kInsertVehicle), boundValues(vehicle)))
        return WriteResult::lastError();
    return WriteResult::done();
}

WriteResult ChangeVehicle(const QString& editedSimId, const VehicleRecord& vehicle)
{
    const bool renumbered = vehicle.simId != editedSimId;
    if (renumbered && VehicleExists(vehicle.simId))
        return WriteResult::duplicate();
    return InTransaction([&]() -> WriteResult {
        QVariantList values = boundValues(vehicle);
        values << editedSimId;
        if (!theConnection.Execute(QLatin1String(Sql::kUpdateVehicle), values))
            return WriteResult::lastError();
        // Someone else deleted the vehicle meanwhile: nothing was saved.
        if (theConnection.LastRowsAffected() == 0)
            return WriteResult::failed(QStringLiteral("SIM卡号为%1的车辆已不存在").arg(editedSimId));
        if (renumbered
            && !theConnection.Execute(QLatin1String(Sql::kRenameSimInUserVehicle), {vehicle.simId, editedSimId}))
            return WriteResult::lastError();
        return WriteResult::done();
    });
}

WriteResult DeleteVehicle(const QString& simId)
{
    return InTransaction([&]() -> WriteResult {
        if (!theConnection.Execute(QLatin1String(Sql::kDeleteVehicle), {simId})
            || !theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfSim), {simId}))
            return WriteResult::lastError();
        return WriteResult::done();
    });
}

bool LoadVehicleListRows(const RowSink& addRow)
{
    // Every maker's name in one query, not one query per vehicle.
    const QHash<int, QString> makers = LoadManufacturerNames();
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllVehicles)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("SimId")), rs.Text(QStringLiteral("GpsId")),
                CommTypeText(rs.Int(QStringLiteral("CommType"))), makers.value(rs.Int(QStringLiteral("ManufacturerId"))),
                rs.Text(QStringLiteral("VehicleNuber")), rs.Text(QStringLiteral("LicensePlate"))});
    return true;
}
