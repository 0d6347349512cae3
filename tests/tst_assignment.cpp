// Vehicle assignment: which account may see which vehicle, on SQLite and
// PostgreSQL, through the dialog's widgets; its export from the dialog and
// from the command line; the menu command that opens it.
#include "DialogChecks.h"
#include "DialogDriving.h"
#include "FileBytes.h"
#include "ProgramRuns.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "admin/AssignmentStore.h"
#include "admin/VehicleAssignDialog.h"
#include "app/Commands.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "db/DbConnection.h"
#include "db/IniFile.h"
#include "app/Login.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using TestDb::Scratch;
using FileBytes::readAll;
using DialogDriving::shownTexts;
using DialogDriving::typeText;

namespace {
// Thirty characters, longer than the 25 columns an account id is padded to, so its entry text runs
// the id straight into the company name with no spaces between.
const QString kLongId = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123"); // 30 characters

// Accounts, three vehicles in an order that is not the SIM numbers' order,
// and links, one of them to a SIM number VehicleInfo does not hold.
const QStringList kFixture = {
    QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('b2', '乙公司')"),
    QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('a1', '甲公司')"),
    QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('%1', '长帐号')").arg(kLongId),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, GpsId, VehicleNuber) values ('1393', '沪C3', 'g3', 'n3')"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, GpsId, VehicleNuber) values ('1391', '沪A1', 'g1', 'n1')"),
    QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, GpsId, VehicleNuber) values ('1392', '沪B2', 'g2', 'n2')"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '1391')"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '9999')"),
    QStringLiteral("insert into UserVehicle (UserId, SimId) values ('b2', '1392')"),
};

// Builds the assigned list's entry text: SIM number, five spaces, plate. Expected lists are built
// with it, so it must match the dialog's format character for character.
QString entry(const QString& sim, const QString& plate)
{
    return sim + QStringLiteral("     ") + plate;
}

