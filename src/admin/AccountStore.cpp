#include "AccountStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/WriteResult.h"
#include "journal/Journal.h"
#include "model/CodeTables.h"
#include "model/DateText.h"
#include "model/MergedWrite.h"
#include "model/Statements.h"

namespace {
void readDate(CDbRecordset& rs, const char* column, QDateTime& into)
{
    const QDateTime parsed = ParseDateTime(rs.Text(QLatin1String(column)));
    if (parsed.isValid())
        into = parsed;
}

// The current row of `rs` over `account` (its userId untouched); a date that
// cannot be read leaves the field as it was.
void readAccount(CDbRecordset& rs, AccountRecord& account)
{
    account.password = rs.Text(QStringLiteral("PassWd"));
    account.companyName = rs.Text(QStringLiteral("CompanyName"));
    account.parentCompany = rs.Text(QStringLiteral("ParentCompany"));
    account.level = rs.Int(QStringLiteral("Userlevel"));
    account.state = rs.Text(QStringLiteral("UserState"));
    readDate(rs, "BeginTime", account.beginTime);
    readDate(rs, "EndTime", account.endTime);
    account.address = rs.Text(QStringLiteral("ComAdd"));
    account.contactMan = rs.Text(QStringLiteral("ContactMan"));
    account.contactPhone = rs.Int64(QStringLiteral("ContactPhone"));
    account.contactMobile = rs.Int64(QStringLiteral("ContactMobPhone"));
    account.remark = rs.Text(QStringLiteral("Remark"));
}

// The values the update binds before its key, in placeholder order.
QVariantList updateValues(const AccountRecord& a)
{
    return {a.userId,    a.password,      a.companyName,   a.parentCompany,           a.level,
            a.state,     FormatDateTime(a.beginTime),      FormatDateTime(a.endTime), a.address,
            a.contactMan, a.contactPhone, a.contactMobile, a.remark};
}
} // namespace

bool AccountExists(const QString& id)
{
    CDbRecordset rs;
    return rs.Open(QLatin1String(Sql::kSelectUserById), {id}) && !rs.IsEOF();
}

int NextUserNumber()
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectUserNumbersDescending)))
        return 1;
    // Some databases sort NULLs first in a descending order: the highest
    // number is the first one that is there.
    const int colUsernumber = rs.ColumnIndex(QStringLiteral("UserNumber"));
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString value;
        if (rs.GetFieldText(QStringLiteral("UserNumber"), value) && !value.isEmpty())
            return rs.IntAt(colUsernumber);
    }
    return 1;
}

bool LoadAccount(const QString& id, AccountRecord& account)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectUserById), {id}) || rs.IsEOF())
        return false;
    account.userId = id;
    readAccount(rs, account);
    return true;
}

WriteResult AddAccount(const AccountRecord& a)
{
    if (AccountExists(a.userId))
        return WriteResult::duplicate();
    const int number = NextUserNumber() + 1;
    Journal::Recorder journal(Journal::Action::Add, QStringLiteral("UserInfo"), a.userId);
    return InTransaction(
        [&]() -> WriteResult {
            journal.WatchAdded(Journal::Subject::Account, {a.userId});
            if (!theConnection.Execute(QLatin1String(Sql::kInsertUser),
                                          {a.userId, number, a.password, a.companyName, a.parentCompany, a.level,
                                           a.state, FormatDateTime(a.beginTime), FormatDateTime(a.endTime),
                                           a.address, a.contactMan, a.contactPhone, a.contactMobile, a.remark}))
                return WriteResult::lastError();
            return WriteResult::done();
        },
        false, &journal);
}

