// Two operators on one database, for the account editor and the
// manufacturer dialog's 修改: the program's connection plays operator A,
// driven through the widgets; the suite's second connection plays operator
// B, changing and deleting rows meanwhile. No save may wipe out a change it
// did not see.
#include "CheckerQueries.h"
#include "ConflictWindows.h"
#include "DialogDriving.h"
#include "OtherOperator.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "admin/AccountDialog.h"
#include "admin/ManufacturerDialog.h"
#include "db/DbConnection.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <functional>

using TestDb::Scratch;
using TestDb::rowsOf;
using namespace DialogDriving;

namespace {
const QString kUser = QStringLiteral("fleet");

const QStringList kFixture = {
    QStringLiteral("insert into UserInfo (UserId, UserNumber, PassWd, CompanyName, Userlevel, UserState, "
                   "BeginTime, EndTime, ContactMan, ContactPhone, ContactMobPhone, Remark) values "
                   "('fleet', 2, 'pw', '澄岭物流', 2, '正常', '2012-07-26 09:05:00', '2030-01-01 00:00:00', "
                   "'张三', 2164331234, 13912345678, '')"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('fleet', '13900000002')"),
    QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName, Remark) values (1, ' 华强 ', '主力')"),
};

// The manufacturer dialog shown, so that clicks land where a user's would.
struct Makers
{
    CManufacturerDialog dialog;
    CSortableList* list = dialog.findChild<CSortableList*>(QStringLiteral("manufacturers"));
    QLineEdit* name = dialog.findChild<QLineEdit*>(QStringLiteral("manufacturerName"));
    QPlainTextEdit* remark = dialog.findChild<QPlainTextEdit*>(QStringLiteral("remark"));

    bool show()
    {
        dialog.show();
        return QTest::qWaitForWindowExposed(&dialog);
    }
    void clickFirstRow()
    {
        const QRect rect = list->visualRect(list->model()->index(0, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    }
    QStringList rows() const { return listRows(list, u'|'); }
};
} // namespace

class TestTwoOperatorsAccounts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();

    void accountDisjointChangesBothStay();
    void accountSameFieldClashes_data();
    void accountSameFieldClashes();
    void accountDeletedMeanwhile_data();
    void accountDeletedMeanwhile();
    void accountIdChangeAgainstAFieldChange();
    void accountIdTakenMeanwhile();
    void accountHeldRowLockMakesTheSaveWait();

    void makerDisjointChangesBothStay();
    void makerSameFieldClashes_data();
    void makerSameFieldClashes();
    void makerDeletedMeanwhile_data();
    void makerDeletedMeanwhile();
    void makerHeldRowLockMakesTheSaveWait();

private:
    // Operator B's change, through the suite's own connection.
    void otherOperator(const QString& statement);
    QString storedAccount(const QString& columns);
    QString storedMaker();
    // Runs A's `save` while B holds the row changed by `change` in an open
    // transaction: 2 when B committed after A's save had started, less when
    // B could not hold the row.
    int whileBHoldsTheRow(const QString& change, const std::function<void()>& save);

