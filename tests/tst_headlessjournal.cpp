// The journal from the command line: `--journal` lists what the stores
// recorded (filtered as the journal window filters, never a password),
// `--restore ID` takes an entry back or says why not, `--check-database`
// names the journal in use, and a start settles what a crash between the
// commit and the journal's settling left pending. The program runs as a
// process with a home of its own; operator A writes in-process on
// theConnection into the same journal file (or the shared table), operator
// B through the scratch's checker. On SQLite, PostgreSQL and ODBC.
#include "ProgramRuns.h"
#include "TestDatabases.h"
#include "admin/AccountStore.h"
#include "admin/VehicleStore.h"
#include "db/DbConnection.h"
#include "db/SqlScript.h"
#include "journal/Journal.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using TestDb::Scratch;

namespace {
// The account password seeded in init. Listing and restore output are checked never to contain it,
// and a restore of the deleted account must write it back.
const QString kSecret = QStringLiteral("s3cret");
// The terminal password that changeVehicleS1 types into S1. It must not show in --journal or
// --restore output; a conflict shows it only as dots.
const QString kTerminalSecret = QStringLiteral("t0psecret");

// The line of --journal split into its fields.
QStringList fieldsOf(const QString& line)
{
    // listsEntriesFiltered expects seven tab-separated fields. They are the entry id, the time,
    // the user, the action, the table label, the key, and the changed column labels.
    return line.split(QLatin1Char('\t'));
}

QStringList linesOf(const QString& out)
{
    // SkipEmptyParts drops the empty piece after the final newline, so "x\n" gives one line and
    // empty output gives an empty list.
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}
} // namespace

// Each test function runs once per backend row. init gives it a fresh scratch database and a
// temporary home, and cleanup undoes the in-process connection and journal file.
class HeadlessJournalTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestDb::addBackendRows(); }
    void init();
    void cleanup();

    void listsEntriesFiltered_data();
    void listsEntriesFiltered();
    void restoresADelete_data();
    void restoresADelete();
    void clashedRestoreWritesNothing();
    void badCommandLines_data();
    void badCommandLines();
    void sharedTableOrLocalFile_data();
    void sharedTableOrLocalFile();
    void startSettlesWhatACrashLeftPending();

private:
    // Runs the program with the written config and the temp home as working directory.
    // XDG_DATA_HOME and XDG_CONFIG_HOME point inside the temp home, so its local journal lands at
    // processJournal(). Variables in extra are inserted last and override those two.
    ProgramRuns::Run run(const QStringList& arguments, const QProcessEnvironment& extra = {}) const;
    // Operator A: theConnection on the scratch, journaling where the program does.
    void connectOperatorA();
    // Deletes a1 through the account store as the list showed it. This leaves one delete entry for
    // a1 in the journal.
    void deleteAccountA1();
    // Changes S1's plate to 沪B1 and its terminal password through the merged save. This gives one
    // modify entry naming both columns.
    void changeVehicleS1();
    // Any failure returns the single line "failed", so a size or content comparison fails instead
    // of passing on an empty list.
    QStringList journalLines(const QStringList& filters = {});
    // Reads the first column of the first row through operator B's checker connection. On error it
    // returns the error text in angle brackets, so a QCOMPARE fails showing why.
    QString value(const QString& sql);
    // Matches XDG_DATA_HOME as set in run() plus Tolvane/journal.sqlite, and connectOperatorA
    // points the in-process journal at the same file.
    QString processJournal() const
    {
        return QDir(m_home->path()).filePath(QStringLiteral(".local/share/Tolvane/journal.sqlite"));
    }

    // A fresh scratch database per test, from the global backend row.
    std::unique_ptr<Scratch> m_db;
    std::unique_ptr<QTemporaryDir> m_home;
    // Path of TLConfig.ini in the temp home, holding the scratch's login settings and passed as
    // --config on every run.
    QString m_config;
};

// Seeds account a1 with kSecret as password, plus vehicles S1 (terminal password 123) and S2, both
// linked to a1. Restoring a1's delete therefore has two links to bring back.
void HeadlessJournalTest::init()
{
    QFETCH_GLOBAL(int, backend);
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    m_home = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid());
    m_config = m_home->filePath(QStringLiteral("TLConfig.ini"));
    QVERIFY(ProgramRuns::WriteLoginSettings(m_config, *m_db));
    // Receives the error of the failing statement so QVERIFY2 can print it.
    QString failure;
    QVERIFY2(m_db->exec({QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, '华强')"),
                         QStringLiteral("insert into UserInfo (UserId, PassWd, CompanyName, Userlevel) values ('a1', '%1', '甲公司', 0)")
                             .arg(kSecret),
                         QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, TerminalPasswd, ManufacturerId) "
                                        "values ('S1', '沪A1', '123', 1)"),
                         QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, ManufacturerId) values ('S2', '沪A2', 1)"),
                         QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', 'S1')"),
                         QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', 'S2')")},
                        &failure),
             qPrintable(failure));
}