namespace {
// The rows a write of the account `from` (as `to`) may touch: the account
// under both ids, and its links when they move or go with it.
bool watchAccount(Journal::Recorder& journal, const QString& from, const QString& to, bool links)
{
    for (const QString& id : {from, to})
        if (!journal.Watch(Journal::Subject::Account, {id})
            || (links && !journal.Watch(Journal::Subject::LinksOfUser, {id})))
            return false;
    return true;
}

// The account and its links, which a delete takes away together.
bool watchGone(Journal::Recorder& journal, const QString& id)
{
    return journal.WatchDeleted(Journal::Subject::Account, {id})
           && journal.WatchDeleted(Journal::Subject::LinksOfUser, {id});
}

// The account row as the update leaves `before`: its columns but the
// number, in the update's order.
Journal::Row updatedAccountRow(Journal::Row row, const QVariantList& values)
{
    static const int columns[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    for (int i = 0; i < 13; ++i)
        row[columns[i]] = values.value(i);
    return row;
}
} // namespace

WriteResult ChangeAccount(const QString& editedUserId, const AccountRecord& a)
{
    const bool renamed = a.userId != editedUserId;
    if (renamed && AccountExists(a.userId))
        return WriteResult::duplicate();
    Journal::Recorder journal(Journal::Action::Change, QStringLiteral("UserInfo"), editedUserId);
    return InTransaction([&]() -> WriteResult {
        if (!watchAccount(journal, editedUserId, a.userId, renamed))
            return WriteResult::lastError();
        QVariantList values = updateValues(a);
        values << editedUserId;
        if (!theConnection.Execute(QLatin1String(Sql::kUpdateUser), values))
            return WriteResult::lastError();
        // Someone else deleted the account meanwhile: nothing was saved.
        if (theConnection.LastRowsAffected() == 0)
            return WriteResult::failed(QStringLiteral("帐号 %1 已不存在").arg(editedUserId));
        if (renamed && !theConnection.Execute(QLatin1String(Sql::kRenameUserInUserVehicle), {a.userId, editedUserId}))
            return WriteResult::lastError();
        return WriteResult::done();
    }, false, &journal);
}

const QStringList& AccountFieldLabels()
{
    static const QStringList labels = {
        QStringLiteral("用户账号"), QStringLiteral("用户密码"), QStringLiteral("公司名称"), QStringLiteral("母账号"),
        QStringLiteral("账号级别"), QStringLiteral("账号状态"), QStringLiteral("开始时间"), QStringLiteral("结束时间"),
        QStringLiteral("单位地址"), QStringLiteral("联系人"),   QStringLiteral("联系电话"), QStringLiteral("联系手机"),
        QStringLiteral("备注")};
    return labels;
}

QStringList AccountFields(const AccountRecord& a)
{
    const QVariantList values = updateValues(a);
    QStringList fields;
    fields.reserve(values.size());
    for (const QVariant& value : values)
        fields << value.toString();
    return fields;
}

AccountRecord AccountFromFields(const QStringList& f, const AccountRecord& base)
{
    AccountRecord a = base;
    auto date = [](const QString& text, QDateTime& into) {
        const QDateTime parsed = ParseDateTime(text);
        if (parsed.isValid())
            into = parsed;
    };
    a.userId = f.value(0);
    a.password = f.value(1);
    a.companyName = f.value(2);
    a.parentCompany = f.value(3);
    a.level = f.value(4).toInt();
    a.state = f.value(5);
    date(f.value(6), a.beginTime);
    date(f.value(7), a.endTime);
    a.address = f.value(8);
    a.contactMan = f.value(9);
    a.contactPhone = f.value(10).toLongLong();
    a.contactMobile = f.value(11).toLongLong();
    a.remark = f.value(12);
    return a;
}

MergedSave SaveAccountMerged(const AccountRecord& loaded, const AccountRecord& typed, const QList<int>& mineWins)
{
    Journal::Recorder journal(Journal::Action::Change, QStringLiteral("UserInfo"), loaded.userId);
    return InWriteTransaction([&]() -> MergedSave {
        MergedSave out;
        // Read over what was loaded, so that a stored date the program cannot
        // read compares as unchanged.
        AccountRecord stored = loaded;
        Journal::Row storedRow;
        {
            CDbRecordset rs;
            const char* select =
                theConnection.LocksRowsWhenRead() ? Sql::kSelectUserForUpdate : Sql::kSelectUserById;
            if (!rs.Open(QLatin1String(select), {loaded.userId}))
                return MergedSaveFailed();
            if (rs.IsEOF()) {
                out.outcome = MergedSave::Gone;
                return out;
            }
            readAccount(rs, stored);
            storedRow = Journal::CurrentRow(rs, QStringLiteral("UserInfo"));
        }
        out.now = AccountFields(stored);
        const QStringList typedFields = AccountFields(typed);
        if (StopsOnClash(out, AccountFieldLabels(), AccountFields(loaded), typedFields, 0, mineWins))
            return out;
        const AccountRecord merged = AccountFromFields(MergedKeepingMine(out.merge, typedFields), typed);
        const bool renamed = merged.userId != loaded.userId;
        if (renamed && AccountExists(merged.userId)) {
            out.outcome = MergedSave::Duplicate;
            return out;
        }
        if (renamed && (!journal.Watch(Journal::Subject::LinksOfUser, {loaded.userId})
                        || !journal.Watch(Journal::Subject::LinksOfUser, {merged.userId})))
            return MergedSaveFailed();
        QVariantList values = updateValues(merged);
        // The row as read and as the update leaves it: no read more.
        const Journal::Row written = updatedAccountRow(storedRow, values);
        if (renamed) {
            journal.Add({Journal::Subject::Account, {loaded.userId}, {storedRow}, {}});
            journal.Add({Journal::Subject::Account, {merged.userId}, {}, {written}});
        } else {
            journal.Add({Journal::Subject::Account, {loaded.userId}, {storedRow}, {written}});
        }
        values << loaded.userId;
        if (!theConnection.Execute(QLatin1String(Sql::kUpdateUser), values))
            return MergedSaveFailed();
        if (renamed
            && !theConnection.Execute(QLatin1String(Sql::kRenameUserInUserVehicle), {merged.userId, loaded.userId}))
            return MergedSaveFailed();
        out.outcome = MergedSave::Saved;
        out.keptLabels = KeptLabels(out.merge, AccountFieldLabels());
        return out;
    }, &journal);
}

WriteResult DeleteAccount(const QString& id)
{
    Journal::Recorder journal(Journal::Action::Delete, QStringLiteral("UserInfo"), id);
    return InTransaction([&]() -> WriteResult {
        if (!watchGone(journal, id) || !theConnection.Execute(QLatin1String(Sql::kDeleteUser), {id})
            || !theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfUser), {id}))
            return WriteResult::lastError();
        return WriteResult::done();
    }, false, &journal);
}

