// The sortable report list: the sort order, header clicks, the keyword
// search, the row counter, scrolling, cell tips, search boxes and what
// screen readers see.
#include "ui/MessageBoxes.h"
#include "ui/SearchBoxFilter.h"
#include "ui/SortableList.h"
#include "ui/SortableListModel.h"

#include <QAccessible>
#include <QDialog>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QAbstractItemModelTester>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Rows are written as their cells joined by '|'.
void fill(CSortableList& list, const QStringList& rows, int columns)
{
    for (int c = 0; c < columns; ++c)
        list.InsertColumn(c, QStringLiteral("列%1").arg(c), 80);
    for (const QString& row : rows)
        list.AddRow(row.split(QLatin1Char('|')));
}

QStringList columnTexts(const CSortableList& list, int column)
{
    QStringList texts;
    for (int row = 0; row < list.model()->rowCount(); ++row)
        texts.append(list.ItemText(row, column));
    return texts;
}

QStringList rowTexts(const CSortableList& list)
{
    QStringList rows;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < list.model()->columnCount(); ++column)
            cells.append(list.ItemText(row, column));
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

QList<int> selectedRows(const CSortableList& list)
{
    QList<int> rows;
    const QModelIndexList selected = list.selectionModel()->selectedRows();
    for (const QModelIndex& index : selected)
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

QList<int> checkedRows(const CSortableList& list)
{
    QList<int> rows;
    for (int row = 0; row < list.model()->rowCount(); ++row) {
        if (list.RowChecked(row))
            rows.append(row);
    }
    return rows;
}

void clickHeader(CSortableList& list, int column)
{
    QHeaderView* header = list.horizontalHeader();
    const QPoint middle(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                        header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
}

bool rowInView(const CSortableList& list, int row)
{
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    return cell.isValid() && list.viewport()->rect().contains(cell.center());
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

// The comparison as first written down: numeric when both texts are non-empty
// and the first starts with a digit, bytes otherwise. Not an order on mixed
// columns, but the list must agree with it wherever it is one.
int firstWrittenRule(const QString& a, const QString& b)
{
    if (!a.isEmpty() && !b.isEmpty() && a.front().isDigit() && a.front().unicode() < 0x80) {
        const double x = LeadingNumber(a);
        const double y = LeadingNumber(b);
        return (x > y) - (x < y);
    }
    QStringEncoder gbk("GB18030");
    const QByteArray x = gbk.encode(a);
    const QByteArray y = gbk.encode(b);
    return sign(x.compare(y));
}

const QStringList searchRows = {
    QStringLiteral("A001|张三|沪A10001"),
    QStringLiteral("A002|李四|沪A10002"),
    QStringLiteral("A003|王五|京B20003"),
    QStringLiteral("A004|赵六|京B20004"),
    QStringLiteral("A005|孙七|粤C30005"),
    QStringLiteral("A006|周key八|粤C30006"),
    QStringLiteral("A007|吴九|浙D40007"),
    QStringLiteral("key8|郑十|浙D40008"),
    QStringLiteral("A009|abc|苏E50009"),
};

} // namespace

class TestSortableList : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void leadingNumber_data();
    void leadingNumber();
    void sortOrder_data();
    void sortOrder();
    void compareIsStrictWeakOrder();
    void headerClicks();
    void findKeyword_data();
    void findKeyword();
    void findScrollsHitIntoView();
    void rowCounter_data();
    void rowCounter();
    void addRowsAsAddRowDoes();
    void cellsRoundTrip_data();
    void cellsRoundTrip();
    void newestRowsInView_data();
    void newestRowsInView();
    void cellTips_data();
    void cellTips();
    void searchBoxKeepsDialogOpen_data();
    void searchBoxKeepsDialogOpen();
    void accessibleCells();
};

void TestSortableList::initTestCase()
{
    MessageBoxes::setTestMode(true);
}

void TestSortableList::init()
{
    MessageBoxes::takeShown();
}

void TestSortableList::leadingNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no digits") << "abc" << 0.0;
    QTest::newRow("integer") << "42" << 42.0;
    QTest::newRow("blanks, sign, exponent") << " \t-1.5e2x" << -150.0;
    QTest::newRow("plus") << "\n+7" << 7.0;
    QTest::newRow("fraction only") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("exponent without digits") << "1e" << 1.0;
    QTest::newRow("exponent sign without digits") << "1e+" << 1.0;
    QTest::newRow("upper-case exponent") << "2E3" << 2000.0;
    QTest::newRow("letters after digits") << "12abc" << 12.0;
    QTest::newRow("hex is not read") << "0x1A" << 0.0;
    QTest::newRow("comma ends the number") << "1,5" << 1.0;
    QTest::newRow("sign alone") << "-" << 0.0;
    QTest::newRow("point alone") << "+.e1" << 0.0;
    QTest::newRow("leading zeros") << "00012.50" << 12.5;
    QTest::newRow("thirty digits") << "123456789012345678901234567890" << 1.2345678901234568e29;
    QTest::newRow("overflow") << "1e999" << inf;
    QTest::newRow("negative overflow") << "-1e999" << -inf;
    QTest::newRow("underflow") << "1e-999" << 0.0;
    QTest::newRow("400 digits") << QStringLiteral("1") + QString(400, QLatin1Char('0')) << inf;
    QTest::newRow("400 zeros after the point")
        << QStringLiteral("0.") + QString(400, QLatin1Char('0')) + QStringLiteral("1") << 0.0;
    QTest::newRow("ideographic space is no blank") << QStringLiteral("\u30005") << 0.0;
    QTest::newRow("full-width digits") << QStringLiteral("１２") << 0.0;
}

