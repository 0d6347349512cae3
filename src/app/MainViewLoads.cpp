#include "MainViewLoads.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/CodeTables.h"
#include "model/Lookups.h"
#include "model/Statements.h"


namespace {
QString text(CDbRecordset& rs, const char* column)
{
    QString value;
    rs.GetFieldText(QLatin1String(column), value);
    return value;
}

int integer(CDbRecordset& rs, const char* column)
{
    int value = 0;
    rs.GetFieldInt(QLatin1String(column), value);
    return value;
}
} // namespace

bool LoadAccountRows(const RowSink& addRow)
{
    CDbRecordset rs;
    rs.SetConnection(&theConnection);
    if (!rs.Open(QLatin1String(Sql::kSelectUsersForMainView)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({text(rs, "UserId"), text(rs, "CompanyName"), text(rs, "ParentCompany"),
                UserLevelText(integer(rs, "Userlevel"))});
    return true;
}

bool LoadVehicleRowsOfAccount(const QString& userId, const RowSink& addRow)
{
    // Every maker's name in one query, before the vehicles stream in: a second
    // query in the middle of a streamed walk would cost the stream.
    const QHash<int, QString> makers = LoadManufacturerNames();
    CDbRecordset rs;
    rs.SetConnection(&theConnection);
    if (!rs.Open(QLatin1String(Sql::kSelectVehiclesOfUser), {userId}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({text(rs, "SimId"), text(rs, "VehicleNuber"), text(rs, "LicensePlate"),
                CommTypeText(integer(rs, "CommType")), makers.value(integer(rs, "ManufacturerId"))});
    return true;
}

bool LoadOwnerRowsOfVehicle(const QString& simId, const RowSink& addRow)
{
    CDbRecordset rs;
    rs.SetConnection(&theConnection);
    if (!rs.Open(QLatin1String(Sql::kSelectOwnersOfSim), {simId}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({text(rs, "UserId")});
    return true;
}
