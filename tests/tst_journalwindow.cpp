// The window "操作记录": the journal's entries narrowed as the operator types,
// an entry's rows before and after, and taking an entry back through its
// button, with the conflict window when another operator changed the row
// since. The program's connection (on the database thread) writes the
// entries through the stores; the checker connection plays the other
// operator.
#include "CheckerQueries.h"
#include "ConflictWindows.h"
#include "DialogChecks.h"
#include "DialogDriving.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "admin/AccountStore.h"
#include "admin/VehicleStore.h"
#include "db/DbThread.h"
#include "journal/JournalWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

using TestDb::Scratch;
using TestDb::rowsOf;
using namespace DialogDriving;

namespace {
const QString kSim = QStringLiteral("13900000002");

const QStringList kFixture = {
    QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, '华强')"),
    QStringLiteral("insert into UserInfo (UserId, PassWd, CompanyName, Userlevel) values ('admin', 'rootpw', '澄岭', 0)"),
    // Every field an editor writes is filled, so a save changes only what it was told to.
    QStringLiteral("insert into UserInfo (UserId, PassWd, CompanyName, Userlevel, ContactMan, ContactPhone, "
                   "ContactMobPhone) values ('acme', 'secret1', '艾克米', 1, '王五', 21000000, 13800000000)"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, Chauffeurname1, ManufacturerId, CommType, IsUse, "
                   "IsSmsCenterNoSet, IsSaveMode, IsCenterServerNoSet, HaveLcdMenu, TelState, AlarmSpeed) "
                   "values ('13900000002', '沪A00002', '张三', 1, 1, 1, 1, 1, 1, 1, 0, 0)"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('admin', '13900000002')"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('acme', '13900000002')"),
};

// The detail's rows, each "字段|修改前|修改后|改动"; a block's title alone.
QStringList detailRows(const QTableWidget* detail)
{
    QStringList rows;
    for (int r = 0; r < detail->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < detail->columnCount(); ++c)
            if (detail->columnSpan(r, 0) == 1 || c == 0)
                cells << (detail->item(r, c) ? detail->item(r, c)->text() : QString());
        rows << cells.join(u'|');
    }
    return rows;
}
} // namespace

class TestJournalWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();

    void filtersNarrowTheList_data();
    void filtersNarrowTheList();
    void deletedAccountRestored();
    void changeUndone();
    void failedRestoreWritesNothing();
    void clashAskedInTheConflictWindow_data();
    void clashAskedInTheConflictWindow();
    void passwordsHidden();

private:
    // Operator A's writes, through the stores on the database thread.
    // Each is false with the cause in the test's log when it failed.
    bool changePlate(const QString& plate);
    bool deleteAcme();
    QString stored(const QString& select) { return rowsOf(*m_db, select).join(u'/'); }

    std::unique_ptr<Scratch> m_db;
};

