#include "ManufacturerStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/VariantText.h"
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
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({QString::number(rs.Int(QStringLiteral("ManufacturerID"))),
                TrimBlanks(rs.Text(QStringLiteral("ManufacturerName"))),
                TrimBlanks(rs.Text(QStringLiteral("Remark")))});
    return true;
}

QStringList RowOf(const ManufacturerRecord& m)
{
    return {QString::number(m.id), m.name, m.remark};
}

WriteResult Insert(const ManufacturerRecord& m)
{
    if (!theConnection.Execute(QLatin1String(Sql::kInsertManufacturer), {m.id, m.name, m.remark}))
        return WriteResult::lastError();
    return WriteResult::done();
}

WriteResult Update(const QString& listedId, const ManufacturerRecord& m)
{
    int old = 0;
    if (!listedNumber(listedId, old))
        return noSuchManufacturer(listedId);
    if (!theConnection.Execute(QLatin1String(Sql::kUpdateManufacturer), {m.id, m.name, m.remark, old}))
        return WriteResult::lastError();
    // Deleted meanwhile by someone else: nothing was saved.
    if (theConnection.LastRowsAffected() == 0)
        return noSuchManufacturer(listedId);
    return WriteResult::done();
}

WriteResult Remove(const QString& listedId)
{
    int id = 0;
    if (!listedNumber(listedId, id))
        return noSuchManufacturer(listedId);
    if (!theConnection.Execute(QLatin1String(Sql::kDeleteManufacturer), {id}))
        return WriteResult::lastError();
    return WriteResult::done();
}

} // namespace ManufacturerStore
