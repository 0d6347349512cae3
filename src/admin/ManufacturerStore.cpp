#include "ManufacturerStore.h"

#include "journal/Journal.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/VariantText.h"
#include "model/MergedWrite.h"
#include "model/Statements.h"

namespace {
// The list shows ids as the database gave them, so a listed id is always a
// whole number; anything else never names a row.
bool listedNumber(const QString& listedId, int& id)
{
    bool ok = false;
    id = listedId.toInt(&ok);
    return ok;
}

WriteResult noSuchManufacturer(const QString& listedId)
{
    return WriteResult::failed(QStringLiteral("厂商 %1 已不存在").arg(listedId));
}
} // namespace

namespace ManufacturerStore {

bool LoadRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllManufacturers)))
        return false;
    const int colManufacturerid = rs.ColumnIndex(QStringLiteral("ManufacturerID"));
    const int colManufacturername = rs.ColumnIndex(QStringLiteral("ManufacturerName"));
    const int colRemark = rs.ColumnIndex(QStringLiteral("Remark"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({QString::number(rs.IntAt(colManufacturerid)),
                TrimBlanks(rs.TextAt(colManufacturername)),
                TrimBlanks(rs.TextAt(colRemark))});
    return true;
}

QStringList RowOf(const ManufacturerRecord& m)
{
    return {QString::number(m.id), m.name, m.remark};
}

WriteResult Insert(const ManufacturerRecord& m)
{
    const QString key = QString::number(m.id);
    Journal::Recorder journal(Journal::Action::Add, QStringLiteral("GpsManufacturer"), key);
    return InTransaction(
        [&]() -> WriteResult {
            journal.WatchAdded(Journal::Subject::Manufacturer, {key});
            if (!theConnection.Execute(QLatin1String(Sql::kInsertManufacturer), {m.id, m.name, m.remark}))
                return WriteResult::lastError();
            return WriteResult::done();
        },
        false, &journal);
}

const QStringList& FieldLabels()
{
    static const QStringList labels = {QStringLiteral("厂商编号"), QStringLiteral("厂商名称"),
                                       QStringLiteral("备注")};
    return labels;
}

QStringList FieldsOf(const ManufacturerRecord& m)
{
    return RowOf(m);
}

ManufacturerRecord FromFields(const QStringList& fields)
{
    return {fields.value(0).toInt(), fields.value(1), fields.value(2)};
}

MergedSave UpdateMerged(const QStringList& listed, const ManufacturerRecord& typed, const QList<int>& mineWins)
{
    MergedSave out;
    int old = 0;
    if (!listedNumber(listed.value(0), old)) {
        out.outcome = MergedSave::Gone;
        return out;
    }
    Journal::Recorder journal(Journal::Action::Change, QStringLiteral("GpsManufacturer"), QString::number(old));
    return InWriteTransaction([&]() -> MergedSave {
        // The list shows name and remark without their blanks: the row is
        // compared as it would be listed, and what is kept of theirs is
        // written as stored.
        QStringList stored;
        Journal::Row storedRow;
        {
            CDbRecordset rs;
            const char* select = theConnection.LocksRowsWhenRead() ? Sql::kSelectManufacturerForUpdate
                                                                   : Sql::kSelectManufacturerById;
            if (!rs.Open(QLatin1String(select), {old}))
                return MergedSaveFailed();
            if (rs.IsEOF()) {
                out.outcome = MergedSave::Gone;
                return out;
            }
            stored = {QString::number(rs.Int(QStringLiteral("ManufacturerID"))),
                      rs.Text(QStringLiteral("ManufacturerName")), rs.Text(QStringLiteral("Remark"))};
            storedRow = Journal::CurrentRow(rs, QStringLiteral("GpsManufacturer"));
        }
        out.now = {stored[0], TrimBlanks(stored[1]), TrimBlanks(stored[2])};
        const QStringList typedFields = FieldsOf(typed);
        if (StopsOnClash(out, FieldLabels(), listed, typedFields, 0, mineWins))
            return out;
        QStringList written = MergedKeepingMine(out.merge, typedFields);
        for (int field : out.merge.keptTheirs)
            written[field] = stored[field];
        const ManufacturerRecord merged = FromFields(written);
        // The row as read and as the update leaves it: no read more.
        const Journal::Row row = {merged.id, merged.name, merged.remark};
        if (merged.id != old) {
            journal.Add({Journal::Subject::Manufacturer, {QString::number(old)}, {storedRow}, {}});
            journal.Add({Journal::Subject::Manufacturer, {QString::number(merged.id)}, {}, {row}});
        } else {
            journal.Add({Journal::Subject::Manufacturer, {QString::number(old)}, {storedRow}, {row}});
        }
        if (!theConnection.Execute(QLatin1String(Sql::kUpdateManufacturer),
                                   {merged.id, merged.name, merged.remark, old}))
            return MergedSaveFailed();
        out.outcome = MergedSave::Saved;
        out.keptLabels = KeptLabels(out.merge, FieldLabels());
        return out;
    }, &journal);
}

CheckedDelete RemoveAsListed(const QStringList& listed)
{
    int id = 0;
    if (!listedNumber(listed.value(0), id)) {
        CheckedDelete refused;
        refused.error = noSuchManufacturer(listed.value(0)).error;
        return refused;
    }
    auto readNow = [&](QStringList& now, bool& found) {
        CDbRecordset rs;
        const char* select = theConnection.LocksRowsWhenRead() ? Sql::kSelectManufacturerForUpdate
                                                               : Sql::kSelectManufacturerById;
        if (!rs.Open(QLatin1String(select), {id}))
            return false;
        found = !rs.IsEOF();
        if (found)
            now = {QString::number(rs.Int(QStringLiteral("ManufacturerID"))),
                   TrimBlanks(rs.Text(QStringLiteral("ManufacturerName"))),
                   TrimBlanks(rs.Text(QStringLiteral("Remark")))};
        return true;
    };
    const QString key = QString::number(id);
    Journal::Recorder journal(Journal::Action::Delete, QStringLiteral("GpsManufacturer"), key);
    return DeleteIfAsListed(
        listed, readNow,
        [&] {
            return journal.WatchDeleted(Journal::Subject::Manufacturer, {key})
                   && theConnection.Execute(QLatin1String(Sql::kDeleteManufacturer), {id});
        },
        &journal);
}

WriteResult Remove(const QString& listedId)
{
    int id = 0;
    if (!listedNumber(listedId, id))
        return noSuchManufacturer(listedId);
    const QString key = QString::number(id);
    Journal::Recorder journal(Journal::Action::Delete, QStringLiteral("GpsManufacturer"), key);
    return InTransaction(
        [&]() -> WriteResult {
            if (!journal.WatchDeleted(Journal::Subject::Manufacturer, {key})
                || !theConnection.Execute(QLatin1String(Sql::kDeleteManufacturer), {id}))
                return WriteResult::lastError();
            return WriteResult::done();
        },
        false, &journal);
}

} // namespace ManufacturerStore
