#pragma once

#include "db/WriteResult.h"
#include "model/RowSink.h"

#include <QString>
#include <QVector>

// The database side of the bus route dialogs, free of widgets: the line of
// each vehicle (gjvehicleline) and the stations of each line (gjstationline).
// Every value is stored as typed.
namespace RouteStore {

// One station as the add dialog holds it, in the table's column order.
struct StationRecord
{
    QString stationName;
    QString simId;
    QString lineName;
    QString upDown;
    QString latitude;
    QString longitude;
    QString direction;
    QString stationNumber;
};

// The rows of the vehicle line list: SIM number, line name, in the
// database's order. False (and no row) when the query fails.
bool LoadVehicleLineRows(const RowSink& addRow);

// Whether the SIM number already has a line; false when the query fails,
// so the insert is tried and tells its own failure.
bool VehicleLineExists(const QString& simId);

// Assigns `simId` to `lineName`. Duplicate when the SIM number has a line
// already, whatever the line; nothing is written then.
[[nodiscard]] WriteResult AddVehicleLine(const QString& simId, const QString& lineName);

// Deletes every line row of the SIM number.
[[nodiscard]] WriteResult DeleteVehicleLine(const QString& simId);

// The rows of the station list: name, SIM number, line, up/down, latitude,
// longitude, direction, sequence number. False when the query fails.
bool LoadLineStationRows(const RowSink& addRow);

// Every station of the line `lineName` (matched exactly), in the database's
// order, into `rows` (emptied first). False when the query fails, `rows`
// then empty and theConnection.LastError() holding the database's words; a
// line without stations is true with no row.
[[nodiscard]] bool LoadLineStations(const QString& lineName, QVector<StationRecord>* rows);

// Whether the SIM number has a station on that line; false when the query
// fails.
bool LineStationExists(const QString& simId, const QString& lineName);

// Adds the station. Duplicate when its SIM number has a station on the same
// line already; the same SIM number on another line is accepted.
[[nodiscard]] WriteResult AddLineStation(const StationRecord& station);

// Deletes every station row of that SIM number on that line.
[[nodiscard]] WriteResult DeleteLineStation(const QString& simId, const QString& lineName);

} // namespace RouteStore
