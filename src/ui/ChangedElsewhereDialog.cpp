#include "ChangedElsewhereDialog.h"

#include "FormParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CChangedElsewhereDialog::CChangedElsewhereDialog(const QString& heading, const QStringList& changes, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("修改冲突"));
    setAccessibleName(windowTitle());

    auto* head = new QLabel(heading, this);
    head->setObjectName(QStringLiteral("heading"));
    head->setWordWrap(true);
    auto* list = new QLabel(changes.join(QLatin1Char('\n')), this);
    list->setObjectName(QStringLiteral("changes"));
    list->setWordWrap(true);
    list->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* how = new QLabel(QStringLiteral("尚未保存任何内容。\n合并：保留他人的修改，再加上您的修改。\n"
                                          "用我的覆盖：只保留您编辑的分配，他人的修改将被撤销。"),
                           this);
    how->setWordWrap(true);

    auto* merge = FormParts::FormButton(this, QStringLiteral("合并"), QStringLiteral("merge"));
    auto* overwrite = FormParts::FormButton(this, QStringLiteral("用我的覆盖"), QStringLiteral("overwrite"));
    auto* back = FormParts::FormButton(this, QStringLiteral("返回"), QStringLiteral("back"));
    connect(merge, &QPushButton::clicked, this, [this] {
        m_choice = Merge;
        accept();
    });
    connect(overwrite, &QPushButton::clicked, this, [this] {
        m_choice = Overwrite;
        accept();
    });
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    // Escape and the close box come here too.
    connect(this, &QDialog::rejected, this, [this] { m_choice = Back; });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(merge);
    buttons->addWidget(overwrite);
    buttons->addStretch(1);
    buttons->addWidget(back);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(head);
    layout->addWidget(list, 1);
    layout->addWidget(how);
    layout->addLayout(buttons);
    resize(480, 240);
    back->setFocus();
}