void TestSortableList::leadingNumber()
{
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(LeadingNumber(text), value);
}

void TestSortableList::sortOrder_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("ascending");
    QTest::addColumn<QStringList>("descending"); // empty: the reverse

    QTest::newRow("numbers by value") << QStringList{"100", "9", "10"}
                                      << QStringList{"9", "10", "100"} << QStringList();
    QTest::newRow("text by bytes") << QStringList{"abd", "ab", "abc"}
                                   << QStringList{"ab", "abc", "abd"} << QStringList();
    QTest::newRow("leading number") << QStringList{"100", "12abc", "9"}
                                    << QStringList{"9", "12abc", "100"} << QStringList();
    QTest::newRow("fraction and exponent") << QStringList{"1e2", "99.5", "2.5e1x", "0.5"}
                                           << QStringList{"0.5", "2.5e1x", "99.5", "1e2"}
                                           << QStringList();
    QTest::newRow("leading zeros") << QStringList{"010", "9", "0009.5"}
                                   << QStringList{"9", "0009.5", "010"} << QStringList();
    QTest::newRow("beyond 64 bits") << QStringList{"123456789012345678901234567890", "99999999999"}
                                    << QStringList{"99999999999", "123456789012345678901234567890"}
                                    << QStringList();
    QTest::newRow("out of range") << QStringList{"1e999", "5", "1e-999"}
                                  << QStringList{"1e-999", "5", "1e999"} << QStringList();
    QTest::newRow("pinyin") << QStringList{QStringLiteral("张三"), QStringLiteral("安平"),
                                           QStringLiteral("陈"), QStringLiteral("北京")}
                            << QStringList{QStringLiteral("安平"), QStringLiteral("北京"),
                                           QStringLiteral("陈"), QStringLiteral("张三")}
                            << QStringList();
    QTest::newRow("case-sensitive") << QStringList{"b", "B", "a", "A"}
                                    << QStringList{"A", "B", "a", "b"} << QStringList();
    QTest::newRow("latin before Chinese")
        << QStringList{QStringLiteral("沪A123"), "Zhang", "abc"}
        << QStringList{"Zhang", "abc", QStringLiteral("沪A123")} << QStringList();
    QTest::newRow("empty cells first") << QStringList{"5", "", "12", ""}
                                       << QStringList{"", "", "5", "12"}
                                       << QStringList{"12", "5", "", ""};
    QTest::newRow("mixed column")
        << QStringList{"x", "10", "", "-5", "9", "+7", " 3", QStringLiteral("沪A")}
        << QStringList{"", " 3", "+7", "-5", "9", "10", "x", QStringLiteral("沪A")}
        << QStringList();
    // Equal values keep their order in both directions.
    QTest::newRow("equal numbers") << QStringList{"12abc", "12", "12.0", "3"}
                                   << QStringList{"3", "12abc", "12", "12.0"}
                                   << QStringList{"12abc", "12", "12.0", "3"};
    // Enough rows that a sort which is not stable would show it.
    QStringList sevensAndThrees;
    QStringList threes;
    QStringList sevens;
    for (int i = 0; i < 40; ++i) {
        const QString zeros(i / 2, QLatin1Char('0'));
        const QString text = (i % 2 ? QStringLiteral("3.") : QStringLiteral("7.")) + zeros;
        sevensAndThrees.append(text);
        (i % 2 ? threes : sevens).append(text);
    }
    QTest::newRow("many equal numbers") << sevensAndThrees << threes + sevens << sevens + threes;
}

