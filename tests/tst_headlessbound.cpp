// The headless commands (--export, --import, --check-database) behind a
// table that another connection holds: each gives up at the statement bound
// (QUERYTIMEOUT), ends at --timeout with its statement cancelled on the
// server rather than left queued there, and stops at Ctrl+C or SIGTERM with
// exit code 130. Nothing is written; an old export file stays byte for
// byte. On SQLite, PostgreSQL and ODBC.
#include "FileBytes.h"
#include "ProgramRuns.h"
#include "TestDatabases.h"
#include "db/IniFile.h"
#include "db/Settings.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using TestDb::Scratch;

namespace {
// How much of a table the other connection takes.
enum class Hold {
    Everything, // no one reads or writes it (SQLite: the whole file)
    Writes,     // others still read it, no one writes it
};

// The other connection holds `table` until release().
class TableLock
{
public:
    TableLock(Scratch& db, const QString& table, Hold hold)
        : m_db(db.checker())
    {
        QSqlQuery q(m_db);
        if (db.backend() == TestDb::Sqlite)
            m_held = q.exec(hold == Hold::Everything ? QStringLiteral("begin exclusive") : QStringLiteral("begin immediate"));
        else
            m_held = q.exec(QStringLiteral("begin"))
                && q.exec(QStringLiteral("lock table %1 in %2 mode")
                              .arg(table, hold == Hold::Everything ? QStringLiteral("access exclusive")
                                                                   : QStringLiteral("exclusive")));
        if (!m_held)
            m_error = q.lastError().text();
    }
    ~TableLock() { release(); }
    bool held() const { return m_held; }
    QString error() const { return m_error; }
    void release()
    {
        if (!m_held)
            return;
        QSqlQuery(m_db).exec(QStringLiteral("rollback"));
        m_held = false;
    }

private:
    QSqlDatabase m_db;
    bool m_held = false;
    QString m_error;
};

const QString kOldExport = QStringLiteral("out/accounts.csv");
const QByteArray kOldBytes = "old\r\nfile\r\n";
const QString kImportFile = QStringLiteral("车辆.csv");

// One headless command, the table it waits on, and what it says when cut short.
struct Command
{
    QStringList args;
    QString table;
    Hold hold;
    QString timedOut;  // after --timeout 2
    QString cancelled; // after Ctrl+C
};

Command commandNamed(const QString& name, const QString& folder)
{
    const QString exportFile = QDir(folder).filePath(kOldExport);
    const QString importFile = QDir(folder).filePath(kImportFile);
    const QStringList import = {QStringLiteral("--import"), QStringLiteral("vehicles"), importFile};
    const QString importTimedOut = QStringLiteral("tolvane: 导入超过 2 秒未完成，已停止，没有写入任何车辆。");
    const QString importCancelled = QStringLiteral("tolvane: 导入已取消，没有写入任何车辆。");
    if (name == QLatin1String("export"))
        return {{QStringLiteral("--export"), QStringLiteral("accounts"), exportFile},
                QStringLiteral("UserInfo"),
                Hold::Everything,
                QStringLiteral("tolvane: 导出超过 2 秒未完成，已停止，%1 未改动。").arg(exportFile),
                QStringLiteral("tolvane: 导出已取消，没有写入，%1 未改动。").arg(exportFile)};
    // The preview reads the vehicles; the write is what waits.
    if (name == QLatin1String("import"))
        return {import, QStringLiteral("VehicleInfo"), Hold::Writes, importTimedOut, importCancelled};
    if (name == QLatin1String("import, dry run"))
        return {import + QStringList{QStringLiteral("--dry-run")}, QStringLiteral("VehicleInfo"), Hold::Everything,
                importTimedOut, importCancelled};
    return {{QStringLiteral("--check-database")},
            QStringLiteral("UserInfo"),
            Hold::Everything,
            QStringLiteral("tolvane: 检查数据库超过 2 秒未完成，已停止，没有写入。"),
            QStringLiteral("tolvane: 检查数据库已取消，没有写入。")};
}

void addCommandRows()
{
    QTest::addColumn<QString>("command");
    for (const char* name : {"export", "import", "import, dry run", "check"})
        QTest::newRow(name) << QString::fromLatin1(name);
}
} // namespace

class HeadlessBoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestDb::addBackendRows(); }

    void init()
    {
        QFETCH_GLOBAL(int, backend);
        m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
        TOLVANE_REQUIRE_SCRATCH(*m_db);
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        QVERIFY(QDir(m_home->path()).mkpath(QStringLiteral("out")));
        QVERIFY(FileBytes::writeFile(m_home->filePath(kOldExport), kOldBytes));
        QVERIFY(FileBytes::writeFile(m_home->filePath(kImportFile),
                                     QStringLiteral("车机卡号,车牌号,车辆编号,机器号,厂商\r\n7001,沪A7,七号,G7,华强\r\n").toUtf8()));
        QVERIFY(m_db->exec({QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, '华强')"),
                            QStringLiteral("insert into UserInfo (UserId, CompanyName, Userlevel) values ('a1', '甲公司', 0)")}));
        if (m_db->backend() != TestDb::Sqlite) {
            m_watch = TestDb::openOwnConnection(*m_db, QStringLiteral("watch"));
            QVERIFY2(m_watch.isOpen(), qPrintable(m_watch.lastError().text()));
        }
    }

    void cleanup()
    {
        if (m_watch.isValid()) {
            m_watch.close();
            m_watch = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("watch"));
        }
        m_db.reset();
        m_home.reset();
    }

    // QUERYTIMEOUT=1: each statement gives up after a second with the one
    // line of the bound; exit code 1.
    void boundGivesUp_data() { addCommandRows(); }
    void boundGivesUp()
    {
        QFETCH(QString, command);
        const Command c = commandNamed(command, m_home->path());
        QVERIFY(writeSettings(1));
        TableLock lock(*m_db, c.table, c.hold);
        QVERIFY2(lock.held(), qPrintable(lock.error()));

        QElapsedTimer clock;
        clock.start();
        const ProgramRuns::Run run = ProgramRuns::RunHeadless(QStringLiteral(TOLVANE_EXECUTABLE), withConfig(c.args),
                                                              m_home->path());
        const qint64 ms = clock.elapsed();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^tolvane: .*数据库在 1 秒内没有完成(（[^）]*）)?，操作已取消，没有写入。\n$"))
                     .match(run.err)
                     .hasMatch(),
                 qPrintable(run.err));
        QVERIFY2(ms < 15000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
        lock.release();
        verifyNothingWritten();
    }

    // --timeout 2 with QUERYTIMEOUT=30: the job ends in about two seconds,
    // and the server has no query of it left waiting on the lock.
    void jobTimeoutCancelsOnTheServer_data() { addCommandRows(); }
    void jobTimeoutCancelsOnTheServer()
    {
        QFETCH(QString, command);
        const Command c = commandNamed(command, m_home->path());
        QVERIFY(writeSettings(30));
        TableLock lock(*m_db, c.table, c.hold);
        QVERIFY2(lock.held(), qPrintable(lock.error()));

        QElapsedTimer clock;
        clock.start();
        const ProgramRuns::Run run = ProgramRuns::RunHeadless(
            QStringLiteral(TOLVANE_EXECUTABLE), withConfig(c.args + QStringList{QStringLiteral("--timeout"), QStringLiteral("2")}),
            m_home->path());
        const qint64 ms = clock.elapsed();
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, c.timedOut + QLatin1Char('\n'));
        QVERIFY2(ms >= 1500 && ms < 15000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
        // Asked while the lock is still held: a statement left queued would wait there.
        if (m_watch.isValid())
            QCOMPARE(waitingOnLocks(), 0);
        lock.release();
        verifyNothingWritten();
    }

    // Ctrl+C (or SIGTERM) while a command waits on the lock: the statement is
    // cancelled on the server, exit code 130, one line saying so.
    void interruptEndsTheJob_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("signal");
        QTest::newRow("export, SIGINT") << "export" << SIGINT;
        QTest::newRow("export, SIGTERM") << "export" << SIGTERM;
        QTest::newRow("import, SIGINT") << "import" << SIGINT;
        QTest::newRow("check, SIGINT") << "check" << SIGINT;
    }
    void interruptEndsTheJob()
    {
        QFETCH(QString, command);
        QFETCH(int, signal);
        const Command c = commandNamed(command, m_home->path());
        QVERIFY(writeSettings(30));
        TableLock lock(*m_db, c.table, c.hold);
        QVERIFY2(lock.held(), qPrintable(lock.error()));

        const std::unique_ptr<QProcess> p =
            ProgramRuns::StartHeadless(QStringLiteral(TOLVANE_EXECUTABLE), withConfig(c.args), m_home->path());
        QVERIFY(p->waitForStarted());
        // At the lock: the server shows it waiting; SQLite cannot be asked.
        if (m_watch.isValid())
            QTRY_COMPARE_WITH_TIMEOUT(waitingOnLocks(), 1, 15000);
        else
            QTest::qWait(1500);
        QCOMPARE(p->state(), QProcess::Running);

        QElapsedTimer clock;
        clock.start();
        QCOMPARE(::kill(pid_t(p->processId()), signal), 0);
        QVERIFY(p->waitForFinished(15000));
        const qint64 ms = clock.elapsed();
        QCOMPARE(p->exitStatus(), QProcess::NormalExit);
        QCOMPARE(p->exitCode(), 130);
        QCOMPARE(QString::fromUtf8(p->readAllStandardError()), c.cancelled + QLatin1Char('\n'));
        QVERIFY2(ms < 5000, qPrintable(QStringLiteral("took %1 ms").arg(ms)));
        if (m_watch.isValid())
            QCOMPARE(waitingOnLocks(), 0);
        lock.release();
        verifyNothingWritten();
    }