void TestJournalWindow::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestJournalWindow::init()
{
    QString error;
    m_db = SuiteSetup::connectedScratch(kFixture, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestJournalWindow::cleanup()
{
    const QStringList untaken = SuiteSetup::closeScratch(m_db);
    QVERIFY2(untaken.isEmpty(), qPrintable(untaken.join(QLatin1String(" / "))));
}

bool TestJournalWindow::changePlate(const QString& plate)
{
    const WriteResult written = DbThread::Call([&] {
        VehicleRecord v;
        if (!LoadVehicle(kSim, v))
            return WriteResult::failed(QStringLiteral("no vehicle"));
        v.licensePlate = plate;
        return ChangeVehicle(kSim, v);
    });
    if (!written.ok())
        qWarning("%s", qPrintable(written.error));
    return written.ok();
}

bool TestJournalWindow::deleteAcme()
{
    const WriteResult written = DbThread::Call([] { return DeleteAccount(QStringLiteral("acme")); });
    if (!written.ok())
        qWarning("%s", qPrintable(written.error));
    return written.ok();
}

void TestJournalWindow::filtersNarrowTheList_data()
{
    QTest::addColumn<QString>("field"); // a filter's object name
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("shown"); // 操作 and 关键字 of each row shown, newest first

    QTest::newRow("nothing typed") << "key" << "" << QStringList{"删除 acme", "修改 13900000002"};
    QTest::newRow("table by its Chinese name") << "table" << "车辆" << QStringList{"修改 13900000002"};
    QTest::newRow("table by its own name") << "table" << "userinfo" << QStringList{"删除 acme"};
    QTest::newRow("key") << "key" << "ACM" << QStringList{"删除 acme"};
    QTest::newRow("key of no entry") << "key" << "139000000099" << QStringList();
    QTest::newRow("another operator") << "who" << "somebody-else" << QStringList();
}

void TestJournalWindow::filtersNarrowTheList()
{
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QStringList, shown);

    QVERIFY(changePlate(QStringLiteral("沪B00002")));
    QVERIFY(deleteAcme());
    CJournalWindow window;
    window.show();
    TOLVANE_VERIFY_ACCESSIBLE(&window);
    auto* list = child<CSortableList>(window, "entries");
    QCOMPARE(list->rowCount(), 2);
    typeText(child<QLineEdit>(window, qPrintable(field)), text);
    QStringList rows;
    for (int row = 0; row < list->rowCount(); ++row)
        rows << list->ItemText(row, 3) + u' ' + list->ItemText(row, 5);
    QCOMPARE(rows, shown);

    // The operator's own name finds every entry of theirs.
    typeOver(child<QLineEdit>(window, qPrintable(field)), QString());
    typeText(child<QLineEdit>(window, "who"), m_db->user().left(3).toUpper());
    QCOMPARE(list->rowCount(), 2);

    // The time range: "to" before today hides today's entries, an earlier
    // "from" reads again and finds no more.
    auto* to = child<QDateTimeEdit>(window, "to");
    to->setDate(QDate::currentDate().addDays(-1));
    QCOMPARE(list->rowCount(), 0);
    to->setDate(QDate::currentDate());
    child<QDateTimeEdit>(window, "from")->setDate(QDate::currentDate().addDays(-400));
    QCOMPARE(list->rowCount(), 2);
    child<QDateTimeEdit>(window, "from")->setDate(QDate::currentDate().addDays(1));
    QCOMPARE(list->rowCount(), 0);
}

void TestJournalWindow::deletedAccountRestored()
{
    QVERIFY(deleteAcme());
    QCOMPARE(stored(QStringLiteral("select count(*) from UserVehicle where UserId = 'acme'")), QStringLiteral("0"));

    CJournalWindow window;
    window.show();
    auto* list = child<CSortableList>(window, "entries");
    auto* restore = child<QPushButton>(window, "restore");
    QVERIFY(!restore->isEnabled()); // nothing chosen yet
    selectRow(list, 0);
    QCOMPARE(list->ItemText(0, 3), QStringLiteral("删除"));
    QCOMPARE(restore->text(), QStringLiteral("恢复"));
    QVERIFY(restore->isEnabled());
    // The rows that went: the account and its link, their sides after empty.
    const QStringList detail = detailRows(child<QTableWidget>(window, "detail"));
    QVERIFY2(detail.contains(QStringLiteral("帐号 acme（删除）")), qPrintable(detail.join(u'\n')));
    QVERIFY2(detail.contains(QStringLiteral("联系人|王五||")), qPrintable(detail.join(u'\n')));

    // "取消" writes nothing.
    MessageBoxes::queueAnswer(MessageBoxes::Cancel);
    click(window, "restore");
    QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Question);
    QVERIFY2(shown[0].text.contains(QStringLiteral("删除 帐号 acme")), qPrintable(shown[0].text));
    QCOMPARE(stored(QStringLiteral("select count(*) from UserInfo where UserId = 'acme'")), QStringLiteral("0"));

    click(window, "restore");
    shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].icon, MessageBoxes::Information);
    QCOMPARE(stored(QStringLiteral("select UserId, PassWd, CompanyName, ContactMan from UserInfo where UserId = 'acme'")),
             QStringLiteral("acme|secret1|艾克米|王五"));
    QCOMPARE(stored(QStringLiteral("select UserId, SimId from UserVehicle where UserId = 'acme'")),
             QStringLiteral("acme|13900000002"));
    // The restore's own entry on top, chosen; it cannot itself be taken back.
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->ItemText(0, 3), QStringLiteral("恢复"));
    QCOMPARE(list->ItemText(0, 5), QStringLiteral("acme"));
    QCOMPARE(list->FirstSelectedRow(), 0);
    QCOMPARE(restore->text(), QStringLiteral("恢复"));
    QVERIFY(!restore->isEnabled());

    // The delete once more: the key is taken again, so it is refused and nothing changes.
    selectRow(list, 1);
    click(window, "restore");
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[1].contains(QStringLiteral("已被重新使用")), qPrintable(texts[1]));
    QCOMPARE(list->rowCount(), 2);
}