// Collects the texts in row order, so comparing the result checks order as well as content.
QStringList entries(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// A trigger that refuses an account's third link ("refused").
QStringList refuseThirdLink(TestDb::Backend backend)
{
    // SQLite takes the check inline and aborts with raise. PostgreSQL needs a plpgsql function and
    // then a trigger calling it, so two statements come back. The count is read before each
    // insert, so the refusal comes once an account already has two rows at that moment.
    if (backend == TestDb::Sqlite)
        return {QStringLiteral("create trigger refuse before insert on UserVehicle "
                               "when (select count(*) from UserVehicle where UserId = new.UserId) >= 2 "
                               "begin select raise(abort, 'refused'); end")};
    return {QStringLiteral("create function refuse() returns trigger language plpgsql as $$ begin "
                           "if (select count(*) from UserVehicle where UserId = new.UserId) >= 2 then "
                           "raise exception 'refused'; end if; return new; end $$"),
            QStringLiteral("create trigger refuse before insert on UserVehicle for each row execute function refuse()")};
}

// The dialog as the user sees it, with its controls found by name.
struct Screen
{
    // The dialog is a member, so it lives exactly as long as the Screen. The three list pointers
    // below are looked up by object name in the constructor.
    CVehicleAssignDialog dialog;
    QListWidget* accounts;
    QListWidget* assigned;
    CSortableList* vehicles;

    Screen()
    {
        accounts = dialog.findChild<QListWidget*>(QStringLiteral("accounts"));
        assigned = dialog.findChild<QListWidget*>(QStringLiteral("assigned"));
        vehicles = dialog.findChild<CSortableList*>(QStringLiteral("vehicles"));
        // Waiting until the window is exposed gives the lists real geometry, which click() needs
        // for visualItemRect.
        dialog.show();
        (void)QTest::qWaitForWindowExposed(&dialog);
    }

    // Finds a button by object name and clicks it with the mouse rather than calling a slot, so
    // the dialog's own signal wiring is exercised.
    void press(const char* button)
    {
        auto* b = dialog.findChild<QPushButton*>(QLatin1String(button));
        QVERIFY2(b, button);
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Clicks the entry of `list` that starts with `start`.
    void click(QListWidget* list, const QString& start, bool twice = false)
    {
        // Takes the first entry whose text starts with `start`. For example, "a1" matches only the
        // a1 account and not the long id, which begins "ab".
        for (int i = 0; i < list->count(); ++i) {
            if (!list->item(i)->text().startsWith(start))
                continue;
            // Scrolling first keeps the item's rectangle inside the viewport; otherwise its centre
            // could lie outside and the click would miss.
            list->scrollToItem(list->item(i));
            const QPoint at = list->visualItemRect(list->item(i)).center();
            if (twice) {
                // A real double-click: a click, then the second press.
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
                // The double-click follows a single click at the same point, as the comment above
                // says.
                QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
            }
            else
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            return;
        }
        // Reached only when no entry matched, so a mistyped prefix fails the test instead of
        // silently doing nothing.
        QFAIL(qPrintable(QStringLiteral("no entry starts with ") + start));
    }

    // Ticks the check box of the vehicle row whose SIM number is `sim`.
    void check(const QString& sim)
    {
        // The SIM number is read from column 1. Column 0 is the plate and column 2 the device
        // number, as the first test shows.
        for (int row = 0; row < vehicles->model()->rowCount(); ++row) {
            if (vehicles->ItemText(row, 1) != sim)
                continue;
            // Space acts on the current index, so the row is made current first. The QVERIFY then
            // confirms the row ended up ticked.
            vehicles->setCurrentIndex(vehicles->model()->index(row, 0));
            QTest::keyClick(vehicles, Qt::Key_Space);
            QVERIFY(vehicles->RowChecked(row));
            return;
        }
        QFAIL(qPrintable(QStringLiteral("no vehicle ") + sim));
    }

    // Returns model row indices in order. In the fixture, row 0 is 1393, row 1 is 1391 and row 2
    // is 1392.
    QList<int> checkedRows() const
    {
        QList<int> rows;
        for (int row = 0; row < vehicles->model()->rowCount(); ++row)
            if (vehicles->RowChecked(row))
                rows << row;
        return rows;
    }

    // Finds a search box by object name, types into it and presses Return.
    void search(const char* box, const QString& text)
    {
        auto* edit = dialog.findChild<QLineEdit*>(QLatin1String(box));
        QVERIFY2(edit, box);
        edit->setFocus();
        // Clearing first means the edit holds exactly `text` afterwards, which the QCOMPARE below
        // checks. An empty `text` leaves the box empty.
        edit->clear();
        // Chinese arrives through the input method, as it does when typed.
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QCoreApplication::sendEvent(edit, &typed);
        QCOMPARE(edit->text(), text);
        // Return is what starts the dialog's search; the tests then read checks, selection or
        // message boxes.
        QTest::keyClick(edit, Qt::Key_Return);
    }
};
} // namespace

class TestAssignment : public QObject
{
    Q_OBJECT

private slots:
    // The database-thread setup here is undone in cleanupTestCase, once for the whole suite.
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    // Global test data, so every test function runs once per backend row.
    void initTestCase_data();
    void init();
    void cleanup();

    void listsShowAccountsVehiclesAndLinks();
    void commitReplacesExactlyTheAccountsLinks();
    void emptyWorkingCopyDeletesEveryLink();
    void moveButtonsAndDoubleClick();
    void reselectingKeepsEditsAnotherAccountDropsThem();
    void longAccountIdLoadsAndCommits();
    void failedInsertLeavesTheOldLinks();
    void removingLinksIsAskedFirst();
    void commitWithoutAccountAndCloseChangeNothing();
    void searches();
    void exportTwiceAfterOneChoice();
    void commandLineExportsTheSameBytes();
    void menuOpensTheDialog();
    void everyControlIsNamed();

private:
    QStringList links(const QString& userId);

    std::unique_ptr<Scratch> m_db;
};

void TestAssignment::initTestCase_data()
{
    // Two rows, SQLite and PostgreSQL. Each test below therefore runs against both.
    TestDb::addBackendRows({TestDb::Sqlite, TestDb::PostgreSql});
}

// Each test gets its own scratch database filled with kFixture, so no test sees another's edits.
void TestAssignment::init()
{
    m_db = SuiteSetup::recordedScratch();
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    // On failure the message is the shared connection's last error.
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));
    QString error;
    QVERIFY2(m_db->exec(kFixture, &error), qPrintable(error));
}

// Runs after every test, on both backends.
void TestAssignment::cleanup()
{
    // Clears the file-dialog or modal handler. Several tests install lambdas that capture locals
    // by reference, and they must not outlive the test.
    ModalDialogs::SetHandler({});
    // Fails any test that leaves a message box it did not take through shownTexts or takeShown, so
    // every test accounts for each message it causes.
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    m_db.reset();
    MessageBoxes::setTestMode(false);
}

