// The read-only check of a site's database: what it finds in the catalogue
// and in the rows, on every backend, and the same through the program's
// command line with its exit codes.
#include "ProgramRuns.h"
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "db/IniFile.h"
#include "db/Settings.h"
#include "db/SqlScript.h"
#include "model/DatabaseCheck.h"
#include "ui/MessageBoxes.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using TestDb::Scratch;

namespace {

QStringList lines(const DatabaseCheck::Report& report)
{
    QStringList out;
    for (const DatabaseCheck::Finding& f : report.findings)
        out << DatabaseCheck::FindingLine(f);
    return out;
}

// One of each finding: a missing table, a missing column, an empty and a
// duplicate key of each kind, a link to a missing account and one to a
// missing vehicle, a vehicle of a missing maker, two malformed dates.
QStringList damagedFixture(TestDb::Backend backend)
{
    QStringList s;
    if (backend == TestDb::Sqlite) {
        // SQLite cannot drop a primary key: rebuild the table without one.
        s << "create table UserInfoCopy as select * from UserInfo"
          << "drop table UserInfo"
          << "alter table UserInfoCopy rename to UserInfo";
    } else {
        s << "alter table UserInfo drop constraint userinfo_pkey";
    }
    s << "drop table gjstationline"
      << "alter table VehicleInfo drop column GpsId"
      << "insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, 'M')"
      << "insert into UserInfo (UserId, BeginTime, EndTime) values ('dup', '2012-07-26 09:05:00', '2031-01-01 00:00:00')"
      << "insert into UserInfo (UserId, BeginTime) values ('dup', '2012-7-26 9:05')"
      << "insert into UserInfo (UserId, BeginTime) values ('  ', '2012-02-30 00:00:00')"
      << "insert into UserInfo (UserId, BeginTime) values ('ok', '')"
      << "insert into VehicleInfo (SimId, ManufacturerId, RegisterDate) values ('S1', 99, '2012-07-26 09:05:00')"
      << "insert into VehicleInfo (SimId, ManufacturerId) values ('', 1)"
      << "insert into UserVehicle (UserId, SimId) values ('ghost', 'S1')"
      << "insert into UserVehicle (UserId, SimId) values ('ok', 'S404')"
      << "insert into UserVehicle (UserId, SimId) values ('ok', 'S1')";
    return s;
}

// Each finding of the damaged fixture, by a piece of its line, in order.
const QStringList kDamagedFindings = {
    QStringLiteral("错误：表 VehicleInfo 缺少列 GpsId（用到它的：车辆管理、车辆信息、车辆分配、设备初始化、导出）"),
    QStringLiteral("错误：缺少表 gjstationline（用到它的：线路站点信息表）"),
    QStringLiteral("提醒：表 UserInfo 有 1 行的 UserId 为空"),
    QStringLiteral("提醒：表 UserInfo 有 1 个 UserId 出现不止一次"),
    QStringLiteral("提醒：表 VehicleInfo 有 1 行的 SimId 为空"),
    QStringLiteral("提醒：表 UserVehicle 有 1 行指向不存在的账号"),
    QStringLiteral("提醒：表 UserVehicle 有 1 行指向不存在的车辆"),
    QStringLiteral("提醒：表 VehicleInfo 有 1 辆车的厂商"),
    QStringLiteral("提醒：表 UserInfo 有 2 行的 BeginTime 不是 19 个字符的日期文本"),
};

void checkLinesMatch(const QStringList& actual, const QStringList& expectedStarts)
{
    QCOMPARE(actual.size(), expectedStarts.size());
    for (int i = 0; i < actual.size(); ++i)
        QVERIFY2(actual[i].startsWith(expectedStarts[i]), qPrintable(actual[i] + " / " + expectedStarts[i]));
}

QByteArray fileHash(const QString& path)
{
    if (path.isEmpty())
        return QByteArray();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

} // namespace

class TestDatabaseCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void demoDataHasNoFinding();
    void damagedDatabaseNamesEachFindingOnce();
    void columnKindsThatDoNotFit_data();
    void columnKindsThatDoNotFit();
    void commandLine_data();
    void commandLine();

private:
    std::unique_ptr<Scratch> m_db;
};

