/*
 * Takes back a journal entry on the database: it puts back deleted rows, undoes a change or a
 * vehicle assignment, or removes an import. Restore chooses the routine by the entry's action.
 * Each routine runs its work in InTransaction with the write lock and a Recorder, which journals
 * the restore under Restore, Undo or UndoImport. Inside the transaction, journal.Watch reads the
 * rows now under a key, and these are compared with the entry's row images. Anything written since
 * the entry turns the restore into a refusal. A failed WriteResult rolls the transaction back, and
 * the RestoreResult outcome tells Done, Refused, Clashed and Failed apart.
 */
#include "JournalRestore.h"

#include "Journal.h"
#include "db/DbConnection.h"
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

// For example, a UserInfo key of "u1" gives the table's label, a space, then u1. Keys with several
// parts are joined by spaces.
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

// Rows are matched as SameRow does, by text, so a NULL and an empty value count as the same row.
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

// The order of the tests matters. A failure after refusal reasons were collected is a refusal, and
// its message is the error that refuse() gave the transaction. Any other failure is reported as
// Failed.
RestoreResult finish(const WriteResult& written, const Refusal& refusal, const QString& done)
{
    if (written.ok())
        return result(RestoreResult::Done, done);
    if (!refusal.reasons.isEmpty())
        return result(RestoreResult::Refused, written.error);
    return result(RestoreResult::Failed, written.error);
}

// Puts back every row the deleted entry held before, in two passes, so that nothing is written
// unless every non-link key is still free.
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
                // A row now under a key that the entry held before means the key was used again,
                // so the restore is refused. Link rows are exempt because they are merged in the
                // second pass and never refused.
                if (!isLinks(c.subject) && !rows.isEmpty() && !c.before.isEmpty())
                    refusal.reasons << QStringLiteral("%1 已被重新使用，没有恢复。").arg(named(TableOf(c.subject), c.key));
                now.append(rows);
            }
            if (!refusal.reasons.isEmpty())
                return refusal.refuse();
            // Index i of `now` belongs to change i, as the first pass built it. Subjects without
            // an insert statement, such as Commands, are skipped.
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
                    // The same UserVehicle row may appear in both a LinksOfUser change and a
                    // LinksOfSim change of one delete. Once it is inserted, it is marked present
                    // in every link change's current rows, so the other side does not insert it
                    // again.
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
    // `links` counts only link rows actually inserted. When it is 0, the message leaves out the
    // assignment count.
    QString done = QStringLiteral("已恢复%1。").arg(named(e.table, {e.key}));
    if (links > 0)
        done = QStringLiteral("已恢复%1（连同 %2 个车辆分配）。").arg(named(e.table, {e.key})).arg(links);
    return finish(written, refusal, done);
}

// The first change of `subject` with one row on the given side.
const Change* rowChange(const Entry& e, Subject subject, bool after)
{
    // Returns the first change of the subject with exactly one row on the chosen side, or nullptr
    // when there is none.
    for (const Change& c : e.changes)
        if (c.subject == subject && (after ? c.after : c.before).size() == 1)
            return &c;
    return nullptr;
}


// Only accounts, vehicles and manufacturers can have a single row put back by update. undoChange
// offers no other subject.
const char* updateRowOf(Subject subject)
{
    switch (subject) {
    case Subject::Account:
        return Sql::kRestoreUserRow;
    case Subject::Vehicle:
        return Sql::kRestoreVehicleRow;
    case Subject::Manufacturer:
        return Sql::kRestoreManufacturerRow;
    default:
        break;
    }
    return nullptr;
}

// The rows that move with a key, and the statement that moves them.
bool linksOf(Subject subject, Subject& links, const char*& rename)
{
    if (subject == Subject::Account) {
        links = Subject::LinksOfUser;
        rename = Sql::kRenameUserInUserVehicle;
        return true;
    }
    if (subject == Subject::Vehicle) {
        links = Subject::LinksOfSim;
        rename = Sql::kRenameSimInUserVehicle;
        return true;
    }
    return false;
}

QStringList texts(const Row& row)
{
    QStringList out;
    for (const QVariant& v : row)
        out << ValueText(v);
    return out;
}