// Reads an account's links straight from the table through the checker connection, sorted by SimId
// so comparisons do not depend on insertion order.
QStringList TestAssignment::links(const QString& userId)
{
    QStringList out;
    QSqlQuery q(m_db->checker());
    q.prepare(QStringLiteral("select SimId from UserVehicle where UserId = ? order by SimId"));
    q.addBindValue(userId);
    // A failed query yields a sentinel list that no expected list matches, so the calling QCOMPARE
    // fails.
    if (!q.exec())
        return {QStringLiteral("query failed")};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

void TestAssignment::listsShowAccountsVehiclesAndLinks()
{
    Screen s;
    // Sorted; each id padded to 25 columns, a longer one followed at once.
    QCOMPARE(entries(s.accounts),
             QStringList({QStringLiteral("a1%1甲公司").arg(QString(23, ' ')), kLongId + QStringLiteral("长帐号"),
                          QStringLiteral("b2%1乙公司").arg(QString(23, ' '))}));
    // Padding counts display columns, not characters. Each of the two Chinese characters takes two
    // columns, so 4 + 21 spaces = 25, where "a1" takes 2 + 23.
    QCOMPARE(AssignmentStore::AccountEntryText(QStringLiteral("甲乙"), QStringLiteral("c")),
             QStringLiteral("甲乙%1c").arg(QString(21, ' ')));
    // All vehicles in the database's order: plate, SIM number, device number.
    QCOMPARE(s.vehicles->model()->rowCount(), 3);
    QCOMPARE(s.vehicles->model()->columnCount(), 3);
    // Row 0 is 1393, the first vehicle inserted, not the lowest SIM number.
    QCOMPARE(s.vehicles->ItemText(0, 0) + s.vehicles->ItemText(0, 1) + s.vehicles->ItemText(0, 2),
             QStringLiteral("沪C31393g3"));
    // On opening, no account is selected, so the working copy is empty.
    QVERIFY(s.assigned->count() == 0 && s.accounts->selectedItems().isEmpty());

    // Only links to vehicles that exist are shown.
    s.click(s.accounts, QStringLiteral("a1"));
    // a1 also links to 9999, which has no VehicleInfo row, so only one entry appears.
    QCOMPARE(entries(s.assigned), QStringList({entry("1391", "沪A1")}));
    s.click(s.accounts, QStringLiteral("b2"));
    QCOMPARE(entries(s.assigned), QStringList({entry("1392", "沪B2")}));
}

// The commit writes the working copy over all of a1's links and leaves b2's alone.
void TestAssignment::commitReplacesExactlyTheAccountsLinks()
{
    Screen s;
    s.click(s.accounts, QStringLiteral("a1"));
    s.check(QStringLiteral("1393"));
    // 1391 is already in a1's working copy; putting it again must not add a second entry.
    s.check(QStringLiteral("1391")); // already there: one entry only
    s.press("putChecked");
    // The working copy is ordered by SIM number. Putting vehicles also clears every tick.
    QCOMPARE(entries(s.assigned), QStringList({entry("1391", "沪A1"), entry("1393", "沪C3")}));
    QVERIFY(s.checkedRows().isEmpty());
    s.check(QStringLiteral("1393"));
    s.press("putChecked");
    // Putting 1393 again still leaves two entries.
    QCOMPARE(s.assigned->count(), 2);

    s.press("commit");
    // The link to the missing vehicle goes too, so it is asked about, by its SIM number.
    QCOMPARE(shownTexts(), QStringList({"将取消 1 辆车的分配，继续吗？\n9999", "分配完成！"}));
    // The link to the missing vehicle is gone; the other account is untouched.
    QCOMPARE(links(QStringLiteral("a1")), QStringList({"1391", "1393"}));
    QCOMPARE(links(QStringLiteral("b2")), QStringList({"1392"}));
    // The dialog stays open after a commit and keeps its working copy.
    QVERIFY(s.dialog.isVisible());
    QCOMPARE(s.assigned->count(), 2);
}

void TestAssignment::emptyWorkingCopyDeletesEveryLink()
{
    Screen s;
    s.click(s.accounts, QStringLiteral("a1"));
    s.press("takeAll");
    QCOMPARE(s.assigned->count(), 0);
    s.press("commit");
    // Both links go. The existing vehicle is named by plate, the missing one by SIM number.
    QCOMPARE(shownTexts(), QStringList({"将取消 2 辆车的分配，继续吗？\n沪A1、9999", "分配完成！"}));
    QCOMPARE(links(QStringLiteral("a1")), QStringList());
    QCOMPARE(links(QStringLiteral("b2")), QStringList({"1392"}));
}

void TestAssignment::moveButtonsAndDoubleClick()
{
    Screen s;
    s.click(s.accounts, QStringLiteral("b2"));
    s.check(QStringLiteral("1391"));
    // "<<" gives every vehicle, whatever was there, and leaves the checks.
    s.press("putAll");
    QCOMPARE(entries(s.assigned), QStringList({entry("1391", "沪A1"), entry("1392", "沪B2"), entry("1393", "沪C3")}));
    QCOMPARE(s.checkedRows().size(), 1);

    // ">" with nothing selected does nothing; then the selected entry goes.
    s.press("takeOut");
    QCOMPARE(s.assigned->count(), 3);
    s.click(s.assigned, QStringLiteral("1392"));
    s.press("takeOut");
    QCOMPARE(entries(s.assigned), QStringList({entry("1391", "沪A1"), entry("1393", "沪C3")}));
    // The double-click removes the entry just as selecting it and pressing takeOut does.
    s.click(s.assigned, QStringLiteral("1391"), true);
    QCOMPARE(entries(s.assigned), QStringList({entry("1393", "沪C3")}));

    s.press("commit");
    // Only 1392, b2's original link, is removed, so it alone is named.
    QCOMPARE(shownTexts(), QStringList({"将取消 1 辆车的分配，继续吗？\n沪B2", "分配完成！"}));
    QCOMPARE(links(QStringLiteral("b2")), QStringList({"1393"}));
}

void TestAssignment::reselectingKeepsEditsAnotherAccountDropsThem()
{
    Screen s;
    s.click(s.accounts, QStringLiteral("a1"));
    // a1's working copy now holds all three vehicles, unsaved.
    s.press("putAll");
    // A search that finds nothing clears the selection; a click on the same
    // account, or a search that finds it, keeps the edits.
    s.search("accountSearch", QStringLiteral("nobody"));
    QCOMPARE(shownTexts(), QStringList({"不能找到指定的项"}));
    QVERIFY(s.accounts->selectedItems().isEmpty());
    QCOMPARE(s.assigned->count(), 3);
    s.click(s.accounts, QStringLiteral("a1"));
    QCOMPARE(s.assigned->count(), 3);
    s.search("accountSearch", QStringLiteral("甲"));
    QCOMPARE(s.assigned->count(), 3);

    // Another account drops them without a question; the database never saw them.
    s.search("accountSearch", QStringLiteral("乙"));
    QCOMPARE(s.accounts->selectedItems().value(0)->text().left(2), QStringLiteral("b2"));
    QCOMPARE(entries(s.assigned), QStringList({entry("1392", "沪B2")}));
    s.click(s.accounts, QStringLiteral("a1"));
    QCOMPARE(entries(s.assigned), QStringList({entry("1391", "沪A1")}));
    // a1's rows are still the fixture's, 9999 included.
    QCOMPARE(links(QStringLiteral("a1")), QStringList({"1391", "9999"}));
}

void TestAssignment::longAccountIdLoadsAndCommits()
{
    // Gives the long account a link, to check that a 30-character id loads and commits.
    QVERIFY(m_db->exec({QStringLiteral("insert into UserVehicle (UserId, SimId) values ('%1', '1392')").arg(kLongId)}));
    Screen s;
    s.click(s.accounts, kLongId);
    QCOMPARE(entries(s.assigned), QStringList({entry("1392", "沪B2")}));
    s.press("putAll");
    s.press("commit");
    // The commit only adds 1391 and 1393 and removes nothing, so no confirmation is shown, just
    // the success message.
    QCOMPARE(shownTexts(), QStringList({"分配完成！"}));
    QCOMPARE(links(kLongId), QStringList({"1391", "1392", "1393"}));
}

void TestAssignment::failedInsertLeavesTheOldLinks()
{
    // Installs the trigger in the form this backend needs.
    QVERIFY(m_db->exec(refuseThirdLink(m_db->backend())));
    Screen s;
    s.click(s.accounts, QStringLiteral("a1"));
    s.press("putAll");
    s.press("commit");
    // Putting all vehicles drops 9999, so a confirmation appears first. The trigger then refuses
    // an insert, and the failure message carries the database's error text.
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], QStringLiteral("将取消 1 辆车的分配，继续吗？\n9999"));
    QVERIFY2(shown[1].startsWith(QStringLiteral("分配失败！\n")) && shown[1].contains(QLatin1String("refused")),
             qPrintable(shown[1]));
    // a1's old rows, including 9999, are all still there after the failed commit.
    QCOMPARE(links(QStringLiteral("a1")), QStringList({"1391", "9999"}));
    // The working copy stays for another try.
    QCOMPARE(s.assigned->count(), 3);
}

