#include "Lookups.h"

#include "Statements.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/VariantText.h"

QString GetManufacturerName(int id)
{
    CDbRecordset rs;
    QString name;
    if (rs.Open(QLatin1String(Sql::kSelectManufacturerName), {id}) && !rs.IsEOF())
        rs.GetFieldText(QStringLiteral("ManufacturerName"), name);
    return TrimBlanks(name);
}

bool VehicleExists(const QString& simId)
{
    CDbRecordset rs;
    return rs.Open(QLatin1String(Sql::kSelectVehicleBySim), {simId}) && !rs.IsEOF();
}

QHash<int, QString> LoadManufacturerNames()
{
    QHash<int, QString> names;
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectManufacturerNames)))
        return names;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        int id = 0;
        QString name;
        if (rs.GetFieldInt(QStringLiteral("ManufacturerID"), id)
            && rs.GetFieldText(QStringLiteral("ManufacturerName"), name)
            && !names.contains(id))
            names.insert(id, TrimBlanks(name));
    }
    return names;
}
