// Equipment initialisation on SQLite and PostgreSQL: the list, the check
// marks, the search and the queued commands, through the dialog's widgets.
#include "CheckerQueries.h"
#include "DialogChecks.h"
#include "DialogDriving.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "devices/EquipmentInitDialog.h"
#include "devices/EquipmentStore.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QComboBox>
#include <QHeaderView>
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

using TestDb::Scratch;
using TestDb::columnOf;
using namespace DialogDriving;

namespace {
const char kCommand[] = "*HQ,000,S4,121212,0F,FF#";

QList<int> checkedRows(CSortableList* list)
{
    QList<int> rows;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        if (list->RowChecked(r))
            rows << r;
    return rows;
}

// The dialog shown, its controls found by name.
struct Shown
{
    CEquipmentInitDialog dialog;
    CSortableList* list = dialog.findChild<CSortableList*>(QStringLiteral("vehicles"));
    QComboBox* label = dialog.findChild<QComboBox*>(QStringLiteral("systemCommand"));
    QLineEdit* custom = dialog.findChild<QLineEdit*>(QStringLiteral("customCommand"));
    QLineEdit* search = dialog.findChild<QLineEdit*>(QStringLiteral("search"));

    bool show()
    {
        dialog.show();
        return QTest::qWaitForWindowExposed(&dialog);
    }
    void press(const char* name)
    {
        // Near the left edge: a radio button reacts only on its circle and text.
        auto* button = dialog.findChild<QAbstractButton*>(QLatin1String(name));
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    // Space on a row toggles its check box, as for a user.
    void toggle(int row)
    {
        list->setCurrentIndex(list->model()->index(row, 0));
        QTest::keyClick(list, Qt::Key_Space);
    }
    void find(const QString& keyword)
    {
        search->clear();
        search->setFocus();
        typeText(search, keyword);
        QTest::keyClick(search, Qt::Key_Return);
    }
};

// Four vehicles; the SIM order puts the empty SIM first and 139... before 150...
QStringList fleet()
{
    return {
        QStringLiteral("insert into GpsManufacturer values (1, ' 澄岭 ', '')"),
        QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, VehicleNuber, GpsId, ManufacturerId) "
                       "values ('15000000003', '粤B3', 'n3', 'g-three', 9)"),
        QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, VehicleNuber, GpsId, ManufacturerId) "
                       "values ('13900000001', '粤B1', 'n1', 'g-one', 1)"),
        QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, VehicleNuber, GpsId, ManufacturerId) "
                       "values ('13900000002', '粤B2', 'n2', 'g-two', 1)"),
        QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, VehicleNuber, GpsId, ManufacturerId) "
                       "values ('', '无卡', 'n0', 'g-zero', 1)"),
    };
}
} // namespace

class TestEquipment : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();

    void loadKeepsSimOrderAndMakerNames();
    void checkedVehiclesShareOneStamp();
    void commandContent_data();
    void commandContent();
    void refusals();
    void failedRowsAreToldTogether();
    void manyFailedRowsKeepTheBoxOnTheScreen();
    void checkButtons();
    void searchChecksOnlyTheHit();
    void everyControlIsNamed();

private:
    std::unique_ptr<Scratch> m_db;
};

void TestEquipment::initTestCase_data()
{
    TestDb::addBackendRows({TestDb::Sqlite, TestDb::PostgreSql});
}

void TestEquipment::init()
{
    m_db = SuiteSetup::recordedScratch();
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    QVERIFY(m_db->connectTheConnection());
}

void TestEquipment::cleanup()
{
    m_db.reset();
    const QStringList untaken = SuiteSetup::untakenMessages();
    QVERIFY2(untaken.isEmpty(), qPrintable(untaken.join(QLatin1Char('/'))));
}