// theConnection and the journal's local file are used across test functions, so both are reset
// before the next row. Otherwise a row would write into the previous row's journal.
void HeadlessJournalTest::cleanup()
{
    theConnection.Close();
    Journal::SetLocalFile(QString());
    m_db.reset();
}

ProgramRuns::Run HeadlessJournalTest::run(const QStringList& arguments, const QProcessEnvironment& extra) const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("XDG_DATA_HOME"), m_home->filePath(QStringLiteral(".local/share")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home->filePath(QStringLiteral(".config")));
    env.insert(extra);
    return ProgramRuns::RunHeadless(QStringLiteral(TOLVANE_EXECUTABLE),
                                    QStringList{QStringLiteral("--config"), m_config} + arguments, m_home->path(),
                                    env);
}

void HeadlessJournalTest::connectOperatorA()
{
    // Set before connecting, so operator A's entries and the program's --journal use one local
    // file.
    Journal::SetLocalFile(processJournal());
    QVERIFY2(theConnection.Connect(m_db->server(), m_db->user(), m_db->password()),
             qPrintable(theConnection.LastError()));
    // Journal::Open reports failure as a message; an empty string means the journal opened.
    QCOMPARE(Journal::Open(), QString());
}

void HeadlessJournalTest::deleteAccountA1()
{
    QStringList listed;
    // The delete is given a1's row exactly as the list produced it.
    QVERIFY(LoadAccountListRows([&](const QStringList& row) {
        if (row.value(0) == QLatin1String("a1"))
            listed = row;
    }));
    QVERIFY(!listed.isEmpty());
    const CheckedDelete deleted = DeleteAccountAsListed(listed);
    QVERIFY2(deleted.deleted(), qPrintable(deleted.error));
}

void HeadlessJournalTest::changeVehicleS1()
{
    VehicleRecord loaded;
    QVERIFY(LoadVehicle(QStringLiteral("S1"), loaded));
    // SaveVehicleMerged gets both the loaded and the typed record; only the plate and terminal
    // password differ between them.
    VehicleRecord typed = loaded;
    typed.licensePlate = QStringLiteral("沪B1");
    typed.terminalPassword = kTerminalSecret;
    const MergedSave saved = SaveVehicleMerged(loaded, typed);
    QVERIFY2(saved.outcome == MergedSave::Saved, qPrintable(saved.error));
}

QStringList HeadlessJournalTest::journalLines(const QStringList& filters)
{
    const ProgramRuns::Run r = run(QStringList{QStringLiteral("--journal")} + filters);
    // Stderr output counts as failure too, since a clean --journal writes only to stdout.
    if (!r.finished || r.exitCode != 0 || !r.err.isEmpty()) {
        qWarning("--journal: exit %d, %s", r.exitCode, qPrintable(r.err));
        return {QStringLiteral("failed")};
    }
    return linesOf(r.out);
}

QString HeadlessJournalTest::value(const QString& sql)
{
    QSqlQuery q(m_db->checker());
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<%1>").arg(q.lastError().text());
    return q.value(0).toString();
}

void HeadlessJournalTest::listsEntriesFiltered_data()
{
    QTest::addColumn<QStringList>("filters");
    QTest::addColumn<QStringList>("keys"); // of the lines, in order
    // Dates use yyyy-MM-dd, the only form --since takes; badCommandLines rejects 01.02.2024.
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"));
    // S1's change is made after a1's delete, so newest first lists S1, then a1.
    QTest::newRow("all, newest first") << QStringList{} << QStringList{"S1", "a1"};
    QTest::newRow("since today") << QStringList{"--since", today} << QStringList{"S1", "a1"};
    QTest::newRow("since tomorrow") << QStringList{"--since", tomorrow} << QStringList{};
    QTest::newRow("table by name") << QStringList{"--table", "vehicleinfo"} << QStringList{"S1"};
    // The table filter also matches the table's label as printed in field 4.
    QTest::newRow("table by its Chinese name") << QStringList{"--table", "帐号"} << QStringList{"a1"};
    // The key filter ignores case: s1 finds S1.
    QTest::newRow("key, any case") << QStringList{"--key", "s1"} << QStringList{"S1"};
    // Filters combine: UserInfo has no entry with key S1, so nothing is listed.
    QTest::newRow("table and key") << QStringList{"--table", "UserInfo", "--key", "S1"} << QStringList{};
    QTest::newRow("nothing matches") << QStringList{"--key", "zz"} << QStringList{};
}

