// Two operators assigning vehicles to one account: the program's connection
// plays operator A, driven through the assignment dialog's widgets; the
// suite's checker connection plays operator B, changing the account's links
// meanwhile. No commit may wipe out a link it did not see, nor bring one back.
#include "CheckerQueries.h"
#include "DialogDriving.h"
#include "OtherOperator.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "admin/VehicleAssignDialog.h"
#include "db/DbConnection.h"
#include "model/LinkMerge.h"
#include "ui/ChangedElsewhereDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using TestDb::Scratch;
using TestDb::columnOf;
using namespace DialogDriving;

namespace {
const QStringList kFixture = {
    QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('a1', '甲公司')"),
    QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('b2', '乙公司')"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate) values ('1391', '沪A1')"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate) values ('1392', '沪B2')"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate) values ('1393', '沪C3')"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate) values ('1394', '沪D4')"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '1391')"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '1392')"),
};

const QString kHeading = QStringLiteral("在您编辑期间，他人修改了账号 a1 的车辆分配：");

QString link(const char* user, const char* sim)
{
    return QStringLiteral("insert into UserVehicle (UserId, SimId) values ('%1', '%2')")
        .arg(QLatin1String(user), QLatin1String(sim));
}

QString unlink(const char* user, const char* sim)
{
    return QStringLiteral("delete from UserVehicle where UserId = '%1' and SimId = '%2'")
        .arg(QLatin1String(user), QLatin1String(sim));
}

// Operator A's dialog, account a1 selected.
struct Screen
{
    CVehicleAssignDialog dialog;
    QListWidget* accounts = dialog.findChild<QListWidget*>(QStringLiteral("accounts"));
    QListWidget* assigned = dialog.findChild<QListWidget*>(QStringLiteral("assigned"));
    CSortableList* vehicles = dialog.findChild<CSortableList*>(QStringLiteral("vehicles"));

    Screen()
    {
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
        clickEntry(accounts, QStringLiteral("a1"));
    }

    void clickEntry(QListWidget* list, const QString& start)
    {
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->text().startsWith(start)) {
                list->scrollToItem(list->item(i));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(i)).center());
                return;
            }
        }
        QFAIL(qPrintable(QStringLiteral("no entry starts with ") + start));
    }

    // Ticks each of `sims` in the list of all vehicles, then "<"; selects
    // each of `out` in the working copy, then ">".
    void edit(const QStringList& in, const QStringList& out)
    {
        for (const QString& sim : in) {
            for (int row = 0; row < vehicles->model()->rowCount(); ++row) {
                if (vehicles->ItemText(row, 1) == sim) {
                    vehicles->setCurrentIndex(vehicles->model()->index(row, 0));
                    QTest::keyClick(vehicles, Qt::Key_Space);
                }
            }
        }
        if (!in.isEmpty())
            click(dialog, "putChecked");
        for (const QString& sim : out) {
            clickEntry(assigned, sim);
            click(dialog, "takeOut");
        }
    }

    // The SIM numbers of the working copy.
    QStringList workingCopy() const
    {
        QStringList sims;
        for (int i = 0; i < assigned->count(); ++i)
            sims << assigned->item(i)->text().section(QLatin1Char(' '), 0, 0);
        sims.sort();
        return sims;
    }
};
} // namespace

class TestTwoOperatorsAssign : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data();
    void init();
    void cleanup();

    void threeSetsOnPlainValues_data();
    void threeSetsOnPlainValues();
    void changedElsewhereIsAskedFirst_data();
    void changedElsewhereIsAskedFirst();
    void noQuestionWhenNothingChangedElsewhere_data();
    void noQuestionWhenNothingChangedElsewhere();
    void changedAgainWhileAskedIsAskedAgain();
    void accountDeletedMeanwhile();
    void heldLockMakesTheCommitWait();