void TestDatabaseCheck::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestDatabaseCheck::init()
{
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
}

void TestDatabaseCheck::cleanup()
{
    m_db.reset();
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    MessageBoxes::setTestMode(false);
}

void TestDatabaseCheck::demoDataHasNoFinding()
{
    QString error;
    QVERIFY2(RunSqlScript(m_db->checker(), ShippedScript(QStringLiteral("demo-data.sql")), &error), qPrintable(error));
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));

    const DatabaseCheck::Report report = DatabaseCheck::CheckDatabase();
    QCOMPARE(lines(report), QStringList());
    QVERIFY(report.usable());
    QCOMPARE(report.summary(), QStringLiteral("检查完毕：0 个错误，0 个提醒"));
}

void TestDatabaseCheck::damagedDatabaseNamesEachFindingOnce()
{
    QString error;
    QVERIFY2(m_db->exec(damagedFixture(m_db->backend()), &error), qPrintable(error));
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));

    const DatabaseCheck::Report report = DatabaseCheck::CheckDatabase();
    checkLinesMatch(lines(report), kDamagedFindings);
    QVERIFY(!report.usable());
    QCOMPARE(report.summary(), QStringLiteral("检查完毕：2 个错误，7 个提醒"));
}

void TestDatabaseCheck::columnKindsThatDoNotFit_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");   // the column's new type in PostgreSQL
    QTest::addColumn<QString>("finding"); // "" for none
    QTest::newRow("char key") << "UserVehicle" << "SimId" << "char(20)"
                              << "错误：表 UserVehicle 的列 SimId 是定长补空格的文本类型（CHAR）";
    QTest::newRow("char, not a key") << "VehicleInfo" << "GpsId" << "char(20)" << "";
    QTest::newRow("text for a code") << "VehicleInfo" << "CommType" << "varchar(10)"
                                     << "错误：表 VehicleInfo 的列 CommType 是文本类型，程序按整数读写";
    QTest::newRow("number for a key") << "VehicleInfo" << "SimId" << "bigint"
                                      << "错误：表 VehicleInfo 的列 SimId 是整数类型，程序按文本读写";
    QTest::newRow("whole decimal") << "VehicleInfo" << "IsUse" << "numeric(10,0)" << "";
    QTest::newRow("32-bit telephone") << "UserInfo" << "ContactMobPhone" << "integer"
                                      << "错误：表 UserInfo 的列 ContactMobPhone 的整数类型太窄";
    QTest::newRow("10-digit telephone") << "UserInfo" << "ContactPhone" << "numeric(10,0)"
                                        << "错误：表 UserInfo 的列 ContactPhone 的整数类型太窄";
    QTest::newRow("19-digit telephone") << "UserInfo" << "ContactPhone" << "numeric(19,0)" << "";
    QTest::newRow("real date") << "VehicleInfo" << "RegisterDate" << "timestamp"
                               << "错误：表 VehicleInfo 的列 RegisterDate 是日期时间类型";
    QTest::newRow("short date text") << "UserInfo" << "EndTime" << "varchar(10)"
                                     << "错误：表 UserInfo 的列 EndTime 只能存 10 个字符";
}

void TestDatabaseCheck::columnKindsThatDoNotFit()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QString, type);
    QFETCH(QString, finding);
    if (m_db->backend() == TestDb::Sqlite)
        QSKIP("SQLite keeps any value in any column and cannot change a column's type");

    QString error;
    QVERIFY2(m_db->exec({QStringLiteral("alter table %1 alter column %2 type %3 using null").arg(table, column, type)},
                        &error),
             qPrintable(error));
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));

    const DatabaseCheck::Report report = DatabaseCheck::CheckDatabase();
    checkLinesMatch(lines(report), finding.isEmpty() ? QStringList() : QStringList{finding});
    QCOMPARE(report.usable(), finding.isEmpty());
}