void HeadlessJournalTest::listsEntriesFiltered()
{
    QFETCH(QStringList, filters);
    QFETCH(QStringList, keys);
    // Every row makes the same two changes, then closes operator A so only the program reads the
    // journal.
    connectOperatorA();
    deleteAccountA1();
    changeVehicleS1();
    theConnection.Close();

    const ProgramRuns::Run r = run(QStringList{QStringLiteral("--journal")} + filters);
    QVERIFY(r.finished);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // Passwords were written and deleted; only their labels may show.
    QVERIFY(!r.out.contains(kSecret));
    QVERIFY(!r.out.contains(kTerminalSecret));
    const QStringList lines = linesOf(r.out);
    QStringList seen;
    for (const QString& line : lines) {
        const QStringList f = fieldsOf(line);
        QCOMPARE(f.size(), 7);
        QVERIFY(f.at(0).toLongLong() > 0);
        QVERIFY2(QDateTime::fromString(f.at(1), QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid(), qPrintable(f.at(1)));
        // The user field begins with the database user, or with "-" when the scratch has no user
        // name.
        QVERIFY2(f.at(2).startsWith(m_db->user().isEmpty() ? QStringLiteral("-") : m_db->user()), qPrintable(f.at(2)));
        seen << f.at(5);
        if (f.at(5) == QLatin1String("S1")) {
            // S1's entry is a modify of vehicles. Field 6 lists the changed columns by label,
            // separated by 、, with no values.
            QCOMPARE(f.mid(3, 2), (QStringList{"修改", "车辆"}));
            const QStringList changed = f.at(6).split(QStringLiteral("、"));
            QVERIFY2(changed.contains(QStringLiteral("车牌号码")) && changed.contains(QStringLiteral("终端密码")),
                     qPrintable(f.at(6)));
        } else {
            QCOMPARE(f.mid(3, 2), (QStringList{"删除", "帐号"}));
        }
    }
    // Comparing the whole key sequence checks both the filtering and the newest-first order.
    QCOMPARE(seen, keys);
}

void HeadlessJournalTest::restoresADelete_data()
{
    QTest::addColumn<bool>("keyTaken"); // operator B adds the account again first
    QTest::newRow("key free: row and links back") << false;
    QTest::newRow("key taken: refused, nothing written") << true;
}

void HeadlessJournalTest::restoresADelete()
{
    QFETCH(bool, keyTaken);
    connectOperatorA();
    deleteAccountA1();
    theConnection.Close();
    // Operator B adds a1 again with another company after the delete, so the restore meets a key
    // that is taken.
    if (keyTaken)
        QVERIFY(m_db->exec({QStringLiteral("insert into UserInfo (UserId, CompanyName, Userlevel) values ('a1', '乙公司', 0)")}));

    const QStringList before = journalLines();
    QCOMPARE(before.size(), 1);
    // The restore takes the entry id, the first field of the only journal line.
    const QString id = fieldsOf(before.first()).first();

    const ProgramRuns::Run r = run({QStringLiteral("--restore"), id});
    QVERIFY(r.finished);
    // Both outcomes explain themselves on stdout; stderr is printed if stdout is empty.
    QVERIFY2(!r.out.trimmed().isEmpty(), qPrintable(r.err));
    QVERIFY(!r.out.contains(kSecret));
    QCOMPARE(r.exitCode, keyTaken ? 1 : 0);
    QCOMPARE(value(QStringLiteral("select CompanyName from UserInfo where UserId = 'a1'")),
             keyTaken ? QStringLiteral("乙公司") : QStringLiteral("甲公司"));
    // A refused restore adds no links; B's new a1 has none, so the count is 0, against 2 when both
    // links come back.
    QCOMPARE(value(QStringLiteral("select count(*) from UserVehicle where UserId = 'a1'")),
             keyTaken ? QStringLiteral("0") : QStringLiteral("2"));
    // The password comes back from the journal even though it never appears in any output.
    if (!keyTaken)
        QCOMPARE(value(QStringLiteral("select PassWd from UserInfo where UserId = 'a1'")), kSecret);

    // The restore is journaled itself; a refused one leaves no entry.
    const QStringList after = journalLines();
    // A successful restore adds the newest entry, so it is listed first with the restore action in
    // field 3.
    QCOMPARE(after.size(), keyTaken ? 1 : 2);
    if (!keyTaken)
        QCOMPARE(fieldsOf(after.first()).value(3), QStringLiteral("恢复"));
}

// A changes S1, then B changes the same two fields. Restoring A's entry would overwrite B's
// values, so the program must refuse.
void HeadlessJournalTest::clashedRestoreWritesNothing()
{
    connectOperatorA();
    changeVehicleS1();
    theConnection.Close();
    // Operator B changes the same fields again.
    QVERIFY(m_db->exec({QStringLiteral("update VehicleInfo set LicensePlate = '沪C1', TerminalPasswd = 'b0bsecret' "
                                       "where SimId = 'S1'")}));
    // The only journal entry is A's change.
    const QString id = fieldsOf(journalLines().value(0)).first();

    const ProgramRuns::Run r = run({QStringLiteral("--restore"), id});
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, 1);
    const QStringList lines = linesOf(r.out);
    // At least one conflict line per clashing field, then the closing line.
    QVERIFY2(lines.size() >= 3, qPrintable(r.out + r.err));
    QCOMPARE(lines.last(), QStringLiteral("没有写入"));
    // Each conflict line gives A's value, B's value, and the value the restore would write, which
    // is the plate before A's change.
    QVERIFY2(r.out.contains(QStringLiteral("冲突 车牌号码：原来“沪B1”，他人修改为“沪C1”，恢复为“沪A1”")), qPrintable(r.out));
    for (const QString& secret : {kTerminalSecret, QStringLiteral("b0bsecret")})
        QVERIFY2(!r.out.contains(secret) && !r.err.contains(secret), qPrintable(r.out));
    // The password conflict masks all three values the same way, so neither A's nor B's secret
    // leaks on stdout or stderr.
    QVERIFY(r.out.contains(QStringLiteral("冲突 终端密码：原来“●●●”，他人修改为“●●●”，恢复为“●●●”")));
    // B's values are still in place, and a refused restore leaves no journal entry of its own.
    QCOMPARE(value(QStringLiteral("select LicensePlate from VehicleInfo where SimId = 'S1'")), QStringLiteral("沪C1"));
    QCOMPARE(value(QStringLiteral("select TerminalPasswd from VehicleInfo where SimId = 'S1'")), QStringLiteral("b0bsecret"));
    QCOMPARE(journalLines().size(), 1);
}

