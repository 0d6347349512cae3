#include "ParentAccountDialog.h"

#include "AccountStore.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBox.h"
#include "ui/SortableList.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

CParentAccountDialog::CParentAccountDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("用户账号"));
    setAccessibleName(windowTitle());
    m_list->setAccessibleName(QStringLiteral("母账号列表"));
    m_list->ApplyListStyle();
    m_list->InsertColumn(0, QStringLiteral("用户名"), 120);
    m_list->InsertColumn(1, QStringLiteral("公司名称"), 130);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    ok->setAccessibleName(ok->text());
    close->setAccessibleName(close->text());
    connect(ok, &QPushButton::clicked, this, &CParentAccountDialog::OnOK);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CParentAccountDialog::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list));
    layout->addWidget(buttons);
    resize(320, 360);

    LoadParentCandidateRows([this](const QStringList& row) { m_list->AddRow(row); });
}

void CParentAccountDialog::OnOK()
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0) {
        MessageBox::showResult(this, QStringLiteral("请选择账号！"));
        return;
    }
    m_chosenUserId = m_list->ItemText(row, 0);
    accept();
}
