#include "JournalRestore.h"

#include "Journal.h"
#include "admin/AccountStore.h"
#include "admin/ManufacturerStore.h"
#include "admin/VehicleStore.h"
#include "db/DbConnection.h"
#include "db/VariantText.h"
#include "db/WriteResult.h"
#include "model/Statements.h"

namespace Journal {

namespace {
RestoreResult result(RestoreResult::Outcome outcome, const QString& message)
{
    RestoreResult r;
    r.outcome = outcome;
    r.message = message;
    return r;
}

QString named(const QString& table, const QStringList& key)
{
    return TableLabel(table) + QLatin1Char(' ') + key.join(QLatin1Char(' '));
}

bool isLinks(Subject s)
{
    return s == Subject::LinksOfUser || s == Subject::LinksOfSim;
}

// The statement that puts a row of `subject` back with every column it had.
const char* insertOf(Subject subject)
{
    switch (subject) {
    case Subject::Account:
        return Sql::kRestoreUser;
    case Subject::Vehicle:
        return Sql::kRestoreVehicle;
    case Subject::LinksOfUser:
    case Subject::LinksOfSim:
        return Sql::kInsertUserVehicle;
    case Subject::Manufacturer:
        return Sql::kInsertManufacturer;
    case Subject::VehicleLine:
        return Sql::kInsertVehicleLine;
    case Subject::Stations:
        return Sql::kInsertStation;
    case Subject::Commands:
        break;
    }
    return nullptr;
}

bool containsRow(const QList<Row>& rows, const Row& row)
{
    for (const Row& r : rows)
        if (SameRow(r, row))
            return true;
    return false;
}

// A refusal found inside the transaction: rolled back, told as Refused.
struct Refusal
{
    QStringList reasons;
    WriteResult refuse()
    {
        return WriteResult::failed(reasons.join(QLatin1Char('\n')));
    }
};

RestoreResult finish(const WriteResult& written, const Refusal& refusal, const QString& done)
{
    if (written.ok())
        return result(RestoreResult::Done, done);
    if (!refusal.reasons.isEmpty())
        return result(RestoreResult::Refused, written.error);
    return result(RestoreResult::Failed, written.error);
}

RestoreResult restoreDelete(const Entry& e)
{
    Recorder journal(Action::Restore, e.table, e.key);
    Refusal refusal;
    int links = 0;
    const WriteResult written = InTransaction(
        [&]() -> WriteResult {
            // Every key first: nothing is written unless all of it is free.
            QList<QList<Row>> now;
            for (const Change& c : e.changes) {
                QList<Row> rows;
                if (!journal.Watch(c.subject, c.key, &rows))
                    return WriteResult::lastError();
                if (!isLinks(c.subject) && !rows.isEmpty() && !c.before.isEmpty())
                    refusal.reasons << QStringLiteral("%1 已被重新使用，没有恢复。").arg(named(TableOf(c.subject), c.key));
                now.append(rows);
            }
            if (!refusal.reasons.isEmpty())
                return refusal.refuse();
            for (qsizetype i = 0; i < e.changes.size(); ++i) {
                const Change& c = e.changes.at(i);
                const char* insert = insertOf(c.subject);
                if (!insert)
                    continue;
                for (const Row& row : c.before) {
                    // A link that is there again (added anew, or by the
                    // other side of the same delete) is not doubled.
                    if (isLinks(c.subject) && containsRow(now.at(i), row))
                        continue;
                    if (!theConnection.Execute(QLatin1String(insert), row))
                        return WriteResult::lastError();
                    if (isLinks(c.subject)) {
                        now[i].append(row);
                        for (qsizetype j = 0; j < e.changes.size(); ++j)
                            if (isLinks(e.changes.at(j).subject))
                                now[j].append(row);
                        ++links;
                    }
                }
            }
            return WriteResult::done();
        },
        /*writeLock=*/true, &journal);
    QString done = QStringLiteral("已恢复%1。").arg(named(e.table, {e.key}));
    if (links > 0)
        done = QStringLiteral("已恢复%1（连同 %2 个车辆分配）。").arg(named(e.table, {e.key})).arg(links);
    return finish(written, refusal, done);
}

// The first change of `subject` with one row on the given side.
const Change* rowChange(const Entry& e, Subject subject, bool after)
{
    for (const Change& c : e.changes)
        if (c.subject == subject && (after ? c.after : c.before).size() == 1)
            return &c;
    return nullptr;
}

QString text(const Row& row, int column)
{
    return ValueText(row.value(column));
}

// Fields as the merged saves compare them, from a row in column order.
QStringList accountFields(const Row& r)
{
    // UserId, PassWd, CompanyName, ParentCompany, Userlevel, UserState,
    // BeginTime, EndTime, ComAdd, ContactMan, ContactPhone, ContactMobPhone, Remark
    QStringList f;
    for (int column : {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})
        f << text(r, column);
    f[4] = QString::number(LeadingInt(f[4]));
    f[10] = QString::number(LeadingInt64(f[10]));
    f[11] = QString::number(LeadingInt64(f[11]));
    return f;
}

QStringList vehicleFields(const Row& r)
{
    QStringList f;
    for (int column = 0; column < 23; ++column)
        f << text(r, column);
    f << text(r, 24);
    return f;
}

QStringList manufacturerFields(const Row& r)
{
    return {QString::number(LeadingInt(text(r, 0))), TrimBlanks(text(r, 1)), TrimBlanks(text(r, 2))};
}

// `typed` with the fields the operator chose to leave as they are now
// taken from `loaded`: the merge then keeps theirs there.
QStringList keeping(QStringList typed, const QStringList& loaded, const QList<int>& keep)
{
    for (int field : keep)
        if (field >= 0 && field < typed.size())
            typed[field] = loaded.value(field);
    return typed;
}

RestoreResult fromMerged(const MergedSave& saved, const QString& what)
{
    switch (saved.outcome) {
    case MergedSave::Saved:
        return result(RestoreResult::Done,
                      SavedMessage(QStringLiteral("已撤销对%1的修改。").arg(what), saved.keptLabels));
    case MergedSave::Clashed: {
        RestoreResult r = result(RestoreResult::Clashed,
                                 QStringLiteral("%1在此之后又被修改过，请选择如何撤销。").arg(what));
        r.clashes = saved.merge.clashes;
        r.what = what;
        return r;
    }
    case MergedSave::Gone:
        return result(RestoreResult::Refused, QStringLiteral("%1已被删除，没有撤销。").arg(what));
    case MergedSave::Duplicate:
        return result(RestoreResult::Refused, QStringLiteral("%1原来的编号已被重新使用，没有撤销。").arg(what));
    case MergedSave::Failed:
        break;
    }
    return result(RestoreResult::Failed, saved.error);
}

RestoreResult undoChange(const Entry& e, const RestoreChoice& choice)
{
    for (Subject subject : {Subject::Account, Subject::Vehicle, Subject::Manufacturer}) {
        const Change* before = rowChange(e, subject, false);
        const Change* after = rowChange(e, subject, true);
        if (!before || !after)
            continue;
        const Row& was = before->before.first();
        const Row& wrote = after->after.first();
        const QString what = named(TableOf(subject), after->key);
        switch (subject) {
        case Subject::Account: {
            const AccountRecord base;
            const QStringList loadedFields = accountFields(wrote);
            const AccountRecord loaded = AccountFromFields(loadedFields, base);
            const AccountRecord typed =
                AccountFromFields(keeping(accountFields(was), loadedFields, choice.keep), base);
            return fromMerged(SaveAccountMerged(loaded, typed, choice.overwrite, Action::Undo), what);
        }
        case Subject::Vehicle: {
            const VehicleRecord base;
            const QStringList loadedFields = vehicleFields(wrote);
            const VehicleRecord loaded = VehicleFromFields(loadedFields, base);
            const VehicleRecord typed =
                VehicleFromFields(keeping(vehicleFields(was), loadedFields, choice.keep), base);
            return fromMerged(SaveVehicleMerged(loaded, typed, choice.overwrite, Action::Undo), what);
        }
        case Subject::Manufacturer: {
            const QStringList listed = manufacturerFields(wrote);
            const ManufacturerRecord typed =
                ManufacturerStore::FromFields(keeping(manufacturerFields(was), listed, choice.keep));
            return fromMerged(ManufacturerStore::UpdateMerged(listed, typed, choice.overwrite, Action::Undo), what);
        }
        default:
            break;
        }
    }
    return result(RestoreResult::Refused, QStringLiteral("这条操作记录中没有可以撤销的修改。"));
}

RestoreResult undoAssign(const Entry& e)
{
    const Change* links = nullptr;
    for (const Change& c : e.changes)
        if (c.subject == Subject::LinksOfUser)
            links = &c;
    if (!links)
        return result(RestoreResult::Refused, QStringLiteral("这条操作记录中没有车辆分配。"));
    const QString user = links->key.value(0);
    Recorder journal(Action::Undo, QStringLiteral("UserVehicle"), user);
    Refusal refusal;
    const WriteResult written = InTransaction(
        [&]() -> WriteResult {
            QList<Row> now;
            if (!journal.Watch(Subject::LinksOfUser, links->key, &now))
                return WriteResult::lastError();
            if (!SameRows(now, links->after)) {
                refusal.reasons << QStringLiteral("帐号 %1 的车辆分配在此之后又被修改过，没有撤销。").arg(user);
                return refusal.refuse();
            }
            if (!theConnection.Execute(QLatin1String(Sql::kDeleteUserVehiclesOfUser), {user}))
                return WriteResult::lastError();
            for (const Row& row : links->before)
                if (!theConnection.Execute(QLatin1String(Sql::kInsertUserVehicle), row))
                    return WriteResult::lastError();
            return WriteResult::done();
        },
        /*writeLock=*/true, &journal);
    return finish(written, refusal, QStringLiteral("已撤销对帐号 %1 的车辆分配。").arg(user));
}

RestoreResult undoImport(const Entry& e)
{
    Recorder journal(Action::UndoImport, QStringLiteral("VehicleInfo"), e.key);
    Refusal refusal;
    int removed = 0;
    int putBack = 0;
    const WriteResult written = InTransaction(
        [&]() -> WriteResult {
            QList<QVariantList> deletes;
            QList<QVariantList> updates;
            for (const Change& c : e.changes) {
                if (c.subject != Subject::Vehicle || c.after.size() != 1)
                    continue;
                const QString sim = c.key.value(0);
                QList<Row> now;
                if (!journal.Watch(Subject::Vehicle, c.key, &now))
                    return WriteResult::lastError();
                if (now.isEmpty()) {
                    refusal.reasons << QStringLiteral("SIM卡号 %1：在导入之后已被删除").arg(sim);
                    continue;
                }
                if (!SameRows(now, c.after)) {
                    refusal.reasons << QStringLiteral("SIM卡号 %1：在导入之后又被修改过").arg(sim);
                    continue;
                }
                if (c.before.isEmpty()) {
                    QList<Row> owners;
                    if (!journal.Watch(Subject::LinksOfSim, c.key, &owners))
                        return WriteResult::lastError();
                    if (!owners.isEmpty()) {
                        refusal.reasons << QStringLiteral("SIM卡号 %1：在导入之后已分配给帐号").arg(sim);
                        continue;
                    }
                    deletes.append({sim});
                } else {
                    const Row& was = c.before.first();
                    QVariantList values = was.mid(0, 23);
                    values << was.value(24) << sim;
                    updates.append(values);
                }
            }
            if (!refusal.reasons.isEmpty()) {
                const qsizetype all = refusal.reasons.size();
                if (all > 10) {
                    refusal.reasons = refusal.reasons.mid(0, 10);
                    refusal.reasons << QStringLiteral("……共 %1 辆").arg(all);
                }
                refusal.reasons.prepend(QStringLiteral("导入之后有车辆又被改动过，没有撤销导入："));
                return refusal.refuse();
            }
            if (!deletes.isEmpty() && !theConnection.ExecuteEach(QLatin1String(Sql::kDeleteVehicle), deletes))
                return WriteResult::lastError();
            if (!updates.isEmpty() && !theConnection.ExecuteEach(QLatin1String(Sql::kUpdateVehicle), updates))
                return WriteResult::lastError();
            removed = int(deletes.size());
            putBack = int(updates.size());
            return WriteResult::done();
        },
        /*writeLock=*/true, &journal);
    return finish(written, refusal,
                  QStringLiteral("已撤销导入：删除新增的 %1 辆，改回修改的 %2 辆。").arg(removed).arg(putBack));
}
} // namespace

RestoreResult Restore(const Entry& entry, const RestoreChoice& choice)
{
    switch (entry.action) {
    case Action::Delete:
        return restoreDelete(entry);
    case Action::Change:
        return undoChange(entry, choice);
    case Action::Assign:
        return undoAssign(entry);
    case Action::Import:
        return undoImport(entry);
    case Action::Add:
    case Action::Send:
    case Action::Restore:
    case Action::Undo:
    case Action::UndoImport:
        break;
    }
    return result(RestoreResult::Refused,
                  QStringLiteral("“%1”的操作记录不能恢复或撤销。").arg(ActionText(entry.action)));
}

} // namespace Journal
