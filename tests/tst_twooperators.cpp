// Two operators on one database: the program's connection plays operator A,
// driven through the editor's widgets; the suite's second connection plays
// operator B, changing and deleting rows meanwhile. No save may wipe out a
// change it did not see.
#include "CheckerQueries.h"
#include "ConflictWindows.h"
#include "DialogDriving.h"
#include "OtherOperator.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "admin/AccountListDialog.h"
#include "admin/ManufacturerDialog.h"
#include "admin/VehicleDialog.h"
#include "admin/VehicleListDialog.h"
#include "db/DbConnection.h"
#include "model/RowMerge.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using TestDb::Scratch;
using TestDb::rowsOf;
using namespace DialogDriving;

namespace {
const QString kSim = QStringLiteral("13900000002");

const QStringList kFixture = {
    QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (1, '华强')"),
    QStringLiteral("insert into UserInfo (UserId, CompanyName, Userlevel) values ('admin', '澄岭', 0)"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, Chauffeurname1, ManufacturerId, CommType, IsUse) "
                   "values ('13900000002', '沪A00002', '张三', 1, 1, 1)"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('admin', '13900000002')"),
};
} // namespace

class TestTwoOperators : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();

    void disjointChangesBothStay();
    void sameFieldClashes_data();
    void sameFieldClashes();
    void deletedMeanwhile_data();
    void deletedMeanwhile();
    void simChangeAgainstAFieldChange();
    void deleteOfARowChangedSinceListed_data();
    void deleteOfARowChangedSinceListed();
    void heldRowLockMakesTheSaveWait();
    void aSaveReadsTheRowOnceMore();

private:
    // Operator B's change, through the suite's own connection.
    void otherOperator(const QString& statement);
    QString stored(const QString& columns);

    std::unique_ptr<Scratch> m_db;
};

void TestTwoOperators::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestTwoOperators::init()
{
    QString error;
    m_db = SuiteSetup::connectedScratch(kFixture, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestTwoOperators::cleanup()
{
    const QStringList untaken = SuiteSetup::closeScratch(m_db);
    QVERIFY2(untaken.isEmpty(), qPrintable(untaken.join(QLatin1String(" / "))));
}

void TestTwoOperators::otherOperator(const QString& statement)
{
    QString error;
    QVERIFY2(m_db->exec({statement}, &error), qPrintable(error));
}

QString TestTwoOperators::stored(const QString& columns)
{
    return rowsOf(*m_db, QStringLiteral("select %1 from VehicleInfo order by SimId").arg(columns)).join(u'/');
}

void TestTwoOperators::disjointChangesBothStay()
{
    CVehicleDialog editor(kSim);
    typeOver(child<QLineEdit>(editor, "plate"), QStringLiteral("沪B00002"));
    otherOperator(QStringLiteral("update VehicleInfo set Chauffeurname1 = '李四' where SimId = '13900000002'"));
    click(editor, "save");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：第一司机姓名）")});
    QCOMPARE(stored(QStringLiteral("LicensePlate, Chauffeurname1")), QStringLiteral("沪B00002|李四"));
    // The editor shows the row as it is now, and goes on from it.
    QCOMPARE(child<QLineEdit>(editor, "driver1")->text(), QStringLiteral("李四"));
    click(editor, "save");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！")});
    QCOMPARE(stored(QStringLiteral("LicensePlate, Chauffeurname1")), QStringLiteral("沪B00002|李四"));
}

void TestTwoOperators::sameFieldClashes_data()
{
    QTest::addColumn<QString>("answer"); // a button of the window, or "escape"
    QTest::addColumn<QString>("storedPlate");
    QTest::addColumn<QString>("shownPlate");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("用我的值覆盖") << "keepMine" << "沪B00002" << "沪B00002"
                                  << QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：第一司机姓名）")};
    QTest::newRow("采用他人的值") << "takeTheirs" << "沪C00002" << "沪C00002" << QStringList();
    QTest::newRow("返回编辑") << "back" << "沪C00002" << "沪B00002" << QStringList();
    QTest::newRow("Escape") << "escape" << "沪C00002" << "沪B00002" << QStringList();
}

void TestTwoOperators::sameFieldClashes()
{
    QFETCH(QString, answer);
    QFETCH(QString, storedPlate);
    QFETCH(QString, shownPlate);
    QFETCH(QStringList, messages);

    CVehicleDialog editor(kSim);
    typeOver(child<QLineEdit>(editor, "plate"), QStringLiteral("沪B00002"));
    otherOperator(QStringLiteral("update VehicleInfo set LicensePlate = '沪C00002', Chauffeurname1 = '李四' "
                                 "where SimId = '13900000002'"));
    QStringList seen;
    answerConflicts(answer, seen, [this] { return stored(QStringLiteral("LicensePlate")); });
    click(editor, "save");
    // No note beside the rows; nothing is written while the window is open.
    QCOMPARE(seen, QStringList({"车牌号码|沪A00002|沪C00002|沪B00002", "沪C00002"}));
    QCOMPARE(shownTexts(), messages);
    QCOMPARE(stored(QStringLiteral("LicensePlate, Chauffeurname1")), storedPlate + QStringLiteral("|李四"));
    QCOMPARE(child<QLineEdit>(editor, "plate")->text(), shownPlate);

    // Having taken theirs, the editor goes on from the row as it is now.
    if (answer == QLatin1String("takeTheirs")) {
        QCOMPARE(child<QLineEdit>(editor, "driver1")->text(), QStringLiteral("李四"));
        typeOver(child<QLineEdit>(editor, "driver2"), QStringLiteral("王五"));
        click(editor, "save");
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！")});
        QCOMPARE(stored(QStringLiteral("LicensePlate, Chauffeurname1, Chauffeurname2")),
                 QStringLiteral("沪C00002|李四|王五"));
    }
}

void TestTwoOperators::deletedMeanwhile_data()
{
    QTest::addColumn<bool>("addAgain");
    QTest::newRow("重新增加") << true;
    QTest::newRow("放弃") << false;
}

void TestTwoOperators::deletedMeanwhile()
{
    QFETCH(bool, addAgain);
    CVehicleDialog editor(kSim);
    typeOver(child<QLineEdit>(editor, "plate"), QStringLiteral("沪B00002"));
    otherOperator(QStringLiteral("delete from VehicleInfo where SimId = '13900000002'"));
    MessageBoxes::queueAnswer(addAgain ? MessageBoxes::Ok : MessageBoxes::Cancel);
    click(editor, "save");
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].kind, MessageBoxes::Question);
    QCOMPARE(shown[0].text, QStringLiteral("该车辆已被他人删除"));
    if (!addAgain) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(stored(QStringLiteral("SimId")), QString());
        return;
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].text, QStringLiteral("增加成功！"));
    QCOMPARE(stored(QStringLiteral("SimId, LicensePlate, Chauffeurname1")),
             QStringLiteral("13900000002|沪B00002|张三"));
    // From then on the editor changes the vehicle it added.
    typeOver(child<QLineEdit>(editor, "driver2"), QStringLiteral("王五"));
    click(editor, "save");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！")});
}

