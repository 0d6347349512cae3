#include "AccountListDialog.h"

#include "AccountDialog.h"
#include "AccountStore.h"
#include "ui/CsvExportRunner.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"
#include "ui/SearchBoxFilter.h"
#include "ui/SortableList.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
QPushButton* button(QWidget* parent, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setAutoDefault(false); // Enter never ends this dialog
    b->setAccessibleName(text);
    return b;
}
} // namespace

CAccountListDialog::CAccountListDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
    , m_search(new QLineEdit(this))
    , m_add(button(this, QStringLiteral("增加")))
    , m_modify(button(this, QStringLiteral("修改")))
    , m_delete(button(this, QStringLiteral("删除")))
    , m_export(button(this, QStringLiteral("用户信息导出")))
{
    setWindowTitle(QStringLiteral("用户管理"));
    setAccessibleName(windowTitle());
    m_list->setAccessibleName(QStringLiteral("帐号列表"));
    m_list->ApplyListStyle();
    m_list->InsertColumn(0, QStringLiteral("用户名"), 90);
    m_list->InsertColumn(1, QStringLiteral("公司名称"), 90);
    m_list->InsertColumn(2, QStringLiteral("母公司帐号"), 90);
    m_list->InsertColumn(3, QStringLiteral("用户级别"), 90);
    m_list->InsertColumn(4, QStringLiteral("用户状态"), 100);
    m_list->InsertColumn(5, QStringLiteral("开始时间"), 150);
    m_list->InsertColumn(6, QStringLiteral("结束时间"), 150);

    m_search->setAccessibleName(QStringLiteral("查找"));
    auto* searchBox = new SearchBoxFilter(m_search);
    connect(searchBox, &SearchBoxFilter::searchRequested, this, &CAccountListDialog::OnSearch);
    auto* close = button(this, QStringLiteral("关闭"));

    connect(m_add, &QPushButton::clicked, this, &CAccountListDialog::OnAdd);
    connect(m_modify, &QPushButton::clicked, this, &CAccountListDialog::OnModify);
    // The press before a double-click selects the row: open it as 修改 does.
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CAccountListDialog::OnModify);
    connect(m_delete, &QPushButton::clicked, this, &CAccountListDialog::OnDelete);
    connect(m_export, &QPushButton::clicked, this, &CAccountListDialog::OnExport);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QGridLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list), 0, 0, 1, 8);
    layout->addWidget(m_add, 1, 0);
    layout->addWidget(m_modify, 1, 1);
    layout->addWidget(m_delete, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("查找"), this), 1, 3, Qt::AlignRight);
    layout->addWidget(m_search, 1, 4);
    layout->addWidget(m_export, 1, 5);
    layout->setColumnStretch(6, 1);
    layout->addWidget(close, 1, 7);
    resize(820, 520);

    FillAccountList();
}

void CAccountListDialog::FillAccountList()
{
    LoadAccountListRows([this](const QStringList& row) { m_list->AddRow(row); });
}

void CAccountListDialog::reloadAfter(int editorResult)
{
    // Only an editor closed with "关闭" or Escape means "show me the list again".
    if (editorResult == QDialog::Rejected) {
        m_list->DeleteAllRows();
        FillAccountList();
    }
}

void CAccountListDialog::OnAdd()
{
    CAccountDialog editor(QString(), this);
    reloadAfter(ModalDialogs::Run(editor));
}

void CAccountListDialog::OnModify()
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0) {
        MessageBox::showResult(this, QStringLiteral("请选择账号！"));
        return;
    }
    CAccountDialog editor(m_list->ItemText(row, 0), this);
    reloadAfter(ModalDialogs::Run(editor));
}

void CAccountListDialog::OnDelete()
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0) {
        MessageBox::showResult(this, QStringLiteral("请选择账号！"));
        return;
    }
    const QString id = m_list->ItemText(row, 0);
    if (MessageBox::confirm(this, QStringLiteral("是否确认删除帐号%1").arg(id)) != MessageBox::Ok)
        return;
    const WriteResult result = DeleteAccount(id);
    if (!result.ok()) {
        MessageBox::showResult(this, QStringLiteral("删除失败！\n") + result.error);
        return;
    }
    m_list->DeleteRow(row);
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
