// The filter box of the sortable lists: narrowing as each character is
// typed, the shown count, Ctrl+F and Escape, and that selection, the keyword
// search, sorting, adding and deleting still address the right rows.
#include "SuiteSetup.h"
#include "DialogChecks.h"
#include "DialogDriving.h"
#include "ui/ListFilterBox.h"
#include "ui/ListFilterModel.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"
#include "ui/SortableListModel.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using DialogDriving::typeKeys;

namespace {

// A shown dialog holding one wrapped list "rows" and a button after it.
struct Fixture
{
    QDialog dialog;
    CSortableList* list = nullptr;
    QLineEdit* filter = nullptr;
    QLabel* count = nullptr;

    explicit Fixture(const QStringList& rows)
    {
        dialog.setAccessibleName(QStringLiteral("测试"));
        list = new CSortableList(&dialog);
        list->setObjectName(QStringLiteral("rows"));
        list->setAccessibleName(QStringLiteral("列表"));
        list->InsertColumn(0, QStringLiteral("SIM卡号"), 80);
        list->InsertColumn(1, QStringLiteral("车牌号码"), 80);
        auto* after = new QPushButton(QStringLiteral("关闭"), &dialog);
        after->setAccessibleName(after->text());
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(ListFilterBox::Wrap(list));
        layout->addWidget(after);
        for (const QString& row : rows)
            list->AddRow(row.split(QLatin1Char('|')));
        filter = dialog.findChild<QLineEdit*>(QStringLiteral("rowsFilter"));
        count = dialog.findChild<QLabel*>(QStringLiteral("rowsFilterCount"));
        dialog.show();
    }

    // What the view shows, column 0 of each row.
    QStringList shown() const
    {
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString();
        return out;
    }
};

const QStringList kRows = {"1001|沪A123", "1002|京B456", "2001|沪C789", "3001|粤D000", "车辆总数4|"};

} // namespace

class TestListFilter : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void init() { MessageBoxes::setTestMode(true); }
    void cleanup()
    {
        const QList<MessageBoxes::Shown> untaken = MessageBoxes::takeShown();
        MessageBoxes::setTestMode(false);
        QVERIFY(untaken.isEmpty());
    }

    void narrowsAsTypedAndClears();
    void selectionFollowsShownRows();
    void searchSortAddDeleteOnShownRows();
    void ctrlFChoosesTheBoxOfTheListInUse();
};

void TestListFilter::narrowsAsTypedAndClears()
{
    Fixture f(kRows);
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
    QVERIFY(f.filter && f.count);
    TOLVANE_VERIFY_ACCESSIBLE(&f.dialog);
    QTRY_COMPARE(f.count->text(), QStringLiteral("显示 5 / 5"));

    f.filter->setFocus();
    typeKeys(f.filter, QStringLiteral("沪"));
    QCOMPARE(f.shown(), QStringList({"1001", "2001"}));
    typeKeys(f.filter, QStringLiteral("c"));  // any letter case
    QCOMPARE(f.shown(), QStringList({"2001"}));
    QTRY_COMPARE(f.count->text(), QStringLiteral("显示 1 / 5"));
    QTest::keyClick(f.filter, Qt::Key_Backspace);
    QCOMPARE(f.shown(), QStringList({"1001", "2001"}));

    // The total row is a row like any other.
    f.filter->clear();
    typeKeys(f.filter, QStringLiteral("总数"));
    QCOMPARE(f.shown(), QStringList({"车辆总数4"}));

    // Escape empties the box and leaves the dialog open; a second one is the dialog's.
    QTest::keyClick(f.filter, Qt::Key_Escape);
    QCOMPARE(f.filter->text(), QString());
    QCOMPARE(f.shown().size(), 5);
    QVERIFY(f.dialog.isVisible());
    QTRY_COMPARE(f.count->text(), QStringLiteral("显示 5 / 5"));

    typeKeys(f.filter, QStringLiteral("无此"));
    QCOMPARE(f.shown(), QStringList());
    QTRY_COMPARE(f.count->text(), QStringLiteral("显示 0 / 5"));
}

