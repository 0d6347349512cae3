#include "AssignmentStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "journal/Journal.h"
#include "model/Statements.h"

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
                          const std::function<void(const QString& simId, const QString& entryText)>& add,
                          QStringList* links)
{
    if (links)
        links->clear();
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectLinksOfUserWithPlates), {userId}))
        return false;
    const int colSimid = rs.ColumnIndex(QStringLiteral("SimId"));
    const int colLicenseplate = rs.ColumnIndex(QStringLiteral("LICENSEPLATE"));
    const int colVehicle = rs.ColumnIndex(QStringLiteral("VEHICLESIM"));
    QStringList all;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        const QString sim = rs.TextAt(colSimid);
        all << sim;
        // A link to a vehicle VehicleInfo does not hold is not shown.
        if (!rs.TextAt(colVehicle).isEmpty())
            add(sim, VehicleEntryText(sim, rs.TextAt(colLicenseplate)));
    }
    if (rs.Failed())
        return false;
    if (links)
        *links = all;
    return true;
}

namespace {
// The account's row and links, read inside the write's transaction. On
// PostgreSQL and ODBC the UserInfo row is locked first: row locks on the
// links alone would let another commit insert a link the read never saw, so
// every writer that adds links to an account locks its UserInfo row first
// (the commit here is the only one). Then the links themselves, so that a
// vehicle's rename or deletion waits too. SQLite's write lock holds it all.
// False on failure; `exists` false when the account is gone.
bool readLocked(const QString& userId, bool& exists, QStringList& now)
{
    const bool rowLocks = theConnection.LocksRowsWhenRead();
    {
        CDbRecordset rs;
        if (!rs.Open(QLatin1String(rowLocks ? Sql::kSelectUserIdForUpdate : Sql::kSelectUserId), {userId}))
            return false;
        exists = !rs.IsEOF();
        if (rs.Failed())
            return false;
    }
    if (!exists)
        return true;
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(rowLocks ? Sql::kSelectSimsOfUserForUpdate : Sql::kSelectSimsOfUser), {userId}))
        return false;
    const int colSimid = rs.ColumnIndex(QStringLiteral("SimId"));
    for (; !rs.IsEOF(); rs.MoveNext())
        now << rs.TextAt(colSimid);
    return !rs.Failed();
}

AssignmentCommit commitFailed()
{
    AssignmentCommit f;
    f.outcome = AssignmentCommit::Failed;
    f.error = theConnection.LastError();
    return f;
}

AssignmentCommit commitLocked(const QString& userId, const QStringList& loaded, const QStringList& mine,
                              const CommitAnswers& answers, Journal::Recorder& journal)
{
    AssignmentCommit out;
    bool exists = false;
    if (!readLocked(userId, exists, out.now))
        return commitFailed();
    if (!exists) {
        out.outcome = AssignmentCommit::Gone;
        return out;
    }
    out.merge = MergeLinks(loaded, out.now, mine);
    // Answers given for other stored links than these are asked again.
    const bool answered = answers.given && SameLinks(answers.seenNow, out.now);
    if ((out.merge.changedElsewhere() || !out.merge.mineRemoved.isEmpty()) && !answered) {
        out.outcome = AssignmentCommit::ToAsk;
        return out;
    }
    // With nothing changed elsewhere the merge is the working copy.
    out.written = answered && answers.overwrite ? MergeLinks(mine, mine, mine).merged : out.merge.merged;
    QList<QVariantList> links;
    links.reserve(out.written.size());
    for (const QString& sim : std::as_const(out.written))
        links.append({userId, sim});
    // The links as read locked and as written: the journal needs no read more.
    Journal::Change change{Journal::Subject::LinksOfUser, {userId}, {}, {}};
    for (const QString& sim : std::as_const(out.now))
        change.before.append({userId, sim});
    for (const QVariantList& link : std::as_const(links))
        change.after.append(link);
    if (!SameLinks(out.now, out.written))
        journal.Add(change);
    if (!theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfUser), {userId}))
        return commitFailed();
    if (!links.isEmpty() && !theConnection.ExecuteEach(QLatin1String(Sql::kInsertUserVehicle), links))
        return commitFailed();
    out.outcome = AssignmentCommit::Committed;
    return out;
}
} // namespace

AssignmentCommit CommitAssignment(const QString& userId, const QStringList& loaded, const QStringList& mine,
                                  const CommitAnswers& answers)
{
    Journal::Recorder journal(Journal::Action::Assign, QStringLiteral("UserVehicle"), userId);
    QString refused;
    if (!journal.BeforeBegin(refused)) {
        AssignmentCommit failed;
        failed.outcome = AssignmentCommit::Failed;
        failed.error = refused;
        return failed;
    }
    if (!theConnection.BeginWriteTransaction())
        return commitFailed();
    AssignmentCommit result = commitLocked(userId, loaded, mine, answers, journal);
    if (result.outcome != AssignmentCommit::Committed) {
        theConnection.Rollback();
        return result;
    }
    if (!journal.BeforeCommit(refused)) {
        theConnection.Rollback();
        AssignmentCommit failed;
        failed.outcome = AssignmentCommit::Failed;
        failed.error = refused;
        return failed;
    }
    if (!theConnection.Commit()) {
        const AssignmentCommit failed = commitFailed();
        theConnection.Rollback();
        journal.AfterCommit(false);
        return failed;
    }
    journal.AfterCommit(true);
    return result;
}

} // namespace AssignmentStore