void TestSortableList::sortOrder()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ascending);
    QFETCH(QStringList, descending);
    if (descending.isEmpty())
        descending = QStringList(ascending.crbegin(), ascending.crend());

    // Column 1 remembers where each row came from, to see rows move whole.
    CSortableList list;
    fill(list, {}, 2);
    for (int i = 0; i < texts.size(); ++i)
        list.AddRow(texts.at(i), QString::number(i));
    const auto rowsStayWhole = [&] {
        for (int row = 0; row < texts.size(); ++row) {
            if (texts.at(list.ItemText(row, 1).toInt()) != list.ItemText(row, 0))
                return false;
        }
        return true;
    };

    list.SortByColumn(0);
    QCOMPARE(columnTexts(list, 0), ascending);
    QVERIFY(rowsStayWhole());
    for (int i = 1; i < ascending.size(); ++i) {
        QVERIFY(CSortableList::CompareRows(ascending.at(i - 1), ascending.at(i), true) <= 0);
        QVERIFY(CSortableList::CompareRows(ascending.at(i - 1), ascending.at(i), false) >= 0);
    }

    list.SortByColumn(0);
    QCOMPARE(columnTexts(list, 0), descending);
    QVERIFY(rowsStayWhole());
}

void TestSortableList::compareIsStrictWeakOrder()
{
    const QStringList digits = {"0", "9", "10", "10.0", "12abc", "1e3", "007", "3.5", "1e999"};
    const QStringList others = {"",   " 3",  "+7", "-5",   "-10",  ".5",
                                "A",  "a",   "ab", "abc",  "Zhang", QStringLiteral("沪A"),
                                QStringLiteral("张"), QStringLiteral("安"), "x1", "~"};
    const QStringList all = digits + others;

    for (const QString& a : all) {
        QCOMPARE(CSortableList::CompareRows(a, a), 0);
        for (const QString& b : all) {
            const int ab = sign(CSortableList::CompareRows(a, b));
            QCOMPARE(sign(CSortableList::CompareRows(b, a)), -ab);
            QCOMPARE(sign(CSortableList::CompareRows(a, b, false)), -ab);
            for (const QString& c : all) {
                const int bc = sign(CSortableList::CompareRows(b, c));
                const int ac = sign(CSortableList::CompareRows(a, c));
                // Transitive for "less" and for "equal".
                if (ab < 0 && bc < 0)
                    QVERIFY2(ac < 0, qPrintable(a + " < " + b + " < " + c));
                if (ab == 0 && bc == 0)
                    QVERIFY2(ac == 0, qPrintable(a + " = " + b + " = " + c));
            }
        }
    }

    // Where the first written rule is an order, the list agrees with it: in
    // columns that all start with a digit, in those that all start
    // otherwise, and for empty cells against anything.
    for (const QStringList& group : {digits, others}) {
        for (const QString& a : group) {
            for (const QString& b : group)
                QCOMPARE(sign(CSortableList::CompareRows(a, b)), firstWrittenRule(a, b));
        }
    }
    for (const QString& a : all)
        QCOMPARE(sign(CSortableList::CompareRows(QString(), a)), firstWrittenRule(QString(), a));
}

