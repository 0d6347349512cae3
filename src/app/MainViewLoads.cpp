#include "MainViewLoads.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/CodeTables.h"
#include "model/Lookups.h"
#include "model/Statements.h"

bool LoadAccountRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectUsersForMainView)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("UserId")), rs.Text(QStringLiteral("CompanyName")),
                rs.Text(QStringLiteral("ParentCompany")), UserLevelText(rs.Int(QStringLiteral("Userlevel")))});
    return true;
}

bool LoadVehicleRowsOfAccount(const QString& userId, const RowSink& addRow)
{
    // Every maker's name in one query, not one query per vehicle.
    const QHash<int, QString> makers = LoadManufacturerNames();
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectVehiclesOfUser), {userId}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("SimId")), rs.Text(QStringLiteral("VehicleNuber")),
                rs.Text(QStringLiteral("LicensePlate")), CommTypeText(rs.Int(QStringLiteral("CommType"))),
                makers.value(rs.Int(QStringLiteral("ManufacturerId")))});
    return true;
}

bool LoadOwnerRowsOfVehicle(const QString& simId, const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectOwnersOfSim), {simId}))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("UserId"))});
    return true;
}