namespace {
// Walks `rs` from its current row, one account list row each.
void addAccountListRows(CDbRecordset& rs, const RowSink& addRow)
{
    const int colUserid = rs.ColumnIndex(QStringLiteral("UserId"));
    const int colCompanyname = rs.ColumnIndex(QStringLiteral("CompanyName"));
    const int colParentcompany = rs.ColumnIndex(QStringLiteral("ParentCompany"));
    const int colUserlevel = rs.ColumnIndex(QStringLiteral("Userlevel"));
    const int colUserstate = rs.ColumnIndex(QStringLiteral("UserState"));
    const int colBegintime = rs.ColumnIndex(QStringLiteral("BeginTime"));
    const int colEndtime = rs.ColumnIndex(QStringLiteral("EndTime"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colUserid), rs.TextAt(colCompanyname),
                rs.TextAt(colParentcompany), UserLevelText(rs.IntAt(colUserlevel)),
                rs.TextAt(colUserstate), rs.TextAt(colBegintime),
                rs.TextAt(colEndtime)});
}
} // namespace

CheckedDelete DeleteAccountAsListed(const QStringList& listed)
{
    const QString id = listed.value(0);
    auto readNow = [&](QStringList& now, bool& found) {
        CDbRecordset rs;
        const char* select = theConnection.LocksRowsWhenRead() ? Sql::kSelectUserForUpdate : Sql::kSelectUserById;
        if (!rs.Open(QLatin1String(select), {id}))
            return false;
        found = !rs.IsEOF();
        if (found)
            addAccountListRows(rs, [&](const QStringList& row) {
                if (now.isEmpty())
                    now = row;
            });
        return true;
    };
    Journal::Recorder journal(Journal::Action::Delete, QStringLiteral("UserInfo"), id);
    return DeleteIfAsListed(
        listed, readNow,
        [&] {
            return watchGone(journal, id) && theConnection.Execute(QLatin1String(Sql::kDeleteUser), {id})
                   && theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfUser), {id});
        },
        &journal);
}

bool LoadAccountListRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllUsers)))
        return false;
    addAccountListRows(rs, addRow);
    return true;
}

bool LoadParentCandidateRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectTopLevelUsers)))
        return false;
    const int colUserid = rs.ColumnIndex(QStringLiteral("UserId"));
    const int colCompanyname = rs.ColumnIndex(QStringLiteral("CompanyName"));
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colUserid), rs.TextAt(colCompanyname)});
    return true;
}