private:
    void otherOperator(const QStringList& statements);
    QStringList links(const char* user);
    // Answers the window of changes made elsewhere with `answer` (a button's
    // name or "escape"), recording its texts and the links stored meanwhile.
    void answerWindowWith(const QString& answer);

    std::unique_ptr<Scratch> m_db;
    QStringList m_windows; // per window shown: heading, changes, links stored while open
};

void TestTwoOperatorsAssign::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestTwoOperatorsAssign::init()
{
    QString error;
    m_db = SuiteSetup::connectedScratch(kFixture, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    m_windows.clear();
}

void TestTwoOperatorsAssign::cleanup()
{
    const QStringList untaken = SuiteSetup::closeScratch(m_db);
    QVERIFY2(untaken.isEmpty(), qPrintable(untaken.join(QLatin1String(" / "))));
}

void TestTwoOperatorsAssign::otherOperator(const QStringList& statements)
{
    QString error;
    QVERIFY2(m_db->exec(statements, &error), qPrintable(error));
}

QStringList TestTwoOperatorsAssign::links(const char* user)
{
    return columnOf(*m_db, QStringLiteral("select SimId from UserVehicle where UserId = '%1' order by SimId")
                               .arg(QLatin1String(user)));
}

void TestTwoOperatorsAssign::answerWindowWith(const QString& answer)
{
    ModalDialogs::SetHandler([this, answer](QDialog& d) {
        auto& window = dynamic_cast<CChangedElsewhereDialog&>(d);
        m_windows << child<QLabel>(window, "heading")->text() << child<QLabel>(window, "changes")->text()
                  << links("a1").join(u',');
        return answerWindow(window, answer);
    });
}

void TestTwoOperatorsAssign::threeSetsOnPlainValues_data()
{
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QStringList>("now");
    QTest::addColumn<QStringList>("mine");
    QTest::addColumn<QStringList>("theirsAdded");
    QTest::addColumn<QStringList>("theirsRemoved");
    QTest::addColumn<QStringList>("mineRemoved");
    QTest::addColumn<QStringList>("merged");

    QTest::newRow("nothing elsewhere") << QStringList{"1", "2"} << QStringList{"2", "1"} << QStringList{"3", "1"}
                                       << QStringList() << QStringList() << QStringList{"2"} << QStringList{"3", "1"};
    QTest::newRow("both sides") << QStringList{"1", "2"} << QStringList{"2", "4"} << QStringList{"1", "3"}
                                << QStringList{"4"} << QStringList{"1"} << QStringList{"2"} << QStringList{"3", "4"};
    QTest::newRow("the same change on both sides") << QStringList{"1", "2"} << QStringList{"1", "3"}
                                                   << QStringList{"1", "3"} << QStringList() << QStringList()
                                                   << QStringList() << QStringList{"1", "3"};
    QTest::newRow("repeats count once") << QStringList{"1", "1"} << QStringList{"1", "1", "2", "2"}
                                        << QStringList{"1", "1"} << QStringList{"2"} << QStringList()
                                        << QStringList() << QStringList{"1", "2"};
}

void TestTwoOperatorsAssign::threeSetsOnPlainValues()
{
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, now);
    QFETCH(QStringList, mine);
    const LinkMerge m = MergeLinks(loaded, now, mine);
    QTEST(m.theirsAdded, "theirsAdded");
    QTEST(m.theirsRemoved, "theirsRemoved");
    QTEST(m.mineRemoved, "mineRemoved");
    QTEST(m.merged, "merged");
}

