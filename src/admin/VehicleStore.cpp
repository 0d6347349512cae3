#include "VehicleStore.h"

#include "journal/Journal.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/CodeTables.h"
#include "model/DateText.h"
#include "model/Lookups.h"
#include "model/MergedWrite.h"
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
    const int colManufacturerid = rs.ColumnIndex(QStringLiteral("ManufacturerID"));
    const int colManufacturername = rs.ColumnIndex(QStringLiteral("ManufacturerName"));
    for (; !rs.IsEOF(); rs.MoveNext())
        entries.append({rs.IntAt(colManufacturerid), rs.TextAt(colManufacturername)});
    return entries;
}

namespace {
// The current row of `rs` over `vehicle`; a RegisterDate that names no date
// leaves vehicle.registerDate as it was.
void readVehicle(CDbRecordset& rs, VehicleRecord& vehicle)
{
    VehicleRecord v = vehicle;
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
}
} // namespace

bool LoadVehicle(const QString& simId, VehicleRecord& vehicle)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectVehicleForEditor), {simId}) || rs.IsEOF())
        return false;
    readVehicle(rs, vehicle);
    vehicle.simId = simId;
    return true;
}

const QStringList& VehicleFieldLabels()
{
    static const QStringList labels = {
        QStringLiteral("SIM卡号"),      QStringLiteral("使用状态"),     QStringLiteral("短信中心号设置"),
        QStringLiteral("省电模式"),     QStringLiteral("特服号设置"),   QStringLiteral("车辆编号"),
        QStringLiteral("车牌号码"),     QStringLiteral("第一司机姓名"), QStringLiteral("第二司机姓名"),
        QStringLiteral("司机电话"),     QStringLiteral("司机手机"),     QStringLiteral("机器号"),
        QStringLiteral("通讯模式"),     QStringLiteral("设备厂家"),     QStringLiteral("终端密码"),
        QStringLiteral("LCD显示屏"),    QStringLiteral("短信息中心号码"), QStringLiteral("终端特服号"),
        QStringLiteral("监听电话号码"), QStringLiteral("车载电话状态"), QStringLiteral("复位电话"),
        QStringLiteral("超速报警速度"), QStringLiteral("业务类型"),     QStringLiteral("注册日期")};
    return labels;
}

QStringList VehicleFields(const VehicleRecord& v)
{
    const QVariantList values = boundValues(v);
    QStringList fields;
    fields.reserve(values.size());
    for (const QVariant& value : values)
        fields << value.toString();
    return fields;
}

VehicleRecord VehicleFromFields(const QStringList& f, const VehicleRecord& base)
{
    VehicleRecord v = base;
    int i = 0;
    auto next = [&] { return f.value(i++); };
    auto number = [&] { return next().toInt(); };
    v.simId = next();
    v.isUse = number();
    v.isSmsCenterNoSet = number();
    v.isSaveMode = number();
    v.isCenterServerNoSet = number();
    v.vehicleNumber = next();
    v.licensePlate = next();
    v.chauffeurName1 = next();
    v.chauffeurName2 = next();
    v.chauffeurPhone = next();
    v.chauffeurMobile = next();
    v.gpsId = next();
    v.commType = number();
    v.manufacturerId = number();
    v.terminalPassword = next();
    v.haveLcdMenu = number();
    v.smsCenterNo = next();
    v.centerServerNo = next();
    v.monitorTel = next();
    v.telState = number();
    v.resetPhone = next();
    v.alarmSpeed = number();
    v.carTransType = next();
    v.registerDate = ParseDateTime(next());
    return v;
}

namespace {
// The rows a write of the vehicle `from` (as `to`) may touch: the vehicle
// under both SIM numbers, and its links when they move or go with it.
bool watchVehicle(Journal::Recorder& journal, const QString& from, const QString& to, bool links)
{
    for (const QString& sim : {from, to})
        if (!journal.Watch(Journal::Subject::Vehicle, {sim})
            || (links && !journal.Watch(Journal::Subject::LinksOfSim, {sim})))
            return false;
    return true;
}

bool watchGone(Journal::Recorder& journal, const QString& sim)
{
    return journal.WatchDeleted(Journal::Subject::Vehicle, {sim})
           && journal.WatchDeleted(Journal::Subject::LinksOfSim, {sim});
}

// The vehicle row as the update leaves `row`: every column but the fleet
// and the remark, in the update's order.
Journal::Row updatedVehicleRow(Journal::Row row, const QVariantList& values)
{
    for (int i = 0; i < 23; ++i)
        row[i] = values.value(i);
    row[24] = values.value(23);
    return row;
}
} // namespace

