// The main window against real databases: login at start, the three linked
// lists, the menu's enabling, the posted reload, logout; and the splash.
#include "SuiteSetup.h"
#include "DialogChecks.h"
#include "TestDatabases.h"
#include "app/Commands.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/SplashScreen.h"
#include "db/DbConnection.h"
#include "db/IniFile.h"
#include "app/ConnectDlg.h"
#include "app/Login.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using TestDb::Scratch;

namespace {
QStringList column(CSortableList* list, int col)
{
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        texts << list->ItemText(r, col);
    return texts;
}

QList<QStringList> rows(CSortableList* list)
{
    QList<QStringList> out;
    for (int r = 0; r < list->model()->rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < list->model()->columnCount(); ++c)
            row << list->ItemText(r, c);
        out << row;
    }
    return out;
}

void clickRow(CSortableList* list, int row)
{
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

int rowOf(CSortableList* list, const QString& key)
{
    return int(column(list, 0).indexOf(key));
}
} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();

    void menuFollowsTheConnection();
    void postedReloadListsEachAccountOnce();
    void linkedLists();
    void accountDialogCancelReloads();
    void routeCommandsOpenTheirLists();
    void loginFailureAtStartKeepsMenuGreyed();
    void catalogueAndEquipmentOpenFromTheMenu();
    void everyWindowIsNamed();

private:
    void makeFrame(const QString& isConnect = QStringLiteral("TRUE"));

    std::unique_ptr<Scratch> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CMainFrame> m_frame;
};

void TestMainWindow::initTestCase_data()
{
    TestDb::addBackendRows({TestDb::Sqlite, TestDb::PostgreSql});
}

void TestMainWindow::init()
{
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    CSplashScreen::SetEnabled(false);
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    QString error;
    QVERIFY2(m_db->exec({
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, '  华强 ')"),
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (2, 'Yaxon')"),
        QStringLiteral("insert into UserInfo (UserId, CompanyName, ParentCompany, Userlevel) values ('admin', '澄岭', '', 0)"),
        QStringLiteral("insert into UserInfo (UserId, CompanyName, ParentCompany, Userlevel) values ('z9', '未知级别', 'admin', 9)"),
        QStringLiteral("insert into UserInfo (UserId, CompanyName, ParentCompany, Userlevel) values ('a3', '车队', 'admin', 3)"),
        QStringLiteral("insert into UserInfo (UserId, CompanyName, ParentCompany, Userlevel) values ('O''Brien', 'O''Brien, Ltd', 'admin', 1)"),
        QStringLiteral("insert into VehicleInfo (SimId, VehicleNuber, LicensePlate, CommType, ManufacturerId) values ('13900000001', 'V1', '沪A00001', 1, 1)"),
        QStringLiteral("insert into VehicleInfo (SimId, VehicleNuber, LicensePlate, CommType, ManufacturerId) values ('13900000002', 'V2', '沪A00002', 9, 2)"),
        QStringLiteral("insert into VehicleInfo (SimId, VehicleNuber, LicensePlate, CommType, ManufacturerId) values ('13900000003', 'V3', '沪A00003', 0, 42)"),
        QStringLiteral("insert into UserVehicle (UserId, SimId) values ('O''Brien', '13900000001')"),
        QStringLiteral("insert into UserVehicle (UserId, SimId) values ('O''Brien', '13900000002')"),
        QStringLiteral("insert into UserVehicle (UserId, SimId) values ('O''Brien', '13900000003')"),
        QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a3', '13900000001')"),
    }, &error), qPrintable(error));
    m_dir = std::make_unique<QTemporaryDir>();
}

void TestMainWindow::cleanup()
{
    ModalDialogs::SetHandler({});
    // Every message shown was looked at by the test.
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    m_frame.reset();
    g_bConnected = false;
    m_db.reset();
    m_dir.reset();
    MessageBoxes::setTestMode(false);
}

void TestMainWindow::makeFrame(const QString& isConnect)
{
    const QString settings = m_dir->filePath(QStringLiteral("TLConfig.ini"));
    IniFile ini;
    ini.setValue(QStringLiteral("DB"), QStringLiteral("SERVER"), m_db->server());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("USER"), m_db->user());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("PASSWORD"), m_db->password());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("ISCONNECT"), isConnect);
    QVERIFY(ini.save(settings));
    m_frame = std::make_unique<CMainFrame>(settings);
    m_frame->Create(false);
    ModalDialogs::SetHandler([](QDialog&) { return int(QDialog::Rejected); });
}

