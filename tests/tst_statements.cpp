// Every statement template against the shipped schema on each backend, values
// that could break a pasted statement, and the two shared look-ups.
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "model/DateText.h"
#include "model/Lookups.h"
#include "model/Statements.h"
#include "ui/MessageBoxes.h"

#include <QTest>

using TestDb::Scratch;

namespace {
QString longText()
{
    QString s;
    const QString unit = QStringLiteral("长文本 long text, 'quoted' \\ %s;");
    while (s.size() < 10000)
        s += unit;
    s.truncate(10000);
    return s;
}

int countRows(const QString& select, const QVariantList& values = {})
{
    CDbRecordset rs;
    if (!rs.Open(select, values))
        return -1;
    int n = 0;
    for (; !rs.IsEOF(); rs.MoveNext())
        ++n;
    return n;
}

// Short columns (64 characters in the schema) get the first 60 characters.
QVariantList userValues(const QString& id, const QString& text)
{
    const QString now = FormatDateTime(QDateTime(QDate(2012, 7, 26), QTime(9, 5)));
    const QString s = text.left(60);
    return {id, 7, s, text, s, 3, s, now, now, text, s, qint64(2164331234), qint64(13812345678), text};
}

bool isLongColumn(const QString& column)
{
    return column == QLatin1String("CompanyName") || column == QLatin1String("ComAdd")
           || column == QLatin1String("Remark");
}
} // namespace

class TestStatements : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void everyTemplateRuns();
    void awkwardValuesRoundTrip_data();
    void awkwardValuesRoundTrip();
    void lookups();

private:
    std::unique_ptr<Scratch> m_db;
};

void TestStatements::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestStatements::init()
{
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));
}

void TestStatements::cleanup()
{
    m_db.reset();
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    MessageBoxes::setTestMode(false);
}

void TestStatements::everyTemplateRuns()
{
    using namespace Sql;
    const QString sim = QStringLiteral("13800000001");
    const QString sim2 = QStringLiteral("13800000002");
    const QString user = QStringLiteral("user1");
    const QString date = QStringLiteral("2012-07-26 09:05:00");
    const QString s = QStringLiteral("x");

    struct Step
    {
        const char* sql;
        QVariantList values;
        int rows; // rows a SELECT must find, or rows a write must touch
    };
    const QList<Step> steps = {
        {kInsertManufacturer, {1, QStringLiteral(" 华强 "), s}, 1},
        {kUpdateManufacturer, {2, QStringLiteral(" 华强 "), s, QStringLiteral("1")}, 1},
        {kSelectAllManufacturers, {}, 1},
        {kSelectManufacturerName, {2}, 1},
        {kSelectManufacturerNames, {}, 1},
        {kInsertUser, userValues(user, s), 1},
        {kUpdateUser, {user, s, s, s, 0, s, date, date, s, s, qint64(1), qint64(2), s, user}, 1},
        {kSelectAllUsers, {}, 1},
        {kSelectUsersForExport, {}, 1},
        {kSelectUsersForMainView, {}, 1},
        {kSelectUserIdsAndCompanies, {}, 1},
        {kSelectUserById, {user}, 1},
        {kSelectUserId, {user}, 1},
        {kSelectUserNumbersDescending, {}, 1},
        {kSelectTopLevelUsers, {}, 1},
        {kInsertVehicle, {sim, 1, 0, 1, 0, s, s, s, s, s, s, s, 1, 2, s, 1, s, s, s, 2, s, 80, s, date}, 1},
        {kUpdateVehicle, {sim, 1, 1, 1, 1, s, s, s, s, s, s, s, 2, 2, s, 0, s, s, s, 3, s, 90, s, date, sim}, 1},
        {kSelectAllVehicles, {}, 1},
        {kSelectVehiclePlatesSimsGpsIds, {}, 1},
        {kSelectVehicleForEditor, {sim}, 1},
        {kSelectVehicleBySim, {sim}, 1},
        {kSelectVehiclesForExport, {}, 1},
        {kInsertUserVehicle, {user, sim}, 1},
        {kSelectVehiclesOfUser, {user}, 1},
        {kSelectVehiclesOfUserWithPlates, {user}, 1},
        {kSelectLinksOfUserWithPlates, {user}, 1},
        {kSelectOwnersOfSim, {sim}, 1},
        {kSelectSimsOfUser, {user}, 1},
        {kSelectAssignmentsForExport, {}, 1},
        {kRenameUserInUserVehicle, {QStringLiteral("user2"), user}, 1},
        {kRenameSimInUserVehicle, {sim2, sim}, 1},
        {kDeleteUserVehiclesOfSim, {sim2}, 1},
        {kDeleteUserVehiclesOfUser, {QStringLiteral("user2")}, 0},
        {kInsertEquipmentCommand, {sim, QStringLiteral("*SET,IP,1.2.3.4#"), QStringLiteral("1"), date}, 1},
        {kInsertVehicleLine, {sim, QStringLiteral("71路")}, 1},
        {kSelectAllVehicleLines, {}, 1},
        {kSelectVehicleLineOfSim, {sim}, 1},
        {kDeleteVehicleLine, {sim}, 1},
        {kInsertStation, {QStringLiteral("人民广场"), sim, QStringLiteral("71路"), QStringLiteral("上行"), QStringLiteral("31.2"),
                          QStringLiteral("121.4"), QStringLiteral("东"), QStringLiteral("1")}, 1},
        {kSelectAllStations, {}, 1},
        {kSelectStationsOfSimAndLine, {sim, QStringLiteral("71路")}, 1},
        {kDeleteStationsOfSimAndLine, {sim, QStringLiteral("71路")}, 1},
        {kDeleteVehicle, {sim}, 1},
        {kDeleteUser, {user}, 1},
        {kDeleteManufacturer, {QStringLiteral("2")}, 1},
    };
    for (const Step& step : steps) {
        const QString sql = QLatin1String(step.sql);
        if (sql.startsWith(QLatin1String("select"))) {
            QCOMPARE_EQ(countRows(sql, step.values), step.rows);
        } else {
            QVERIFY2(theConnection.Execute(sql, step.values), qPrintable(sql + QStringLiteral(": ") + theConnection.LastError()));
            QVERIFY2(theConnection.LastRowsAffected() == step.rows, qPrintable(sql));
        }
    }

    // The fixed fleet text of an insert, and what stays of the earlier rows.
    QVERIFY(theConnection.Execute(QLatin1String(kInsertVehicle),
                                  {sim, 1, 0, 1, 0, s, s, s, s, s, s, s, 1, 2, s, 1, s, s, s, 2, s, 80, s, date}));
    CDbRecordset rs;
    QVERIFY(rs.Open(QLatin1String(kSelectVehicleBySim), {sim}));
    QString fleet;
    QVERIFY(rs.GetFieldText(QStringLiteral("motorcadeid"), fleet));
    QCOMPARE(fleet, QStringLiteral("1"));
    QCOMPARE(countRows(QLatin1String(kSelectAllManufacturers)), 0);
}