void TestAssignment::removingLinksIsAskedFirst()
{
    // "<<" under a filter keeps only what shows: a1's other links would go.
    QString error;
    // Four more links to SIM numbers with no vehicle, giving a1 six links in all: 1391, 9999 and
    // 9001 to 9004.
    QVERIFY2(m_db->exec({QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '9001')"),
                         QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '9002')"),
                         QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '9003')"),
                         QStringLiteral("insert into UserVehicle (UserId, SimId) values ('a1', '9004')")},
                        &error),
             qPrintable(error));
    Screen s;
    s.click(s.accounts, QStringLiteral("a1"));
    auto* filter = s.dialog.findChild<QLineEdit*>(QStringLiteral("vehiclesFilter"));
    // With the filter on 1393, "<<" puts only that vehicle, so all six existing links would be
    // removed.
    typeText(filter, QStringLiteral("1393"));
    s.press("putAll");
    QCOMPARE(entries(s.assigned), QStringList({entry("1393", "沪C3")}));

    // No: nothing written, and no other message.
    MessageBoxes::queueAnswer(MessageBoxes::Cancel);
    s.press("commit");
    const QList<MessageBoxes::Shown> asked = MessageBoxes::takeShown();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, MessageBoxes::Confirm);
    // Six go; the first five are named, by plate where the vehicle has one.
    QCOMPARE(asked[0].text.section(QLatin1Char('\n'), 0, 0), QStringLiteral("将取消 6 辆车的分配，继续吗？"));
    // Takes the text after the first line, cuts the final two characters (a space and a trailing
    // word), and splits the rest on the list separator. Five names remain out of six.
    const QStringList named = asked[0].text.section(QLatin1Char('\n'), 1).chopped(2).split(QStringLiteral("、"));
    QCOMPARE(named.size(), 5);
    QVERIFY(named.contains(QStringLiteral("沪A1")));
    QVERIFY(asked[0].text.endsWith(QStringLiteral(" 等")));
    QCOMPARE(links(QStringLiteral("a1")), QStringList({"1391", "9001", "9002", "9003", "9004", "9999"}));

    // Yes: exactly the working copy.
    s.press("commit");
    QCOMPARE(shownTexts().value(1), QStringLiteral("分配完成！"));
    QCOMPARE(links(QStringLiteral("a1")), QStringList({"1393"}));

    // Adding only asks nothing.
    filter->clear();
    s.click(s.accounts, QStringLiteral("b2"));
    s.check(QStringLiteral("1391"));
    s.press("putChecked");
    s.press("commit");
    // b2 gains 1391 and keeps 1392, so nothing is removed and no confirmation is shown.
    QCOMPARE(shownTexts(), QStringList({"分配完成！"}));
}