void TestTwoOperators::deleteOfARowChangedSinceListed_data()
{
    QTest::addColumn<int>("dialog"); // 0 vehicle list, 1 account list, 2 manufacturers
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QStringList>("changes"); // B's two changes, each an update
    QTest::addColumn<QStringList>("shown");   // what the second question shows after each
    QTest::addColumn<QString>("remaining");   // a count of the row and its links

    QTest::newRow("vehicle") << 0 << "vehicles" << kSim
                             << QStringList{"update VehicleInfo set LicensePlate = '沪C00002' where SimId = '13900000002'",
                                            "update VehicleInfo set LicensePlate = '沪D00002' where SimId = '13900000002'"}
                             << QStringList{"车牌号码：沪C00002", "车牌号码：沪D00002"}
                             << "select (select count(*) from VehicleInfo) + (select count(*) from UserVehicle)";
    QTest::newRow("account") << 1 << "accounts" << "admin"
                             << QStringList{"update UserInfo set CompanyName = '新公司' where UserId = 'admin'",
                                            "update UserInfo set CompanyName = '又一公司' where UserId = 'admin'"}
                             << QStringList{"：新公司", "：又一公司"}
                             << "select (select count(*) from UserInfo) + (select count(*) from UserVehicle)";
    QTest::newRow("manufacturer")
        << 2 << "manufacturers" << "1"
        << QStringList{"update GpsManufacturer set ManufacturerName = '华强电子' where ManufacturerID = 1",
                       "update GpsManufacturer set Remark = '停产' where ManufacturerID = 1"}
        << QStringList{"：华强电子", "：停产"} << "select count(*) from GpsManufacturer";
}