void TestMainWindow::menuFollowsTheConnection()
{
    makeFrame();
    const QList<int> gated = {ID_LOGOUT, ID_ACCOUNTS, ID_VEHICLES, ID_MANUFACTURERS, ID_ASSIGNMENT, ID_JOURNAL};
    const QList<int> always = {ID_LOGIN, ID_EXIT, ID_EQUIPMENT_INIT, ID_VEHICLE_LINES, ID_LINE_STATIONS, ID_APP_ABOUT};
    auto check = [&](bool connected) {
        for (int id : gated)
            QVERIFY2(m_frame->Action(id)->isEnabled() == connected, qPrintable(m_frame->Action(id)->text()));
        for (int id : always)
            QVERIFY2(m_frame->Action(id)->isEnabled(), qPrintable(m_frame->Action(id)->text()));
    };
    QCOMPARE(m_frame->Action(ID_LOGOUT)->text(), QStringLiteral("注销..."));
    QCOMPARE(m_frame->Action(ID_APP_ABOUT)->text(), QStringLiteral("关于 Tolvane(&A)..."));

    check(false);
    QCOMPARE(m_frame->View()->AccountList()->model()->rowCount(), 0);

    // The login is posted when the view is first shown, and runs after that.
    m_frame->show();
    QVERIFY(!g_bConnected);
    QTRY_VERIFY(g_bConnected);
    QTRY_COMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
    check(true);

    m_frame->Action(ID_LOGOUT)->trigger();
    QVERIFY(!g_bConnected);
    QVERIFY(!theConnection.IsOpen());
    check(false);
    QCOMPARE(m_frame->View()->AccountList()->model()->rowCount(), 0);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestMainWindow::postedReloadListsEachAccountOnce()
{
    makeFrame();
    m_frame->show();
    QTRY_COMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
    CMainFrame::PostReloadAccounts();
    CMainFrame::PostReloadAccounts();
    // Posted, not sent: nothing has happened yet.
    const int trips = theConnection.RoundTrips();
    QCoreApplication::processEvents();
    QCOMPARE(theConnection.RoundTrips(), trips + 2);
    QCOMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
    QStringList ids = column(m_frame->View()->AccountList(), 0);
    ids.sort();
    QCOMPARE(ids, QStringList({"O'Brien", "a3", "admin", "z9"}));
}

void TestMainWindow::linkedLists()
{
    makeFrame();
    m_frame->show();
    CMainView* view = m_frame->View();
    QTRY_COMPARE(view->AccountList()->model()->rowCount(), 4);

    // In query order (parent account, then level), with level names; a level
    // outside the table shows an empty cell.
    QCOMPARE(rows(view->AccountList()), QList<QStringList>({
        {"admin", "澄岭", "", "网管用户"},
        {"O'Brien", "O'Brien, Ltd", "admin", "普通用户"},
        {"a3", "车队", "admin", "车队管理"},
        {"z9", "未知级别", "admin", ""},
    }));

    int trips = theConnection.RoundTrips();
    clickRow(view->AccountList(), 1);
    QCOMPARE(view->ShownAccount(), QStringLiteral("O'Brien"));
    // One query for the vehicles and one for every maker's name.
    QCOMPARE(theConnection.RoundTrips(), trips + 2);
    QList<QStringList> vehicles = rows(view->VehicleList());
    std::sort(vehicles.begin(), vehicles.end());
    QCOMPARE(vehicles, QList<QStringList>({
        {"13900000001", "V1", "沪A00001", "GPRS", "华强"},
        {"13900000002", "V2", "沪A00002", "", "Yaxon"},
        {"13900000003", "V3", "沪A00003", "GSM", ""},
    }));

    // The same account again: no query.
    trips = theConnection.RoundTrips();
    clickRow(view->AccountList(), 1);
    QCOMPARE(theConnection.RoundTrips(), trips);

    clickRow(view->VehicleList(), rowOf(view->VehicleList(), QStringLiteral("13900000001")));
    QStringList owners = column(view->OwnerList(), 0);
    owners.sort();
    QCOMPARE(owners, QStringList({"O'Brien", "a3"}));
    trips = theConnection.RoundTrips();
    clickRow(view->VehicleList(), rowOf(view->VehicleList(), QStringLiteral("13900000001")));
    QCOMPARE(theConnection.RoundTrips(), trips);

    // Another account clears the vehicles but keeps the owners.
    clickRow(view->AccountList(), 2);
    QCOMPARE(column(view->VehicleList(), 0), QStringList({"13900000001"}));
    QCOMPARE(view->OwnerList()->model()->rowCount(), 2);

    // After logout and a new login, the account clicked before loads again.
    m_frame->Action(ID_LOGOUT)->trigger();
    QCOMPARE(view->VehicleList()->model()->rowCount(), 0);
    QCOMPARE(view->OwnerList()->model()->rowCount(), 0);
    QVERIFY(m_db->connectTheConnection());
    g_bConnected = true;
    view->LoadAllAccounts();
    clickRow(view->AccountList(), 2);
    QCOMPARE(column(view->VehicleList(), 0), QStringList({"13900000001"}));
}

void TestMainWindow::accountDialogCancelReloads()
{
    makeFrame();
    m_frame->show();
    QTRY_COMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
    int result = QDialog::Accepted;
    QStringList opened;
    ModalDialogs::SetHandler([&](QDialog& dialog) {
        opened << dialog.windowTitle();
        return result;
    });
    QVERIFY(m_db->exec({QStringLiteral("insert into UserInfo (UserId, ParentCompany, Userlevel) values ('new', 'zz', 1)")}));

    m_frame->Action(ID_ACCOUNTS)->trigger();
    QCOMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
    result = QDialog::Rejected;
    m_frame->Action(ID_ACCOUNTS)->trigger();
    QCOMPARE(m_frame->View()->AccountList()->model()->rowCount(), 5);
    ModalDialogs::SetHandler({});
    QCOMPARE(opened, QStringList({"用户管理", "用户管理"}));
}

void TestMainWindow::routeCommandsOpenTheirLists()
{
    makeFrame(QStringLiteral("FALSE"));
    QStringList opened;
    ModalDialogs::SetHandler([&](QDialog& dialog) {
        opened << dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    // Not connected: these two open all the same.
    m_frame->Action(ID_VEHICLE_LINES)->trigger();
    m_frame->Action(ID_LINE_STATIONS)->trigger();
    ModalDialogs::SetHandler({});
    QCOMPARE(opened, QStringList({"车辆线路对应表", "线路站点信息表"}));
}

void TestMainWindow::loginFailureAtStartKeepsMenuGreyed()
{
    // A database that is not there: one message at start, no dialog.
    const QString settings = m_dir->filePath(QStringLiteral("TLConfig.ini"));
    IniFile ini;
    ini.setValue(QStringLiteral("DB"), QStringLiteral("SERVER"), QStringLiteral("sqlite:missing.db"));
    ini.setValue(QStringLiteral("DB"), QStringLiteral("ISCONNECT"), QStringLiteral("TRUE"));
    QVERIFY(ini.save(settings));
    m_frame = std::make_unique<CMainFrame>(settings);
    m_frame->Create(false);
    int dialogs = 0;
    ModalDialogs::SetHandler([&](QDialog&) {
        ++dialogs;
        return int(QDialog::Rejected);
    });
    m_frame->show();
    QTRY_COMPARE(MessageBoxes::shownCount(), 1);
    QCOMPARE(MessageBoxes::takeShown().first().text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("连接数据库失败！"));
    QCOMPARE(dialogs, 0);
    QVERIFY(!m_frame->Action(ID_ACCOUNTS)->isEnabled());
    // The next login asks through the dialog.
    m_frame->Action(ID_LOGIN)->trigger();
    QCOMPARE(dialogs, 1);
}

void TestMainWindow::catalogueAndEquipmentOpenFromTheMenu()
{
    makeFrame();
    m_frame->show();
    QTRY_COMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
    QStringList opened;
    ModalDialogs::SetHandler([&](QDialog& dialog) {
        opened << dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    m_frame->Action(ID_MANUFACTURERS)->trigger();
    m_frame->Action(ID_EQUIPMENT_INIT)->trigger();
    m_frame->Action(ID_JOURNAL)->trigger();
    ModalDialogs::SetHandler({});
    QCOMPARE(opened, QStringList({"厂商", "设备初始化", "操作记录"}));
    QCOMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
}

void TestMainWindow::everyWindowIsNamed()
{
    makeFrame();
    m_frame->show();
    QTRY_COMPARE(m_frame->View()->AccountList()->model()->rowCount(), 4);
    TOLVANE_VERIFY_ACCESSIBLE(m_frame.get());

    // The About box and the connection dialog open through the modal seam.
    QStringList opened;
    ModalDialogs::SetHandler([&](QDialog& dialog) {
        opened << dialog.windowTitle();
        const QStringList unnamed = DialogChecks::UnnamedControls(&dialog);
        if (!unnamed.isEmpty())
            opened << unnamed;
        return int(QDialog::Rejected);
    });
    m_frame->Action(ID_APP_ABOUT)->trigger();
    m_frame->Action(ID_LOGIN)->trigger();
    QCOMPARE(opened, QStringList({"关于 Tolvane", "数据库连接"}));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
