/*
 * Keeps a journal of the program's writes, either in a shared table of the service's database or
 * in a local SQLite file, and reads it back. Each time the connection is opened, a probe decides
 * which store is used. The choice, the open serial and a digest key of the connection go into one
 * mutex-guarded state that every thread reads. For the local store, that same open also settles
 * entries a crash left pending. A Recorder follows a transaction: BeforeBegin opens the journal,
 * the Watch calls read rows before the change, BeforeCommit rereads them and writes the entry, and
 * AfterCommit settles a local entry. Work that is not one transaction uses WritePending and then
 * Settle instead. Reads of either store go through one row-to-Entry mapping.
 */
#include "Journal.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/DbThread.h"
#include "db/UserNotice.h"
#include "model/Statements.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QSysInfo>
#include <QThread>

#include <cstdlib>
#include <mutex>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <signal.h>
#include <unistd.h>
#endif

namespace Journal {

namespace {
// What Open found for the connection as opened the `serial`-th time.
struct State
{
    // Guards every field below; the state is read both on the database thread and on callers'
    // threads.
    std::mutex lock;
    // The OpenSerial of the connection last opened here. isOpen compares it with the current one,
    // so a connection opened again is probed again.
    int serial = -1;
    Where where = Where::Local;
    // Hex SHA-256 of the connection's identity. Local rows are stored and selected with it, so one
    // file can hold the entries of several databases without mixing them.
    QString databaseKey;
    // Empty means the default file in the application data folder.
    QString localFile;
};
State& state()
{
    // A function-local static, built on first use; C++11 makes that first construction
    // thread-safe.
    static State s;
    return s;
}

QString defaultLocalFile()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("journal.sqlite"));
}

QString localPath()
{
    std::lock_guard<std::mutex> hold(state().lock);
    // Read under the lock because SetLocalFile may change the path from another thread.
    return state().localFile.isEmpty() ? defaultLocalFile() : state().localFile;
}