void TestStatements::awkwardValuesRoundTrip_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("quote") << "O'Brien" << "O'Brien";
    QTest::newRow("backslash") << "C:\\temp\\" << "a\\b\\'c";
    QTest::newRow("format") << "%s%d" << "%s %d %1 %%";
    QTest::newRow("injection") << "'; drop table UserInfo; --" << "'); delete from UserVehicle; --";
    QTest::newRow("chinese") << "上海澄岭" << "上海澄岭通信科技有限公司，电话：021-6888 8888";
    QTest::newRow("blanks") << "  spaced  " << "  前后有空格  ";
    QTest::newRow("10000 characters") << "long" << longText();
}

void TestStatements::awkwardValuesRoundTrip()
{
    QFETCH(QString, id);
    QFETCH(QString, text);
    QVERIFY(theConnection.Execute(QLatin1String(Sql::kInsertUserVehicle), {QStringLiteral("other"), QStringLiteral("139")}));
    QVERIFY2(theConnection.Execute(QLatin1String(Sql::kInsertUser), userValues(id, text)),
             qPrintable(theConnection.LastError()));

    CDbRecordset rs;
    QVERIFY(rs.Open(QLatin1String(Sql::kSelectUserById), {id}));
    QVERIFY(!rs.IsEOF());
    for (const char* column : {"UserId", "PassWd", "CompanyName", "ParentCompany", "UserState", "ComAdd", "ContactMan", "Remark"}) {
        QString read;
        QVERIFY(rs.GetFieldText(QLatin1String(column), read));
        const QString name = QLatin1String(column);
        QCOMPARE(read, name == QLatin1String("UserId") ? id : isLongColumn(name) ? text : text.left(60));
    }
    QString mobile;
    QVERIFY(rs.GetFieldText(QStringLiteral("ContactMobPhone"), mobile));
    QCOMPARE(mobile, QStringLiteral("13812345678"));
    rs.MoveNext();
    QVERIFY(rs.IsEOF());

    // The same value through an update and a delete, and no table harmed.
    const QString s = text.left(60);
    const QVariantList update = {id, s, text, s, 1, s, QString(), QString(), text, s, qint64(0), qint64(0), text, id};
    QVERIFY(theConnection.Execute(QLatin1String(Sql::kUpdateUser), update));
    QCOMPARE(theConnection.LastRowsAffected(), 1);
    QCOMPARE(countRows(QLatin1String(Sql::kSelectAllUsers)), 1);
    QCOMPARE(countRows(QStringLiteral("select * from UserVehicle")), 1);
    QVERIFY(theConnection.Execute(QLatin1String(Sql::kDeleteUser), {id}));
    QCOMPARE(theConnection.LastRowsAffected(), 1);
    QCOMPARE(countRows(QLatin1String(Sql::kSelectAllUsers)), 0);
    QCOMPARE(countRows(QStringLiteral("select * from UserVehicle")), 1);
}

void TestStatements::lookups()
{
    QVERIFY(m_db->exec({
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, '  北京北斗星通 \t')"),
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (2, 'Yaxon')"),
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (3, NULL)"),
        QStringLiteral("insert into VehicleInfo (SimId) values ('13912345678')"),
    }));
    QCOMPARE(GetManufacturerName(1), QStringLiteral("北京北斗星通"));
    QCOMPARE(GetManufacturerName(2), QStringLiteral("Yaxon"));
    QCOMPARE(GetManufacturerName(3), QString());
    QCOMPARE(GetManufacturerName(42), QString());

    const QHash<int, QString> names = LoadManufacturerNames();
    QCOMPARE(names.size(), 3);
    for (int id : {1, 2, 3})
        QCOMPARE(names.value(id), GetManufacturerName(id));

    QVERIFY(VehicleExists(QStringLiteral("13912345678")));
    QVERIFY(!VehicleExists(QStringLiteral("1391234567")));
    QVERIFY(!VehicleExists(QStringLiteral("13912345678' or '1'='1")));

    // A database that cannot answer finds nothing and says nothing.
    theConnection.Close();
    QVERIFY(!VehicleExists(QStringLiteral("13912345678")));
    QCOMPARE(GetManufacturerName(1), QString());
    QVERIFY(LoadManufacturerNames().isEmpty());
}

QTEST_MAIN(TestStatements)
#include "tst_statements.moc"
