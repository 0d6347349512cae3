#pragma once

#include "db/WriteResult.h"
#include "model/RowMerge.h"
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

// What a save compares, as text: id, name, remark; and what the operator
// calls them.
const QStringList& FieldLabels();
QStringList FieldsOf(const ManufacturerRecord& m);
ManufacturerRecord FromFields(const QStringList& fields);

// Saves `typed` over the maker `listed` (its row as the list showed it: id,
// name, remark), merging with the maker as it is stored now, read locked
// inside the save's transaction and compared as the list would show it:
// what only another operator changed stays as stored, what only this one
// changed is written. A clash (both changed a field, or this one changed the
// id while another changed the row) in a field not listed in `mineWins`
// writes nothing and comes back Clashed; `now` is then the row as the list
// would show it. Gone when the maker was deleted meanwhile (or the listed id
// names none); a new id already taken is refused by the database (Failed).
// Vehicles keep the id they had.
[[nodiscard]] MergedSave UpdateMerged(const QStringList& listed, const ManufacturerRecord& typed,
                                      const QList<int>& mineWins = {});

// Deletes the manufacturer listed as `listedId`; its vehicles stay as they
// are. Done also when it was already gone.
[[nodiscard]] WriteResult Remove(const QString& listedId);

// Deletes the maker of `listed` (a list row: number, name, remark), but only
// when the maker, read locked, still reads as listed; otherwise nothing is
// deleted and the row as it reads now comes back.
[[nodiscard]] CheckedDelete RemoveAsListed(const QStringList& listed);

} // namespace ManufacturerStore