void TestEquipment::loadKeepsSimOrderAndMakerNames()
{
    QVERIFY(m_db->exec(fleet()));
    const int before = theConnection.RoundTrips();
    Shown s;
    const int oneLoad = theConnection.RoundTrips() - before;
    QVERIFY(s.show());
    QCOMPARE(listColumn(s.list, 1), QStringList({"", "13900000001", "13900000002", "15000000003"}));
    QCOMPARE(listColumn(s.list, 0), QStringList({"无卡", "粤B1", "粤B2", "粤B3"}));
    QCOMPARE(listColumn(s.list, 3), QStringList({"g-zero", "g-one", "g-two", "g-three"}));
    // Names trimmed; an id no manufacturer has shows nothing.
    QCOMPARE(listColumn(s.list, 4), QStringList({"澄岭", "澄岭", "澄岭", ""}));
    QVERIFY(checkedRows(s.list).isEmpty());
    QCOMPARE(s.label->currentText(), QStringLiteral("澄岭GPRS短信息上传打开"));
    QVERIFY(s.dialog.findChild<QRadioButton*>(QStringLiteral("systemType"))->isChecked());

    // A header click sorts nothing: the rows keep their load order.
    const QHeaderView* header = s.list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(3) + header->sectionSize(3) / 2, header->height() / 2));
    QCOMPARE(listColumn(s.list, 3), QStringList({"g-zero", "g-one", "g-two", "g-three"}));

    // Twenty more vehicles cost no more queries.
    for (int n = 0; n < 20; ++n)
        QVERIFY(m_db->exec({QStringLiteral("insert into VehicleInfo (SimId, ManufacturerId) values ('x%1', 1)").arg(n)}));
    const int again = theConnection.RoundTrips();
    CEquipmentInitDialog bigger;
    QCOMPARE(theConnection.RoundTrips() - again, oneLoad);
}

void TestEquipment::checkedVehiclesShareOneStamp()
{
    QVERIFY(m_db->exec(fleet()));
    Shown s;
    QVERIFY(s.show());
    // The checked row without a SIM number is not served.
    for (int row : {3, 0, 1, 2})
        s.toggle(row);
    QCOMPARE(checkedRows(s.list), QList<int>({0, 1, 2, 3}));
    const QString before = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    s.press("send");
    // A success, with the information icon.
    const QList<MessageBoxes::Shown> done = MessageBoxes::takeShown();
    QCOMPARE(done.size(), 1);
    QCOMPARE(done[0].text, QStringLiteral("操作成功"));
    QCOMPARE(done[0].icon, MessageBoxes::Information);
    QCOMPARE(columnOf(*m_db, QStringLiteral("select SIMID from EQUIPMENTINITIALIZTION")),
             QStringList({"13900000001", "13900000002", "15000000003"}));
    QCOMPARE(columnOf(*m_db, QStringLiteral("select distinct CONTENT || '|' || ISSEND from EQUIPMENTINITIALIZTION")),
             QStringList({QLatin1String(kCommand) + QLatin1String("|1")}));
    const QStringList stamps = columnOf(*m_db, QStringLiteral("select distinct TIMELOG from EQUIPMENTINITIALIZTION"));
    QCOMPARE(stamps.size(), 1);
    QCOMPARE(stamps[0].size(), 19);
    QVERIFY2(stamps[0] >= before, qPrintable(stamps[0] + QLatin1String(" < ") + before));

    // The list stays as it was: the same send queues the same rows again.
    QCOMPARE(checkedRows(s.list), QList<int>({0, 1, 2, 3}));
    s.press("send");
    QCOMPARE(shownTexts(), QStringList({"操作成功"}));
    QCOMPARE(columnOf(*m_db, QStringLiteral("select count(*) from EQUIPMENTINITIALIZTION")), QStringList({"6"}));
}

void TestEquipment::commandContent_data()
{
    QTest::addColumn<bool>("custom");
    QTest::addColumn<bool>("retype");
    QTest::addColumn<QString>("typed"); // into the label box or the custom field
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("queued");
    QTest::newRow("system label kept") << false << false << QString() << "操作成功" << QStringList({kCommand});
    QTest::newRow("system label unknown") << false << true << "其他命令" << "操作成功" << QStringList({""});
    QTest::newRow("system label cleared") << false << true << "" << "请选择命令内容" << QStringList();
    QTest::newRow("custom trimmed") << true << true << "  *AB,1#  " << "操作成功" << QStringList({"*AB,1#"});
    QTest::newRow("custom quote") << true << true << "a'b" << "操作成功" << QStringList({"a'b"});
    QTest::newRow("custom blanks") << true << true << "   " << "操作成功" << QStringList({""});
    QTest::newRow("custom empty") << true << true << "" << "请输入命令内容" << QStringList();
}

