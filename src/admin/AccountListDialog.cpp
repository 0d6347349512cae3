#include "AccountListDialog.h"

#include "AccountDialog.h"
#include "AccountStore.h"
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

using FormParts::FormButton;

CAccountListDialog::CAccountListDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
    , m_search(FormParts::FormLineEdit(this, QStringLiteral("查找"), QStringLiteral("search")))
{
    setWindowTitle(QStringLiteral("用户管理"));
    setAccessibleName(windowTitle());
    ListParts::SetColumns(m_list, QStringLiteral("帐号列表"), QStringLiteral("accounts"),
                          {{u"用户名", 90},
                           {u"公司名称", 90},
                           {u"母公司帐号", 90},
                           {u"用户级别", 90},
                           {u"用户状态", 100},
                           {u"开始时间", 150},
                           {u"结束时间", 150}});

    auto* searchBox = new SearchBoxFilter(m_search);
    connect(searchBox, &SearchBoxFilter::searchRequested, this, &CAccountListDialog::OnSearch);

    // No button is default: Enter never ends this dialog.
    QPushButton* add = FormButton(this, QStringLiteral("增加"), QStringLiteral("add"));
    QPushButton* modify = FormButton(this, QStringLiteral("修改"), QStringLiteral("modify"));
    QPushButton* remove = FormButton(this, QStringLiteral("删除"), QStringLiteral("delete"));
    QPushButton* exportButton = FormButton(this, QStringLiteral("用户信息导出"), QStringLiteral("export"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));
    connect(add, &QPushButton::clicked, this, &CAccountListDialog::OnAdd);
    connect(modify, &QPushButton::clicked, this, &CAccountListDialog::OnModify);
    // The press before a double-click selects the row: open it as 修改 does.
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CAccountListDialog::OnModify);
    connect(remove, &QPushButton::clicked, this, &CAccountListDialog::OnDelete);
    connect(exportButton, &QPushButton::clicked, this, &CAccountListDialog::OnExport);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* searchLabel = new QLabel(QStringLiteral("查找"), this);
    searchLabel->setBuddy(m_search);

    auto* layout = new QGridLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list), 0, 0, 1, 8);
    layout->addWidget(add, 1, 0);
    layout->addWidget(modify, 1, 1);
    layout->addWidget(remove, 1, 2);
    layout->addWidget(searchLabel, 1, 3, Qt::AlignRight);
    layout->addWidget(m_search, 1, 4);
    layout->addWidget(exportButton, 1, 5);
    layout->setColumnStretch(6, 1);
    layout->addWidget(close, 1, 7);
    resize(820, 520);

    FillAccountList();
}

void CAccountListDialog::FillAccountList()
{
    // A load cut short by a lost server has told the user (the recordset
    // does); the list keeps what was read.
    (void)m_list->ReplaceRows(LoadAccountListRows);
}

void CAccountListDialog::OnAdd()
{
    CAccountDialog editor(QString(), this);
    ListParts::ReloadIfCancelled(ModalDialogs::Run(editor), [this] { FillAccountList(); });
}

void CAccountListDialog::OnModify()
{
    QString id;
    int row = -1;
    if (!ListParts::SelectedKey(this, m_list, QStringLiteral("请选择账号！"), id, row))
        return;
    CAccountDialog editor(id, this);
    ListParts::ReloadIfCancelled(ModalDialogs::Run(editor), [this] { FillAccountList(); });
}

void CAccountListDialog::OnDelete()
{
    QString id;
    int row = -1;
    if (!ListParts::SelectedKey(this, m_list, QStringLiteral("请选择账号！"), id, row))
        return;
    ListParts::ConfirmCheckedDelete(this, m_list, row, QStringLiteral("是否确认删除帐号%1").arg(id),
                                    DeleteAccountAsListed);
}

void CAccountListDialog::OnSearch(const QString& keyword)
{
    int found = -1;
    m_list->FindKeyword(keyword, {0, 1}, found);
}

void CAccountListDialog::OnExport()
{
    CsvExportRunner::RunExportWithDialog(this, ExportKind::Accounts, m_exportPath);
}
