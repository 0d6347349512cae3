#include "AccountStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/WriteResult.h"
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
    if (!theConnection.Execute(QLatin1String(Sql::kInsertUser),
                               {a.userId, number, a.password, a.companyName, a.parentCompany, a.level,
                                a.state, FormatDateTime(a.beginTime), FormatDateTime(a.endTime), a.address,
                                a.contactMan, a.contactPhone, a.contactMobile, a.remark}))
        return WriteResult::lastError();
    return WriteResult::done();
}

WriteResult ChangeAccount(const QString& editedUserId, const AccountRecord& a)
{
    const bool renamed = a.userId != editedUserId;
    if (renamed && AccountExists(a.userId))
        return WriteResult::duplicate();
    return InTransaction([&]() -> WriteResult {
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
    });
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
    return InWriteTransaction([&]() -> MergedSave {
        MergedSave out;
        // Read over what was loaded, so that a stored date the program cannot
        // read compares as unchanged.
        AccountRecord stored = loaded;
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
        QVariantList values = updateValues(merged);
        values << loaded.userId;
        if (!theConnection.Execute(QLatin1String(Sql::kUpdateUser), values))
            return MergedSaveFailed();
        if (renamed
            && !theConnection.Execute(QLatin1String(Sql::kRenameUserInUserVehicle), {merged.userId, loaded.userId}))
            return MergedSaveFailed();
        out.outcome = MergedSave::Saved;
        out.keptLabels = KeptLabels(out.merge, AccountFieldLabels());
        return out;
    });
}

WriteResult DeleteAccount(const QString& id)
{
    return InTransaction([&]() -> WriteResult {
        if (!theConnection.Execute(QLatin1String(Sql::kDeleteUser), {id})
            || !theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfUser), {id}))
            return WriteResult::lastError();
        return WriteResult::done();
    });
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
    return DeleteIfAsListed(listed, readNow, [&] {
        return theConnection.Execute(QLatin1String(Sql::kDeleteUser), {id})
               && theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfUser), {id});
    });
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