    std::unique_ptr<Scratch> m_db;
    QStringList m_unexpected;
};

void TestTwoOperatorsAccounts::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestTwoOperatorsAccounts::init()
{
    QString error;
    m_db = SuiteSetup::connectedScratch(kFixture, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // A window a test does not expect is noted and closed, never waited on.
    m_unexpected.clear();
    ModalDialogs::SetHandler([this](QDialog& d) {
        m_unexpected << d.windowTitle();
        return int(QDialog::Rejected);
    });
}

void TestTwoOperatorsAccounts::cleanup()
{
    const QStringList untaken = SuiteSetup::closeScratch(m_db);
    QVERIFY2(m_unexpected.isEmpty(), qPrintable(m_unexpected.join(QLatin1String(" / "))));
    QVERIFY2(untaken.isEmpty(), qPrintable(untaken.join(QLatin1String(" / "))));
}

void TestTwoOperatorsAccounts::otherOperator(const QString& statement)
{
    QString error;
    QVERIFY2(m_db->exec({statement}, &error), qPrintable(error));
}

QString TestTwoOperatorsAccounts::storedAccount(const QString& columns)
{
    return rowsOf(*m_db, QStringLiteral("select %1 from UserInfo order by UserId").arg(columns)).join(u'/');
}

QString TestTwoOperatorsAccounts::storedMaker()
{
    return rowsOf(*m_db, QStringLiteral("select ManufacturerID, ManufacturerName, Remark from GpsManufacturer "
                                        "order by ManufacturerID"))
        .join(u'/');
}

void TestTwoOperatorsAccounts::accountDisjointChangesBothStay()
{
    CAccountDialog editor(kUser);
    typeOver(child<QLineEdit>(editor, "company"), QStringLiteral("澄岭运输"));
    otherOperator(QStringLiteral("update UserInfo set ContactMan = '李四', ContactPhone = 2100000000 "
                                 "where UserId = 'fleet'"));
    click(editor, "save");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：联系人、联系电话）")});
    QCOMPARE(storedAccount(QStringLiteral("CompanyName, ContactMan, ContactPhone, BeginTime")),
             QStringLiteral("澄岭运输|李四|2100000000|2012-07-26 09:05:00"));
    // The editor shows the account as it is now, and goes on from it.
    QCOMPARE(child<QLineEdit>(editor, "contact")->text(), QStringLiteral("李四"));
    QCOMPARE(child<QLineEdit>(editor, "phone")->text(), QStringLiteral("2100000000"));
    typeOver(child<QLineEdit>(editor, "remark"), QStringLiteral("月结"));
    click(editor, "save");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！")});
    QCOMPARE(storedAccount(QStringLiteral("CompanyName, ContactMan, Remark")), QStringLiteral("澄岭运输|李四|月结"));
}

void TestTwoOperatorsAccounts::accountSameFieldClashes_data()
{
    QTest::addColumn<QString>("answer"); // a button of the window, or "escape"
    QTest::addColumn<QString>("storedLevel");
    QTest::addColumn<int>("shownLevel");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("用我的值覆盖") << "keepMine" << "3" << 3
                                  << QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：联系人）")};
    QTest::newRow("采用他人的值") << "takeTheirs" << "4" << 4 << QStringList();
    QTest::newRow("返回编辑") << "back" << "4" << 3 << QStringList();
    QTest::newRow("Escape") << "escape" << "4" << 3 << QStringList();
}

void TestTwoOperatorsAccounts::accountSameFieldClashes()
{
    QFETCH(QString, answer);
    QFETCH(QString, storedLevel);
    QFETCH(int, shownLevel);
    QFETCH(QStringList, messages);

    CAccountDialog editor(kUser);
    auto* level = child<QComboBox>(editor, "level");
    level->setCurrentIndex(3);
    otherOperator(QStringLiteral("update UserInfo set Userlevel = 4, ContactMan = '李四' where UserId = 'fleet'"));
    QStringList seen;
    answerConflicts(answer, seen, [this] { return storedAccount(QStringLiteral("Userlevel")); });
    click(editor, "save");
    // A choice is shown as its entry; nothing is written while the window is open.
    QCOMPARE(seen, QStringList({"账号级别|车队调度员| 管理员 |车队管理", "4"}));
    QCOMPARE(shownTexts(), messages);
    QCOMPARE(storedAccount(QStringLiteral("Userlevel, ContactMan")), storedLevel + QStringLiteral("|李四"));
    QCOMPARE(level->currentIndex(), shownLevel);

    // Having taken theirs, the editor goes on from the account as it is now:
    // B's next change of the level is theirs alone.
    if (answer == QLatin1String("takeTheirs")) {
        QCOMPARE(child<QLineEdit>(editor, "contact")->text(), QStringLiteral("李四"));
        typeOver(child<QLineEdit>(editor, "state"), QStringLiteral("暂停"));
        otherOperator(QStringLiteral("update UserInfo set Userlevel = 5 where UserId = 'fleet'"));
        click(editor, "save");
        QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：账号级别）")});
        QCOMPARE(storedAccount(QStringLiteral("Userlevel, ContactMan, UserState")), QStringLiteral("5|李四|暂停"));
    }
}

void TestTwoOperatorsAccounts::accountDeletedMeanwhile_data()
{
    QTest::addColumn<bool>("addAgain");
    QTest::newRow("重新增加") << true;
    QTest::newRow("放弃") << false;
}

void TestTwoOperatorsAccounts::accountDeletedMeanwhile()
{
    QFETCH(bool, addAgain);
    CAccountDialog editor(kUser);
    typeOver(child<QLineEdit>(editor, "company"), QStringLiteral("澄岭运输"));
    otherOperator(QStringLiteral("delete from UserInfo where UserId = 'fleet'"));
    MessageBoxes::queueAnswer(addAgain ? MessageBoxes::Ok : MessageBoxes::Cancel);
    click(editor, "save");
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QVERIFY(!shown.isEmpty());
    QCOMPARE(shown[0].kind, MessageBoxes::Question);
    QCOMPARE(shown[0].text, QStringLiteral("该账号已被他人删除"));
    if (!addAgain) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(storedAccount(QStringLiteral("UserId")), QString());
        return;
    }
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[1].text, QStringLiteral("增加成功！"));
    QCOMPARE(storedAccount(QStringLiteral("UserId, CompanyName, ContactMan, ContactMobPhone")),
             QStringLiteral("fleet|澄岭运输|张三|13912345678"));
    // From then on the editor changes the account it added.
    typeOver(child<QLineEdit>(editor, "contact"), QStringLiteral("王五"));
    click(editor, "save");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！")});
    QCOMPARE(storedAccount(QStringLiteral("ContactMan")), QStringLiteral("王五"));
}

