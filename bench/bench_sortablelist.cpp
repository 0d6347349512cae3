// Loads 100,000 rows of five columns into a shown sortable list, sorts by a
// numeric and a text column, searches for a row near the end and for a
// keyword that is nowhere, and empties the list. For every step it prints the
// step's own time, the longest time the event loop went without a turn from
// the start of the step until its repaint was done, and the peak memory.
#include "BenchSupport.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <numeric>
#include <random>
#include <vector>


namespace {

// Row count for the whole run; also gives the expected hit row, Rows - 10 = 99990, checked at the
// end.
constexpr int Rows = 100000;

// Realistic rows: SIM number, plate, account holder, manufacturer, date.
std::vector<QStringList> makeRows()
{
    // Both generators have fixed seeds, so every run builds identical rows and timings stay
    // comparable between runs.
    QRandomGenerator random(20120726);
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐");
    const QString givens = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英");
    const QString provinces = QStringLiteral("沪京粤浙苏鲁川豫鄂湘");
    const QStringList makers = {QStringLiteral("华强电子"), QStringLiteral("深圳赛格"),
                                QStringLiteral("北斗星通"), QStringLiteral("Tolvane GPS"),
                                QStringLiteral("Garmin"), QStringLiteral("中兴通讯")};
    // SIM suffixes are a shuffled permutation of 0..Rows-1, so every number is unique and the rows
    // start out unsorted. Each number is 13800000000 plus a suffix below 100000, so all have 11
    // digits, e.g. suffix 42 gives "13800000042".
    std::vector<int> sims(Rows);
    std::iota(sims.begin(), sims.end(), 0);
    std::shuffle(sims.begin(), sims.end(), std::mt19937(7));

    std::vector<QStringList> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        // A plate is one province character, a letter from A to H, then five digits: seven
        // characters in all.
        QString plate = provinces.at(random.bounded(provinces.size()));
        plate += QChar(u'A' + random.bounded(8));
        for (int k = 0; k < 5; ++k)
            plate += QChar(u'0' + random.bounded(10));
        QString name = surnames.at(random.bounded(surnames.size()));
        // bounded(2) yields 0 or 1, so a name has one surname plus one or two given characters.
        for (int k = 0, n = 1 + random.bounded(2); k < n; ++k)
            name += givens.at(random.bounded(givens.size()));
        // Each field is zero-padded to two digits. Days stop at 28, so the date is valid in every
        // month.
        const QString date = QStringLiteral("2012-%1-%2 %3:%4:%5")
                                 .arg(1 + random.bounded(12), 2, 10, QLatin1Char('0'))
                                 .arg(1 + random.bounded(28), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(24), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(60), 2, 10, QLatin1Char('0'))
                                 .arg(random.bounded(60), 2, 10, QLatin1Char('0'));
        rows.push_back({QString::number(13800000000LL + sims[size_t(i)]), plate, name,
                        makers.at(random.bounded(makers.size())), date});
    }
    return rows;
}

// Measures the longest stretch between two turns of the event loop.
class LoopWatch : public QObject
{
public:
    // A zero-interval timer fires once per event-loop turn while the loop is free. While a step
    // blocks the loop, no timeouts arrive, so the next timeout measures the whole blocked stretch.
    LoopWatch()
    {
        m_clock.start();
        m_timer.setInterval(0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    void reset()
    {
        // Restarts the gap from now, so idle time before a step is not charged to it.
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    double longestMs() const { return m_longest / 1e6; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

struct Step
{
    const char* name;
    std::function<void()> run;
};

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    MessageBoxes::setTestMode(true);

    // Heap is read before and after building the source rows, so the data's own share can be told
    // apart from the list's.
    const double baseHeap = heapInUseMiB();
    std::vector<QStringList> rows = makeRows();
    const double dataHeap = heapInUseMiB();

    CSortableList list;
    list.setAccessibleName(QStringLiteral("车辆列表"));
    list.ApplyListStyle();
    list.InsertColumn(0, QStringLiteral("SIM卡号"), 110);
    list.InsertColumn(1, QStringLiteral("车牌号"), 90);
    list.InsertColumn(2, QStringLiteral("车主"), 80);
    list.InsertColumn(3, QStringLiteral("厂商"), 100);
    list.InsertColumn(4, QStringLiteral("安装日期"), 140);
    list.resize(1000, 700);
    list.show();

    LoopWatch watch;
    QString nearEnd;
    int hitRow = -1;
    int missRow = -1;
    // Steps run strictly in this order. The search steps depend on the holder-name sort having set
    // nearEnd.
    const std::vector<Step> steps = {
        {"load 100,000 rows (AddRow)",
         [&] {
             for (const QStringList& row : rows)
                 list.AddRow(row);
         }},
        {"sort by SIM number, ascending", [&] { list.SortByColumn(0); }},
        {"sort by SIM number, descending", [&] { list.SortByColumn(0); }},
        {"sort by holder name (GB18030)",
         [&] {
             list.SortByColumn(2);
             // Takes column 0 of the tenth row from the end in the current sorted order. The hit
             // search should then find it at row 99990.
             nearEnd = list.ItemText(Rows - 10, 0);
         }},
        {"FindKeyword, hit 10 rows from the end",
         [&] { list.FindKeyword(nearEnd, {1, 2, 0}, hitRow); }},
        {"FindKeyword, no match", [&] { list.FindKeyword(QStringLiteral("不存在"), {0, 1, 2, 3, 4}, missRow); }},
        {"DeleteAllRows", [&] { list.DeleteAllRows(); }},
    };

    std::printf("rows: %d x 5 columns; heap in use before the source data %.1f MiB, with it %.1f MiB\n",
                Rows, baseHeap, dataHeap);
    std::printf("%-40s %9s %15s %9s %9s %10s\n", "step", "step ms", "longest gap ms", "heap MiB",
                "RSS MiB", "peak MiB");

    size_t next = 0;
    // Each step runs inside a timer callback, so the event loop is live around it. After 300 ms
    // the row is printed and the next step is chained. Once all steps are done, the loop quits.
    std::function<void()> runNext = [&] {
        if (next == steps.size()) {
            app.quit();
            return;
        }
        // The step is advanced before it runs, so a chained call always starts the following step.
        // The name is copied into the delayed lambda by value.
        const Step& step = steps[next++];
        watch.reset();
        QElapsedTimer timer;
        timer.start();
        step.run();
        const double ms = timer.nsecsElapsed() / 1e6;
        // Let the repaint and any queued work happen before reading the gap.
        QTimer::singleShot(300, &app, [&, name = step.name, ms] {
            std::printf("%-40s %9.1f %15.1f %9.1f %9.1f %10.1f\n", name, ms, watch.longestMs(),
                        heapInUseMiB(), currentRssMiB(), peakRssMiB());
            std::fflush(stdout);
            runNext();
        });
    };
    // This first delay lets the shown window paint before any step, so the initial show is not
    // counted in the load step's gap.
    QTimer::singleShot(300, &app, runNext);
    app.exec();

    // hitRow and missRow start at -1, so a -1 here means the search left its result unset.
    std::printf("FindKeyword: hit at row %d (expected %d), miss gave %d\n", hitRow, Rows - 10, missRow);
    return 0;
}
