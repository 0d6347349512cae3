#pragma once

#include "db/WriteResult.h"
#include "model/CodeTables.h"
#include "model/RowMerge.h"
#include "model/RowSink.h"

#include <QDateTime>
#include <QString>

// The database side of the account dialogs, free of widgets.

// One account as the editor shows it. `level` is the index of the editor's
// level entry, -1 when none is chosen.
struct AccountRecord
{
    QString userId;
    QString password;
    QString companyName;
    QString parentCompany;
    int level = 1;
    QString state;
    QDateTime beginTime;
    QDateTime endTime;
    QString address;
    QString contactMan;
    qint64 contactPhone = 0;
    qint64 contactMobile = 0;
    QString remark;
};

// Whether an account with exactly this id exists; false when the query fails.
[[nodiscard]] bool AccountExists(const QString& id);

// The highest stored account number, 1 when there is none: a new account
// gets this plus one, so the first account of an empty table gets 2.
[[nodiscard]] int NextUserNumber();

// Reads the account `id` into `account` (dates through ParseDateTime; a date
// that cannot be read leaves the field as it was). False when there is no
// such account or the query fails; `account` is then untouched.
[[nodiscard]] bool LoadAccount(const QString& id, AccountRecord& account);

// Adds `account` under the next account number; refuses an id in use.
WriteResult AddAccount(const AccountRecord& account);

// Saves `account` over the account `editedUserId`. A changed id must be free,
// and it is carried into the account's vehicle links in the same
// transaction: either both change or neither.
WriteResult ChangeAccount(const QString& editedUserId, const AccountRecord& account);

// The fields a save writes, as text, in the update's order (the id first),
// with what the operator calls them. Dates are "yyyy-MM-dd HH:mm:ss", the
// level its entry's index, the numbers in decimal.
const QStringList& AccountFieldLabels();
QStringList AccountFields(const AccountRecord& account);
// `base` with the fields of `fields` (as AccountFields gives them) put in; a
// date that names no date keeps base's.
AccountRecord AccountFromFields(const QStringList& fields, const AccountRecord& base);

// Saves `typed` over the account the editor loaded as `loaded` (its userId is
// the key), merging with the account as it is stored now, read locked inside
// the save's transaction: what only another operator changed stays theirs,
// what only this one changed is written. A clash (both changed a field, or
// this one changed the id while another changed the account) in a field not
// listed in `mineWins` writes nothing and comes back Clashed; those listed
// are written as typed ("用我的值覆盖"). A changed id must be free (exact
// comparison; Duplicate) and is carried into the vehicle links in the same
// transaction. Gone when the account was deleted meanwhile.
[[nodiscard]] MergedSave SaveAccountMerged(const AccountRecord& loaded, const AccountRecord& typed,
                                           const QList<int>& mineWins = {});

// Deletes the account and its vehicle links in one transaction: when the
// account cannot be deleted, its links stay.
WriteResult DeleteAccount(const QString& id);

// Deletes the account of `listed` (a row as LoadAccountListRows gave it, the
// id first) and its vehicle links in one transaction, but only when the
// account, read locked, still reads as `listed`; otherwise nothing is
// deleted and the row as it reads now comes back.
[[nodiscard]] CheckedDelete DeleteAccountAsListed(const QStringList& listed);

// The rows of the account list: id, company, parent, level name, state,
// start and end time.
[[nodiscard]] bool LoadAccountListRows(const RowSink& addRow);

// Candidate parents (level 0): id, company.
[[nodiscard]] bool LoadParentCandidateRows(const RowSink& addRow);