private:
    bool writeSettings(int queryTimeout) const
    {
        const QString config = m_home->filePath(QStringLiteral("TLConfig.ini"));
        return ProgramRuns::WriteLoginSettings(config, *m_db)
            && WriteProfileString(config, Settings::Section(), QStringLiteral("QUERYTIMEOUT"),
                                  QString::number(queryTimeout));
    }

    QStringList withConfig(const QStringList& args) const
    {
        return QStringList{QStringLiteral("--config"), m_home->filePath(QStringLiteral("TLConfig.ini"))} + args;
    }

    // Queries of the scratch database that wait for a lock now.
    int waitingOnLocks()
    {
        QSqlQuery q(m_watch);
        if (!q.exec(QStringLiteral("select count(*) from pg_stat_activity "
                                   "where datname = current_database() and wait_event_type = 'Lock'"))
            || !q.next())
            return -1;
        return q.value(0).toInt();
    }

    // The old export file as it was, no file beside it, no vehicle added.
    void verifyNothingWritten()
    {
        QCOMPARE(FileBytes::readAll(m_home->filePath(kOldExport)), kOldBytes);
        QCOMPARE(QDir(m_home->filePath(QStringLiteral("out"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("accounts.csv")});
        QSqlQuery q(m_db->checker());
        QVERIFY(q.exec(QStringLiteral("select count(*) from VehicleInfo")) && q.next());
        QCOMPARE(q.value(0).toInt(), 0);
    }

    std::unique_ptr<Scratch> m_db;
    std::unique_ptr<QTemporaryDir> m_home;
    QSqlDatabase m_watch;
};

QTEST_GUILESS_MAIN(HeadlessBoundTest)
#include "tst_headlessbound.moc"
