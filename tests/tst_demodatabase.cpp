// The shipped schema and demo data: a ready SQLite demo database, and the same
// data set loaded into PostgreSQL.
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/SqlScript.h"
#include "model/DemoDatabase.h"
#include "model/Lookups.h"
#include "model/Statements.h"
#include "ui/MessageBoxes.h"

#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {
int count(const QString& table)
{
    CDbRecordset rs;
    if (!rs.Open(QStringLiteral("select count(*) as n from ") + table))
        return -1;
    int n = -1;
    rs.GetFieldInt(QStringLiteral("n"), n);
    return n;
}

// What a demo database must hold, whichever backend it is on.
void checkDemoContent()
{
    QVERIFY(count(QStringLiteral("UserInfo")) >= 30);
    QVERIFY(count(QStringLiteral("VehicleInfo")) >= 300);
    QVERIFY(count(QStringLiteral("UserVehicle")) >= 300);
    QVERIFY(count(QStringLiteral("GpsManufacturer")) >= 5);
    QVERIFY(count(QStringLiteral("gjvehicleline")) > 0);
    QVERIFY(count(QStringLiteral("gjstationline")) > 0);

    // Every level, parents and children.
    CDbRecordset rs;
    QVERIFY(rs.Open(QLatin1String(Sql::kSelectUsersForMainView)));
    QSet<int> levels;
    int children = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        int level = -1;
        QString parent;
        rs.GetFieldInt(QStringLiteral("Userlevel"), level);
        rs.GetFieldText(QStringLiteral("ParentCompany"), parent);
        levels.insert(level);
        children += parent.isEmpty() ? 0 : 1;
    }
    QCOMPARE(levels, QSet<int>({0, 1, 2, 3, 4, 5, 6, 7}));
    QVERIFY(children > 0);

    // Awkward values: a quote in a key, blanks around a maker's name, an
    // 11-digit mobile number.
    QVERIFY(rs.Open(QLatin1String(Sql::kSelectUserById), {QStringLiteral("O'Brien")}));
    QVERIFY(!rs.IsEOF());
    QString mobile;
    QVERIFY(rs.GetFieldText(QStringLiteral("ContactMobPhone"), mobile));
    QCOMPARE(mobile.size(), 11);
    QCOMPARE(GetManufacturerName(2), QStringLiteral("北京北斗星通"));
    QCOMPARE(GetManufacturerName(7), QStringLiteral("上海O'Neil电子,有限公司"));
}
} // namespace

class TestDemoDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init() { MessageBoxes::setTestMode(true); }
    void cleanup()
    {
        theConnection.Release();
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        MessageBoxes::setTestMode(false);
    }

    void createsSqliteDemo();
    void refusesAnExistingFile();
    void demoDataLoadsIntoPostgreSql();
    void oracleSchemaHasEveryTable();
};

void TestDemoDatabase::createsSqliteDemo()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sub/demo.db"));
    QString error;
    QVERIFY2(CreateDemoDatabase(path, &error), qPrintable(error));
    QVERIFY(QFile::exists(path));
    QVERIFY(!QFile::exists(path + QStringLiteral(".part")));
    QVERIFY2(theConnection.Connect(QStringLiteral("sqlite:") + path, QString(), QString()), qPrintable(theConnection.LastError()));
    checkDemoContent();
}

void TestDemoDatabase::refusesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("demo.db"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("precious");
    f.close();
    QString error;
    QVERIFY(!CreateDemoDatabase(path, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("precious"));
}

void TestDemoDatabase::demoDataLoadsIntoPostgreSql()
{
    if (!TestDb::backendWanted(TestDb::PostgreSql))
        QSKIP("PostgreSQL left out on purpose through TOLVANE_TEST_BACKENDS");
    TestDb::Scratch db(TestDb::PostgreSql);
    TOLVANE_REQUIRE_SCRATCH(db);
    QString error;
    QVERIFY2(RunSqlScript(db.checker(), ShippedScript(QStringLiteral("demo-data.sql")), &error), qPrintable(error));
    QVERIFY(db.connectTheConnection());
    checkDemoContent();
}

void TestDemoDatabase::oracleSchemaHasEveryTable()
{
    const QStringList statements = SplitSqlScript(ShippedScript(QStringLiteral("oracle.sql")));
    QStringList tables;
    for (const QString& s : statements)
        if (s.startsWith(QLatin1String("create table ")))
            tables << s.section(QLatin1Char(' '), 2, 2);
    QCOMPARE(tables, QStringList({"UserInfo", "VehicleInfo", "UserVehicle", "GpsManufacturer",
                                  "EQUIPMENTINITIALIZTION", "gjvehicleline", "gjstationline"}));
}

QTEST_MAIN(TestDemoDatabase)
#include "tst_demodatabase.moc"