void TestSortableList::headerClicks()
{
    CSortableList list;
    // Every insert, sort, removal and reset the model signals is checked as it happens.
    QAbstractItemModelTester tester(list.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    list.resize(400, 300);
    fill(list, {"3|b", "1|c", "2|a"}, 2);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.sortColumn(), -1);

    struct Step
    {
        int column;
        bool ascending;
        QStringList column0;
    };
    const QList<Step> steps = {
        {0, true, {"1", "2", "3"}},
        {0, false, {"3", "2", "1"}},
        {0, true, {"1", "2", "3"}},
        {1, true, {"2", "3", "1"}},
        {1, false, {"1", "3", "2"}},
        {0, true, {"1", "2", "3"}},
    };
    // The selection travels with its row.
    list.selectionModel()->select(list.model()->index(2, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    for (const Step& step : steps) {
        clickHeader(list, step.column);
        QCOMPARE(list.sortColumn(), step.column);
        QCOMPARE(list.sortAscending(), step.ascending);
        QCOMPARE(list.horizontalHeader()->sortIndicatorSection(), step.column);
        QCOMPARE(list.horizontalHeader()->sortIndicatorOrder(),
                 step.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        QCOMPARE(columnTexts(list, 0), step.column0);
        QCOMPARE(selectedRows(list), QList<int>{int(step.column0.indexOf("2"))});
    }

    // A reload keeps the last sort: the next click on that column reverses it,
    // and rows loaded after a sort are not sorted by themselves.
    list.DeleteAllRows();
    QCOMPARE(list.sortColumn(), 0);
    QVERIFY(list.sortAscending());
    for (const QString& row : QStringList{"5|x", "7|y", "6|z"})
        list.AddRow(row.split(QLatin1Char('|')));
    QCOMPARE(columnTexts(list, 0), QStringList({"5", "7", "6"}));
    clickHeader(list, 0);
    QVERIFY(!list.sortAscending());
    QCOMPARE(columnTexts(list, 0), QStringList({"7", "6", "5"}));
    list.DeleteRow(1);
    QCOMPARE(columnTexts(list, 0), QStringList({"7", "5"}));
}

void TestSortableList::findKeyword_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<int>("found"); // -2: left as it was
    QTest::addColumn<QString>("message");

    const QString noRows = CSortableList::NoRowsMessage();
    const QString noMatch = CSortableList::NoMatchMessage();
    QTest::newRow("empty keyword") << searchRows << "" << QList<int>{0, 1} << -2 << "";
    QTest::newRow("no columns") << searchRows << "A00" << QList<int>() << -2 << "";
    QTest::newRow("empty keyword, empty list") << QStringList() << "" << QList<int>{0} << -2 << "";
    QTest::newRow("empty list") << QStringList() << "A00" << QList<int>{0, 1} << -1 << noRows;
    QTest::newRow("first row") << searchRows << "A00" << QList<int>{0, 1} << 0 << "";
    QTest::newRow("earlier row wins over earlier column")
        << searchRows << "key" << QList<int>{0, 1} << 5 << "";
    QTest::newRow("Chinese substring") << searchRows << QStringLiteral("五") << QList<int>{0, 1}
                                       << 2 << "";
    QTest::newRow("only the given columns") << searchRows << QStringLiteral("粤C")
                                            << QList<int>{0, 1} << -1 << noMatch;
    QTest::newRow("column order given") << searchRows << QStringLiteral("粤C")
                                        << QList<int>{2, 0} << 4 << "";
    QTest::newRow("missing column is skipped") << searchRows << "A007" << QList<int>{9, 0} << 6
                                               << "";
    QTest::newRow("case-sensitive") << searchRows << "ABC" << QList<int>{0, 1} << -1 << noMatch;
    QTest::newRow("no match") << searchRows << QStringLiteral("不存在") << QList<int>{0, 1, 2}
                              << -1 << noMatch;
}

void TestSortableList::findKeyword()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, keyword);
    QFETCH(QList<int>, columns);
    QFETCH(int, found);
    QFETCH(QString, message);

    for (bool checkBoxes : {false, true}) {
        CSortableList list;
        list.ApplyListStyle();
        list.SetCheckBoxes(checkBoxes);
        fill(list, rows, 3);
        // An earlier state the search must clear: two rows selected, two checked.
        QList<int> selectedBefore;
        QList<int> checkedBefore;
        if (rows.size() > 3) {
            for (int row : {1, 3}) {
                list.selectionModel()->select(list.model()->index(row, 0),
                                              QItemSelectionModel::Select
                                                  | QItemSelectionModel::Rows);
            }
            list.SetRowChecked(0, true);
            list.SetRowChecked(2, true);
            selectedBefore = {1, 3};
            checkedBefore = {0, 2};
        }

        // Enter pressed twice finds the same row.
        for (int round = 0; round < 2; ++round) {
            int foundRow = -2;
            QCOMPARE(list.FindKeyword(keyword, columns, foundRow), found >= 0);
            QCOMPARE(foundRow, found);

            const QList<MessageBoxes::Shown> shown = MessageBoxes::takeShown();
            QCOMPARE(shown.size(), message.isEmpty() ? 0 : 1);
            if (!message.isEmpty()) {
                QCOMPARE(shown.front().text, message);
                QCOMPARE(shown.front().caption, MessageBoxes::applicationCaption());
            }

            if (found == -2) {
                QCOMPARE(selectedRows(list), selectedBefore);
                QCOMPARE(checkedRows(list), checkedBefore);
                continue;
            }
            const QList<int> hit = found >= 0 ? QList<int>{found} : QList<int>();
            QCOMPARE(selectedRows(list), hit);
            QCOMPARE(checkedRows(list), hit);
            if (found >= 0)
                QCOMPARE(list.currentIndex().row(), found);
            else
                QVERIFY(!list.currentIndex().isValid());
            for (int row = 0; row < rows.size(); ++row) {
                const QVariant mark = list.model()->index(row, 0).data(Qt::CheckStateRole);
                if (checkBoxes)
                    QCOMPARE(mark.toInt(), int(row == found ? Qt::Checked : Qt::Unchecked));
                else
                    QVERIFY(!mark.isValid());
            }
        }
    }
}