// A change is put back over the row as it is now, merged as a save is:
// the entry's row after is what was loaded, the row before is what is
// typed. A field the entry changed and nobody changed since goes back; one
// changed since by someone else is a clash, settled only by the choice.
RestoreResult undoRow(const Entry& e, Subject subject, const Row& was, const Row& wrote, const RestoreChoice& choice)
{
    // The key is the row's first column (UserId, SimId or ManufacturerID, by the column order in
    // tables()). `wrote` holds the key now and `was` the key before the change, so `rekeyed` is
    // true when the change renamed the key.
    const QString table = TableOf(subject);
    const QStringList& columns = ColumnsOf(table);
    const QString wroteKey = ValueText(wrote.value(0));
    const QString wasKey = ValueText(was.value(0));
    const bool rekeyed = wroteKey != wasKey;
    const QString what = named(table, {wroteKey});
    Subject links = subject;
    const char* rename = nullptr;
    const bool hasLinks = linksOf(subject, links, rename);

    Recorder journal(Action::Undo, e.table, e.key);
    RestoreResult out;
    out.outcome = RestoreResult::Failed;
    const WriteResult written = InTransaction(
        [&]() -> WriteResult {
            QList<Row> now;
            if (!journal.Watch(subject, {wroteKey}, &now))
                return WriteResult::lastError();
            // No row, or more than one, under the current key means the row is gone, so the undo
            // is refused. `out` is set before returning failed, so the result after the
            // transaction reports the refusal.
            if (now.size() != 1) {
                out = result(RestoreResult::Refused, QStringLiteral("%1已被删除，没有撤销。").arg(what));
                return WriteResult::failed(out.message);
            }
            // Renaming back needs the old key to be free. The link rows under both keys are also
            // read, since the rename moves them.
            if (rekeyed) {
                QList<Row> taken;
                if (!journal.Watch(subject, {wasKey}, &taken))
                    return WriteResult::lastError();
                if (!taken.isEmpty()) {
                    out = result(RestoreResult::Refused,
                                 QStringLiteral("%1已被重新使用，没有撤销。").arg(named(table, {wasKey})));
                    return WriteResult::failed(out.message);
                }
                if (hasLinks && (!journal.Watch(links, {wroteKey}) || !journal.Watch(links, {wasKey})))
                    return WriteResult::lastError();
            }
            const Row& current = now.first();
            QStringList labels;
            for (const QString& c : columns)
                labels << ColumnLabel(table, c);
            // The before texts stand for what the operator typed. A field listed in choice.keep
            // takes the after value, so the undo leaves that field alone.
            QStringList typed = texts(was);
            for (int field : choice.keep)
                if (field >= 0 && field < typed.size())
                    typed[field] = ValueText(wrote.value(field));
            // The merge takes the after row as what was loaded, the current row as theirs and
            // `typed` as mine. A clash left unsettled by choice.overwrite stops the undo, and
            // those clashes are returned for the operator to choose.
            const RowMerge merge = MergeRow(labels, texts(wrote), texts(current), typed, 0);
            const QList<FieldClash> open = UnsettledClashes(merge, choice.overwrite);
            if (!open.isEmpty()) {
                out = result(RestoreResult::Clashed,
                             QStringLiteral("%1在此之后又被修改过，请选择如何撤销。").arg(what));
                out.what = what;
                out.clashes = open;
                // Secret columns are masked in every shown value, so a clash never reveals a
                // password.
                for (FieldClash& clash : out.clashes)
                    if (IsSecretColumn(table, columns.value(clash.field)))
                        clash.original = clash.theirs = clash.mine = QStringLiteral("●●●");
                return WriteResult::failed(out.message);
            }
            // Each column's value as stored (NULL stays NULL): the row before
            // where the undo writes, the row now where it keeps theirs.
            Row values;
            auto isNull = [](const QVariant& v) { return !v.isValid() || v.isNull(); };
            for (qsizetype i = 0; i < columns.size(); ++i) {
                // The texts hold NULL and empty alike; a NULL the entry made
                // empty goes back too, while nobody has written there since.
                const bool onlyNullness = isNull(was.value(i)) != isNull(wrote.value(i))
                                          && isNull(current.value(i)) == isNull(wrote.value(i))
                                          && ValueText(current.value(i)) == ValueText(wrote.value(i));
                // A column takes the before value when the typed text differs from the after text,
                // when overwrite was chosen for it, or when only its nullness changed. Otherwise
                // it keeps the current value.
                const bool back = typed.at(i) != ValueText(wrote.value(i)) || choice.overwrite.contains(int(i))
                                  || (onlyNullness && !choice.keep.contains(int(i)));
                values.append(back ? was.value(i) : current.value(i));
            }
            // A rename always counts as a write, even when every other column keeps the current
            // value.
            bool anyBack = rekeyed;
            for (qsizetype i = 0; i < columns.size(); ++i)
                anyBack = anyBack || ValueText(values.at(i)) != ValueText(current.value(i));
            if (!anyBack) {
                // Every field the entry changed keeps the other operator's
                // value (a NULL for an empty text alone is no change to undo).
                out = result(RestoreResult::Refused,
                             QStringLiteral("%1被修改过的字段都保留了他人的值，没有需要撤销的，没有写入。").arg(what));
                return WriteResult::failed(out.message);
            }
            // The current key is appended as the last parameter of the update. It is an integer
            // for manufacturers and text for the others.
            values.append(subject == Subject::Manufacturer ? QVariant(wroteKey.toLongLong()) : QVariant(wroteKey));
            if (!theConnection.Execute(QLatin1String(updateRowOf(subject)), values))
                return WriteResult::lastError();
            // Runs only when the key was renamed and the subject has links. It passes the old key,
            // then the current key, to the statement that moves the link rows.
            if (rekeyed && hasLinks && !theConnection.Execute(QLatin1String(rename), {wasKey, wroteKey}))
                return WriteResult::lastError();
            out = result(RestoreResult::Done, SavedMessage(QStringLiteral("已撤销对%1的修改。").arg(what),
                                                           KeptLabels(merge, labels)));
            return WriteResult::done();
        },
        /*writeLock=*/true, &journal);
    // `out` starts as Failed and is set to Done, Refused or Clashed only inside the transaction. A
    // database error therefore falls through to Failed with the transaction's error.
    if (written.ok() || out.outcome == RestoreResult::Refused || out.outcome == RestoreResult::Clashed)
        return out;
    return result(RestoreResult::Failed, written.error);
}