void TestDatabaseCheck::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // "@config" is a settings file for the scratch database
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("output");    // starts of the lines on standard output
    QTest::addColumn<QString>("error");         // start of standard error

    QTest::newRow("demo") << QStringList{"--demo", "--check-database"} << false << 0
                          << QStringList{"检查完毕：0 个错误，0 个提醒"} << "";
    QTest::newRow("sound site") << QStringList{"--config", "@config", "--check-database"} << false << 0
                                << QStringList{"检查完毕：0 个错误，0 个提醒"} << "";
    QTest::newRow("damaged site") << QStringList{"--check-database", "--config", "@config"} << true << 1
                                  << (kDamagedFindings + QStringList{"检查完毕：2 个错误，7 个提醒"}) << "";
    QTest::newRow("no database") << QStringList{"--config", "@missing", "--check-database"} << false << 1
                                 << QStringList() << "tolvane: ";
    // A password written into the server value never reaches the screen.
    QTest::newRow("password in the server") << QStringList{"--config", "@secret", "--check-database"} << false << 1
                                            << QStringList() << "tolvane: 无法连接数据库 postgresql://u:***@127.0.0.1:1/gps";
    QTest::newRow("with an export") << QStringList{"--demo", "--check-database", "--export", "accounts", "a.csv"}
                                    << false << 2 << QStringList()
                                    << "tolvane: --check-database and --export cannot be used together";
}

void TestDatabaseCheck::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, damaged);
    QFETCH(int, exitCode);
    QFETCH(QStringList, output);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString failure;
    if (damaged)
        QVERIFY2(m_db->exec(damagedFixture(m_db->backend()), &failure), qPrintable(failure));
    const QString config = dir.filePath(QStringLiteral("TLConfig.ini"));
    QVERIFY(ProgramRuns::WriteLoginSettings(config, *m_db));
    const QString missing = dir.filePath(QStringLiteral("missing.ini"));
    QVERIFY(WriteProfileString(missing, Settings::Section(), QStringLiteral("SERVER"), QStringLiteral("sqlite:none.db")));
    arguments.replaceInStrings(QStringLiteral("@config"), config);
    arguments.replaceInStrings(QStringLiteral("@missing"), missing);
    const QString secret = dir.filePath(QStringLiteral("secret.ini"));
    QVERIFY(WriteProfileString(secret, Settings::Section(), QStringLiteral("SERVER"),
                               QStringLiteral("postgresql://u:s3cret@127.0.0.1:1/gps")));
    arguments.replaceInStrings(QStringLiteral("@secret"), secret);

    // The check writes nothing: an SQLite file stays byte for byte.
    const QString file = m_db->server().startsWith(QLatin1String("sqlite:")) ? m_db->server().mid(7) : QString();
    const QByteArray before = fileHash(file);

    QProcessEnvironment folders;
    folders.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    folders.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    const ProgramRuns::Run p = ProgramRuns::RunHeadless(QStringLiteral(TOLVANE_EXECUTABLE), arguments, dir.path(), folders);
    QVERIFY(p.finished);
    const QString err = p.err;
    const QString out = p.out;
    QVERIFY2(error.isEmpty() ? err.isEmpty() : err.startsWith(error), qPrintable(err));
    QVERIFY(!err.contains(QLatin1String("s3cret")));
    QCOMPARE(p.exitCode, exitCode);
    checkLinesMatch(out.split(QLatin1Char('\n'), Qt::SkipEmptyParts), output);
    QCOMPARE(fileHash(file), before);
}

QTEST_MAIN(TestDatabaseCheck)
#include "tst_databasecheck.moc"
