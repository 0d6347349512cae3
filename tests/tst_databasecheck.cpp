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
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using TestDb::Scratch;

namespace {

QStringList lines(const DatabaseCheck::Report& report)
{
    QStringList out;
    for (const DatabaseCheck::Finding& f : report.findings)
        out << DatabaseCheck::FindingLine(f);
    return out;
}

// Lets `table` hold a key twice. SQLite cannot drop a primary key: the table
// is rebuilt without one.
QStringList withoutPrimaryKey(TestDb::Backend backend, const QString& table)
{
    if (backend == TestDb::Sqlite)
        return {QStringLiteral("create table %1Copy as select * from %1").arg(table),
                QStringLiteral("drop table %1").arg(table),
                QStringLiteral("alter table %1Copy rename to %1").arg(table)};
    return {QStringLiteral("alter table %1 drop constraint %2_pkey").arg(table, table.toLower())};
}

// One of each finding: a missing table, a missing column, an empty and a
// duplicate key of each kind, a link to a missing account and one to a
// missing vehicle, a vehicle of a missing maker, two malformed dates.
QStringList damagedFixture(TestDb::Backend backend)
{
    QStringList s = withoutPrimaryKey(backend, QStringLiteral("UserInfo"));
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
    QStringLiteral("提醒：表 UserInfo 有 1 行的 UserId 为空，这些账号在对话框里修改后无法保存（账号不能为空）"
                   "；UserId（CompanyName）：'  '（NULL）"),
    QStringLiteral("提醒：表 UserInfo 有 1 个 UserId 出现不止一次，修改或删除其一会同时改到其余各行；UserId：'dup'"),
    QStringLiteral("提醒：表 VehicleInfo 有 1 行的 SimId 为空"),
    QStringLiteral("提醒：表 UserVehicle 有 1 行指向不存在的账号"),
    QStringLiteral("提醒：表 UserVehicle 有 1 行指向不存在的车辆"),
    QStringLiteral("提醒：表 VehicleInfo 有 1 辆车的厂商"),
    QStringLiteral("提醒：表 UserInfo 有 2 行的 BeginTime 不是 19 个字符的日期文本"),
};

// `n` rows behind each finding about rows, with keys that sort alike on every
// backend: blank UserIds and SimIds ('', ' ', '  ', ...), keys held twice,
// links to missing accounts and to missing vehicles (the first without a key,
// which PostgreSQL would sort last), vehicles of missing makers, malformed
// BeginTime and RegisterDate texts.
QStringList offenders(TestDb::Backend backend, int n)
{
    QStringList s = withoutPrimaryKey(backend, QStringLiteral("UserInfo"))
                    + withoutPrimaryKey(backend, QStringLiteral("VehicleInfo"));
    s << "insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, 'M')"
      << "insert into UserInfo (UserId) values ('a00')"
      << "insert into VehicleInfo (SimId, ManufacturerId) values ('13800000000', 1)";
    for (int i = 1; i <= n; ++i) {
        const QString k = QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString blank(i - 1, QLatin1Char(' '));
        s << QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('%1', 'c%2')").arg(blank, k)
          << QStringLiteral("insert into UserInfo (UserId) values ('d%1')").arg(k)
          << QStringLiteral("insert into UserInfo (UserId) values ('d%1')").arg(k)
          << QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, ManufacturerId) values ('%1', 'p%2', 1)")
                 .arg(blank, k)
          << QStringLiteral("insert into VehicleInfo (SimId, ManufacturerId) values ('139000000%1', 1)").arg(k)
          << QStringLiteral("insert into VehicleInfo (SimId, ManufacturerId) values ('139000000%1', 1)").arg(k)
          << QStringLiteral("insert into UserVehicle (UserId, SimId) values (%1, '13800000000')")
                 .arg(i == 1 ? QStringLiteral("null") : "'g" + k + "'")
          << QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a00', %1)")
                 .arg(i == 1 ? QStringLiteral("null") : "'137000000" + k + "'")
          << QStringLiteral("insert into VehicleInfo (SimId, ManufacturerId) values ('136000000%1', %2)")
                 .arg(k)
                 .arg(100 + i)
          << QStringLiteral("insert into UserInfo (UserId, BeginTime) values ('b%1', '2024-13-%1 00:00:00')").arg(k)
          << QStringLiteral("insert into VehicleInfo (SimId, ManufacturerId, RegisterDate) values ('135000000%1', 1, "
                            "'2024-02-30')")
                 .arg(k);
    }
    return s;
}