// The file is made owner-only before SQLite first writes it: the rows it
// keeps are as secret as the service's own.
bool prepareLocalFile(const QString& path, QString* error)
{
    const QFileInfo info(path);
    QDir dir = info.absoluteDir();
    // mkpath creates any missing parent folders as well.
    if (!dir.exists() && !QDir().mkpath(dir.absolutePath())) {
        *error = QStringLiteral("无法建立文件夹 %1").arg(dir.absolutePath());
        return false;
    }
    // The folder becomes owner-only (read, write, enter) whether it was just made or already
    // existed.
    QFile::setPermissions(dir.absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner);
    if (!info.exists()) {
        // Creates an empty file so the permissions can be set before SQLite writes anything to it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            *error = QStringLiteral("无法建立 %1：%2").arg(path, file.errorString());
            return false;
        }
        file.close();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

// The local file's connection of the calling thread, open, with its table.
// Invalid with `error` when it cannot be.
QSqlDatabase localDb(QString* error)
{
    // QSqlDatabase connections may be used only in the thread that made them, so each thread gets
    // its own name, built from its thread pointer in hex.
    const QString name =
        QStringLiteral("tolvane-journal-%1").arg(quintptr(QThread::currentThread()), 0, 16);
    const QString path = localPath();
    // database(name, false) returns the existing connection without trying to open it.
    QSqlDatabase db = QSqlDatabase::contains(name) ? QSqlDatabase::database(name, false)
                                                   : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    // A file removed under the open connection would refuse every write.
    if (db.isOpen() && db.databaseName() == path && QFileInfo::exists(path))
        return db;
    // Reached for a first use, a path changed by SetLocalFile, or a file that vanished; the
    // connection is reopened on the current path.
    db.close();
    if (!prepareLocalFile(path, error))
        return QSqlDatabase();
    db.setDatabaseName(path);
    // Waits up to 5000 ms for another process's lock instead of failing at once.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
    if (!db.open()) {
        *error = db.lastError().text();
        return QSqlDatabase();
    }
    QSqlQuery q(db);
    // Write-ahead with the normal sync: a crash of the program loses no
    // entry, and a save does not wait for the disk twice (pending, settled).
    if (!q.exec(QStringLiteral("pragma journal_mode = wal")) || !q.exec(QStringLiteral("pragma synchronous = normal"))
        || !q.exec(QLatin1String(Sql::kCreateLocalJournal))
        || !q.exec(QLatin1String(Sql::kCreateLocalJournalIndex))
        || !q.exec(QLatin1String(Sql::kCreateLocalJournalPending))) {
        *error = q.lastError().text();
        db.close();
        return QSqlDatabase();
    }
    return db;
}

QString currentDatabaseKey()
{
    const QSqlDatabase db = theConnection.Database();
    // Joined with the 0x1f control character, so adjacent fields cannot merge: "ab"+"c" and
    // "a"+"bc" give different texts and different keys.
    const QString identity = QStringList{db.driverName(), db.hostName(), QString::number(db.port()),
                                         db.databaseName(), theConnection.User()}
                                 .join(QChar(0x1f));
    // A digest: the local file names no server and holds no connection text.
    return QString::fromLatin1(QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString osUser()
{
    // The first non-empty variable wins; USERNAME covers Windows.
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        const QString user = qEnvironmentVariable(name);
        if (!user.isEmpty())
            return user;
    }
#ifdef Q_OS_UNIX
    // Started without a login's environment (a service, a cron job).
    if (const passwd* pw = ::getpwuid(::geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    // Empty when no source names a user.
    return QString();
}

const char* selectFor(Subject subject, bool lock)
{
    // `lock` selects the FOR UPDATE form. Commands has only one statement, so it is the same
    // either way.
    switch (subject) {
    case Subject::Account:
        return lock ? Sql::kSelectUserForUpdate : Sql::kSelectUserById;
    case Subject::LinksOfUser:
        return lock ? Sql::kSelectUserVehicleRowsOfUserForUpdate : Sql::kSelectUserVehicleRowsOfUser;
    case Subject::Vehicle:
        return lock ? Sql::kSelectVehicleForUpdate : Sql::kSelectVehicleBySim;
    case Subject::LinksOfSim:
        return lock ? Sql::kSelectUserVehicleRowsOfSimForUpdate : Sql::kSelectUserVehicleRowsOfSim;
    case Subject::Manufacturer:
        return lock ? Sql::kSelectManufacturerForUpdate : Sql::kSelectManufacturerById;
    case Subject::VehicleLine:
        return lock ? Sql::kSelectVehicleLineOfSimForUpdate : Sql::kSelectVehicleLineOfSim;
    case Subject::Stations:
        return lock ? Sql::kSelectStationsOfSimAndLineForUpdate : Sql::kSelectStationsOfSimAndLine;
    case Subject::Commands:
        return Sql::kSelectCommandsOfSim;
    }
    // Reached only for a value outside the enum's named cases.
    return Sql::kSelectUserById;
}

// An entry from a row of either journal, through `column` (by name).
template <typename Column>
Entry entryFrom(Column column)
{
    // `column` maps a column name to a QVariant, so the same code reads a CDbRecordset row and a
    // QSqlQuery row.
    Entry e;
    e.id = column("EntryId").toLongLong();
    e.time = FromStoredTime(column("EntryTime").toString());
    e.dbUser = column("DbUser").toString();
    e.osUser = column("OsUser").toString();
    e.host = column("HostName").toString();
    // An action code that is not recognised is shown as Change rather than dropping the entry.
    if (!ActionFromCode(column("EntryAction").toString(), e.action))
        e.action = Action::Change;
    e.table = column("TableName").toString();
    e.key = column("KeyText").toString();
    // The local file keeps the text as UTF-8 bytes.
    const QVariant rows = column("RowImages");
    // The local file gives a QByteArray and the shared table gives text. A parse failure clears
    // the changes instead of keeping a partial list.
    const bool read = rows.typeId() == QMetaType::QByteArray ? ChangesFromUtf8(rows.toByteArray(), e.changes)
                                                             : ChangesFromText(rows.toString(), e.changes);
    if (!read)
        e.changes.clear();
    const QString st = column("EntryState").toString();
    // A row joined to a pending mark shows "pending", whatever its own state. "done" shows as
    // empty, and any other state text is shown as stored.
    e.state = !column("PendingId").isNull() ? QStringLiteral("pending")
              : st == QLatin1String("done") ? QString()
                                            : st;
    return e;
}

bool loadShared(const char* statement, const QVariantList& values, QList<Entry>& entries, QString* error)
{
    CDbRecordset rs;
    if (!rs.Open(QLatin1String(statement), values)) {
        if (error)
            *error = theConnection.LastError();
        return false;
    }
    // Column indexes are looked up by name for each row and each field.
    for (; !rs.IsEOF(); rs.MoveNext())
        entries.append(entryFrom([&](const char* name) {
            return rs.ValueAt(rs.ColumnIndex(QLatin1String(name)));
        }));
    // Checked after the loop because a fetch can fail partway. Entries appended before the failure
    // stay in `entries`.
    if (rs.Failed()) {
        if (error)
            *error = theConnection.LastError();
        return false;
    }
    return true;
}

bool loadLocal(const char* statement, const QVariantList& values, QList<Entry>& entries, QString* error)
{
    QString why;
    QSqlDatabase db = localDb(&why);
    if (!db.isValid()) {
        if (error)
            *error = why;
        return false;
    }
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Values are bound positionally, in the order of `values`.
    q.prepare(QLatin1String(statement));
    for (const QVariant& v : values)
        q.addBindValue(v);
    if (!q.exec()) {
        if (error)
            *error = q.lastError().text();
        return false;
    }
    while (q.next())
        entries.append(entryFrom([&](const char* name) { return q.value(QLatin1String(name)); }));
    return true;
}

// Runs local statements, each with its values, in one transaction of the
// local file; false with `why` on the first that fails.
bool runLocal(QSqlDatabase& db, const QList<QPair<const char*, QVariantList>>& statements, QString* why)
{
    // All statements are applied or none: any failure rolls back the whole transaction.
    if (!db.transaction()) {
        *why = db.lastError().text();
        return false;
    }
    for (const auto& [statement, values] : statements) {
        QSqlQuery q(db);
        q.prepare(QLatin1String(statement));
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec()) {
            *why = q.lastError().text();
            db.rollback();
            return false;
        }
    }
    if (!db.commit()) {
        *why = db.lastError().text();
        // A failed commit is rolled back too, so no transaction is left open on the per-thread
        // connection.
        db.rollback();
        return false;
    }
    return true;
}

bool processAlive(qint64 pid)
{
#ifdef Q_OS_UNIX
    // Signal 0 sends nothing and only tests the pid. This process's own pid counts as not alive,
    // and so does a process this user may not signal (EPERM). Their entries are settled.
    return pid > 0 && pid != QCoreApplication::applicationPid() && ::kill(pid_t(pid), 0) == 0;
#else
    Q_UNUSED(pid);
    // Without Unix every pending entry is treated as orphaned and settled.
    return false;
#endif
}

// Settles the entries a crash left pending: a change found as it was
// written is done, one found as it was before never committed (its entry
// goes), anything else is kept as uncertain. Gives how many are uncertain,
// -1 when the database could not be read.
int settlePending(const QString& databaseKey)
{
    QString why;
    QSqlDatabase db = localDb(&why);
    if (!db.isValid())
        return -1;
    QList<qint64> pids;
    QList<Entry> pending;
    {
        QSqlQuery q(db);
        q.setForwardOnly(true);
        q.prepare(QLatin1String(Sql::kSelectLocalJournalPending));
        q.addBindValue(databaseKey);
        if (!q.exec())
            return -1;
        while (q.next()) {
            pending.append(entryFrom([&](const char* name) { return q.value(QLatin1String(name)); }));
            pids.append(q.value(QStringLiteral("ProcessId")).toLongLong());
        }
    }
    int uncertain = 0;
    // `pids` runs in parallel with `pending`, one pid per entry.
    for (qsizetype i = 0; i < pending.size(); ++i) {
        if (processAlive(pids.at(i))) // another instance's write under way
            continue;
        const Entry& e = pending.at(i);
        bool asWritten = true;
        bool asBefore = true;
        QList<Change> found = e.changes;
        for (Change& c : found) {
            QList<Row> now;
            // A failed read stops everything with -1. Entries settled earlier in this loop stay
            // settled, since each had its own transaction.
            if (!ReadRows(c.subject, c.key, now))
                return -1;
            // For Commands only the rows found now are kept. Example: three queued rows with two
            // found gives an after of two; none found leaves asBefore true. asWritten is not
            // touched here.
            if (c.subject == Subject::Commands) {
                // Commands were queued one by one: those found were written.
                QList<Row> written;
                for (const Row& row : c.after)
                    for (const Row& n : now)
                        if (SameRow(row, n)) {
                            written.append(row);
                            break;
                        }
                asBefore = asBefore && written.isEmpty();
                c.after = written;
                continue;
            }
            // A subject whose rows are the same before and after satisfies both tests.
            asWritten = asWritten && SameRows(now, c.after);
            asBefore = asBefore && SameRows(now, c.before);
        }
        QList<QPair<const char*, QVariantList>> settle;
        // Written, or a non-Send found both as written and as before, counts as done. A Send that
        // matches both never reached the database and goes to the delete branch instead.
        if (asWritten && !(asBefore && e.action == Action::Send)) {
            if (e.action == Action::Send)
                settle.append({Sql::kSetLocalJournalRows, {ChangesToText(found), e.id}});
        } else if (asBefore) {
            settle.append({Sql::kDeleteLocalJournal, {e.id}});
        } else {
            settle.append({Sql::kMarkLocalJournalUncertain, {e.id}});
            ++uncertain;
        }
        // The pending mark is removed in every branch, in the same transaction as the verdict.
        settle.append({Sql::kDeleteLocalJournalPending, {e.id}});
        if (!runLocal(db, settle, &why))
            return -1;
    }
    return uncertain;
}

// Looks for the shared table; false when the look was stopped (a locked
// database, a cancel), which says nothing of the table.
bool probe(Where& where)
{
    // Outside any transaction: a failed probe would end one on PostgreSQL.
    CDbRecordset rs;
    // Opening the probe statement succeeding is enough to choose the shared table.
    if (rs.Open(QLatin1String(Sql::kProbeSharedJournal))) {
        where = Where::Shared;
        return true;
    }
    where = Where::Local;
    // A plain failure means there is no table, and the local store is used. A stop (for example a
    // lock or a cancel) leaves the answer unknown.
    return theConnection.LastFailureStop() == StatementStop::None;
}

// Empty with `stopped` set when the probe was stopped.
QString openHere(bool* stopped = nullptr)
{
    // The serial is taken before the probe, so the state records the connection that the probe
    // actually saw.
    const int serial = theConnection.OpenSerial();
    Where where = Where::Local;
    if (!probe(where)) {
        // On a stop the state is left untouched, so isOpen stays false and the next call probes
        // again.
        if (stopped)
            *stopped = true;
        return theConnection.LastError();
    }
    const QString key = currentDatabaseKey();
    {
        std::lock_guard<std::mutex> hold(state().lock);
        state().serial = serial;
        state().where = where;
        state().databaseKey = key;
    }
    if (where == Where::Shared)
        return QString();
    // Pending entries exist only in the local file, so only that store is settled.
    const int uncertain = settlePending(key);
    if (uncertain < 0)
        return QStringLiteral("无法核对上次没有确认的操作记录（%1）。").arg(localPath());
    if (uncertain > 0)
        return QStringLiteral("有 %1 条操作记录在程序上次退出时没有确认，数据库中的数据与记录不符，已标为“未确认”。")
            .arg(uncertain);
    return QString();
}

bool isOpen()
{
    std::lock_guard<std::mutex> hold(state().lock);
    return state().serial == theConnection.OpenSerial();
}

// Opens for the connection as it is now, when not done yet; false with
// `error` when the probe was stopped.
bool ensureOpen(QString* error = nullptr)
{
    if (isOpen())
        return true;
    bool stopped = false;
    // The probe and the settling run on the database thread. A resulting message is told to the
    // user here instead of being returned.
    const QString told = DbThread::Call([&] { return openHere(&stopped); });
    if (stopped) {
        if (error)
            *error = told;
        return false;
    }
    if (!told.isEmpty())
        UserNotice::Tell(told);
    return true;
}

QString databaseKey()
{
    std::lock_guard<std::mutex> hold(state().lock);
    return state().databaseKey;
}
} // namespace

QString Open()
{
    // A stopped look is told by the work that follows; it looks again.
    bool stopped = false;
    const QString told = DbThread::Call([&] { return openHere(&stopped); });
    // Unlike ensureOpen, the message is handed back to the caller; a stop gives an empty text.
    return stopped ? QString() : told;
}

Row CurrentRow(CDbRecordset& rs, const QString& table)
{
    Row row;
    for (const QString& column : ColumnsOf(table)) {
        const int i = rs.ColumnIndex(column);
        // A column missing from the select becomes a null QString value, so every row keeps the
        // length and order of ColumnsOf(table).
        row.append(i < 0 ? QVariant(QMetaType(QMetaType::QString)) : rs.ValueAt(i));
    }
    return row;
}

Where InUse()
{
    std::lock_guard<std::mutex> hold(state().lock);
    return state().where;
}

QString WhereText()
{
    if (InUse() == Where::Shared)
        return QStringLiteral("数据库表 TolvaneJournal");
    return QStringLiteral("本机文件 %1").arg(QDir::toNativeSeparators(localPath()));
}

QString LocalFile()
{
    return localPath();
}

void SetLocalFile(const QString& path)
{
    std::lock_guard<std::mutex> hold(state().lock);
    state().localFile = path;
}

bool LoadEntries(const QDateTime& sinceUtc, QList<Entry>& entries, QString* error)
{
    if (!ensureOpen(error))
        return false;
    // A null text would bind as NULL, which no time compares above; an
    // empty one is NULL on Oracle. The epoch is older than any entry.
    const QString since = StoredTime(sinceUtc.isValid() ? sinceUtc : QDateTime::fromSecsSinceEpoch(0, Qt::UTC));
    // The store is looked at inside the database-thread call, so it matches the connection that
    // runs the query. Local rows are narrowed by databaseKey.
    return DbThread::Call([&] {
        if (InUse() == Where::Shared)
            return loadShared(Sql::kSelectSharedJournalSince, {since}, entries, error);
        return loadLocal(Sql::kSelectLocalJournalSince, {databaseKey(), since}, entries, error);
    });
}

bool LoadEntry(qint64 id, Entry& entry, QString* error)
{
    if (!ensureOpen(error))
        return false;
    QList<Entry> found;
    const bool ok = DbThread::Call([&] {
        if (InUse() == Where::Shared)
            return loadShared(Sql::kSelectSharedJournalEntry, {id}, found, error);
        return loadLocal(Sql::kSelectLocalJournalEntry, {databaseKey(), id}, found, error);
    });
    if (!ok)
        return false;
    // A successful query that finds no row still fails, with a message naming the id.
    if (found.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有编号为 %1 的操作记录").arg(id);
        return false;
    }
    entry = found.first();
    return true;
}

bool Matches(const Entry& entry, const QString& table, const QString& key, const QString& who)
{
    auto has = [](const QString& text, const QString& part) {
        return text.contains(part, Qt::CaseInsensitive);
    };
    // The table filter matches either the stored table name or its label.
    if (!table.isEmpty() && !has(entry.table, table) && !has(TableLabel(entry.table), table))
        return false;
    if (!who.isEmpty() && !has(entry.dbUser, who) && !has(entry.osUser, who) && !has(entry.host, who))
        return false;
    // The key filter matches the entry's key or any part of any change's key.
    if (key.isEmpty() || has(entry.key, key))
        return true;
    for (const Change& c : entry.changes)
        for (const QString& k : c.key)
            if (has(k, key))
                return true;
    return false;
}

bool ReadRows(Subject subject, const QStringList& key, QList<Row>& rows, bool lock)
{
    QVariantList values;
    for (const QString& k : key)
        values << k;
    // The maker's number is a number column: bound as one on every driver.
    if (subject == Subject::Manufacturer && !values.isEmpty())
        values[0] = values[0].toString().toLongLong();
    CDbRecordset rs;
    // Rows are locked only when asked for and when the connection's reads lock rows at all.
    if (!rs.Open(QLatin1String(selectFor(subject, lock && theConnection.LocksRowsWhenRead())), values))
        return false;
    const QStringList& columns = ColumnsOf(TableOf(subject));
    QList<int> at;
    // Column indexes are found once; a column the select lacks gives a null QString value in every
    // row.
    for (const QString& c : columns)
        at << rs.ColumnIndex(c);
    // Cleared only after the select opened, so a failure to open leaves `rows` as it was.
    rows.clear();
    for (; !rs.IsEOF(); rs.MoveNext()) {
        Row row;
        row.reserve(columns.size());
        for (int i : at)
            row.append(i < 0 ? QVariant(QMetaType(QMetaType::QString)) : rs.ValueAt(i));
        rows.append(row);
    }
    // A fetch failure gives false, but the rows read before it remain in `rows`.
    return !rs.Failed();
}

QString WriteFailedText(const QString& why)
{
    return QStringLiteral("操作记录没有写入（%1）。修改已保存在数据库中。").arg(why);
}

Recorder::Recorder(Action action, const QString& table, const QString& key)
{
    m_entry.action = action;
    m_entry.table = table;
    m_entry.key = key;
}

bool Recorder::BeforeBegin(QString& error)
{
    return ensureOpen(&error);
}

void Recorder::WatchAdded(Subject subject, const QStringList& key)
{
    // Nothing is read now: `before` stays empty, and BeforeCommit fills `after` through the
    // recorded index.
    m_watched.append({subject, key, int(m_entry.changes.size())});
    m_entry.changes.append({subject, key, {}, {}});
}

bool Recorder::WatchDeleted(Subject subject, const QStringList& key)
{
    if (!Watch(subject, key))
        return false;
    // Also applies when the subject was watched earlier; BeforeCommit then skips it and its after
    // stays empty.
    for (Watched& w : m_watched)
        if (w.subject == subject && w.key == key)
            w.reread = false;
    return true;
}

bool Recorder::Watch(Subject subject, const QStringList& key, QList<Row>* now)
{
    for (const Watched& w : m_watched)
        if (w.subject == subject && w.key == key) {
            if (now)
                *now = m_entry.changes.at(w.change).before;
            return true;
        }
    Change c;
    c.subject = subject;
    c.key = key;
    // Read with locking, so where the connection locks rows nobody else changes them before the
    // commit.
    if (!ReadRows(subject, key, c.before, /*lock=*/true))
        return false;
    if (now)
        *now = c.before;
    m_watched.append({subject, key, int(m_entry.changes.size())});
    m_entry.changes.append(c);
    return true;
}

void Recorder::Add(const Change& change)
{
    // Kept only as text; it is never reread and is not part of the changed test except by being
    // present.
    AppendChangeText(m_added, change);
}

QByteArray Recorder::changesText() const
{
    QByteArray watched;
    for (const Change& c : m_entry.changes)
        AppendChangeText(watched, c);
    QByteArray all;
    // The extra three bytes are for the two brackets and a possible comma. Example: watched text
    // A,B plus added C gives [A,B,C]; only C gives [C].
    all.reserve(watched.size() + m_added.size() + 3);
    all += '[';
    all += watched;
    if (!watched.isEmpty() && !m_added.isEmpty())
        all += ',';
    all += m_added;
    all += ']';
    return all;
}

bool Recorder::BeforeCommit(QString& error)
{
    for (const Watched& w : m_watched)
        if (w.reread && !ReadRows(w.subject, w.key, m_entry.changes[w.change].after)) {
            error = theConnection.LastError();
            return false;
        }
    // A save that changed nothing leaves nothing to record.
    bool changed = !m_added.isEmpty();
    for (const Change& c : m_entry.changes)
        changed = changed || !SameRows(c.before, c.after);
    if (!changed)
        return true;
    // Time and operator are filled only when there is something to record.
    m_entry.time = QDateTime::currentDateTimeUtc();
    m_entry.dbUser = theConnection.User();
    m_entry.osUser = osUser();
    m_entry.host = QSysInfo::machineHostName();
    if (InUse() == Where::Shared) {
        if (!theConnection.Execute(QLatin1String(Sql::kInsertSharedJournal),
                                   {StoredTime(m_entry.time), m_entry.dbUser, m_entry.osUser, m_entry.host,
                                    ActionCode(m_entry.action), m_entry.table, m_entry.key,
                                    QString::fromUtf8(changesText())})) {
            // The false return fails the commit, so the change is rolled back along with the
            // entry.
            error = QStringLiteral("操作记录没有写入（%1），修改没有保存。").arg(theConnection.LastError());
            return false;
        }
        return true;
    }
    // Its result is ignored: a failure has already been told, and the save goes on.
    WritePending();
    return true;
}

bool Recorder::WritePending()
{
    // The result is ignored, so when the open was stopped the journal keeps the store chosen
    // earlier.
    ensureOpen();
    // A null time means BeforeCommit did not run, as happens when called directly for queued
    // commands; the metadata is filled here once.
    if (m_entry.time.isNull()) {
        m_entry.time = QDateTime::currentDateTimeUtc();
        m_entry.dbUser = theConnection.User();
        m_entry.osUser = osUser();
        m_entry.host = QSysInfo::machineHostName();
    }
    if (InUse() == Where::Shared)
        return true;
    return DbThread::Call([&] {
        QString why;
        QSqlDatabase db = localDb(&why);
        if (db.isValid() && db.transaction()) {
            QSqlQuery q(db);
            q.prepare(QLatin1String(Sql::kInsertLocalJournal));
            for (const QVariant& v :
                 QVariantList{StoredTime(m_entry.time), databaseKey(), m_entry.dbUser, m_entry.osUser, m_entry.host,
                              ActionCode(m_entry.action), m_entry.table, m_entry.key, changesText()})
                q.addBindValue(v);
            bool ok = q.exec();
            // The new entry's id is what the pending mark points to, and what AfterCommit or
            // Settle later clear.
            const qint64 id = q.lastInsertId().toLongLong();
            QSqlQuery mark(db);
            // Each && stops at the first failure, so the mark is not written after a failed
            // insert, and the commit comes last.
            ok = ok && mark.prepare(QLatin1String(Sql::kInsertLocalJournalPending));
            mark.addBindValue(id);
            mark.addBindValue(QCoreApplication::applicationPid());
            ok = ok && mark.exec() && db.commit();
            if (ok) {
                m_localId = id;
                return true;
            }
            // The insert's error is preferred; otherwise the mark's.
            why = q.lastError().isValid() ? q.lastError().text() : mark.lastError().text();
            db.rollback();
        } else if (db.isValid()) {
            why = db.lastError().text();
        }
        UserNotice::Tell(WriteFailedText(why));
        // With m_localId left at 0, AfterCommit and Settle have nothing to settle.
        return false;
    });
}

void Recorder::AfterCommit(bool committed)
{
    // Zero means no pending local entry: shared store, nothing changed, or a failed write.
    if (m_localId == 0)
        return;
    if (committed && qEnvironmentVariableIsSet("TOLVANE_TEST_EXIT_AFTER_COMMIT"))
        std::_Exit(86); // a crash between the commit and the settling, for the tests
    const qint64 id = m_localId;
    // Cleared before settling, so a second call does nothing.
    m_localId = 0;
    QString why;
    QSqlDatabase db = localDb(&why);
    if (db.isValid()) {
        QList<QPair<const char*, QVariantList>> settle;
        // A rolled-back change loses its entry. A committed one keeps it, and only the pending
        // mark goes.
        if (!committed)
            settle.append({Sql::kDeleteLocalJournal, {id}});
        settle.append({Sql::kDeleteLocalJournalPending, {id}});
        if (runLocal(db, settle, &why))
            return;
    }
    // Left pending: the next start settles it against the database.
    if (committed)
        UserNotice::Tell(WriteFailedText(why));
}

void Recorder::Settle(const QList<Change>& changes)
{
    // The given changes replace the watched ones, and added text is dropped, so the entry lists
    // only what was finally done.
    m_entry.changes = changes;
    m_added.clear();
    DbThread::Call([&] {
        if (InUse() == Where::Shared) {
            // Each command committed on its own: the entry follows them.
            if (!changes.isEmpty()
                && !theConnection.Execute(QLatin1String(Sql::kInsertSharedJournal),
                                          {StoredTime(m_entry.time), m_entry.dbUser, m_entry.osUser, m_entry.host,
                                           ActionCode(m_entry.action), m_entry.table, m_entry.key,
                                           ChangesToText(changes)}))
                UserNotice::Tell(WriteFailedText(theConnection.LastError()));
            return;
        }
        // Nothing pending was written, so there is nothing to settle.
        if (m_localId == 0)
            return;
        QString why;
        QSqlDatabase db = localDb(&why);
        if (db.isValid()) {
            QList<QPair<const char*, QVariantList>> settle;
            // No changes means nothing was done, so the entry is deleted rather than kept empty.
            if (changes.isEmpty())
                settle.append({Sql::kDeleteLocalJournal, {m_localId}});
            else
                settle.append({Sql::kSetLocalJournalRows, {ChangesToText(changes), m_localId}});
            settle.append({Sql::kDeleteLocalJournalPending, {m_localId}});
            if (runLocal(db, settle, &why)) {
                // Reset only on success, so after a failure the entry stays pending for the next
                // start to settle.
                m_localId = 0;
                return;
            }
        }
        UserNotice::Tell(WriteFailedText(why));
    });
}

} // namespace Journal