void TestEquipment::commandContent()
{
    QFETCH(bool, custom);
    QFETCH(bool, retype);
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(QStringList, queued);
    QVERIFY(m_db->exec(fleet()));
    Shown s;
    QVERIFY(s.show());
    s.toggle(1);
    if (custom) {
        s.press("customType");
        typeText(s.custom, typed);
    } else if (retype) {
        s.label->lineEdit()->clear();
        typeText(s.label->lineEdit(), typed);
    }
    // Typing in the other field changes nothing.
    QTest::keyClicks(custom ? static_cast<QWidget*>(s.label->lineEdit()) : s.custom, QStringLiteral("x"));
    s.press("send");
    QCOMPARE(shownTexts(), QStringList({message}));
    QCOMPARE(columnOf(*m_db, QStringLiteral("select CONTENT from EQUIPMENTINITIALIZTION")), queued);
}

void TestEquipment::refusals()
{
    QVERIFY(m_db->exec(fleet()));
    Shown s;
    QVERIFY(s.show());
    // Nothing checked, for either type; the only checked row has no SIM number.
    s.press("send");
    s.press("customType");
    QTest::keyClicks(s.custom, QStringLiteral("*X#"));
    s.press("send");
    s.toggle(0);
    s.press("send");
    QCOMPARE(shownTexts(), QStringList({"请选择车辆", "请选择车辆", "请选择车辆"}));

    // Neither type chosen: the radio buttons cannot get there, the core can.
    const auto outcome = EquipmentStore::SendCommands(EquipmentStore::CommandType::None, QStringLiteral("x"),
                                                      QStringLiteral("y"), {QStringLiteral("13900000001")});
    QCOMPARE(outcome.message(), QStringLiteral("请选择命令的类型!"));
    QCOMPARE(columnOf(*m_db, QStringLiteral("select count(*) from EQUIPMENTINITIALIZTION")), QStringList({"0"}));

    // Enter in the fields or the list never closes the dialog.
    QTest::keyClick(s.custom, Qt::Key_Return);
    QTest::keyClick(s.list, Qt::Key_Return);
    QVERIFY(s.dialog.isVisible());
    QTest::keyClick(&s.dialog, Qt::Key_Escape);
    QCOMPARE(s.dialog.result(), int(QDialog::Rejected));
}

void TestEquipment::failedRowsAreToldTogether()
{
    QVERIFY(m_db->exec(fleet()));
    if (m_db->backend() == TestDb::Sqlite) {
        QVERIFY(m_db->exec({QStringLiteral("create trigger refuse before insert on EQUIPMENTINITIALIZTION "
                                           "when new.SIMID <> '13900000002' begin select raise(abort, 'refused'); end")}));
    } else {
        QVERIFY(m_db->exec({QStringLiteral("create function refuse() returns trigger language plpgsql as "
                                           "$$ begin raise exception 'refused'; end $$"),
                            QStringLiteral("create trigger refuse before insert on EQUIPMENTINITIALIZTION for each row "
                                           "when (new.SIMID <> '13900000002') execute function refuse()")}));
    }
    Shown s;
    QVERIFY(s.show());
    s.press("checkAll");
    s.press("send");
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].startsWith(QStringLiteral("SIMID 为 13900000001 的操作失败\n"
                                                "SIMID 为 15000000003 的操作失败\n\n"))
                 && shown[0].count(QLatin1String("refused")) == 1,
             qPrintable(shown[0]));
    // The rows that went in stay queued.
    QCOMPARE(columnOf(*m_db, QStringLiteral("select SIMID from EQUIPMENTINITIALIZTION")), QStringList({"13900000002"}));
}

