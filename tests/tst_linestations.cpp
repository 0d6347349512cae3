// A line's stations for the line map: read from the database on every
// backend, and the station add dialog's checks of typed coordinates, through
// its own fields and buttons.
#include "CheckerQueries.h"
#include "DialogDriving.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "routes/LineStationAddDialog.h"
#include "routes/RouteStore.h"
#include "ui/MessageBoxes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

using TestDb::Scratch;
using namespace DialogDriving;

namespace {
// In this order in the table; the line names differ only in blanks and case.
const QStringList kFixture = {
    QStringLiteral("insert into gjstationline values ('人民广场', '1381', '1路', '上行', '31.2335', '121.4754', '东', '4')"),
    QStringLiteral("insert into gjstationline values ('O''Brien 站', '1382', '2路', '上行', '31.2', '121.4', '东', '1')"),
    QStringLiteral("insert into gjstationline values ('虹桥火车站', '1383', '1路', '上行', '31.1942', '121.3205', '西', '1')"),
    QStringLiteral("insert into gjstationline values ('空格', '1384', ' 1路', '上行', '31.2', '121.4', '东', '1')"),
    QStringLiteral("insert into gjstationline (stationname, simid, linename) values ('未填', '1385', '1路')"),
    QStringLiteral("insert into gjstationline values ('静安寺', '1386', '1路', '下行', ' 31.2235 ', '121.4454', '北', '3')"),
};

// Joins the eight fields in StationRecord order with '/', so an empty or NULL field shows as two
// slashes side by side; the record with only name, SIM and line filled gives "未填/1385/1路/////".
QString joined(const RouteStore::StationRecord& s)
{
    return QStringList{s.stationName, s.simId,     s.lineName,  s.upDown,
                       s.latitude,    s.longitude, s.direction, s.stationNumber}
        .join(QLatin1Char('/'));
}

QStringList loaded(const QString& line, bool* ok)
{
    // The vector starts with one blank record, which would join to "///////". It never appears in
    // any expected list, so LoadLineStations must replace the vector's contents on success and
    // leave it empty on failure, not append.
    QVector<RouteStore::StationRecord> rows{RouteStore::StationRecord{}};
    *ok = DbThread::Call([&] { return RouteStore::LoadLineStations(line, &rows); });
    QStringList out;
    for (const RouteStore::StationRecord& s : rows)
        out << joined(s);
    return out;
}

// Object names of the dialog's eight inputs, in the order of the values that fillStation receives;
// "upDown" is the one held by a combo box, not a line edit.
const char* const kFields[] = {"stationName", "sim",       "line",      "upDown",
                               "latitude",    "longitude", "direction", "stationNumber"};

// Types the eight texts, in the dialog's order, as a user would.
void fillStation(QDialog& dialog, const QStringList& values)
{
    // Values must hold at least eight texts. The loop indexes values[0] to values[7] with no
    // check.
    for (int i = 0; i < 8; ++i) {
        // The up/down choice is an editable combo box, so its text is typed into the combo's own
        // line edit.
        QLineEdit* field = qstrcmp(kFields[i], "upDown") == 0 ? child<QComboBox>(dialog, "upDown")->lineEdit()
                                                               : child<QLineEdit>(dialog, kFields[i]);
        // Clears first so the typed text replaces whatever the dialog put there, rather than being
        // added to it.
        field->clear();
        typeKeys(field, values[i]);
    }
}

// Reads back name, line, latitude and longitude joined by '/' for one SIM id. An empty list means
// no row was stored for it.
QStringList storedOf(Scratch& db, const QString& sim)
{
    return TestDb::columnOf(db, QStringLiteral("select stationname || '/' || linename || '/' || latitude || '/' || "
                                               "longitude from gjstationline where simid = '%1'")
                                    .arg(sim));
}
} // namespace