void TestAssignment::commitWithoutAccountAndCloseChangeNothing()
{
    {
        Screen s;
        s.check(QStringLiteral("1392"));
        s.press("putChecked");
        // With no account selected, commit does nothing and shows nothing; cleanup would fail on
        // any message.
        s.press("commit"); // no account: silently nothing
        s.click(s.accounts, QStringLiteral("a1"));
        s.press("takeAll");
        s.press("close");
        // The close button rejects the dialog without writing.
        QCOMPARE(s.dialog.result(), int(QDialog::Rejected));
        QVERIFY(!s.dialog.isVisible());
    }
    {
        Screen s;
        s.click(s.accounts, QStringLiteral("a1"));
        s.press("takeAll");
        // Escape also closes the dialog without committing.
        QTest::keyClick(&s.dialog, Qt::Key_Escape);
        QVERIFY(!s.dialog.isVisible());
    }
    // Neither block's takeAll reached the database.
    QCOMPARE(links(QStringLiteral("a1")), QStringList({"1391", "9999"}));
    QCOMPARE(links(QStringLiteral("b2")), QStringList({"1392"}));
}

void TestAssignment::searches()
{
    Screen s;
    // The vehicle search clears earlier checks and checks only its hit, in
    // any of the three columns; an empty keyword finds the first row.
    s.check(QStringLiteral("1393"));
    s.check(QStringLiteral("1391"));
    // "g2" matches the device column of row 2 (SIM 1392). The two earlier ticks are cleared and
    // only that row is ticked and selected.
    s.search("vehicleSearch", QStringLiteral("g2"));
    QCOMPARE(s.checkedRows(), QList<int>({2}));
    QCOMPARE(s.vehicles->FirstSelectedRow(), 2);
    QVERIFY(s.dialog.isVisible()); // Enter never closes the dialog
    // A prefix of the plate column finds row 1, the 1391 vehicle.
    s.search("vehicleSearch", QStringLiteral("沪A"));
    QCOMPARE(s.checkedRows(), QList<int>({1}));
    // An empty keyword ticks row 0, vehicle 1393, which putChecked then puts.
    s.search("vehicleSearch", QString());
    QCOMPARE(s.checkedRows(), QList<int>({0}));
    s.press("putChecked");
    QCOMPARE(entries(s.assigned), QStringList({entry("1393", "沪C3")}));
    // No row matches, so a message appears and every tick is cleared.
    s.search("vehicleSearch", QStringLiteral("京"));
    QCOMPARE(shownTexts(), QStringList({"未能找到与关键字匹配的项!"}));
    QVERIFY(s.checkedRows().isEmpty());

    // The working-copy search only selects; an empty keyword does nothing.
    s.press("putAll");
    // Selects the matching working-copy entry and makes it current, without changing the list.
    s.search("assignedSearch", QStringLiteral("沪B"));
    QCOMPARE(s.assigned->currentItem()->text(), entry("1392", "沪B2"));
    s.search("assignedSearch", QString());
    QCOMPARE(s.assigned->selectedItems().size(), 1);
    // No entry matches, so a message appears and the selection is cleared. All three entries stay.
    s.search("assignedSearch", QStringLiteral("9999"));
    QCOMPARE(shownTexts(), QStringList({"不能找到指定的项"}));
    QVERIFY(s.assigned->selectedItems().isEmpty());
    QCOMPARE(s.assigned->count(), 3);
    // An empty account search leaves no account selected.
    s.search("accountSearch", QString());
    QVERIFY(s.accounts->selectedItems().isEmpty());

    // With no vehicles at all the vehicle search says so too.
    QVERIFY(m_db->exec({QStringLiteral("delete from VehicleInfo")}));
    Screen empty;
    empty.search("vehicleSearch", QStringLiteral("1"));
    QCOMPARE(shownTexts(), QStringList({"未能找到与关键字匹配的项!"}));
}