void TestSortableList::findScrollsHitIntoView()
{
    CSortableList list;
    list.resize(300, 200);
    fill(list, {}, 2);
    for (int i = 0; i < 500; ++i)
        list.AddRow(QStringLiteral("V%1").arg(i, 4, 10, QLatin1Char('0')), QStringLiteral("车辆"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.scrollToTop();
    QVERIFY(!rowInView(list, 420));

    int foundRow = -1;
    QVERIFY(list.FindKeyword(QStringLiteral("V0420"), {0}, foundRow));
    QCOMPARE(foundRow, 420);
    QVERIFY(rowInView(list, 420));
    QCOMPARE(list.FirstSelectedRow(), 420);
}

void TestSortableList::rowCounter_data()
{
    QTest::addColumn<QStringList>("script"); // "+cells", "-index" or "clear"
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("rowCount");

    QTest::newRow("add") << QStringList{"+a", "+b"} << QStringList{"a||", "b||"} << 2;
    QTest::newRow("missing and extra cells") << QStringList{"+a", "+a|b|c|d"}
                                             << QStringList{"a||", "a|b|c"} << 2;
    QTest::newRow("clear, then add at index 0") << QStringList{"+a", "+b", "clear", "+c"}
                                                << QStringList{"c||"} << 1;
    QTest::newRow("delete a row") << QStringList{"+a", "+b", "+c", "-1", "+d"}
                                  << QStringList{"a||", "c||", "d||"} << 3;
    // The counter goes down even for a missing row; the next row goes in at it.
    QTest::newRow("delete a missing row") << QStringList{"+a", "+b", "-9", "+c"}
                                          << QStringList{"a||", "c||", "b||"} << 2;
    QTest::newRow("delete on an empty list") << QStringList{"-0", "-1", "+a"}
                                             << QStringList{"a||"} << -1;
}

void TestSortableList::rowCounter()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, rows);
    QFETCH(int, rowCount);

    CSortableList list;
    fill(list, {}, 3);
    for (const QString& step : script) {
        if (step == QLatin1String("clear"))
            list.DeleteAllRows();
        else if (step.startsWith(QLatin1Char('+')))
            QVERIFY(list.AddRow(step.mid(1).split(QLatin1Char('|'))));
        else
            list.DeleteRow(step.mid(1).toInt());
    }
    QCOMPARE(rowTexts(list), rows);
    QCOMPARE(list.rowCount(), rowCount);
}

