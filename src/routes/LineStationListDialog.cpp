/*
 * Shows every stored station in a sortable, filterable list, loaded once from RouteStore when the
 * dialog is built, and routes its buttons. Add opens the add dialog modally. Delete confirms, then
 * removes the selected row's SIM-and-line pair. The line map builds a station record from the
 * selected row's cells and hands it to the map window. Column positions are fixed by the order set
 * in the constructor, and ColumnHeaders(), the two column constants and StationRecord's field
 * order must keep matching it.
 */
#include "LineStationListDialog.h"

#include "LineMapWindow.h"
#include "LineStationAddDialog.h"
#include "RouteStore.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QPushButton>

using namespace FormParts;

namespace {
// Indexes into the column order set in the constructor; if that order changes without these, the
// delete would go by the wrong key.
enum { SimColumn = 1, LineColumn = 2 };
}

CLineStationListDialog::CLineStationListDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("线路站点信息表"));
    setAccessibleName(windowTitle());
    // Column 5 holds the longitude under the header the service's users know.
    // ColumnHeaders() repeats these texts.
    ListParts::SetColumns(m_list, QStringLiteral("线路站点列表"), QStringLiteral("stations"),
                          {{u"站点名称", 90},
                           {u"DTU的SIM卡号", 100},
                           {u"线路名称", 60},
                           {u"上下行", 60},
                           {u"纬度", 100},
                           {u"精度", 100},
                           {u"站点方向", 60},
                           {u"站点序号", 60}});

    QPushButton* add = FormButton(this, QStringLiteral("增加"), QStringLiteral("add"));
    QPushButton* remove = FormButton(this, QStringLiteral("删除"), QStringLiteral("delete"));
    QPushButton* lineMap = FormButton(this, QStringLiteral("线路图"), QStringLiteral("lineMap"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));
    connect(lineMap, &QPushButton::clicked, this, &CLineStationListDialog::OnLineMap);
    connect(add, &QPushButton::clicked, this, &CLineStationListDialog::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CLineStationListDialog::DeleteLineStation);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    // The filter box wraps the list and spans all five grid columns below it; column 3 takes the
    // stretch that pushes "关闭" to the right edge.
    layout->addWidget(ListFilterBox::Wrap(m_list), 0, 0, 1, 5);
    layout->addWidget(add, 1, 0);
    layout->addWidget(remove, 1, 1);
    layout->addWidget(lineMap, 1, 2);
    layout->setColumnStretch(3, 1);
    layout->addWidget(close, 1, 4);
    resize(700, 380); // every column in view

    // Rows are filled only here, after the columns exist; neither an add nor the map reloads them.
    LoadLineStations();
}

QStringList CLineStationListDialog::ColumnHeaders()
{
    return {QStringLiteral("站点名称"), QStringLiteral("DTU的SIM卡号"), QStringLiteral("线路名称"),
            QStringLiteral("上下行"),   QStringLiteral("纬度"),         QStringLiteral("精度"),
            QStringLiteral("站点方向"), QStringLiteral("站点序号")};
}

void CLineStationListDialog::LoadLineStations()
{
    // A list that cannot be read stays empty, without a message.
    m_list->ReplaceRows(RouteStore::LoadLineStationRows);
}

// Enter is taken over only while the list has focus; anywhere else it falls through to QDialog's
// own handling, which presses the default button.
void CLineStationListDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter in the list is this dialog's OK: nothing to save, it just ends.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_list->hasFocus()) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CLineStationListDialog::OnAdd()
{
    // The list is not reloaded afterwards: new stations show when it opens again.
    CLineStationAddDialog adder(this);
    ModalDialogs::Run(adder);
}

void CLineStationListDialog::DeleteLineStation()
{
    // A negative row means nothing is selected.
    const int row = m_list->FirstSelectedRow();
    if (row < 0) {
        MessageBoxes::showResult(this, QStringLiteral("请选择站点！"));
        return;
    }
    // A station is known by its SIM number together with its line.
    const QString sim = m_list->ItemText(row, SimColumn);
    const QString line = m_list->ItemText(row, LineColumn);
    // The prompt names only the SIM number, but the delete goes by SIM and line together. The
    // lambda captures sim and line by reference, so it must run before this method returns.
    ListParts::ConfirmDeleteAndDrop(this, m_list, row, QStringLiteral("是否确认删除%1的记录").arg(sim),
                                    [&] { return RouteStore::DeleteLineStation(sim, line); },
                                    QStringLiteral("删除失败！"), MessageBoxes::NoIcon);
}

void CLineStationListDialog::OnLineMap()
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0) {
        MessageBoxes::showResult(this, QStringLiteral("请先选择一个站点，再看它所在线路的线路图！"));
        return;
    }
    const auto cell = [&](int column) { return m_list->ItemText(row, column); };
    // The brace order follows StationRecord's field order, which is the list's column order, so
    // cell 2 lands in lineName; the map window then highlights the station equal to this one in
    // every column.
    const RouteStore::StationRecord station{cell(0), cell(1), cell(2), cell(3), cell(4), cell(5), cell(6), cell(7)};
    CLineMapWindow::Open(this, station.lineName, station);
}
