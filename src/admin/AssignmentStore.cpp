#include "AssignmentStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/Statements.h"

#include <QSet>
#include <QStringEncoder>

namespace AssignmentStore {

namespace {
constexpr int kAccountIdWidth = 25;

// Display width is counted in GBK bytes: a Chinese character takes two
// columns, as in the fonts the operators use.
int gbkLength(const QString& text)
{
    QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
    return int(QByteArray(encoder.encode(text)).size());
}
} // namespace

QString AccountEntryText(const QString& userId, const QString& companyName)
{
    const int padding = std::max(0, kAccountIdWidth - gbkLength(userId));
    return userId + QString(padding, QLatin1Char(' ')) + companyName;
}

QString VehicleEntryText(const QString& simId, const QString& plate)
{
    return simId + QStringLiteral("     ") + plate;
}

bool LoadAccounts(const std::function<void(const QString& userId, const QString& entryText)>& add)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectUserIdsAndCompanies)))
        return false;
    const int colUserid = rs.ColumnIndex(QStringLiteral("UserId"));
    const int colCompanyname = rs.ColumnIndex(QStringLiteral("COMPANYNAME"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString id = rs.TextAt(colUserid);
        add(id, AccountEntryText(id, rs.TextAt(colCompanyname)));
    }
    return !rs.Failed();
}

bool LoadVehicles(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectVehiclePlatesSimsGpsIds)))
        return false;
    const int colLicenseplate = rs.ColumnIndex(QStringLiteral("LICENSEPLATE"));
    const int colSimid = rs.ColumnIndex(QStringLiteral("SIMID"));
    const int colGpsid = rs.ColumnIndex(QStringLiteral("GPSID"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colLicenseplate), rs.TextAt(colSimid),
                rs.TextAt(colGpsid)});
    return !rs.Failed();
}

bool LoadAssignedVehicles(const QString& userId,
                          const std::function<void(const QString& simId, const QString& entryText)>& add)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectVehiclesOfUserWithPlates), {userId}))
        return false;
    const int colSimid = rs.ColumnIndex(QStringLiteral("SimId"));
    const int colLicenseplate = rs.ColumnIndex(QStringLiteral("LICENSEPLATE"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString sim = rs.TextAt(colSimid);
        add(sim, VehicleEntryText(sim, rs.TextAt(colLicenseplate)));
    }
    return !rs.Failed();
}

bool LinksRemovedBy(const QString& userId, const QStringList& simIds, QStringList& removed)
{
    removed.clear();
    const QSet<QString> kept(simIds.begin(), simIds.end());
    QSet<QString> seen;
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectSimsOfUser), {userId}))
        return false;
    const int colSimid = rs.ColumnIndex(QStringLiteral("SimId"));
    QStringList found;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString sim = rs.TextAt(colSimid);
        if (!kept.contains(sim) && !seen.contains(sim)) {
            seen.insert(sim);
            found << sim;
        }
    }
    if (rs.Failed())
        return false;
    removed = found;
    return true;
}

WriteResult CommitAssignment(const QString& userId, const QStringList& simIds)
{
    QList<QVariantList> links;
    links.reserve(simIds.size());
    for (const QString& sim : simIds)
        links.append({userId, sim});
    return InTransaction([&]() -> WriteResult {
        if (!theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfUser), {userId}))
            return WriteResult::lastError();
        if (!links.isEmpty() && !theConnection.ExecuteEach(QLatin1String(Sql::kInsertUserVehicle), links))
            return WriteResult::lastError();
        return WriteResult::done();
    });
}

} // namespace AssignmentStore
