// A connection lost in the middle of a walk: the server process of the
// connection is terminated while rows are still coming.
#include "SuiteSetup.h"
#include "TableLock.h"
#include "TestDatabases.h"
#include "db/DbThread.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/Lookups.h"
#include "ui/MessageBoxes.h"

#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTest>

using TestDb::Scratch;

class TestDisconnect : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();
    void walkEndsWhenTheServerGoes_data();
    void walkEndsWhenTheServerGoes();

private:
    std::unique_ptr<Scratch> m_db;
};

void TestDisconnect::initTestCase_data()
{
    TestDb::addBackendRows({TestDb::PostgreSql, TestDb::Odbc});
}

void TestDisconnect::init()
{
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
}

void TestDisconnect::cleanup()
{
    m_db.reset();
    MessageBoxes::setTestMode(false);
}

void TestDisconnect::walkEndsWhenTheServerGoes_data()
{
    QTest::addColumn<bool>("lookUpInside");
    QTest::newRow("plain walk") << false;
    // A look-up in the middle of the walk makes the walk read ahead first.
    QTest::newRow("look-up inside the walk") << true;
}

void TestDisconnect::walkEndsWhenTheServerGoes()
{
    QFETCH(bool, lookUpInside);
    // Through ODBC, rows stream only with a cursor; otherwise the driver
    // would hold the whole result before the first row.
    QString server = m_db->server();
    if (m_db->backend() == TestDb::Odbc)
        server += QStringLiteral(";UseDeclareFetch=1;Fetch=100");
    QVERIFY2(theConnection.Connect(server, m_db->user(), m_db->password()), qPrintable(theConnection.LastError()));

    int pid = 0;
    {
        CDbRecordset rs;
        QVERIFY(rs.Open(QStringLiteral("select pg_backend_pid() as pid")));
        QVERIFY(rs.GetFieldInt(QStringLiteral("pid"), pid));
        QVERIFY(pid > 0);
    }

    // The walk streams on the database thread, as the program's walks do;
    // the other connection ends its server process after ten rows.
    const int total = 3000000;
    int rows = 0;
    int steps = 0;
    bool opened = false;
    bool failed = false;
    bool movedOn = true;
    bool atEnd = false;
    QString killError;
    QString lookedUp = QStringLiteral("not looked up");
    qint64 walkMs = 0;
    DbThread::Run([&] {
        CDbRecordset rs;
        opened = rs.Open(QStringLiteral("select n from generate_series(1, %1) as n").arg(total));
        if (!opened)
            return;
        for (; rows < 10 && !rs.IsEOF(); rs.MoveNext())
            ++rows;
        if (!terminateBackend(*m_db, pid, &killError))
            return;
        QElapsedTimer timer;
        timer.start();
        if (lookUpInside)
            lookedUp = GetManufacturerName(1);
        for (; !rs.IsEOF() && steps <= total; rs.MoveNext())
            ++steps;
        walkMs = timer.elapsed();
        failed = rs.Failed();
        movedOn = rs.MoveNext();
        atEnd = rs.IsEOF();
    });
    QVERIFY(opened);
    QCOMPARE(rows, 10);
    QVERIFY2(killError.isEmpty(), qPrintable(killError));
    if (lookUpInside)
        QCOMPARE(lookedUp, QString());
    QVERIFY2(steps <= total, "the walk did not end");
    qInfo("walk ended %lld ms after the server process was terminated, %d rows later", walkMs, steps);
    QVERIFY2(rows + steps < total, "every row arrived although the server process was gone");
    QVERIFY(failed);
    QVERIFY(!movedOn);
    QVERIFY(atEnd);

    // The user is told once that the list is cut short.
    auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, CDbRecordset::DisconnectedMessage());

    // Statements fail quietly now; a new connect works again.
    QVERIFY(!theConnection.Execute(QStringLiteral("insert into GpsManufacturer (ManufacturerID) values (?)"), {1}));
    QVERIFY2(theConnection.Connect(m_db->server(), m_db->user(), m_db->password()), qPrintable(theConnection.LastError()));
    QVERIFY2(theConnection.Execute(QStringLiteral("insert into GpsManufacturer (ManufacturerID) values (?)"), {1}),
             qPrintable(theConnection.LastError()));
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

QTEST_MAIN(TestDisconnect)
#include "tst_disconnect.moc"