void TestJournalWindow::changeUndone()
{
    QVERIFY(changePlate(QStringLiteral("沪B00002")));
    CJournalWindow window;
    window.show();
    auto* list = child<CSortableList>(window, "entries");
    selectRow(list, 0);
    QCOMPARE(list->ItemText(0, 6), QStringLiteral("车牌号码"));
    QCOMPARE(child<QPushButton>(window, "restore")->text(), QStringLiteral("撤销"));
    auto* detail = child<QTableWidget>(window, "detail");
    const QStringList rows = detailRows(detail);
    // The changed field is marked; the others show unmarked on both sides.
    const qsizetype plate = rows.indexOf(QStringLiteral("车牌号码|沪A00002|沪B00002|*"));
    QVERIFY2(plate > 0, qPrintable(rows.join(u'\n')));
    QCOMPARE(detail->item(int(plate), 1)->data(Qt::AccessibleDescriptionRole).toString(), QStringLiteral("已修改"));
    QVERIFY(detail->item(int(plate), 1)->font().bold());
    QVERIFY2(rows.contains(QStringLiteral("第一司机姓名|张三|张三|")), qPrintable(rows.join(u'\n')));

    click(window, "restore");
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 2);
    QCOMPARE(stored(QStringLiteral("select LicensePlate, Chauffeurname1 from VehicleInfo")), QStringLiteral("沪A00002|张三"));
    QCOMPARE(list->rowCount(), 2);
    QCOMPARE(list->ItemText(0, 3), QStringLiteral("撤销"));
}

void TestJournalWindow::failedRestoreWritesNothing()
{
    QVERIFY(deleteAcme());
    QVERIFY(m_db->exec(TestDb::refusingTrigger(m_db->backend(), QStringLiteral("UserVehicle"), QStringLiteral("insert"))));
    CJournalWindow window;
    window.show();
    auto* list = child<CSortableList>(window, "entries");
    selectRow(list, 0);
    click(window, "restore");
    const QStringList texts = shownTexts();
    QCOMPARE(texts.size(), 2);
    QVERIFY2(texts[1].startsWith(QStringLiteral("恢复失败！\n")) && texts[1].contains(QStringLiteral("refused")),
             qPrintable(texts[1]));
    // The account went in before its link failed: rolled back with it, and no entry.
    QCOMPARE(stored(QStringLiteral("select count(*) from UserInfo where UserId = 'acme'")), QStringLiteral("0"));
    click(window, "reload");
    QCOMPARE(list->rowCount(), 1);
    QCOMPARE(list->ItemText(0, 3), QStringLiteral("删除"));
}

void TestJournalWindow::clashAskedInTheConflictWindow_data()
{
    QTest::addColumn<QString>("answer"); // a button of the window, or "escape"
    QTest::addColumn<QString>("storedPlate");
    QTest::addColumn<QString>("told"); // after the question; empty: nothing
    QTest::addColumn<QString>("top");  // the newest entry's 操作

    const QString undone = QStringLiteral("已撤销对车辆 13900000002的修改。（保留了他人同时修改的：%1）");
    QTest::newRow("返回编辑") << "back" << "沪C00002" << "" << "修改";
    QTest::newRow("Escape") << "escape" << "沪C00002" << "" << "修改";
    QTest::newRow("用我的值覆盖") << "keepMine" << "沪A00002" << undone.arg(QStringLiteral("第一司机姓名")) << "撤销";
    // Every field the entry changed is theirs now: nothing left to write, so no new entry.
    QTest::newRow("采用他人的值") << "takeTheirs" << "沪C00002"
                                  << QStringLiteral("车辆 13900000002被修改过的字段都保留了他人的值，没有需要撤销的，没有写入。")
                                  << "修改";
}

