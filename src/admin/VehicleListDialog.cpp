#include "VehicleListDialog.h"

#include "VehicleDialog.h"
#include "VehicleImportDialog.h"
#include "VehicleStore.h"
#include "ui/CsvExportRunner.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SearchBoxFilter.h"
#include "ui/SortableList.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace FormParts;

namespace {
const QString kNoSelection = QStringLiteral("请选择账号！");
}

CVehicleListDialog::CVehicleListDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("车辆管理"));
    setAccessibleName(windowTitle());
    ListParts::SetColumns(m_list, QStringLiteral("车辆列表"), QStringLiteral("vehicles"),
                          {{u"SIM卡号", 100}, {u"机器号", 110}, {u"通讯模式", 100}, {u"厂商", 110},
                           {u"车辆编号", 100}, {u"车牌号码", 120}});
    connect(m_list, &CSortableList::doubleClicked, this, &CVehicleListDialog::OnModify);

    // No button reacts to Enter (FormButton never makes one default).
    QPushButton* add = FormButton(this, QStringLiteral("增加"), QStringLiteral("add"));
    QPushButton* modify = FormButton(this, QStringLiteral("修改"), QStringLiteral("modify"));
    QPushButton* remove = FormButton(this, QStringLiteral("删除"), QStringLiteral("delete"));
    m_search = FormLineEdit(this, QStringLiteral("查找"), QStringLiteral("search"));
    auto* searchBox = new SearchBoxFilter(m_search);
    QPushButton* exportButton = FormButton(this, QStringLiteral("导出车辆数据"), QStringLiteral("export"));
    QPushButton* importButton = FormButton(this, QStringLiteral("导入车辆"), QStringLiteral("import"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));

    connect(add, &QPushButton::clicked, this, &CVehicleListDialog::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CVehicleListDialog::OnModify);
    connect(remove, &QPushButton::clicked, this, &CVehicleListDialog::OnDelete);
    connect(searchBox, &SearchBoxFilter::searchRequested, this, &CVehicleListDialog::OnSearch);
    connect(exportButton, &QPushButton::clicked, this, &CVehicleListDialog::OnExport);
    connect(importButton, &QPushButton::clicked, this, &CVehicleListDialog::OnImport);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* searchLabel = new QLabel(QStringLiteral("查找"), this);
    searchLabel->setBuddy(m_search);
    auto* layout = new QGridLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list), 0, 0, 1, 9);
    layout->addWidget(add, 1, 0);
    layout->addWidget(modify, 1, 1);
    layout->addWidget(remove, 1, 2);
    layout->addWidget(searchLabel, 1, 3, Qt::AlignRight);
    layout->addWidget(m_search, 1, 4);
    layout->addWidget(exportButton, 1, 5);
    layout->addWidget(importButton, 1, 6);
    layout->setColumnStretch(7, 1);
    layout->addWidget(close, 1, 8);
    resize(720, 520);

    FillVehicleList();
}

void CVehicleListDialog::FillVehicleList()
{
    m_list->ReplaceRows(LoadVehicleListRows);
    // An ordinary row: it sorts, is found and can be deleted like the others.
    m_list->AddRow(QStringLiteral("车辆总数%1").arg(m_list->rowCount()));
}

void CVehicleListDialog::reject()
{
}

void CVehicleListDialog::runEditor(const QString& simId)
{
    CVehicleDialog editor(simId, this);
    ListParts::ReloadIfCancelled(ModalDialogs::Run(editor), [this] { FillVehicleList(); });
}

void CVehicleListDialog::OnAdd()
{
    runEditor(QString());
}

void CVehicleListDialog::OnModify()
{
    QString sim;
    int row = -1;
    if (ListParts::SelectedKey(this, m_list, kNoSelection, sim, row))
        runEditor(sim);
}

void CVehicleListDialog::OnDelete()
{
    QString sim;
    int row = -1;
    if (!ListParts::SelectedKey(this, m_list, kNoSelection, sim, row))
        return;
    // The total row keeps its count until the next load.
    ListParts::ConfirmCheckedDelete(this, m_list, row, QStringLiteral("是否确认删除卡号为%1的车辆").arg(sim),
                                    DeleteVehicleAsListed);
}

void CVehicleListDialog::OnSearch(const QString& keyword)
{
    int found = -1;
    m_list->FindKeyword(keyword, {0, 1, 4, 5}, found);
}

void CVehicleListDialog::OnExport()
{
    CsvExportRunner::RunExportWithDialog(this, ExportKind::Vehicles, m_exportPath);
}

void CVehicleListDialog::OnImport()
{
    const QString path = CVehicleImportDialog::ChooseImportFile(this);
    if (path.isEmpty())
        return;
    const VehicleImport::Preview preview = CVehicleImportDialog::LoadPreview(this, path);
    if (preview.cancelled)
        return;
    if (!preview.ok) {
        MessageBoxes::showResult(this, QStringLiteral("无法导入：%1").arg(preview.error));
        return;
    }
    CVehicleImportDialog dialog(path, preview, this);
    if (ModalDialogs::Run(dialog) == QDialog::Accepted) {
        FillVehicleList();
    }
}