// Each slot runs once per backend row from initTestCase_data, against a fresh scratch database
// holding kFixture.
class TestLineStations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();

    void loadsOneLineAsStored();
    void unreadableCoordinatesAreRefused_data();
    void unreadableCoordinatesAreRefused();
    void swappedOrFarStationsAreAskedAbout_data();
    void swappedOrFarStationsAreAskedAbout();

private:
    // Replaced by init before each row and handed to closeScratch in cleanup.
    std::unique_ptr<Scratch> m_db;
};

void TestLineStations::initTestCase_data()
{
    // Adds one global data row per backend, so every test function below runs on each backend.
    TestDb::addBackendRows();
}

void TestLineStations::init()
{
    QString error;
    // connectedScratch fills error when it fails. The check below shows that text as the failure
    // message.
    m_db = SuiteSetup::connectedScratch(kFixture, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestLineStations::cleanup()
{
    // closeScratch returns the problems it met while closing. Any entry fails the test.
    QCOMPARE(SuiteSetup::closeScratch(m_db), QStringList());
}

void TestLineStations::loadsOneLineAsStored()
{
    // Starts false so each QVERIFY(ok) proves that loaded set it.
    bool ok = false;
    // Every column as stored, blanks and all; NULL reads as empty; only the
    // line named exactly, in the table's order.
    QCOMPARE(loaded(QStringLiteral("1路"), &ok),
             QStringList({"人民广场/1381/1路/上行/31.2335/121.4754/东/4", "虹桥火车站/1383/1路/上行/31.1942/121.3205/西/1",
                          "未填/1385/1路/////", "静安寺/1386/1路/下行/ 31.2235 /121.4454/北/3"}));
    QVERIFY(ok);
    // The leading blank is part of the name: only the row stored as " 1路" matches, and none of the
    // plain "1路" rows do.
    QCOMPARE(loaded(QStringLiteral(" 1路"), &ok), QStringList({"空格/1384/ 1路/上行/31.2/121.4/东/1"}));
    QVERIFY(ok);
    // A line name is a bound value, never part of the statement.
    QCOMPARE(loaded(QStringLiteral("2路' or '1' = '1"), &ok), QStringList());
    QVERIFY(ok);
    // An unknown line is not an error: the list is empty and ok is still true.
    QCOMPARE(loaded(QStringLiteral("9路"), &ok), QStringList());
    QVERIFY(ok);

    // A table that cannot be read: false, nothing left in the rows, and
    // the database's words kept.
    QVERIFY(m_db->exec({QStringLiteral("drop table gjstationline")}));
    QCOMPARE(loaded(QStringLiteral("1路"), &ok), QStringList());
    QVERIFY(!ok);
    QVERIFY(!DbThread::Call([] { return theConnection.LastError(); }).isEmpty());
}

void TestLineStations::unreadableCoordinatesAreRefused_data()
{
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("told");
    QTest::addColumn<QString>("focused");
    // Latitude is checked before longitude. In the last row both are wrong, and only the latitude
    // is reported and focused.
    QTest::newRow("latitude not a number") << "31.2.3" << "121.4" << "纬度不是数字：31.2.3" << "latitude";
    // Full-width digits are refused, not converted to ordinary ones.
    QTest::newRow("full-width digits") << "31.2" << "１２１" << "经度不是数字：１２１" << "longitude";
    QTest::newRow("nan") << "nan" << "121.4" << "纬度不是数字：nan" << "latitude";
    // The limits shown in the message are -90 to 90 for latitude and -180 to 180 for longitude.
    QTest::newRow("latitude out of range") << "95" << "121.4" << "纬度超出范围（-90～90）：95" << "latitude";
    QTest::newRow("longitude out of range") << "31.2" << "-181" << "经度超出范围（-180～180）：-181" << "longitude";
    QTest::newRow("both wrong: the latitude first") << "abc" << "xyz" << "纬度不是数字：abc" << "latitude";
}

void TestLineStations::unreadableCoordinatesAreRefused()
{
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, told);
    QFETCH(QString, focused);
    CLineStationAddDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fillStation(dialog, {"新站", "1390", "1路", "上行", latitude, longitude, "东", "5"});
    click(dialog, "confirm");
    // Exactly one message, the refusal, and no success message after it.
    QCOMPARE(shownTexts(), QStringList{told});
    // Polls until the wrong field has focus, because focus may move only after the message box
    // returns.
    QTRY_VERIFY(child<QLineEdit>(dialog, qPrintable(focused))->hasFocus());
    // A refused station writes nothing.
    QCOMPARE(storedOf(*m_db, QStringLiteral("1390")), QStringList());
}

void TestLineStations::swappedOrFarStationsAreAskedAbout_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("addAnyway");
    // Asked when the latitude is out of range but the longitude would fit as a latitude.
    const QString swapped =
        QStringLiteral("纬度 121.4737 超出范围（-90～90），经度 31.2304 却像是纬度：纬度和经度是否填反了？");
    // From the median point of 1路's drawn stations (the unfilled one is not).
    const QString far = QStringLiteral("该站点离线路“1路”其他站点的中位点 1066.9 公里（超过 50 公里），坐标是否有误？");
    // Coordinates close to 1路's stations store straight away, with only the success message.
    QTest::newRow("near: no question") << "1路" << "31.2304" << "121.4737" << "" << true;
    QTest::newRow("swapped, back to mend") << "1路" << "121.4737" << "31.2304" << swapped << false;
    QTest::newRow("swapped, added as typed") << "1路" << "121.4737" << "31.2304" << swapped << true;
    QTest::newRow("far, back to mend") << "1路" << "39.9042" << "116.4074" << far << false;
    // Blanks around the coordinates do not stop the distance check, and the values are stored with
    // their blanks.
    QTest::newRow("far, added as typed") << "1路" << " 39.9042" << "116.4074 " << far << true;
    // The padded line name is trimmed before the stations are looked up. The same trimmed name is
    // the one stored (see key below).
    QTest::newRow("far from a padded line name") << " 1路 " << "39.9042" << "116.4074" << far << false;
    // With no stations on the line there is no median point, so no distance question is asked.
    QTest::newRow("a line without stations: nothing is far") << "9路" << "39.9042" << "116.4074" << "" << true;
}