MergedSave SaveVehicleMerged(const VehicleRecord& loaded, const VehicleRecord& typed, const QList<int>& mineWins)
{
    Journal::Recorder journal(Journal::Action::Change, QStringLiteral("VehicleInfo"), loaded.simId);
    return InWriteTransaction([&]() -> MergedSave {
        MergedSave out;
        VehicleRecord stored;
        Journal::Row storedRow;
        {
            CDbRecordset rs;
            const char* select =
                theConnection.LocksRowsWhenRead() ? Sql::kSelectVehicleForUpdate : Sql::kSelectVehicleBySim;
            if (!rs.Open(QLatin1String(select), {loaded.simId}))
                return MergedSaveFailed();
            if (rs.IsEOF()) {
                out.outcome = MergedSave::Gone;
                return out;
            }
            readVehicle(rs, stored);
            stored.simId = loaded.simId;
            storedRow = Journal::CurrentRow(rs, QStringLiteral("VehicleInfo"));
        }
        out.now = VehicleFields(stored);
        const QStringList typedFields = VehicleFields(typed);
        if (StopsOnClash(out, VehicleFieldLabels(), VehicleFields(loaded), typedFields, 0, mineWins))
            return out;
        const VehicleRecord merged = VehicleFromFields(MergedKeepingMine(out.merge, typedFields), typed);
        const bool renumbered = merged.simId != loaded.simId;
        if (renumbered && VehicleExists(merged.simId)) {
            out.outcome = MergedSave::Duplicate;
            return out;
        }
        if (renumbered && (!journal.Watch(Journal::Subject::LinksOfSim, {loaded.simId})
                           || !journal.Watch(Journal::Subject::LinksOfSim, {merged.simId})))
            return MergedSaveFailed();
        QVariantList values = boundValues(merged);
        // The row as read and as the update leaves it: no read more.
        const Journal::Row written = updatedVehicleRow(storedRow, values);
        if (renumbered) {
            journal.Add({Journal::Subject::Vehicle, {loaded.simId}, {storedRow}, {}});
            journal.Add({Journal::Subject::Vehicle, {merged.simId}, {}, {written}});
        } else {
            journal.Add({Journal::Subject::Vehicle, {loaded.simId}, {storedRow}, {written}});
        }
        values << loaded.simId;
        if (!theConnection.Execute(QLatin1String(Sql::kUpdateVehicle), values))
            return MergedSaveFailed();
        if (renumbered
            && !theConnection.Execute(QLatin1String(Sql::kRenameSimInUserVehicle), {merged.simId, loaded.simId}))
            return MergedSaveFailed();
        out.outcome = MergedSave::Saved;
        out.keptLabels = KeptLabels(out.merge, VehicleFieldLabels());
        return out;
    }, &journal);
}

WriteResult AddVehicle(const VehicleRecord& vehicle)
{
    if (VehicleExists(vehicle.simId))
        return WriteResult::duplicate();
    Journal::Recorder journal(Journal::Action::Add, QStringLiteral("VehicleInfo"), vehicle.simId);
    return InTransaction(
        [&]() -> WriteResult {
            journal.WatchAdded(Journal::Subject::Vehicle, {vehicle.simId});
            if (!theConnection.Execute(QLatin1String(Sql::kInsertVehicle), boundValues(vehicle)))
                return WriteResult::lastError();
            return WriteResult::done();
        },
        false, &journal);
}

WriteResult ChangeVehicle(const QString& editedSimId, const VehicleRecord& vehicle)
{
    const bool renumbered = vehicle.simId != editedSimId;
    if (renumbered && VehicleExists(vehicle.simId))
        return WriteResult::duplicate();
    Journal::Recorder journal(Journal::Action::Change, QStringLiteral("VehicleInfo"), editedSimId);
    return InTransaction([&]() -> WriteResult {
        if (!watchVehicle(journal, editedSimId, vehicle.simId, renumbered))
            return WriteResult::lastError();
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
    }, false, &journal);
}

WriteResult DeleteVehicle(const QString& simId)
{
    Journal::Recorder journal(Journal::Action::Delete, QStringLiteral("VehicleInfo"), simId);
    return InTransaction([&]() -> WriteResult {
        if (!watchGone(journal, simId)
            || !theConnection.Execute(QLatin1String(Sql::kDeleteVehicle), {simId})
            || !theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfSim), {simId}))
            return WriteResult::lastError();
        return WriteResult::done();
    }, false, &journal);
}

CheckedDelete DeleteVehicleAsListed(const QStringList& listed)
{
    const QString sim = listed.value(0);
    auto readNow = [&](QStringList& now, bool& found) {
        CDbRecordset rs;
        const char* select =
            theConnection.LocksRowsWhenRead() ? Sql::kSelectVehicleForUpdate : Sql::kSelectVehicleBySim;
        if (!rs.Open(QLatin1String(select), {sim}))
            return false;
        found = !rs.IsEOF();
        if (!found)
            return true;
        const int maker = rs.Int(QStringLiteral("ManufacturerId"));
        now = {rs.Text(QStringLiteral("SimId")), rs.Text(QStringLiteral("GpsId")),
               CommTypeText(rs.Int(QStringLiteral("CommType"))), QString(),
               rs.Text(QStringLiteral("VehicleNuber")), rs.Text(QStringLiteral("LicensePlate"))};
        rs.Close();
        now[3] = GetManufacturerName(maker);
        return true;
    };
    // A SIM number that names no vehicle (the total row) still deletes its links.
    Journal::Recorder journal(Journal::Action::Delete, QStringLiteral("VehicleInfo"), sim);
    return DeleteIfAsListed(
        listed, readNow,
        [&] {
            return watchGone(journal, sim)
                   && theConnection.Execute(QLatin1String(Sql::kDeleteVehicle), {sim})
                   && theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfSim), {sim});
        },
        &journal);
}

bool LoadVehicleListRows(const RowSink& addRow)
{
    // Every maker's name in one query, not one query per vehicle.
    const QHash<int, QString> makers = LoadManufacturerNames();
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllVehicles)))
        return false;
    const int colSimid = rs.ColumnIndex(QStringLiteral("SimId"));
    const int colGpsid = rs.ColumnIndex(QStringLiteral("GpsId"));
    const int colCommtype = rs.ColumnIndex(QStringLiteral("CommType"));
    const int colManufacturerid = rs.ColumnIndex(QStringLiteral("ManufacturerId"));
    const int colVehiclenuber = rs.ColumnIndex(QStringLiteral("VehicleNuber"));
    const int colLicenseplate = rs.ColumnIndex(QStringLiteral("LicensePlate"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colSimid), rs.TextAt(colGpsid),
                CommTypeText(rs.IntAt(colCommtype)), makers.value(rs.IntAt(colManufacturerid)),
                rs.TextAt(colVehiclenuber), rs.TextAt(colLicenseplate)});
    return true;
}
