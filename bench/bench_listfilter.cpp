// Types into the filter box of a shown list of 100,000 rows, key by key, and
// measures for every keystroke how long the window stood still: from the key
// until the list is painted again. The floor, measured in the same run, is
// the least any filter must do for such a key: look at every cell of every
// row once for the text, then paint the list. The goal: no keystroke above
// 100 ms.
#include "BenchSupport.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"
#include "ui/SortableListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Rows = 100000;

QList<QStringList> makeRows()
{
    const QString provinces = QStringLiteral("沪京粤浙苏鲁川豫鄂湘");
    const QStringList makers = {QStringLiteral("华强电子"), QStringLiteral("深圳赛格"), QStringLiteral("北斗星通"),
                                QStringLiteral("Tolvane GPS"), QStringLiteral("中兴通讯")};
    QList<QStringList> rows;
    rows.reserve(Rows);
    for (int i = 0; i < Rows; ++i) {
        const int scrambled = int((i * 7919LL) % Rows);
        rows.append({QString::number(13800000000LL + scrambled), QStringLiteral("GPS%1").arg(scrambled),
                     QStringLiteral("GPRS"), makers.at(i % makers.size()), QStringLiteral("车%1").arg(i),
                     provinces.at(i % provinces.size()) + QStringLiteral("A%1").arg(scrambled, 5, 10, QLatin1Char('0'))});
    }
    return rows;
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    MessageBoxes::setTestMode(true);

    QWidget window;
    auto* list = new CSortableList(&window);
    list->setObjectName(QStringLiteral("vehicles"));
    list->ApplyListStyle();
    for (const char* title : {"SIM卡号", "机器号", "通讯模式", "厂商", "车辆编号", "车牌号码"})
        list->InsertColumn(list->model()->columnCount(), QString::fromUtf8(title), 110);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(ListFilterBox::Wrap(list));
    window.resize(1000, 700);
    window.show();
    for (const QStringList& row : makeRows())
        list->AddRow(row);
    QCoreApplication::processEvents();
    auto* edit = window.findChild<QLineEdit*>(QStringLiteral("vehiclesFilter"));

    // The floor: every cell looked at once, then a paint.
    double floorMs = 0;
    {
        const SortableListModel* model = list->ListModel();
        const QString needle = QStringLiteral("沪");
        QElapsedTimer t;
        t.start();
        int hits = 0;
        for (int r = 0; r < model->rowCount(); ++r) {
            for (int c = 0; c < 6; ++c) {
                if (model->TextView(r, c).contains(needle, Qt::CaseInsensitive)) {
                    ++hits;
                    break;
                }
            }
        }
        window.repaint();
        floorMs = t.nsecsElapsed() / 1e6;
        std::printf("floor: scan of %d rows (%d hits) and a paint: %.1f ms\n", Rows, hits, floorMs);
    }

    struct Key
    {
        const char* what;
        QString text; // empty: Backspace
    };
    const std::vector<Key> keys = {
        {"type 沪 (first key: all rows looked at)", QStringLiteral("沪")},
        {"type A (narrowing: shown rows only)", QStringLiteral("A")},
        {"type 1", QStringLiteral("1")},
        {"type 2", QStringLiteral("2")},
        {"Backspace (widening: all rows again)", QString()},
        {"Backspace", QString()},
        {"Backspace", QString()},
        {"Backspace (empty: every row shown)", QString()},
        {"type 8 (most rows match)", QStringLiteral("8")},
        {"type 0", QStringLiteral("0")},
        {"Escape (empty: every row shown)", QStringLiteral("\x1b")},
    };
    std::printf("%-44s %8s %10s %9s\n", "keystroke", "ms", "shown", "/ floor");
    double worst = 0;
    for (const Key& key : keys) {
        QElapsedTimer t;
        t.start();
        if (key.text.isEmpty()) {
            edit->backspace();
        } else if (key.text == QLatin1String("\x1b")) {
            edit->clear();
        } else {
            edit->insert(key.text);
        }
        window.repaint();
        QCoreApplication::processEvents();
        const double ms = t.nsecsElapsed() / 1e6;
        worst = std::max(worst, ms);
        std::printf("%-44s %8.1f %10d %9.2f\n", key.what, ms, list->ShownRowCount(), ms / floorMs);
    }
    std::printf("longest keystroke: %.1f ms (goal: at most 100 ms); peak RSS %.0f MiB\n", worst, peakRssMiB());
    return 0;
}