void TestAssignment::exportTwiceAfterOneChoice()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.csv"));
    // Stands in for the user: picks `path` in the file dialog and accepts it.
    ModalDialogs::SetHandler([&](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(path);
        return int(QDialog::Accepted);
    });
    Screen s;
    auto* shownPath = s.dialog.findChild<QLineEdit*>(QStringLiteral("exportPath"));
    s.press("chooseFile");
    QCOMPARE(shownPath->text(), path);
    // Choosing a file only stores and shows the path; nothing is written until export.
    QVERIFY(!QFile::exists(path));
    s.press("export");
    QCOMPARE(shownTexts(), QStringList({"完成导出"}));
    // Ordered by account; the link to the missing vehicle is not exported.
    const QByteArray expected = QStringEncoder("GB18030").encode(
        QStringLiteral("用户名,车机卡号,车牌号,车辆编号,机器号\r\na1,1391,沪A1,n1,g1\r\nb2,1392,沪B2,n2,g2\r\n"));
    QCOMPARE(readAll(path), expected);

    // The stored path went with the finished export; the edit still shows it.
    QVERIFY(m_db->exec({QStringLiteral("delete from UserVehicle")}));
    s.press("export");
    const QStringList second = shownTexts();
    QCOMPARE(second.size(), 1);
    // The second export reports an invalid path and leaves the file's bytes as they were.
    QVERIFY2(second[0].contains(QStringLiteral("无效的路径")), qPrintable(second[0]));
    QCOMPARE(shownPath->text(), path);
    QCOMPARE(readAll(path), expected);
}

