/*
 * Reads and writes the vehicle-line and station-line tables through statements named in Sql,
 * handing each result row to the caller as RowSink cells or StationRecord values. Every write goes
 * through one helper that runs a single statement together with a journal entry inside one
 * transaction, after having the journal record what the affected key held before. Adds first look
 * for an existing key and report a duplicate without writing anything.
 */
#include "RouteStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/WriteResult.h"
#include "journal/Journal.h"
#include "model/Statements.h"

namespace RouteStore {

namespace {
// One statement with its journal entry, in one transaction.
WriteResult journaled(Journal::Action action, const QString& table, Journal::Subject subject,
                      const QStringList& key, const char* statement, const QVariantList& values)
{
    // The journal key is the key values joined by single spaces: {"A", "B"} becomes "A B".
    Journal::Recorder journal(action, table, key.join(QLatin1Char(' ')));
    return InTransaction(
        [&]() -> WriteResult {
            // No key is unique here: what was there before is read either way.
            const bool watched = action == Journal::Action::Delete ? journal.WatchDeleted(subject, key)
                                                                   : journal.Watch(subject, key);
            if (!watched || !theConnection.Execute(QLatin1String(statement), values))
                return WriteResult::lastError();
            return WriteResult::done();
        },
        false, &journal);
}
} // namespace

bool LoadVehicleLineRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllVehicleLines)))
        return false;
    // Column positions are looked up by name once, so the statement's column order does not matter
    // here.
    const int colSimid = rs.ColumnIndex(QStringLiteral("simid"));
    const int colLinename = rs.ColumnIndex(QStringLiteral("linename"));
    // Each row goes to addRow as soon as it is read, in the order the recordset yields it.
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colSimid), rs.TextAt(colLinename)});
    return true;
}

bool VehicleLineExists(const QString& simId)
{
    CDbRecordset rs;
    return rs.Open(QLatin1String(Sql::kSelectVehicleLineOfSim), {simId}) && !rs.IsEOF();
}

WriteResult AddVehicleLine(const QString& simId, const QString& lineName)
{
    if (VehicleLineExists(simId))
        return WriteResult::duplicate();
    return journaled(Journal::Action::Add, QStringLiteral("gjvehicleline"), Journal::Subject::VehicleLine, {simId},
                     Sql::kInsertVehicleLine, {simId, lineName});
}

WriteResult DeleteVehicleLine(const QString& simId)
{
    // The journal key is the SIM alone, the same single value the statement binds.
    return journaled(Journal::Action::Delete, QStringLiteral("gjvehicleline"), Journal::Subject::VehicleLine,
                     {simId}, Sql::kDeleteVehicleLine, {simId});
}

namespace {
// Where a station's columns are in a recordset of gjstationline.
struct StationColumns
{
    // Indexes are resolved once per recordset, so read() is a plain lookup for each row.
    explicit StationColumns(const CDbRecordset& rs)
        : name(rs.ColumnIndex(QStringLiteral("stationname"))), sim(rs.ColumnIndex(QStringLiteral("simid"))),
          line(rs.ColumnIndex(QStringLiteral("linename"))), upDown(rs.ColumnIndex(QStringLiteral("shangxiaxing"))),
          latitude(rs.ColumnIndex(QStringLiteral("latitude"))), longitude(rs.ColumnIndex(QStringLiteral("longitude"))),
          direction(rs.ColumnIndex(QStringLiteral("direction"))),
          number(rs.ColumnIndex(QStringLiteral("stationnumber")))
    {
    }
    StationRecord read(CDbRecordset& rs) const
    {
        // The brace order must match StationRecord's field order; swapping two entries here would
        // swap those two fields in every loaded station.
        return {rs.TextAt(name),     rs.TextAt(sim),       rs.TextAt(line),      rs.TextAt(upDown),
                rs.TextAt(latitude), rs.TextAt(longitude), rs.TextAt(direction), rs.TextAt(number)};
    }
    int name, sim, line, upDown, latitude, longitude, direction, number;
};
} // namespace

bool LoadLineStationRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllStations)))
        return false;
    const StationColumns columns(rs);
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const StationRecord s = columns.read(rs);
        // The cells follow the list's column order, which CLineStationListDialog's SimColumn and
        // LineColumn rely on.
        addRow({s.stationName, s.simId, s.lineName, s.upDown, s.latitude, s.longitude, s.direction, s.stationNumber});
    }
    return true;
}

bool LoadLineStations(const QString& lineName, QVector<StationRecord>* rows)
{
    // The output is cleared first, so a failed open also leaves rows empty.
    rows->clear();
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectStationsOfLine), {lineName}))
        return false;
    const StationColumns columns(rs);
    for (; !rs.IsEOF(); rs.MoveNext())
        rows->append(columns.read(rs));
    // A walk cut short (a lost connection) is no whole line.
    if (rs.Failed()) {
        rows->clear();
        return false;
    }
    return true;
}

bool LineStationExists(const QString& simId, const QString& lineName)
{
    CDbRecordset rs;
    return rs.Open(QLatin1String(Sql::kSelectStationsOfSimAndLine), {simId, lineName}) && !rs.IsEOF();
}

WriteResult AddLineStation(const StationRecord& s)
{
    if (LineStationExists(s.simId, s.lineName))
        return WriteResult::duplicate();
    // The journal key is the SIM then the line, the same pair used by the duplicate check and by
    // DeleteLineStation, so an add and its delete are journaled under the same key.
    return journaled(Journal::Action::Add, QStringLiteral("gjstationline"), Journal::Subject::Stations,
                     {s.simId, s.lineName}, Sql::kInsertStation,
                     {s.stationName, s.simId, s.lineName, s.upDown, s.latitude, s.longitude, s.direction,
                      s.stationNumber});
}

WriteResult DeleteLineStation(const QString& simId, const QString& lineName)
{
    // Every row matching both the SIM and the line is deleted; a row with the same SIM on another
    // line is kept.
    return journaled(Journal::Action::Delete, QStringLiteral("gjstationline"), Journal::Subject::Stations,
                     {simId, lineName}, Sql::kDeleteStationsOfSimAndLine, {simId, lineName});
}

} // namespace RouteStore
