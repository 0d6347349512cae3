// A connection lost in the middle of a walk: the server process of the
// connection is terminated while rows are still coming.
#include "SuiteSetup.h"
#include "TestDatabases.h"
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

    const int total = 3000000;
    CDbRecordset rs;
    QVERIFY(rs.Open(QStringLiteral("select n from generate_series(1, %1) as n").arg(total)));
    int rows = 0;
    for (; rows < 10 && !rs.IsEOF(); rs.MoveNext())
        ++rows;
    QCOMPARE(rows, 10);

    QSqlQuery kill(m_db->checker());
    QVERIFY(kill.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid)));

    QElapsedTimer timer;
    timer.start();
    if (lookUpInside)
        QCOMPARE(GetManufacturerName(1), QString());
    int steps = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        ++steps;
        QVERIFY2(steps <= total, "the walk did not end");
    }
    qInfo("walk ended %lld ms after the server process was terminated, %d rows later", timer.elapsed(), steps);
    QVERIFY2(rows + steps < total, "every row arrived although the server process was gone");
    QVERIFY(rs.Failed());
    QVERIFY(!rs.MoveNext());
    QVERIFY(rs.IsEOF());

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