void TestJournalWindow::clashAskedInTheConflictWindow()
{
    QFETCH(QString, answer);
    QFETCH(QString, storedPlate);
    QFETCH(QString, told);
    QFETCH(QString, top);

    QVERIFY(changePlate(QStringLiteral("沪B00002")));
    // The other operator changes the plate again, and a driver's name.
    QVERIFY(m_db->exec({QStringLiteral("update VehicleInfo set LicensePlate = '沪C00002', Chauffeurname1 = '李四' "
                                       "where SimId = '13900000002'")}));
    CJournalWindow window;
    window.show();
    auto* list = child<CSortableList>(window, "entries");
    selectRow(list, 0);
    QStringList seen;
    answerConflicts(answer, seen, [this] { return stored(QStringLiteral("select LicensePlate from VehicleInfo")); });
    click(window, "restore");
    // 原来 as the entry wrote it, 他人修改为 as it is now, 我修改为 as it was before the entry;
    // nothing is written while the window is open.
    QCOMPARE(seen, QStringList({"车牌号码|沪B00002|沪C00002|沪A00002", "沪C00002"}));
    const QStringList texts = shownTexts();
    QCOMPARE(texts.mid(1), told.isEmpty() ? QStringList() : QStringList{told});
    QCOMPARE(stored(QStringLiteral("select LicensePlate, Chauffeurname1 from VehicleInfo")),
             storedPlate + QStringLiteral("|李四"));
    QCOMPARE(list->ItemText(0, 3), top);
}

void TestJournalWindow::passwordsHidden()
{
    const WriteResult written = DbThread::Call([] {
        AccountRecord a;
        if (!LoadAccount(QStringLiteral("acme"), a))
            return WriteResult::failed(QStringLiteral("no account"));
        a.password = QStringLiteral("secret2");
        return ChangeAccount(QStringLiteral("acme"), a);
    });
    QVERIFY2(written.ok(), qPrintable(written.error));
    QVERIFY(m_db->exec({QStringLiteral("update UserInfo set PassWd = 'secret3' where UserId = 'acme'")}));

    CJournalWindow window;
    window.show();
    auto* list = child<CSortableList>(window, "entries");
    auto* detail = child<QTableWidget>(window, "detail");
    // The change: a changed password is marked, never shown.
    selectRow(list, 0);
    QCOMPARE(list->ItemText(0, 6), QStringLiteral("用户密码"));
    QStringList rows = detailRows(detail);
    QVERIFY2(rows.contains(QStringLiteral("用户密码|●●●|●●●|*")), qPrintable(rows.join(u'\n')));
    // Nor in the conflict window when the other operator changed it since.
    answerConflicts(QStringLiteral("back"), rows);
    click(window, "restore");
    QCOMPARE(shownTexts().size(), 1);
    QVERIFY2(rows.contains(QStringLiteral("用户密码|●●●|●●●|●●●")), qPrintable(rows.join(u'\n')));
    QCOMPARE(stored(QStringLiteral("select PassWd from UserInfo where UserId = 'acme'")), QStringLiteral("secret3"));

    // The delete, read by 刷新: the password that went is hidden too.
    QVERIFY(deleteAcme());
    click(window, "reload");
    QCOMPARE(list->rowCount(), 2);
    selectRow(list, 0);
    QCOMPARE(list->ItemText(0, 3), QStringLiteral("删除"));
    rows << detailRows(detail);
    QVERIFY2(rows.contains(QStringLiteral("用户密码|●●●||")), qPrintable(rows.join(u'\n')));
    for (const QString& row : rows)
        QVERIFY2(!row.contains(QStringLiteral("secret")), qPrintable(row));
}

QTEST_MAIN(TestJournalWindow)
#include "tst_journalwindow.moc"