// Each row is a usage error. Ids must be positive integers and dates must be real yyyy-MM-dd days
// (month 13 fails). Filters need --journal, no option may repeat, and no two commands may be
// combined.
void HeadlessJournalTest::badCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("restore zero") << QStringList{"--restore", "0"};
    QTest::newRow("restore negative") << QStringList{"--restore", "-3"};
    QTest::newRow("restore not a number") << QStringList{"--restore", "abc"};
    QTest::newRow("restore twice") << QStringList{"--restore", "1", "--restore", "2"};
    QTest::newRow("bad date") << QStringList{"--journal", "--since", "2024-13-01"};
    QTest::newRow("date of another form") << QStringList{"--journal", "--since", "01.02.2024"};
    QTest::newRow("since without journal") << QStringList{"--since", "2024-01-01"};
    QTest::newRow("key without journal") << QStringList{"--key", "a1"};
    QTest::newRow("journal twice") << QStringList{"--journal", "--journal"};
    QTest::newRow("table twice") << QStringList{"--journal", "--table", "a", "--table", "b"};
    QTest::newRow("journal with export") << QStringList{"--journal", "--export", "accounts", "a.csv"};
    QTest::newRow("journal with check") << QStringList{"--journal", "--check-database"};
    QTest::newRow("journal with restore") << QStringList{"--journal", "--restore", "1"};
    QTest::newRow("restore with import") << QStringList{"--restore", "1", "--import", "vehicles", "v.csv"};
    QTest::newRow("unknown option") << QStringList{"--journal", "--who", "a"};
}

void HeadlessJournalTest::badCommandLines()
{
    QFETCH(QStringList, arguments);
    const ProgramRuns::Run r = run(arguments);
    QVERIFY(r.finished);
    // Exit 2 marks a usage error, apart from the exit 1 of a refused restore. Usage errors print
    // one tolvane: message and nothing on stdout.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.startsWith(QStringLiteral("tolvane: ")), qPrintable(r.err));
    QCOMPARE(r.out, QString());
}