// Exports once through the dialog, then once through the program run headless on the same
// database, and compares the two files byte for byte.
void TestAssignment::commandLineExportsTheSameBytes()
{
    QTemporaryDir dir;
    const QString viaDialog = dir.filePath(QStringLiteral("dialog.csv"));
    ModalDialogs::SetHandler([&](QDialog& d) {
        dynamic_cast<QFileDialog&>(d).selectFile(viaDialog);
        return int(QDialog::Accepted);
    });
    {
        Screen s;
        s.press("chooseFile");
        s.press("export");
        QCOMPARE(shownTexts(), QStringList({"完成导出"}));
    }

    const QString config = dir.filePath(QStringLiteral("TLConfig.ini"));
    // Writes a config file that points the program at this test's scratch database.
    QVERIFY(ProgramRuns::WriteLoginSettings(config, *m_db));
    const QString viaCommand = dir.filePath(QStringLiteral("links.csv"));
    const ProgramRuns::Run p = ProgramRuns::RunHeadless(
        QStringLiteral(TOLVANE_EXECUTABLE),
        {QStringLiteral("--config"), config, QStringLiteral("--export"), QStringLiteral("assignments"), viaCommand},
        dir.path());
    QVERIFY(p.finished);
    QCOMPARE(p.err, QString());
    QCOMPARE(p.exitCode, 0);
    // Standard output reports the two exported rows and the target path. Standard error must be
    // empty and the exit code 0.
    QCOMPARE(p.out, QStringLiteral("已导出 2 行到 %1\n").arg(viaCommand));
    QCOMPARE(readAll(viaCommand), readAll(viaDialog));
}

void TestAssignment::menuOpensTheDialog()
{
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("TLConfig.ini"));
    // Builds the settings the main frame reads: server, user and password from the scratch
    // database, and a connect flag.
    IniFile ini;
    ini.setValue(QStringLiteral("DB"), QStringLiteral("SERVER"), m_db->server());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("USER"), m_db->user());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("PASSWORD"), m_db->password());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("ISCONNECT"), QStringLiteral("TRUE"));
    QVERIFY(ini.save(settings));
    CMainFrame frame(settings);
    frame.Create(false);
    // Rejects any modal dialog that appears while the frame starts up, so startup does not block
    // the test.
    ModalDialogs::SetHandler([](QDialog&) { return int(QDialog::Rejected); });
    frame.show();
    // Polls until the view lists the fixture's three accounts, the sign that login finished.
    QTRY_COMPARE(frame.View()->AccountList()->model()->rowCount(), 3); // logged in
    QVERIFY(frame.Action(ID_ASSIGNMENT)->isEnabled());
    QCOMPARE(frame.Action(ID_ASSIGNMENT)->text(), QStringLiteral("车辆分配..."));

    QStringList opened;
    // Records the title only for the assignment dialog, then rejects it so trigger() returns.
    ModalDialogs::SetHandler([&](QDialog& d) {
        if (dynamic_cast<CVehicleAssignDialog*>(&d))
            opened << d.windowTitle();
        return int(QDialog::Rejected);
    });
    frame.Action(ID_ASSIGNMENT)->trigger();
    // Exactly one assignment dialog opened, with the expected title.
    QCOMPARE(opened, QStringList({"车辆分配"}));
}

void TestAssignment::everyControlIsNamed()
{
    Screen s;
    TOLVANE_VERIFY_ACCESSIBLE(&s.dialog);
    // The labels read as drawn, without the forms' own colon.
    QStringList labels;
    // Collects only labels that have a buddy, meaning labels attached to a control. Sorting makes
    // the order of the dialog's children irrelevant.
    for (QLabel* label : s.dialog.findChildren<QLabel*>())
        if (label->buddy())
            labels << label->text();
    labels.sort();
    // Three search labels (accounts, vehicles, working copy), one filter label and the export-path
    // label.
    QCOMPARE(labels, QStringList({"导出路径:", "查找", "查找", "查找", "筛选"}));
}

QTEST_MAIN(TestAssignment)
#include "tst_assignment.moc"
