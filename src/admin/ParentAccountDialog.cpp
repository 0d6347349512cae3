#include "ParentAccountDialog.h"

#include "AccountStore.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

CParentAccountDialog::CParentAccountDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("用户账号"));
    setAccessibleName(windowTitle());
    ListParts::SetColumns(m_list, QStringLiteral("母账号列表"), QStringLiteral("parents"),
                          {{u"用户名", 120}, {u"公司名称", 130}});

    QPushButton* ok = FormParts::FormButton(this, QStringLiteral("确定"), QStringLiteral("ok"));
    ok->setDefault(true);
    QPushButton* close = FormParts::FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));
    connect(ok, &QPushButton::clicked, this, &CParentAccountDialog::OnOK);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_list, &QAbstractItemView::doubleClicked, this, &CParentAccountDialog::OnOK);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list));
    layout->addLayout(buttons);
    resize(320, 360);

    // A load cut short by a lost server has told the user (the recordset does).
    (void)m_list->ReplaceRows(LoadParentCandidateRows);
}

void CParentAccountDialog::OnOK()
{
    QString id;
    int row = -1;
    if (!ListParts::SelectedKey(this, m_list, QStringLiteral("请选择账号！"), id, row))
        return;
    m_chosenUserId = id;
    accept();
}
