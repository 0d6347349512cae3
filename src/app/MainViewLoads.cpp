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
    const int colUserid = rs.ColumnIndex(QStringLiteral("UserId"));
    const int colCompanyname = rs.ColumnIndex(QStringLiteral("CompanyName"));
    const int colParentcompany = rs.ColumnIndex(QStringLiteral("ParentCompany"));
    const int colUserlevel = rs.ColumnIndex(QStringLiteral("Userlevel"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colUserid), rs.TextAt(colCompanyname),
                rs.TextAt(colParentcompany), UserLevelText(rs.IntAt(colUserlevel))});
    return true;
}

bool LoadVehicleRowsOfAccount(const QString& userId, const RowSink& addRow)
{
    // Every maker's name in one query, not one query per vehicle.
    const QHash<int, QString> makers = LoadManufacturerNames();
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectVehiclesOfUser), {userId}))
        return false;
    const int colSimid = rs.ColumnIndex(QStringLiteral("SimId"));
    const int colVehiclenuber = rs.ColumnIndex(QStringLiteral("VehicleNuber"));
    const int colLicenseplate = rs.ColumnIndex(QStringLiteral("LicensePlate"));
    const int colCommtype = rs.ColumnIndex(QStringLiteral("CommType"));
    const int colManufacturerid = rs.ColumnIndex(QStringLiteral("ManufacturerId"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colSimid), rs.TextAt(colVehiclenuber),
                rs.TextAt(colLicenseplate), CommTypeText(rs.IntAt(colCommtype)),
                makers.value(rs.IntAt(colManufacturerid))});
    return true;
}

bool LoadOwnerRowsOfVehicle(const QString& simId, const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectOwnersOfSim), {simId}))
        return false;
    const int colUserid = rs.ColumnIndex(QStringLiteral("UserId"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colUserid)});
    return true;
}
