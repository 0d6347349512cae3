#include "VehicleLineListDialog.h"

#include "LineMapWindow.h"
#include "RouteStore.h"
#include "VehicleLineAddDialog.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace FormParts;

namespace {
enum { LineColumn = 1 };
}

CVehicleLineListDialog::CVehicleLineListDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("车辆线路对应表"));
    setAccessibleName(windowTitle());
    ListParts::SetColumns(m_list, QStringLiteral("车辆线路列表"), QStringLiteral("vehicleLines"),
                          {{u"SIM卡号", 120}, {u"所属线路", 90}});

    QPushButton* add = FormButton(this, QStringLiteral("增加"), QStringLiteral("add"));
    QPushButton* remove = FormButton(this, QStringLiteral("删除"), QStringLiteral("delete"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));
    connect(add, &QPushButton::clicked, this, &CVehicleLineListDialog::OnAdd);
    connect(remove, &QPushButton::clicked, this, &CVehicleLineListDialog::DeleteVehicleLine);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // The press before a double-click selects the row: its line's picture opens.
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CVehicleLineListDialog::OnLineMap);

    // Part of the dialog's layout, but without a task here: hidden, no action.
    QPushButton* modify = FormButton(this, QStringLiteral("修改"), QStringLiteral("modify"));
    QLineEdit* search = FormLineEdit(this, QStringLiteral("查找"), QStringLiteral("search"));
    QLabel* searchLabel = new QLabel(QStringLiteral("查找"), this);
    QPushButton* exportButton = FormButton(this, QStringLiteral("导出车辆数据"), QStringLiteral("export"));
    for (QWidget* w : {static_cast<QWidget*>(modify), static_cast<QWidget*>(search),
                       static_cast<QWidget*>(searchLabel), static_cast<QWidget*>(exportButton)})
        w->hide();

    auto* layout = new QGridLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list), 0, 0, 1, 5);
    layout->addWidget(add, 1, 0);
    layout->addWidget(remove, 1, 1);
    layout->setColumnStretch(2, 1);
    layout->addWidget(close, 1, 4);
    resize(520, 340);

    LoadVehicleLines();
}

void CVehicleLineListDialog::LoadVehicleLines()
{
    // A list that cannot be read stays empty, without a message.
    m_list->ReplaceRows(RouteStore::LoadVehicleLineRows);
}

void CVehicleLineListDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter in the list is this dialog's OK: nothing to save, it just ends.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && m_list->hasFocus()) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CVehicleLineListDialog::OnAdd()
{
    // The list is not reloaded afterwards: new lines show when it opens again.
    CVehicleLineAddDialog adder(this);
    ModalDialogs::Run(adder);
}

void CVehicleLineListDialog::DeleteVehicleLine()
{
    QString sim;
    int row = -1;
    if (!ListParts::SelectedKey(this, m_list, QStringLiteral("请选择账号！"), sim, row))
        return;
    ListParts::ConfirmDeleteAndDrop(this, m_list, row, QStringLiteral("是否确认删除%1的记录").arg(sim),
                                    [&] { return RouteStore::DeleteVehicleLine(sim); },
                                    QStringLiteral("删除失败！"), MessageBoxes::NoIcon);
}

void CVehicleLineListDialog::OnLineMap()
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0)
        return;
    CLineMapWindow::Open(this, m_list->ItemText(row, LineColumn), {});
}