// The end of a finding about `n` rows: "；" and what is shown, the first ten
// rows as `row(i)` (from 1) writes them, and the whole count beyond ten.
QString named(const QString& showing, int n, const std::function<QString(int)>& row)
{
    QStringList rows;
    for (int i = 1; i <= qMin(n, 10); ++i)
        rows << row(i);
    return QStringLiteral("；") + showing + QStringLiteral("：") + rows.join(QStringLiteral("、"))
           + (n > 10 ? QStringLiteral(" 等 %1 个").arg(n) : QString());
}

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
    void rowFindingsNameTheFirstTen_data();
    void rowFindingsNameTheFirstTen();
    void statementsDoNotGrowWithTheRows();
    void storedKeysCannotForgeOrHide_data();
    void storedKeysCannotForgeOrHide();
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

void TestDatabaseCheck::rowFindingsNameTheFirstTen_data()
{
    QTest::addColumn<int>("n"); // rows behind each finding
    QTest::newRow("three: all named") << 3;
    QTest::newRow("ten: all named") << 10;
    QTest::newRow("twelve: ten named") << 12;
}

void TestDatabaseCheck::rowFindingsNameTheFirstTen()
{
    QFETCH(int, n);
    QString error;
    QVERIFY2(m_db->exec(offenders(m_db->backend(), n), &error), qPrintable(error));
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));

    const auto k = [](int i) { return QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0')); };
    const auto blank = [](int i) { return QStringLiteral("'%1'").arg(QString(i - 1, QLatin1Char(' '))); };
    const QList<std::pair<QString, QString>> expected = {
        {QStringLiteral("提醒：表 UserInfo 有 %1 行的 UserId 为空").arg(n),
         named(QStringLiteral("UserId（CompanyName）"), n, [&](int i) { return blank(i) + "（'c" + k(i) + "'）"; })},
        {QStringLiteral("提醒：表 UserInfo 有 %1 个 UserId 出现不止一次").arg(n),
         named(QStringLiteral("UserId"), n, [&](int i) { return "'d" + k(i) + "'"; })},
        {QStringLiteral("提醒：表 VehicleInfo 有 %1 行的 SimId 为空").arg(n),
         named(QStringLiteral("SimId（LicensePlate）"), n, [&](int i) { return blank(i) + "（'p" + k(i) + "'）"; })},
        {QStringLiteral("提醒：表 VehicleInfo 有 %1 个 SimId 出现不止一次").arg(n),
         named(QStringLiteral("SimId"), n, [&](int i) { return "'139000000" + k(i) + "'"; })},
        {QStringLiteral("提醒：表 UserVehicle 有 %1 行指向不存在的账号").arg(n),
         named(QStringLiteral("UserId（SimId）"), n,
               [&](int i) { return (i == 1 ? QStringLiteral("NULL") : "'g" + k(i) + "'") + "（'13800000000'）"; })},
        {QStringLiteral("提醒：表 UserVehicle 有 %1 行指向不存在的车辆").arg(n),
         named(QStringLiteral("SimId（UserId）"), n,
               [&](int i) { return (i == 1 ? QStringLiteral("NULL") : "'137000000" + k(i) + "'") + "（'a00'）"; })},
        {QStringLiteral("提醒：表 VehicleInfo 有 %1 辆车的厂商").arg(n),
         named(QStringLiteral("SimId（ManufacturerId）"), n,
               [&](int i) { return "'136000000" + k(i) + "'（'" + QString::number(100 + i) + "'）"; })},
        {QStringLiteral("提醒：表 UserInfo 有 %1 行的 BeginTime 不是").arg(n),
         named(QStringLiteral("UserId（BeginTime）"), n,
               [&](int i) { return "'b" + k(i) + "'（'2024-13-" + k(i) + " 00:00:00'）"; })},
        {QStringLiteral("提醒：表 VehicleInfo 有 %1 行的 RegisterDate 不是").arg(n),
         named(QStringLiteral("SimId（RegisterDate）"), n, [&](int i) { return "'135000000" + k(i) + "'（'2024-02-30'）"; })},
    };

    const QStringList actual = lines(DatabaseCheck::CheckDatabase());
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < actual.size(); ++i)
        QVERIFY2(actual[i].startsWith(expected[i].first) && actual[i].endsWith(expected[i].second),
                 qPrintable(actual[i] + "\n / " + expected[i].first + " … " + expected[i].second));
}