void TestTwoOperatorsAssign::changedElsewhereIsAskedFirst_data()
{
    QTest::addColumn<QStringList>("aPuts");    // vehicles A adds
    QTest::addColumn<QStringList>("aTakes");   // vehicles A takes out
    QTest::addColumn<QStringList>("bChanges"); // B's statements, after A loaded a1
    QTest::addColumn<QString>("answer");       // in the window of changes made elsewhere
    QTest::addColumn<QString>("changes");      // that window's list
    QTest::addColumn<QStringList>("messages"); // after the window
    QTest::addColumn<QStringList>("stored");   // a1's links in the end

    const QStringList done{QStringLiteral("分配完成！")};
    const QStringList bAdds{link("a1", "1393")};
    const QStringList bRemoves{unlink("a1", "1391")};
    const QString added = QStringLiteral("他人新增：沪C3");
    const QString removed = QStringLiteral("他人取消：沪A1");
    QTest::newRow("added elsewhere, 合并") << QStringList{"1394"} << QStringList() << bAdds << "merge" << added << done
                                          << QStringList{"1391", "1392", "1393", "1394"};
    QTest::newRow("added elsewhere, 用我的覆盖") << QStringList{"1394"} << QStringList() << bAdds << "overwrite" << added
                                                << done << QStringList{"1391", "1392", "1394"};
    QTest::newRow("added elsewhere, 返回") << QStringList{"1394"} << QStringList() << bAdds << "back" << added
                                          << QStringList() << QStringList{"1391", "1392", "1393"};
    QTest::newRow("added elsewhere, Escape") << QStringList{"1394"} << QStringList() << bAdds << "escape" << added
                                            << QStringList() << QStringList{"1391", "1392", "1393"};
    QTest::newRow("removed elsewhere, 合并") << QStringList{"1394"} << QStringList() << bRemoves << "merge" << removed
                                            << done << QStringList{"1392", "1394"};
    QTest::newRow("removed elsewhere, 用我的覆盖") << QStringList{"1394"} << QStringList() << bRemoves << "overwrite"
                                                  << removed << done << QStringList{"1391", "1392", "1394"};
    // The operator's own removal is still asked about, after the window.
    QTest::newRow("both, and one of mine removed, 合并")
        << QStringList{"1394"} << QStringList{"1392"} << (bAdds + bRemoves) << "merge" << added + u'\n' + removed
        << QStringList{QStringLiteral("将取消 1 辆车的分配，继续吗？\n沪B2"), done[0]} << QStringList{"1393", "1394"};
}

void TestTwoOperatorsAssign::changedElsewhereIsAskedFirst()
{
    QFETCH(QStringList, aPuts);
    QFETCH(QStringList, aTakes);
    QFETCH(QStringList, bChanges);
    QFETCH(QString, answer);
    QFETCH(QString, changes);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);

    Screen s;
    s.edit(aPuts, aTakes);
    const QStringList mine = s.workingCopy();
    otherOperator(bChanges);
    const QStringList before = links("a1");
    answerWindowWith(answer);
    click(s.dialog, "commit");
    // Asked before anything was written.
    QCOMPARE(m_windows, QStringList({kHeading, changes, before.join(u',')}));
    QCOMPARE(shownTexts(), messages);
    QCOMPARE(links("a1"), stored);
    QCOMPARE(links("b2"), QStringList());

    m_windows.clear();
    if (messages.isEmpty()) {
        // "返回": the working copy stays, and the next commit asks again.
        QCOMPARE(s.workingCopy(), mine);
        click(s.dialog, "commit");
        QCOMPARE(m_windows.size(), 3);
        QCOMPARE(links("a1"), stored);
        return;
    }
    // The dialog goes on from what is stored: committing again asks nothing.
    QCOMPARE(s.workingCopy(), stored);
    click(s.dialog, "commit");
    QCOMPARE(m_windows, QStringList());
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("分配完成！")});
    QCOMPARE(links("a1"), stored);
}

void TestTwoOperatorsAssign::noQuestionWhenNothingChangedElsewhere_data()
{
    QTest::addColumn<QStringList>("bChanges");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("stored");

    // A adds 1394 and takes out 1392: only that removal of A's own is asked.
    const QStringList asked{QStringLiteral("将取消 1 辆车的分配，继续吗？\n沪B2"), QStringLiteral("分配完成！")};
    QTest::newRow("nothing") << QStringList() << asked << QStringList{"1391", "1394"};
    QTest::newRow("another account's links") << QStringList{link("b2", "1393")} << asked
                                              << QStringList{"1391", "1394"};
    // B made the very change A made: nothing to ask, not even A's removal.
    QTest::newRow("the same change") << QStringList{link("a1", "1394"), unlink("a1", "1392")}
                                     << QStringList{QStringLiteral("分配完成！")} << QStringList{"1391", "1394"};
}