void TestTwoOperators::deleteOfARowChangedSinceListed()
{
    QFETCH(int, dialog);
    QFETCH(QString, list);
    QFETCH(QString, key);
    QFETCH(QStringList, changes);
    QFETCH(QStringList, shown);
    QFETCH(QString, remaining);
    std::unique_ptr<QDialog> d;
    if (dialog == 0)
        d = std::make_unique<CVehicleListDialog>();
    else if (dialog == 1)
        d = std::make_unique<CAccountListDialog>();
    else
        d = std::make_unique<CManufacturerDialog>();
    auto* rows = d->findChild<CSortableList*>(list);
    const bool asksFirst = dialog != 2; // the maker list deletes without a question
    auto selectKey = [&] { selectRow(rows, int(listColumn(rows, 0).indexOf(key))); };
    const QString before = rowsOf(*m_db, remaining).join(u'/');

    // Asked again with the row as it is now; Cancel keeps it, shown as it is now.
    selectKey();
    otherOperator(changes[0]);
    if (asksFirst)
        MessageBoxes::queueAnswer(MessageBoxes::Ok);
    MessageBoxes::queueAnswer(MessageBoxes::Cancel);
    click(*d, "delete");
    QStringList asked = shownTexts();
    QCOMPARE(asked.size(), asksFirst ? 2 : 1);
    QVERIFY2(asked.last().startsWith(QStringLiteral("此行在列出后已被他人修改，现在是：\n"))
                 && asked.last().contains(shown[0]) && asked.last().endsWith(QStringLiteral("仍要删除吗？")),
             qPrintable(asked.last()));
    QCOMPARE(rowsOf(*m_db, remaining).join(u'/'), before);
    QVERIFY2(listRows(rows, u'|').join(u'/').contains(shown[0].mid(shown[0].indexOf(u'：') + 1)),
             qPrintable(listRows(rows, u'|').join(u'/')));

    // Changed once more before the answer: asked once more; OK deletes it and its links.
    selectKey();
    otherOperator(changes[1]);
    click(*d, "delete");
    asked = shownTexts();
    QCOMPARE(asked.size(), asksFirst ? 2 : 1);
    QVERIFY2(asked.last().contains(shown[1]), qPrintable(asked.last()));
    QCOMPARE(rowsOf(*m_db, remaining), QStringList{QStringLiteral("0")});
    QVERIFY(!listColumn(rows, 0).contains(key));
}

void TestTwoOperators::simChangeAgainstAFieldChange()
{
    // A moves the vehicle to a new SIM number while B changes its driver: the
    // change of key is asked about, then carried with B's driver and the links.
    CVehicleDialog editor(kSim);
    typeOver(child<QLineEdit>(editor, "sim"), QStringLiteral("13900000099"));
    otherOperator(QStringLiteral("update VehicleInfo set Chauffeurname1 = '李四' where SimId = '13900000002'"));
    QStringList seen;
    answerConflicts(QStringLiteral("keepMine"), seen);
    click(editor, "save");
    QCOMPARE(seen, QStringList({"SIM卡号|13900000002|13900000002|13900000099",
                                "SIM卡号：他人同时修改了：第一司机姓名"}));
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：第一司机姓名）")});
    QCOMPARE(stored(QStringLiteral("SimId, Chauffeurname1")), QStringLiteral("13900000099|李四"));
    QCOMPARE(rowsOf(*m_db, QStringLiteral("select SimId from UserVehicle")), QStringList{QStringLiteral("13900000099")});
    QCOMPARE(editor.EditedSimId(), QStringLiteral("13900000099"));
}

void TestTwoOperators::heldRowLockMakesTheSaveWait()
{
    // B changes the driver in a transaction of its own and holds it a while;
    // A's save must wait for it, read B's driver and keep it, never write
    // between B's change and B's commit. B has its own thread and connection:
    // SQLite's to the same file, PostgreSQL's to the same database (also
    // when A goes through ODBC).
    CVehicleDialog editor(kSim);
    typeOver(child<QLineEdit>(editor, "plate"), QStringLiteral("沪B00002"));
    OtherOperator::HeldTransaction b(
        *m_db, {QStringLiteral("update VehicleInfo set Chauffeurname1 = '李四' where SimId = '13900000002'")});
    QVERIFY2(b.waitUntilHeld(), qPrintable(b.error()));
    click(editor, "save");
    QVERIFY2(b.finish(), qPrintable(b.error()));
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：第一司机姓名）")});
    QCOMPARE(stored(QStringLiteral("LicensePlate, Chauffeurname1")), QStringLiteral("沪B00002|李四"));
}

void TestTwoOperators::aSaveReadsTheRowOnceMore()
{
    // Begin, the locked read, the update, commit: the merge costs one round
    // trip over a plain save, whatever the row holds.
    CVehicleDialog editor(kSim);
    typeOver(child<QLineEdit>(editor, "plate"), QStringLiteral("沪B00002"));
    const int before = theConnection.RoundTrips();
    click(editor, "save");
    QCOMPARE(theConnection.RoundTrips() - before, 4);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！")});
}

QTEST_MAIN(TestTwoOperators)
#include "tst_twooperators.moc"