void TestSortableList::addRowsAsAddRowDoes()
{
    // A load of two and a half batches, after a delete that left the counter
    // behind the last row: the rows go in where AddRow would put them.
    CSortableList one, many;
    for (CSortableList* list : {&one, &many}) {
        fill(*list, {QStringLiteral("a"), QStringLiteral("b")}, 3);
        list->DeleteRow(9);
    }
    QStringList loaded;
    for (int i = 0; i < 10000; ++i)
        loaded << QStringLiteral("r%1|张%1|x|dropped").arg(i);
    for (const QString& row : loaded)
        one.AddRow(row.split(QLatin1Char('|')));

    // A load that fails adds none of the rows it read: a list cut short is
    // never shown as if whole.
    const QStringList before = rowTexts(many);
    QVERIFY(!many.AddRows([&](const RowSink& addRow) {
        for (const QString& row : loaded)
            addRow(row.split(QLatin1Char('|')));
        return false;
    }));
    QCOMPARE(rowTexts(many), before);

    QSignalSpy inserted(many.model(), &QAbstractItemModel::rowsInserted);
    const bool answered = many.AddRows([&](const RowSink& addRow) {
        for (const QString& row : loaded)
            addRow(row.split(QLatin1Char('|')));
        return true;
    });
    QVERIFY(answered);
    QCOMPARE(rowTexts(many), rowTexts(one));
    QCOMPARE(many.rowCount(), one.rowCount());
    QCOMPARE(many.ItemText(10001, 0), QStringLiteral("b"));
    QVERIFY2(inserted.size() < 10, "the view hears of the rows in batches");
}

void TestSortableList::cellsRoundTrip_data()
{
    QTest::addColumn<QStringList>("cells");

    // Lengths around 0xFFFF, where a packed row writes a length differently.
    QTest::newRow("plain") << QStringList{QStringLiteral("A001"), QStringLiteral("张三"), "x"};
    QTest::newRow("empty cells") << QStringList{"", "", "x"};
    QTest::newRow("0xFFFE units") << QStringList{"a", QString(0xFFFE, QLatin1Char('b')), "c"};
    QTest::newRow("0xFFFF units") << QStringList{QString(0xFFFF, QChar(u'长')), "b", ""};
    QTest::newRow("70,000 units") << QStringList{"a", "", QString(70000, QLatin1Char('c'))};
    QTest::newRow("0xFFFF as text") << QStringList{QString(3, QChar(0xFFFF)), QString(QChar(0)), "z"};
}

void TestSortableList::cellsRoundTrip()
{
    QFETCH(QStringList, cells);

    CSortableList list;
    fill(list, {}, 3);
    list.AddRow(cells);
    list.AddRow(QStringLiteral("next"));
    QCOMPARE(columnTexts(list, 0), QStringList({cells.at(0), "next"}));
    QCOMPARE(list.ItemText(0, 1), cells.at(1));
    QCOMPARE(list.ItemText(0, 2), cells.at(2));

    // A column inserted later moves the cells to its right along.
    list.InsertColumn(1, QStringLiteral("新列"), 60);
    QCOMPARE(list.ItemText(0, 0), cells.at(0));
    QCOMPARE(list.ItemText(0, 1), QString());
    QCOMPARE(list.ItemText(0, 2), cells.at(1));
    QCOMPARE(list.ItemText(0, 3), cells.at(2));
    QCOMPARE(list.ItemText(1, 0), QStringLiteral("next"));
}

