#pragma once

#include "db/WriteResult.h"
#include "model/RowSink.h"

#include <QString>

// The database side of the manufacturer catalogue, free of widgets.

// One manufacturer as the dialog's fields hold it.
struct ManufacturerRecord
{
    int id = 0;
    QString name;
    QString remark;
};

namespace ManufacturerStore {

// The catalogue in the database's own order: id as a decimal number, then
// name and remark with the blanks around them removed. False when the query
// fails (nothing is added then).
bool LoadRows(const RowSink& addRow);

// The text a list row shows for `m`.
QStringList RowOf(const ManufacturerRecord& m);

// Adds `m`; a duplicate id is refused by the database and comes back as
// Failed with its words.
[[nodiscard]] WriteResult Insert(const ManufacturerRecord& m);

// Saves `m` over the manufacturer listed as `listedId` (the id may change;
// vehicles keep the id they had). Failed when the database refuses or no
// such manufacturer is left.
[[nodiscard]] WriteResult Update(const QString& listedId, const ManufacturerRecord& m);

// Deletes the manufacturer listed as `listedId`; its vehicles stay as they
// are. Done also when it was already gone.
[[nodiscard]] WriteResult Remove(const QString& listedId);

} // namespace ManufacturerStore