RestoreResult undoChange(const Entry& e, const RestoreChoice& choice)
{
    // Subjects are tried in this order, and the first with a one-row before image and a one-row
    // after image is undone. These two images may come from different changes, as when the key was
    // renamed.
    for (Subject subject : {Subject::Account, Subject::Vehicle, Subject::Manufacturer}) {
        const Change* before = rowChange(e, subject, false);
        const Change* after = rowChange(e, subject, true);
        if (before && after)
            return undoRow(e, subject, before->before.first(), after->after.first(), choice);
    }
    return result(RestoreResult::Refused, QStringLiteral("这条操作记录中没有可以撤销的修改。"));
}

RestoreResult undoAssign(const Entry& e)
{
    const Change* links = nullptr;
    // The loop does not stop early, so the last LinksOfUser change in the entry is the one undone.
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
            // The user's links now must equal the entry's after rows, compared in any order.
            // Otherwise someone assigned vehicles since, and the undo is refused.
            if (!SameRows(now, links->after)) {
                refusal.reasons << QStringLiteral("帐号 %1 的车辆分配在此之后又被修改过，没有撤销。").arg(user);
                return refusal.refuse();
            }
            // All of the user's links are deleted and the before rows inserted again. An empty
            // before image leaves the user with no vehicles.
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

// Each vehicle the import wrote is checked before anything is written. Vehicles the import added
// are deleted, and vehicles it changed are updated back to their before row.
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
                // Only vehicle changes with exactly one after row are considered.
                if (c.subject != Subject::Vehicle || c.after.size() != 1)
                    continue;
                const QString sim = c.key.value(0);
                QList<Row> now;
                if (!journal.Watch(Subject::Vehicle, c.key, &now))
                    return WriteResult::lastError();
                if (now.isEmpty()) {
                    refusal.reasons << QStringLiteral("SIM卡号 %1：在导入之后已被删除").arg(sim);
                    // Each problem is recorded and the loop goes on, so the refusal lists every
                    // vehicle at fault, not only the first.
                    continue;
                }
                if (!SameRows(now, c.after)) {
                    refusal.reasons << QStringLiteral("SIM卡号 %1：在导入之后又被修改过").arg(sim);
                    continue;
                }
                // An empty before image means the import added the vehicle. It can be deleted only
                // if no account has had it assigned since.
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
                    // The update's parameters are columns 0 to 22 (SimId through CarTransType) and
                    // column 24 (RegisterDate) of the before row, then the SIM as the last
                    // parameter. The motorcadeid and Remark values are not passed.
                    QVariantList values = was.mid(0, 23);
                    values << was.value(24) << sim;
                    updates.append(values);
                }
            }
            if (!refusal.reasons.isEmpty()) {
                const qsizetype all = refusal.reasons.size();
                // For example, 15 problems show the first 10 and then a line giving the total of
                // 15.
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
            // The counts are set only after both batches have been written, so a failed write
            // leaves the message counts at 0.
            removed = int(deletes.size());
            putBack = int(updates.size());
            return WriteResult::done();
        },
        /*writeLock=*/true, &journal);
    return finish(written, refusal,
                  QStringLiteral("已撤销导入：删除新增的 %1 辆，改回修改的 %2 辆。").arg(removed).arg(putBack));
}
} // namespace

// The actions handled here match the ones RestoreText gives a label to. Any other action is
// refused with its display text.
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