void HeadlessJournalTest::sharedTableOrLocalFile_data()
{
    QTest::addColumn<bool>("shared"); // a DBA made TolvaneJournal from the shipped file
    QTest::newRow("shared table") << true;
    QTest::newRow("local file") << false;
}

void HeadlessJournalTest::sharedTableOrLocalFile()
{
    QFETCH(bool, shared);
    // For the shared case, the TolvaneJournal table is created from the schema script. SQLite uses
    // the sqlite script; PostgreSQL and ODBC use the postgresql one.
    if (shared) {
        const QString name = m_db->backend() == TestDb::Sqlite ? QStringLiteral("journal-sqlite.sql")
                                                              : QStringLiteral("journal-postgresql.sql");
        QFile ddl(QStringLiteral(TOLVANE_SOURCE_DIR "/schema/") + name);
        QVERIFY(ddl.open(QIODevice::ReadOnly));
        QString failure;
        QVERIFY2(m_db->exec(SplitSqlScript(QString::fromUtf8(ddl.readAll())), &failure), qPrintable(failure));
    }
    // Another operator's changes, on another computer as far as the
    // process can tell: it has a journal file of its own.
    Journal::SetLocalFile(m_db->journalFile());
    // Operator A journals to the scratch's own file, not the process's, so the process sees A's
    // entries only through a shared table.
    QVERIFY(theConnection.Connect(m_db->server(), m_db->user(), m_db->password()));
    QCOMPARE(Journal::Open(), QString());
    // The journal picks the shared table when it exists and the local file otherwise.
    QCOMPARE(Journal::InUse(), shared ? Journal::Where::Shared : Journal::Where::Local);
    deleteAccountA1();
    changeVehicleS1();
    theConnection.Close();

    // With a local journal, the process's own file stays empty, so --journal lists nothing; with
    // the table, it lists both entries.
    QCOMPARE(journalLines().size(), shared ? 2 : 0);
    if (shared)
        QCOMPARE(value(QStringLiteral("select count(*) from TolvaneJournal")), QStringLiteral("2"));

    const ProgramRuns::Run r = run({QStringLiteral("--check-database")});
    QVERIFY(r.finished);
    QCOMPARE(r.err, QString());
    QCOMPARE(r.exitCode, 0);
    // --check-database names the journal in use: the table, or the full path of the process's
    // file.
    const QString where = shared ? QStringLiteral("操作记录：数据库表 TolvaneJournal")
                                 : QStringLiteral("操作记录：本机文件 ") + processJournal();
    QVERIFY2(linesOf(r.out).contains(where), qPrintable(r.out));
}