// Naming rows costs the same statements for three rows as for thirty.
void TestDatabaseCheck::statementsDoNotGrowWithTheRows()
{
    QList<int> statements;
    for (int n : {3, 30}) {
        Scratch db(m_db->backend());
        TOLVANE_REQUIRE_SCRATCH(db);
        QString error;
        QVERIFY2(db.exec(offenders(db.backend(), n), &error), qPrintable(error));
        QVERIFY2(db.connectTheConnection(), qPrintable(theConnection.LastError()));
        const int before = theConnection.RoundTrips();
        QCOMPARE(DatabaseCheck::CheckDatabase().count(DatabaseCheck::Finding::Notice), 9);
        statements << theConnection.RoundTrips() - before;
        theConnection.Close();
    }
    QCOMPARE(statements[1], statements[0]);
}

void TestDatabaseCheck::storedKeysCannotForgeOrHide_data()
{
    QTest::addColumn<QVariant>("userId"); // of a link to a missing vehicle and account; invalid for NULL
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << QVariant(QStringLiteral("")) << "''";
    QTest::newRow("blank") << QVariant(QStringLiteral("  ")) << "'  '";
    QTest::newRow("null") << QVariant() << "NULL";
    QTest::newRow("the word NULL") << QVariant(QStringLiteral("NULL")) << "'NULL'";
    QTest::newRow("quotes and separators") << QVariant(QStringLiteral("a'、'b")) << "'a\\'、\\'b'";
    QTest::newRow("line breaks") << QVariant(QStringLiteral("x\r\n提醒：伪造\t")) << "'x\\r\\n提醒：伪造\\t'";
    QTest::newRow("backslash") << QVariant(QStringLiteral("C:\\n")) << "'C:\\\\n'";
    QTest::newRow("invisible and reordering")
        << QVariant(QStringLiteral("\u2028\u0085\u202E\u200B\u3000\U000E0001")) << "'\\u{2028}\\u{0085}\\u{202E}\\u{200B}\\u{3000}\\u{E0001}'";
    QTest::newRow("placeholders") << QVariant(QStringLiteral("%1 %2")) << "'%1 %2'";
    QTest::newRow("chinese and a blank") << QVariant(QStringLiteral("上海 车队")) << "'上海 车队'";
}

void TestDatabaseCheck::storedKeysCannotForgeOrHide()
{
    QFETCH(QVariant, userId);
    QFETCH(QString, shown);
    QSqlQuery insert(m_db->checker());
    QVERIFY(insert.prepare(QStringLiteral("insert into UserVehicle (UserId, SimId) values (?, '13800000000')")));
    insert.addBindValue(userId.isValid() ? userId : QVariant(QMetaType::fromType<QString>()));
    QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));

    QCOMPARE(lines(DatabaseCheck::CheckDatabase()),
             (QStringList{QStringLiteral("提醒：表 UserVehicle 有 1 行指向不存在的账号（UserId 不在 UserInfo 中），"
                                         "主窗口会把车辆列在这些账号下；UserId（SimId）：")
                              + shown + QStringLiteral("（'13800000000'）"),
                          QStringLiteral("提醒：表 UserVehicle 有 1 行指向不存在的车辆（SimId 不在 VehicleInfo 中），"
                                         "车辆分配和导出里看不到它们；SimId（UserId）：'13800000000'（")
                              + shown + QStringLiteral("）")}));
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

    // The journal in use first: here no shared table, so the user's own file.
    const QString journal = QStringLiteral("操作记录：本机文件 ");
    QTest::newRow("demo") << QStringList{"--demo", "--check-database"} << false << 0
                          << QStringList{journal, "检查完毕：0 个错误，0 个提醒"} << "";
    QTest::newRow("sound site") << QStringList{"--config", "@config", "--check-database"} << false << 0
                                << QStringList{journal, "检查完毕：0 个错误，0 个提醒"} << "";
    QTest::newRow("damaged site") << QStringList{"--check-database", "--config", "@config"} << true << 1
                                  << (QStringList{journal} + kDamagedFindings + QStringList{"检查完毕：2 个错误，7 个提醒"})
                                  << "";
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