void TestTwoOperatorsAccounts::accountIdChangeAgainstAFieldChange()
{
    // A renames the account while B changes its contact: the change of key is
    // asked about, then carried with B's contact and the vehicle links.
    CAccountDialog editor(kUser);
    typeOver(child<QLineEdit>(editor, "userId"), QStringLiteral("fleet2"));
    otherOperator(QStringLiteral("update UserInfo set ContactMan = '李四' where UserId = 'fleet'"));
    QStringList seen;
    answerConflicts(QStringLiteral("keepMine"), seen);
    click(editor, "save");
    QCOMPARE(seen, QStringList({"用户账号|fleet|fleet|fleet2", "用户账号：他人同时修改了：联系人"}));
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：联系人）")});
    QCOMPARE(storedAccount(QStringLiteral("UserId, ContactMan")), QStringLiteral("fleet2|李四"));
    QCOMPARE(rowsOf(*m_db, QStringLiteral("select UserId from UserVehicle")), QStringList{QStringLiteral("fleet2")});
    QCOMPARE(editor.EditedUserId(), QStringLiteral("fleet2"));
}

void TestTwoOperatorsAccounts::accountIdTakenMeanwhile()
{
    // B adds an account under the id A is renaming to: A's save is refused
    // whole, the links stay, and the editor stays on the old account.
    CAccountDialog editor(kUser);
    typeOver(child<QLineEdit>(editor, "userId"), QStringLiteral("fleet2"));
    typeOver(child<QLineEdit>(editor, "company"), QStringLiteral("澄岭运输"));
    otherOperator(QStringLiteral("insert into UserInfo (UserId, UserNumber, CompanyName) values ('fleet2', 3, 'B')"));
    click(editor, "save");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("该用户已存在！")});
    QCOMPARE(storedAccount(QStringLiteral("UserId, CompanyName")), QStringLiteral("fleet|澄岭物流/fleet2|B"));
    QCOMPARE(rowsOf(*m_db, QStringLiteral("select UserId from UserVehicle")), QStringList{kUser});
    QCOMPARE(editor.EditedUserId(), kUser);
}

int TestTwoOperatorsAccounts::whileBHoldsTheRow(const QString& change, const std::function<void()>& save)
{
    // B makes `change` in a transaction of its own and holds it a while; A's
    // save must wait for it. B has its own thread and connection: SQLite's
    // to the same file, PostgreSQL's to the same database (also when A goes
    // through ODBC).
    OtherOperator::HeldTransaction b(*m_db, {change});
    if (!b.waitUntilHeld()) {
        qWarning("operator B: %s", qPrintable(b.error()));
        return -1;
    }
    save();
    if (!b.finish()) {
        qWarning("operator B: %s", qPrintable(b.error()));
        return 1;
    }
    return 2;
}

void TestTwoOperatorsAccounts::accountHeldRowLockMakesTheSaveWait()
{
    // A's save reads B's contact once B commits, keeps it, and never writes
    // between B's change and B's commit.
    CAccountDialog editor(kUser);
    typeOver(child<QLineEdit>(editor, "company"), QStringLiteral("澄岭运输"));
    QCOMPARE(whileBHoldsTheRow(QStringLiteral("update UserInfo set ContactMan = '李四' where UserId = 'fleet'"),
                               [&] { click(editor, "save"); }),
             2);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：联系人）")});
    QCOMPARE(storedAccount(QStringLiteral("CompanyName, ContactMan")), QStringLiteral("澄岭运输|李四"));
}

void TestTwoOperatorsAccounts::makerHeldRowLockMakesTheSaveWait()
{
    Makers m;
    QVERIFY(m.show());
    m.clickFirstRow();
    typeOver(m.name, QStringLiteral("华强电子"));
    QCOMPARE(whileBHoldsTheRow(QStringLiteral("update GpsManufacturer set Remark = '备用' where ManufacturerID = 1"),
                               [&] { click(m.dialog, "modify"); }),
             2);
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：备注）")});
    QCOMPARE(storedMaker(), QStringLiteral("1|华强电子|备用"));
}

