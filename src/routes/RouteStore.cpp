#include "RouteStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/Statements.h"

namespace RouteStore {

bool LoadVehicleLineRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllVehicleLines)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("simid")), rs.Text(QStringLiteral("linename"))});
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
    if (!theConnection.Execute(QLatin1String(Sql::kInsertVehicleLine), {simId, lineName}))
        return WriteResult::lastError();
    return WriteResult::done();
}

WriteResult DeleteVehicleLine(const QString& simId)
{
    if (!theConnection.Execute(QLatin1String(Sql::kDeleteVehicleLine), {simId}))
        return WriteResult::lastError();
    return WriteResult::done();
}

bool LoadLineStationRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllStations)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("stationname")), rs.Text(QStringLiteral("simid")),
                rs.Text(QStringLiteral("linename")), rs.Text(QStringLiteral("shangxiaxing")),
                rs.Text(QStringLiteral("latitude")), rs.Text(QStringLiteral("longitude")),
                rs.Text(QStringLiteral("direction")), rs.Text(QStringLiteral("stationnumber"))});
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
    if (!theConnection.Execute(QLatin1String(Sql::kInsertStation),
                               {s.stationName, s.simId, s.lineName, s.upDown, s.latitude, s.longitude,
                                s.direction, s.stationNumber}))
        return WriteResult::lastError();
    return WriteResult::done();
}

WriteResult DeleteLineStation(const QString& simId, const QString& lineName)
{
    if (!theConnection.Execute(QLatin1String(Sql::kDeleteStationsOfSimAndLine), {simId, lineName}))
        return WriteResult::lastError();
    return WriteResult::done();
}

} // namespace RouteStore