void TestLineStations::swappedOrFarStationsAreAskedAbout()
{
    QFETCH(QString, line);
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, asked);
    QFETCH(bool, addAnyway);
    CLineStationAddDialog dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    fillStation(dialog, {"新站", "1390", line, "上行", latitude, longitude, "东", "5"});
    // The answer is queued before the click because the question box opens during the click. Ok
    // adds the station as typed, Cancel goes back to the fields.
    if (!asked.isEmpty())
        MessageBoxes::queueAnswer(addAnyway ? MessageBoxes::Ok : MessageBoxes::Cancel);
    click(dialog, "confirm");

    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QStringList texts;
    for (const MessageBoxes::Shown& s : shown)
        texts << s.text;
    QStringList expected;
    if (!asked.isEmpty())
        expected << asked;
    if (addAnyway)
        expected << QStringLiteral("增加成功！");
    QCOMPARE(texts, expected);
    if (!asked.isEmpty())
        QCOMPARE(shown[0].kind, MessageBoxes::Question);
    // Stored as typed, blanks and all; or nothing, the typing kept to mend.
    const QString key = line.trimmed();
    QCOMPARE(storedOf(*m_db, QStringLiteral("1390")),
             addAnyway ? QStringList{QStringLiteral("新站/%1/%2/%3").arg(key, latitude, longitude)} : QStringList());
    if (!addAnyway) {
        // After Cancel, focus returns to the latitude field and the typed text is still there.
        QTRY_VERIFY(child<QLineEdit>(dialog, "latitude")->hasFocus());
        QCOMPARE(child<QLineEdit>(dialog, "latitude")->text(), latitude);
    }
    // The dialog stays open in every row, even after a successful add.
    QVERIFY(dialog.isVisible());
}

QTEST_MAIN(TestLineStations)
#include "tst_linestations.moc"
