#pragma once

#include "model/RowSink.h"

#include <QString>

// The database side of the main window's three lists, free of widgets: each
// load hands its rows to `addRow` and makes a fixed number of round trips
// whatever the number of rows. False when the query could not be run.

// Account id, company, parent account, level name.
[[nodiscard]] bool LoadAccountRows(const RowSink& addRow);

// SIM number, vehicle number, licence plate, mode name, manufacturer name.
[[nodiscard]] bool LoadVehicleRowsOfAccount(const QString& userId, const RowSink& addRow);

// Account id of each holder of the vehicle.
[[nodiscard]] bool LoadOwnerRowsOfVehicle(const QString& simId, const RowSink& addRow);
