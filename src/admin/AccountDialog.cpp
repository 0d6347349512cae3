#include "AccountDialog.h"

#include "ParentAccountDialog.h"
#include "ui/FormParts.h"
#include "ui/MessageBox.h"
#include "ui/ModalDialogs.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QLineEdit* edit(QWidget* parent, const QString& label)
{
    auto* e = new QLineEdit(parent);
    e->setAccessibleName(label);
    return e;
}

QDateTimeEdit* datePicker(QWidget* parent, const QString& label)
{
    auto* d = new QDateTimeEdit(parent);
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    d->setAccessibleName(label);
    return d;
}

// Digits only, as many as a 64-bit number holds.
void digitsOnly(QLineEdit* e)
{
    FormParts::SetNumberInput(e);
}

QString label(const QString& text)
{
    return text + QStringLiteral("：");
}
} // namespace

CAccountDialog::CAccountDialog(const QString& editedUserId, QWidget* parent)
    : QDialog(parent)
    , m_editedUserId(editedUserId)
{
    setWindowTitle(QStringLiteral("用户信息"));
    setAccessibleName(windowTitle());

    m_id = edit(this, QStringLiteral("用户账号"));
    m_password = edit(this, QStringLiteral("用户密码"));
    m_password->setEchoMode(QLineEdit::Password);
    auto* reveal = new QToolButton(this);
    reveal->setText(QStringLiteral("显示"));
    reveal->setAccessibleName(QStringLiteral("显示密码"));
    reveal->setToolTip(QStringLiteral("按住时显示密码"));
    connect(reveal, &QToolButton::pressed, this, [this] { m_password->setEchoMode(QLineEdit::Normal); });
    connect(reveal, &QToolButton::released, this, [this] { m_password->setEchoMode(QLineEdit::Password); });

    m_parent = edit(this, QStringLiteral("母账号"));
    m_choose = new QPushButton(QStringLiteral("…"), this);
    m_choose->setAccessibleName(QStringLiteral("选择母账号"));
    m_choose->setAutoDefault(false);
    connect(m_choose, &QPushButton::clicked, this, &CAccountDialog::OnChooseParent);

    m_level = new QComboBox(this);
    m_level->setEditable(true);
    m_level->setInsertPolicy(QComboBox::NoInsert);
    m_level->addItems(AccountEditorLevels());
    m_level->setCurrentIndex(1);
    m_level->setAccessibleName(QStringLiteral("账号级别"));

    m_state = edit(this, QStringLiteral("账号状态"));
    m_begin = datePicker(this, QStringLiteral("开始时间"));
    m_end = datePicker(this, QStringLiteral("结束时间"));
    m_company = edit(this, QStringLiteral("公司名称"));
    m_address = edit(this, QStringLiteral("单位地址"));
    m_contact = edit(this, QStringLiteral("联系人"));
    m_phone = edit(this, QStringLiteral("联系电话"));
    m_mobile = edit(this, QStringLiteral("联系手机"));
    digitsOnly(m_phone);
    digitsOnly(m_mobile);
    m_remark = edit(this, QStringLiteral("备注"));

    auto* identity = new QGroupBox(QStringLiteral("用户标示"), this);
    auto* identityForm = new QFormLayout(identity);
    identityForm->addRow(label(QStringLiteral("用户账号")), m_id);
    auto* passwordRow = new QHBoxLayout;
    passwordRow->addWidget(m_password);
    passwordRow->addWidget(reveal);
    identityForm->addRow(label(QStringLiteral("用户密码")), passwordRow);

    auto* properties = new QGroupBox(QStringLiteral("账号属性"), this);
    auto* propertiesForm = new QFormLayout(properties);
    auto* parentRow = new QHBoxLayout;
    parentRow->addWidget(m_parent);
    parentRow->addWidget(m_choose);
    propertiesForm->addRow(label(QStringLiteral("母账号")), parentRow);
    propertiesForm->addRow(label(QStringLiteral("账号级别")), m_level);
    propertiesForm->addRow(label(QStringLiteral("账号状态")), m_state);
    propertiesForm->addRow(label(QStringLiteral("开始时间")), m_begin);
    propertiesForm->addRow(label(QStringLiteral("结束时间")), m_end);

    auto* company = new QGroupBox(QStringLiteral("公司信息"), this);
    auto* companyForm = new QFormLayout(company);
    companyForm->addRow(label(QStringLiteral("公司名称")), m_company);
    companyForm->addRow(label(QStringLiteral("单位地址")), m_address);
    companyForm->addRow(label(QStringLiteral("联系人")), m_contact);
    companyForm->addRow(label(QStringLiteral("联系电话")), m_phone);
    companyForm->addRow(label(QStringLiteral("联系手机")), m_mobile);
    companyForm->addRow(label(QStringLiteral("备注")), m_remark);

    // Enter in a field saves, as "确定" does; only "关闭" or Escape end it.
    m_save = new QPushButton(QStringLiteral("确定"), this);
    m_save->setDefault(true);
    m_save->setAccessibleName(m_save->text());
    connect(m_save, &QPushButton::clicked, this, &CAccountDialog::OnSave);
    auto* close = new QPushButton(QStringLiteral("关闭"), this);
    close->setAutoDefault(false);
    close->setAccessibleName(close->text());
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(identity);
    layout->addWidget(properties);
    layout->addWidget(company);
    layout->addLayout(buttons);

    AccountRecord account;
    account.beginTime = account.endTime = QDateTime::currentDateTime();
    if (!m_editedUserId.isEmpty()) {
        account.userId = m_editedUserId;
        LoadAccount(m_editedUserId, account);
    }
    showAccount(account);
}