void TestTwoOperatorsAssign::noQuestionWhenNothingChangedElsewhere()
{
    QFETCH(QStringList, bChanges);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, stored);

    Screen s;
    s.edit({QStringLiteral("1394")}, {QStringLiteral("1392")});
    otherOperator(bChanges);
    answerWindowWith(QStringLiteral("back"));
    click(s.dialog, "commit");
    QCOMPARE(m_windows, QStringList());
    QCOMPARE(shownTexts(), messages);
    QCOMPARE(links("a1"), stored);
    QCOMPARE(s.workingCopy(), stored);
}

void TestTwoOperatorsAssign::changedAgainWhileAskedIsAskedAgain()
{
    // B adds a link; while A reads the window, B also takes one away. A's
    // "用我的覆盖" was given for the first change only: the commit asks again
    // instead of bringing B's removed link back unseen.
    Screen s;
    s.edit({QStringLiteral("1394")}, {});
    otherOperator({link("a1", "1393")});
    QStringList answers{QStringLiteral("overwrite"), QStringLiteral("merge")};
    ModalDialogs::SetHandler([&](QDialog& d) {
        auto& window = dynamic_cast<CChangedElsewhereDialog&>(d);
        m_windows << child<QLabel>(window, "changes")->text();
        if (m_windows.size() == 1)
            otherOperator({unlink("a1", "1391")});
        click(window, answers.value(m_windows.size() - 1, QStringLiteral("back")).toLatin1().constData());
        return window.result();
    });
    click(s.dialog, "commit");
    QCOMPARE(m_windows, QStringList({QStringLiteral("他人新增：沪C3"), QStringLiteral("他人新增：沪C3\n他人取消：沪A1")}));
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("分配完成！")});
    QCOMPARE(links("a1"), QStringList({"1392", "1393", "1394"}));
}

void TestTwoOperatorsAssign::accountDeletedMeanwhile()
{
    Screen s;
    s.edit({QStringLiteral("1394")}, {});
    otherOperator({QStringLiteral("delete from UserVehicle where UserId = 'a1'"),
                   QStringLiteral("delete from UserInfo where UserId = 'a1'")});
    click(s.dialog, "commit");
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("分配失败！\n该账号已被他人删除")});
    QCOMPARE(links("a1"), QStringList());
    QCOMPARE(s.workingCopy(), QStringList({"1391", "1392", "1394"}));
}

void TestTwoOperatorsAssign::heldLockMakesTheCommitWait()
{
    // B adds a link to a1 in a transaction of its own, as another copy of the
    // program commits (SQLite: the write lock; PostgreSQL, also when A goes
    // through ODBC: a1's UserInfo row locked first), and holds it a while.
    // A's commit must wait for it, then see B's link and ask about it.
    QStringList change{link("a1", "1393")};
    if (m_db->backend() != TestDb::Sqlite)
        change.prepend(QStringLiteral("select UserId from UserInfo where UserId = 'a1' for update"));
    Screen s;
    s.edit({QStringLiteral("1394")}, {});
    OtherOperator::HeldTransaction b(*m_db, change);
    QVERIFY2(b.waitUntilHeld(), qPrintable(b.error()));
    answerWindowWith(QStringLiteral("merge"));
    click(s.dialog, "commit");
    QVERIFY2(b.finish(), qPrintable(b.error()));
    QCOMPARE(m_windows, QStringList({kHeading, QStringLiteral("他人新增：沪C3"), "1391,1392,1393"}));
    QCOMPARE(shownTexts(), QStringList{QStringLiteral("分配完成！")});
    QCOMPARE(links("a1"), QStringList({"1391", "1392", "1393", "1394"}));
}

QTEST_MAIN(TestTwoOperatorsAssign)
#include "tst_twooperators_assign.moc"