void TestListFilter::selectionFollowsShownRows()
{
    Fixture f(kRows);
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));

    // A selected row that stays shown stays selected, and is named by its
    // row among all rows, not its place on screen.
    f.list->SelectRow(2); // 2001
    typeKeys(f.filter, QStringLiteral("沪"));
    QCOMPARE(f.list->FirstSelectedRow(), 2);
    QCOMPARE(f.list->ItemText(f.list->FirstSelectedRow(), 0), QStringLiteral("2001"));

    // Hidden, it is no longer selected: nothing can act on a row out of sight.
    typeKeys(f.filter, QStringLiteral("A"));
    QCOMPARE(f.shown(), QStringList({"1001"}));
    QCOMPARE(f.list->FirstSelectedRow(), -1);

    // A click picks the shown row; Enter in the box moves into the list.
    f.filter->clear();
    typeKeys(f.filter, QStringLiteral("京"));
    const QPoint cell = f.list->visualRect(f.list->model()->index(0, 0)).center();
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, cell);
    QCOMPARE(f.list->FirstSelectedRow(), 1);
    f.filter->setFocus();
    QTest::keyClick(f.filter, Qt::Key_Return);
    QVERIFY(f.list->hasFocus());
    QVERIFY(f.dialog.isVisible());
}

void TestListFilter::searchSortAddDeleteOnShownRows()
{
    Fixture f(kRows);
    QVERIFY(QTest::qWaitForWindowExposed(&f.dialog));
    typeKeys(f.filter, QStringLiteral("0"));
    QCOMPARE(f.shown(), QStringList({"1001", "1002", "2001", "3001"}));

    // The search finds among the shown rows and answers with the row itself.
    int found = -1;
    QVERIFY(f.list->FindKeyword(QStringLiteral("粤"), {1}, found));
    QCOMPARE(found, 3);
    QCOMPARE(f.list->FirstSelectedRow(), 3);
    f.filter->clear();
    typeKeys(f.filter, QStringLiteral("京"));
    QVERIFY(!f.list->FindKeyword(QStringLiteral("沪"), {1}, found));
    QCOMPARE(found, -1);
    QCOMPARE(MessageBoxes::takeShown().size(), 1);

    // Sorting reorders what is shown; the filter stays.
    f.filter->clear();
    typeKeys(f.filter, QStringLiteral("沪"));
    f.list->SortByColumn(0);
    f.list->SortByColumn(0);
    QCOMPARE(f.shown(), QStringList({"2001", "1001"}));

    // New rows are filtered as they come; a delete removes the row it names.
    f.list->AddRow(QStringLiteral("4001"), QStringLiteral("沪E111"));
    f.list->AddRow(QStringLiteral("5001"), QStringLiteral("京F222"));
    QCOMPARE(f.shown(), QStringList({"2001", "1001", "4001"}));
    QTRY_COMPARE(f.count->text(), QStringLiteral("显示 3 / 7"));
    f.list->SelectRow(f.list->ListModel()->rowCount() - 2); // 4001
    const int row = f.list->FirstSelectedRow();
    QCOMPARE(f.list->ItemText(row, 0), QStringLiteral("4001"));
    f.list->DeleteRow(row);
    QCOMPARE(f.shown(), QStringList({"2001", "1001"}));
    QCOMPARE(f.list->ListModel()->rowCount(), 6);

    // A reload keeps the filter.
    f.list->DeleteAllRows();
    for (const QString& r : kRows)
        f.list->AddRow(r.split(QLatin1Char('|')));
    QCOMPARE(f.shown(), QStringList({"1001", "2001"}));
    QCOMPARE(f.list->ListModel()->Text(f.list->FilterModel()->SourceRow(1), 0), QStringLiteral("2001"));
}

void TestListFilter::ctrlFChoosesTheBoxOfTheListInUse()
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    QList<CSortableList*> lists;
    for (const char* name : {"left", "right"}) {
        auto* list = new CSortableList(&dialog);
        list->setObjectName(QLatin1String(name));
        list->InsertColumn(0, QStringLiteral("名称"), 80);
        layout->addWidget(ListFilterBox::Wrap(list));
        lists << list;
    }
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* leftBox = dialog.findChild<QLineEdit*>(QStringLiteral("leftFilter"));
    auto* rightBox = dialog.findChild<QLineEdit*>(QStringLiteral("rightFilter"));

    lists[1]->setFocus();
    QTest::keyClick(lists[1], Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(rightBox->hasFocus());
    lists[0]->setFocus();
    QTest::keyClick(lists[0], Qt::Key_F, Qt::ControlModifier);
    QTRY_VERIFY(leftBox->hasFocus());

    // In Tab order each box comes just before its list.
    QCOMPARE(leftBox->nextInFocusChain(), static_cast<QWidget*>(lists[0]));
}

QTEST_MAIN(TestListFilter)
#include "tst_listfilter.moc"