void TestTwoOperatorsAccounts::makerDisjointChangesBothStay()
{
    Makers m;
    QVERIFY(m.show());
    m.clickFirstRow();
    typeOver(m.name, QStringLiteral("华强电子"));
    // The name stored with blanks around it is compared as listed, without
    // them; B's remark is kept as stored, blanks and all, and the list shows
    // it as it shows every remark.
    otherOperator(QStringLiteral("update GpsManufacturer set Remark = ' 备用 ' where ManufacturerID = 1"));
    click(m.dialog, "modify");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：备注）")});
    QCOMPARE(storedMaker(), QStringLiteral("1|华强电子| 备用 "));
    QCOMPARE(m.rows(), QStringList{QStringLiteral("1|华强电子|备用")});
    QCOMPARE(m.remark->toPlainText(), QStringLiteral("备用"));
}

void TestTwoOperatorsAccounts::makerSameFieldClashes_data()
{
    QTest::addColumn<QString>("answer"); // a button of the window, or "escape"
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("shownName");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("用我的值覆盖") << "keepMine" << "1|华强电子|新备注" << "1|华强电子|新备注" << "华强电子"
                                  << QStringList{QStringLiteral("修改成功！（保留了他人同时修改的：备注）")};
    QTest::newRow("采用他人的值") << "takeTheirs" << "1|华强通信|新备注" << "1|华强通信|新备注" << "华强通信"
                                  << QStringList();
    QTest::newRow("返回编辑") << "back" << "1|华强通信|新备注" << "1|华强|主力" << "华强电子" << QStringList();
    QTest::newRow("Escape") << "escape" << "1|华强通信|新备注" << "1|华强|主力" << "华强电子" << QStringList();
}

void TestTwoOperatorsAccounts::makerSameFieldClashes()
{
    QFETCH(QString, answer);
    QFETCH(QString, stored);
    QFETCH(QString, listed);
    QFETCH(QString, shownName);
    QFETCH(QStringList, messages);

    Makers m;
    QVERIFY(m.show());
    m.clickFirstRow();
    typeOver(m.name, QStringLiteral("华强电子"));
    otherOperator(QStringLiteral("update GpsManufacturer set ManufacturerName = '华强通信', Remark = '新备注' "
                                 "where ManufacturerID = 1"));
    QStringList seen;
    answerConflicts(answer, seen, [this] { return storedMaker(); });
    click(m.dialog, "modify");
    QCOMPARE(seen, QStringList({"厂商名称|华强|华强通信|华强电子", "1|华强通信|新备注"}));
    QCOMPARE(shownTexts(), messages);
    QCOMPARE(storedMaker(), stored);
    QCOMPARE(m.rows(), QStringList{listed});
    QCOMPARE(m.name->text(), shownName);

    // Having taken theirs, a further 修改 goes on from the row as it is now.
    if (answer == QLatin1String("takeTheirs")) {
        QCOMPARE(m.remark->toPlainText(), QStringLiteral("新备注"));
        typeOver(m.remark, QStringLiteral("第二"));
        click(m.dialog, "modify");
        QVERIFY(shownTexts().isEmpty());
        QCOMPARE(storedMaker(), QStringLiteral("1|华强通信|第二"));
        QCOMPARE(m.rows(), QStringList{QStringLiteral("1|华强通信|第二")});
    }
}

void TestTwoOperatorsAccounts::makerDeletedMeanwhile_data()
{
    QTest::addColumn<bool>("addAgain");
    QTest::newRow("重新增加") << true;
    QTest::newRow("放弃") << false;
}

void TestTwoOperatorsAccounts::makerDeletedMeanwhile()
{
    QFETCH(bool, addAgain);
    Makers m;
    QVERIFY(m.show());
    m.clickFirstRow();
    typeOver(m.name, QStringLiteral("华强电子"));
    otherOperator(QStringLiteral("delete from GpsManufacturer where ManufacturerID = 1"));
    MessageBoxes::queueAnswer(addAgain ? MessageBoxes::Ok : MessageBoxes::Cancel);
    click(m.dialog, "modify");
    const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Question);
    QCOMPARE(shown[0].text, QStringLiteral("该厂商已被他人删除"));
    QCOMPARE(storedMaker(), addAgain ? QStringLiteral("1|华强电子|主力") : QString());
    QCOMPARE(m.rows(), QStringList{addAgain ? QStringLiteral("1|华强电子|主力") : QStringLiteral("1|华强|主力")});
}

QTEST_MAIN(TestTwoOperatorsAccounts)
#include "tst_twooperators_accounts.moc"