void CAccountDialog::showAccount(const AccountRecord& a)
{
    m_id->setText(a.userId);
    m_password->setText(a.password);
    m_parent->setText(a.parentCompany);
    // A stored level the box does not know leaves no entry chosen.
    m_level->setCurrentIndex(a.level >= 0 && a.level < m_level->count() ? a.level : -1);
    m_state->setText(a.state);
    m_begin->setDateTime(a.beginTime);
    m_end->setDateTime(a.endTime);
    m_company->setText(a.companyName);
    m_address->setText(a.address);
    m_contact->setText(a.contactMan);
    m_phone->setText(QString::number(a.contactPhone));
    m_mobile->setText(QString::number(a.contactMobile));
    m_remark->setText(a.remark);
}

bool CAccountDialog::readControls(AccountRecord& a)
{
    for (QLineEdit* field : {m_mobile, m_phone}) {
        bool ok = false;
        field->text().toLongLong(&ok);
        if (!ok) {
            MessageBox::showResult(this, QStringLiteral("请键入一个整数。"));
            field->setFocus();
            field->selectAll();
            return false;
        }
    }
    a.userId = m_id->text();
    a.password = m_password->text();
    a.companyName = m_company->text();
    a.parentCompany = m_parent->text();
    a.level = m_level->findText(m_level->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
    a.state = m_state->text();
    a.beginTime = m_begin->dateTime();
    a.endTime = m_end->dateTime();
    a.address = m_address->text();
    a.contactMan = m_contact->text();
    a.contactPhone = m_phone->text().toLongLong();
    a.contactMobile = m_mobile->text().toLongLong();
    a.remark = m_remark->text();
    return true;
}

bool CAccountDialog::OnSave()
{
    if (!FormParts::RequireKey(this, m_id))
        return false;
    AccountRecord account;
    if (!readControls(account))
        return false;

    const bool adding = m_editedUserId.isEmpty();
    const WriteResult result = adding ? AddAccount(account) : ChangeAccount(m_editedUserId, account);
    switch (result.outcome) {
    case WriteResult::Duplicate:
        MessageBox::showResult(this, QStringLiteral("该用户已存在！"));
        return false;
    case WriteResult::Failed:
        MessageBox::showResult(this, (adding ? QStringLiteral("增加失败！\n") : QStringLiteral("修改失败！\n"))
                                         + result.error);
        return false;
    case WriteResult::Done:
        break;
    }
    if (!adding)
        m_editedUserId = account.userId;
    MessageBox::showDone(this, adding ? QStringLiteral("增加成功！") : QStringLiteral("修改成功！"));
    return true;
}

void CAccountDialog::OnChooseParent()
{
    // The other fields keep what is typed: only the parent changes.
    CParentAccountDialog picker(this);
    if (ModalDialogs::Run(picker) == QDialog::Accepted)
        m_parent->setText(picker.ChosenUserId());
}
