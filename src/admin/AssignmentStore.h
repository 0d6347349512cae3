#pragma once

#include "db/WriteResult.h"
#include "model/RowSink.h"

#include <QString>
#include <QStringList>

#include <functional>

// The database side of the vehicle assignment dialog, free of widgets: which
// account may see which vehicle (the rows of UserVehicle).

namespace AssignmentStore {

// The text of an account's entry: the id padded with blanks to 25 GBK bytes
// (none when it is that long already), then the company name.
QString AccountEntryText(const QString& userId, const QString& companyName);

// The text of a vehicle's entry: the SIM number, five blanks, the plate.
QString VehicleEntryText(const QString& simId, const QString& plate);

// Every account, in the database's order: `add(userId, entryText)`. False
// when the query fails (nothing was added).
bool LoadAccounts(const std::function<void(const QString& userId, const QString& entryText)>& add);

// Every vehicle, in the database's order, as rows of plate, SIM number and
// device number. False when the query fails.
bool LoadVehicles(const RowSink& addRow);

// The vehicles linked to `userId` that exist in VehicleInfo:
// `add(simId, entryText)`. Links to SIM numbers VehicleInfo does not hold are
// left out. False when the query fails.
bool LoadAssignedVehicles(const QString& userId,
                          const std::function<void(const QString& simId, const QString& entryText)>& add);

// The SIM numbers `userId` is linked to now (links to vehicles VehicleInfo
// no longer holds included) that `simIds` does not hold: what
// CommitAssignment(userId, simIds) would remove, in SIM number order,
// each once. False when the query fails; `removed` is then left empty.
[[nodiscard]] bool LinksRemovedBy(const QString& userId, const QStringList& simIds, QStringList& removed);

// Replaces every link of `userId` by one link per SIM number of `simIds`, in
// that order, in one transaction: either the account ends with exactly these
// links or it keeps the ones it had. An empty `simIds` removes them all.
[[nodiscard]] WriteResult CommitAssignment(const QString& userId, const QStringList& simIds);

} // namespace AssignmentStore