void TestSortableList::newestRowsInView_data()
{
    QTest::addColumn<bool>("shownFirst");
    QTest::newRow("loaded while shown") << true;
    QTest::newRow("loaded before the dialog shows") << false;
}

void TestSortableList::newestRowsInView()
{
    QFETCH(bool, shownFirst);

    QDialog dialog;
    auto* list = new CSortableList(&dialog);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    dialog.resize(300, 200);
    fill(*list, {}, 2);
    if (shownFirst) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    for (int i = 0; i < 1000; ++i)
        list->AddRow(QString::number(i), QStringLiteral("账号"));
    if (!shownFirst) {
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    }
    QTRY_VERIFY(rowInView(*list, 999));
}

void TestSortableList::cellTips_data()
{
    QTest::addColumn<bool>("styled");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tip");

    const QString longText = QStringLiteral("北京市朝阳区建国路八十八号现代城");
    QTest::newRow("cut off") << true << longText << true;
    QTest::newRow("fits") << true << QStringLiteral("京") << false;
    QTest::newRow("cut off, no list style") << false << longText << false;
}

void TestSortableList::cellTips()
{
    QFETCH(bool, styled);
    QFETCH(QString, text);
    QFETCH(bool, tip);

    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());

    CSortableList list;
    if (styled)
        list.ApplyListStyle();
    fill(list, {}, 1);
    list.setColumnWidth(0, 60);
    list.AddRow(text);
    list.resize(200, 100);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    const QPoint at = list.visualRect(list.model()->index(0, 0)).center();
    QHelpEvent help(QEvent::ToolTip, at, list.viewport()->mapToGlobal(at));
    QCoreApplication::sendEvent(list.viewport(), &help);
    QCOMPARE(QToolTip::isVisible(), tip);
    if (tip)
        QCOMPARE(QToolTip::text(), text);
}

void TestSortableList::searchBoxKeepsDialogOpen_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Return") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
}

void TestSortableList::searchBoxKeepsDialogOpen()
{
    QFETCH(int, key);

    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* search = new QLineEdit(&dialog);
    auto* list = new CSortableList(&dialog);
    auto* close = new QPushButton(QStringLiteral("关闭"), &dialog);
    layout->addWidget(search);
    layout->addWidget(list);
    layout->addWidget(close);
    close->setDefault(true);
    QSignalSpy closeClicks(close, &QPushButton::clicked);
    QObject::connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);

    fill(*list, searchRows, 3);
    int foundRow = -1;
    auto* filter = new SearchBoxFilter(search);
    QObject::connect(filter, &SearchBoxFilter::searchRequested, list,
                     [&](const QString& keyword) { list->FindKeyword(keyword, {0, 1}, foundRow); });

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    search->setFocus();
    search->setText(QStringLiteral("赵"));
    QTest::keyClick(search, Qt::Key(key));

    QCOMPARE(foundRow, 3);
    QCOMPARE(closeClicks.count(), 0);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    // Other keys are typed as usual.
    QTest::keyClick(search, Qt::Key_A);
    QCOMPARE(search->text(), QStringLiteral("赵a"));
}

void TestSortableList::accessibleCells()
{
    CSortableList list;
    list.setAccessibleName(QStringLiteral("账号列表"));
    list.InsertColumn(0, QStringLiteral("账号"), 80);
    list.InsertColumn(1, QStringLiteral("名称"), 120);
    list.AddRow(QStringLiteral("A001"), QStringLiteral("张三"));
    list.AddRow(QStringLiteral("A002"), QStringLiteral("李四"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));

    QAccessibleInterface* view = QAccessible::queryAccessibleInterface(&list);
    QVERIFY(view);
    QCOMPARE(view->role(), QAccessible::Table);
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("账号列表"));
    QAccessibleTableInterface* table = view->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->columnCount(), 2);
    QCOMPARE(table->columnDescription(1), QStringLiteral("名称"));
    QAccessibleInterface* cell = table->cellAt(1, 1);
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("李四"));
}

QTEST_MAIN(TestSortableList)
#include "tst_sortablelist.moc"