void TestEquipment::manyFailedRowsKeepTheBoxOnTheScreen()
{
    // Twenty-five refused SIM numbers: the box names ten and the count, its
    // details every one.
    QStringList fixture;
    QStringList sims;
    for (int i = 1; i <= 25; ++i) {
        sims << QStringLiteral("1390000%1").arg(i, 4, 10, QLatin1Char('0'));
        fixture << QStringLiteral("insert into VehicleInfo (SimId, LicensePlate) values ('%1', '粤B%2')").arg(sims.last()).arg(i);
    }
    fixture << TestDb::refusingTrigger(m_db->backend(), QStringLiteral("EQUIPMENTINITIALIZTION"), QStringLiteral("insert"));
    QVERIFY(m_db->exec(fixture));
    Shown s;
    QVERIFY(s.show());
    s.press("checkAll");
    s.press("send");
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    const QStringList lines = shown[0].text.split(QLatin1Char('\n'));
    QCOMPARE(lines.mid(0, 10), [&] {
        QStringList first;
        for (const QString& sim : sims.mid(0, 10))
            first << QStringLiteral("SIMID 为 %1 的操作失败").arg(sim);
        return first;
    }());
    QCOMPARE(lines[10], QStringLiteral("等，共 25 个SIM卡号的操作失败（全部列在详细信息中）"));
    QVERIFY(shown[0].text.contains(QLatin1String("refused")));
    for (const QString& sim : sims)
        QVERIFY2(shown[0].details.contains(QStringLiteral("SIMID 为 %1 的操作失败").arg(sim)), qPrintable(sim));
    QVERIFY(shown[0].details.contains(QLatin1String("refused")));
}

void TestEquipment::checkButtons()
{
    QVERIFY(m_db->exec(fleet()));
    Shown s;
    QVERIFY(s.show());
    s.toggle(1);
    s.list->selectRow(3);
    s.press("invertChecks");
    QCOMPARE(checkedRows(s.list), QList<int>({0, 2, 3}));
    s.press("checkNone");
    QVERIFY(checkedRows(s.list).isEmpty());
    s.press("checkAll");
    QCOMPARE(checkedRows(s.list), QList<int>({0, 1, 2, 3}));
    QCOMPARE(s.list->FirstSelectedRow(), 3); // the selection is not touched
}

void TestEquipment::searchChecksOnlyTheHit()
{
    QVERIFY(m_db->exec(fleet()));
    Shown s;
    QVERIFY(s.show());
    s.press("checkAll");
    s.list->selectRow(3);

    // Found by machine number: the hit is the only checked row, selected.
    s.find(QStringLiteral("g-two"));
    QVERIFY(s.dialog.isVisible());
    QCOMPARE(checkedRows(s.list), QList<int>({2}));
    QCOMPARE(s.list->FirstSelectedRow(), 2);
    QCOMPARE(s.list->currentIndex().row(), 2);
    QVERIFY(s.list->hasFocus());

    // The maker's column is not searched; the earlier check goes anyway.
    s.find(QStringLiteral("澄岭"));
    QCOMPARE(shownTexts(), QStringList({"未能找到与关键字匹配的项!"}));
    QVERIFY(checkedRows(s.list).isEmpty());

    // Case counts; an empty keyword takes the first row.
    s.find(QStringLiteral("G-ONE"));
    QCOMPARE(shownTexts(), QStringList({"未能找到与关键字匹配的项!"}));
    s.find(QString());
    QCOMPARE(checkedRows(s.list), QList<int>({0}));

    // A row selected but not checked keeps its selection; the checked one loses it.
    s.list->selectionModel()->select(s.list->model()->index(2, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    s.find(QStringLiteral("粤B1"));
    QCOMPARE(checkedRows(s.list), QList<int>({1}));
    QList<int> selected;
    for (const QModelIndex& index : s.list->selectionModel()->selectedRows())
        selected << index.row();
    std::sort(selected.begin(), selected.end());
    QCOMPARE(selected, QList<int>({1, 2}));
}

void TestEquipment::everyControlIsNamed()
{
    CEquipmentInitDialog dialog;
    TOLVANE_VERIFY_ACCESSIBLE(&dialog);

    // An empty list: sending asks for vehicles, a search finds nothing.
    Shown s;
    QVERIFY(s.show());
    s.press("send");
    s.find(QStringLiteral("x"));
    QCOMPARE(shownTexts(), QStringList({"请选择车辆", "未能找到与关键字匹配的项!"}));
}

QTEST_MAIN(TestEquipment)
#include "tst_equipment.moc"