void HeadlessJournalTest::startSettlesWhatACrashLeftPending()
{
    const QString csv = m_home->filePath(QStringLiteral("车辆.csv"));
    {
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("车机卡号,车牌号,车辆编号,机器号,厂商\r\n7001,沪A7,七号,G7,华强\r\n7002,沪A8,八号,G8,华强\r\n").toUtf8());
    }
    QProcessEnvironment crash;
    // With this variable set, the import exits with 86 after its commit. The checks below show the
    // rows committed and the entry still pending.
    crash.insert(QStringLiteral("TOLVANE_TEST_EXIT_AFTER_COMMIT"), QStringLiteral("1"));
    const ProgramRuns::Run imported = run({QStringLiteral("--import"), QStringLiteral("vehicles"), csv}, crash);
    QVERIFY(imported.finished);
    QCOMPARE(imported.exitCode, 86);
    // Both imported vehicles are in the database despite the early exit.
    QCOMPARE(value(QStringLiteral("select count(*) from VehicleInfo where SimId in ('7001', '7002')")), QStringLiteral("2"));

    const QString name = QStringLiteral("crash-journal");
    {
        // Opens the process's journal file directly under its own connection name, which is
        // removed only at the end.
        QSqlDatabase file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        file.setDatabaseName(processJournal());
        QVERIFY(file.open());
        QSqlQuery q(file);
        // The left join makes column 0 null for an entry with no pending row, so a non-null value
        // proves the import entry is pending.
        QVERIFY(q.exec(QStringLiteral("select p.EntryId, e.DatabaseName, p.ProcessId, e.EntryAction "
                                      "from JournalEntry e left join JournalPending p on p.EntryId = e.EntryId")));
        QVERIFY(q.next());
        QVERIFY2(!q.value(0).isNull(), "the entry is not marked pending");
        QCOMPARE(q.value(3).toString(), QStringLiteral("import"));
        // The database name and the ended process's id are reused, so the two fabricated entries
        // look like pending entries of that same process.
        const QString database = q.value(1).toString();
        const qint64 endedProcess = q.value(2).toLongLong();
        QVERIFY(!q.next());

        // An entry whose change never committed: a vehicle that is not there.
        Journal::Row row;
        // A row image for VehicleInfo with SimId 7999 and every other column null, in the
        // journal's column order for the table.
        for (const QString& column : Journal::ColumnsOf(QStringLiteral("VehicleInfo")))
            row << (column.compare(QLatin1String("SimId"), Qt::CaseInsensitive) == 0 ? QVariant(QStringLiteral("7999"))
                                                                                      : QVariant());
        // And one the database matches neither way: S1 is there, but not as written.
        Journal::Row other = row;
        other[0] = QStringLiteral("S1");
        // Each pass inserts an 'add' entry marked done and a JournalPending row naming the ended
        // process, one for 7999 and one for S1.
        for (const auto& [key, rows] : {std::pair{QStringLiteral("7999"), QList<Journal::Row>{row}},
                                        std::pair{QStringLiteral("S1"), QList<Journal::Row>{other}}}) {
            const QList<Journal::Change> changes{{Journal::Subject::Vehicle, {key}, {}, rows}};
            QVERIFY(q.prepare(QStringLiteral("insert into JournalEntry (EntryTime, DatabaseName, DbUser, OsUser, HostName, "
                                             "EntryAction, TableName, KeyText, RowImages, EntryState) "
                                             "values (?, ?, 'u', 'os', 'host', 'add', 'VehicleInfo', ?, ?, 'done')")));
            q.addBindValue(Journal::StoredTime(QDateTime::currentDateTimeUtc()));
            q.addBindValue(database);
            q.addBindValue(key);
            q.addBindValue(Journal::ChangesToText(changes));
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            // The new EntryId links the pending row to its entry.
            const qint64 id = q.lastInsertId().toLongLong();
            QVERIFY(q.prepare(QStringLiteral("insert into JournalPending (EntryId, ProcessId) values (?, ?)")));
            q.addBindValue(id);
            q.addBindValue(endedProcess);
            QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
        }
        // Closed before the program starts, so the program's settling at start does the next
        // writes to this file.
        file.close();
    }

    // The next start compares the database with each, and says what it could not tell.
    const ProgramRuns::Run listed = run({QStringLiteral("--journal")});
    QVERIFY(listed.finished);
    QCOMPARE(listed.exitCode, 0);
    // The import is found committed and settled, and 7999's entry, whose change never committed,
    // goes. Only S1 can be told neither way, so the one warning counts 1 entry.
    QCOMPARE(listed.err.trimmed(),
             QStringLiteral("tolvane: 有 1 条操作记录在程序上次退出时没有确认，数据库中的数据与记录不符，已标为“未确认”。"));
    const QStringList lines = linesOf(listed.out);
    // Two lines remain, S1 (the newer) and the import; the 7999 entry is not listed.
    QCOMPARE(lines.size(), 2);
    QCOMPARE(fieldsOf(lines.at(0)).value(5), QStringLiteral("S1"));
    QCOMPARE(fieldsOf(lines.at(1)).mid(3, 2), (QStringList{"导入", "车辆"}));
    {
        QSqlDatabase file = QSqlDatabase::database(name);
        QVERIFY(file.open());
        QSqlQuery q(file);
        // The import entry's KeyText is its summary of two vehicles added and none changed; S1's
        // state is now uncertain.
        QVERIFY(q.exec(QStringLiteral("select EntryState, KeyText from JournalEntry order by EntryId")));
        // Nothing is left marked pending.
        QStringList states;
        while (q.next())
            states << q.value(1).toString() + QLatin1Char('=') + q.value(0).toString();
        QCOMPARE(states, (QStringList{QStringLiteral("增加 2 辆，修改 0 辆=done"), QStringLiteral("S1=uncertain")}));
        // Settling empties JournalPending entirely.
        QVERIFY(q.exec(QStringLiteral("select count(*) from JournalPending")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        file.close();
    }
    // Called after both inner scopes dropped their QSqlDatabase copies, so the connection is no
    // longer in use.
    QSqlDatabase::removeDatabase(name);
}

QTEST_MAIN(HeadlessJournalTest)
#include "tst_headlessjournal.moc"
