#pragma once

#include "db/WriteResult.h"
#include "model/LinkMerge.h"
#include "model/RowSink.h"

#include <QString>
#include <QStringList>

#include <functional>

// The database side of the vehicle assignment dialog, free of widgets: which
// account may see which vehicle (the rows of UserVehicle).

namespace AssignmentStore {

// The text of an account's entry: the id padded with blanks to 25 GBK bytes
// (none when it is that long already), then the company name.
QString AccountEntryText(const QString& userId, const QString& companyName);

// The text of a vehicle's entry: the SIM number, five blanks, the plate.
QString VehicleEntryText(const QString& simId, const QString& plate);

// Every account, in the database's order: `add(userId, entryText)`. False
// when the query fails (nothing was added).
bool LoadAccounts(const std::function<void(const QString& userId, const QString& entryText)>& add);

// Every vehicle, in the database's order, as rows of plate, SIM number and
// device number. False when the query fails.
bool LoadVehicles(const RowSink& addRow);

// The vehicles linked to `userId` that exist in VehicleInfo:
// `add(simId, entryText)`. Links to SIM numbers VehicleInfo does not hold are
// not shown, but `links`, when given, receives every SIM number the account
// is linked to, those included, in the database's order: what a commit
// compares with to see what changed elsewhere meanwhile. False when the
// query fails (`links` is then left empty).
bool LoadAssignedVehicles(const QString& userId,
                          const std::function<void(const QString& simId, const QString& entryText)>& add,
                          QStringList* links = nullptr);

// What the operator answered before a commit, and to which stored links:
// the answers count only while the account's links are still those.
struct CommitAnswers
{
    bool given = false;
    QStringList seenNow;    // the links stored when the questions were asked
    bool overwrite = false; // "用我的覆盖": the working copy exactly; otherwise "合并"
};

// What a commit came to.
struct AssignmentCommit
{
    enum Outcome {
        Committed, // written: `written` holds the account's links now
        ToAsk,     // nothing written: links changed elsewhere, or the operator
                   // removes links still stored (merge says which; now as read)
        Gone,      // nothing written: the account was deleted meanwhile
        Failed     // nothing written: the database's words in error
    };
    Outcome outcome = Failed;
    QString error;
    LinkMerge merge;     // loaded, stored and working copy compared
    QStringList now;     // the account's links as the commit read them
    QStringList written; // Committed: what the account holds now
};

// Commits the working copy `mine` of `userId`'s links, loaded as `loaded`,
// in one transaction that reads the account's links again locked against
// other writers (the account's UserInfo row and its UserVehicle rows FOR
// UPDATE on PostgreSQL and ODBC; SQLite's write lock), compares the three
// sets (MergeLinks) and, when there is nothing to ask or `answers` were given
// for exactly the links stored now, replaces every link of the account by
// the merge (or by `mine` with answers.overwrite): delete all, one insert
// each. Anything else writes nothing: ToAsk when links changed elsewhere or
// the operator's removals were not answered yet, Gone, Failed. A fixed
// number of round trips besides one insert per link.
[[nodiscard]] AssignmentCommit CommitAssignment(const QString& userId, const QStringList& loaded,
                                                const QStringList& mine, const CommitAnswers& answers = {});

} // namespace AssignmentStore
