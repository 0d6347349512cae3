#include "AccountStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/WriteResult.h"
#include "model/CodeTables.h"
#include "model/DateText.h"
#include "model/Statements.h"

namespace {
void readDate(CDbRecordset& rs, const char* column, QDateTime& into)
{
    const QDateTime parsed = ParseDateTime(rs.Text(QLatin1String(column)));
    if (parsed.isValid())
        into = parsed;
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
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString value;
        if (rs.GetFieldText(QStringLiteral("UserNumber"), value) && !value.isEmpty())
            return rs.Int(QStringLiteral("UserNumber"));
    }
    return 1;
}

bool LoadAccount(const QString& id, AccountRecord& account)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectUserById), {id}) || rs.IsEOF())
        return false;
    account.userId = id;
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
        if (!theConnection.Execute(QLatin1String(Sql::kUpdateUser),
                                   {a.userId, a.password, a.companyName, a.parentCompany, a.level, a.state,
                                    FormatDateTime(a.beginTime), FormatDateTime(a.endTime), a.address,
                                    a.contactMan, a.contactPhone, a.contactMobile, a.remark, editedUserId}))
            return WriteResult::lastError();
        // Someone else deleted the account meanwhile: nothing was saved.
        if (theConnection.LastRowsAffected() == 0)
            return WriteResult::failed(QStringLiteral("帐号 %1 已不存在").arg(editedUserId));
        if (renamed && !theConnection.Execute(QLatin1String(Sql::kRenameUserInUserVehicle), {a.userId, editedUserId}))
            return WriteResult::lastError();
        return WriteResult::done();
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

bool LoadAccountListRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectAllUsers)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("UserId")), rs.Text(QStringLiteral("CompanyName")),
                rs.Text(QStringLiteral("ParentCompany")), UserLevelText(rs.Int(QStringLiteral("Userlevel"))),
                rs.Text(QStringLiteral("UserState")), rs.Text(QStringLiteral("BeginTime")),
                rs.Text(QStringLiteral("EndTime"))});
    return true;
}

bool LoadParentCandidateRows(const RowSink& addRow)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(Sql::kSelectTopLevelUsers)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("UserId")), rs.Text(QStringLiteral("CompanyName"))});
    return true;
}
