#include "ManufacturerDialog.h"

#include "ManufacturerStore.h"
#include "db/VariantText.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <limits>

using namespace FormParts;

CManufacturerDialog::CManufacturerDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("厂商"));
    setAccessibleName(windowTitle());
    ListParts::SetColumns(m_list, QStringLiteral("厂商列表"), QStringLiteral("manufacturers"),
                          {{u"厂商编号", 90}, {u"厂商名称", 150}, {u"备注", 280}});

    m_id = NumberField(this, QStringLiteral("厂商编号"), QStringLiteral("manufacturerId"), 0,
                       std::numeric_limits<int>::max());
    m_id->setText(QStringLiteral("0"));
    m_name = FormLineEdit(this, QStringLiteral("厂商名称"), QStringLiteral("manufacturerName"));
    // No factory makes a multi-line field; named here the way the factories name theirs.
    m_remark = new QPlainTextEdit(this);
    m_remark->setObjectName(QStringLiteral("remark"));
    m_remark->setAccessibleName(QStringLiteral("备注"));
    m_remark->setTabChangesFocus(true);
    m_remark->setFixedHeight(m_remark->fontMetrics().lineSpacing() * 3 + 12);

    QPushButton* add = FormButton(this, QStringLiteral("增加"), QStringLiteral("add"));
    QPushButton* modify = FormButton(this, QStringLiteral("修改"), QStringLiteral("modify"));
    QPushButton* remove = FormButton(this, QStringLiteral("删除"), QStringLiteral("delete"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));

    // Only a click fills the fields; moving with the arrow keys leaves them.
    connect(m_list, &CSortableList::clicked, this, &CManufacturerDialog::ShowClickedManufacturer);
    connect(add, &QPushButton::clicked, this, &CManufacturerDialog::AddManufacturer);
    connect(modify, &QPushButton::clicked, this, &CManufacturerDialog::ModifyManufacturer);
    connect(remove, &QPushButton::clicked, this, &CManufacturerDialog::DeleteManufacturer);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* fields = new QGridLayout;
    fields->addWidget(FormLabel(this, QStringLiteral("厂商编号"), m_id), 0, 0);
    fields->addWidget(m_id, 0, 1);
    fields->addWidget(FormLabel(this, QStringLiteral("厂商名称"), m_name), 0, 2);
    fields->addWidget(m_name, 0, 3);
    fields->addWidget(FormLabel(this, QStringLiteral("备注"), m_remark), 1, 0, Qt::AlignTop);
    fields->addWidget(m_remark, 1, 1, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 2);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(modify);
    buttons->addWidget(remove);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list), 1);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    resize(560, 420);

    LoadManufacturers();
}

void CManufacturerDialog::LoadManufacturers()
{
    m_list->AddRows(ManufacturerStore::LoadRows);
}

bool CManufacturerDialog::readFields(ManufacturerRecord& m)
{
    if (!ReadNumber(this, m_id, m.id))
        return false;
    m.name = m_name->text();
    m.remark = m_remark->toPlainText();
    return true;
}

void CManufacturerDialog::ShowClickedManufacturer()
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0)
        return;
    m_id->setText(QString::number(LeadingInt(m_list->ItemText(row, 0))));
    m_name->setText(m_list->ItemText(row, 1));
    m_remark->setPlainText(m_list->ItemText(row, 2));
}

void CManufacturerDialog::AddManufacturer()
{
    ManufacturerRecord m;
    if (!readFields(m))
        return;
    if (ShowWriteResult(this, ManufacturerStore::Insert(m), QString(), QString(), QStringLiteral("增加失败！")))
        m_list->AddRow(ManufacturerStore::RowOf(m));
}

void CManufacturerDialog::ModifyManufacturer()
{
    ManufacturerRecord m;
    if (!readFields(m))
        return;
    QString listedId;
    int row = -1;
    if (!ListParts::SelectedKey(this, m_list, QStringLiteral("请选择要修改的厂商！"), listedId, row))
        return;
    if (!ShowWriteResult(this, ManufacturerStore::Update(listedId, m), QString(), QString(),
                         QStringLiteral("修改失败！")))
        return;
    // The changed row moves to the bottom, as a newly added one.
    m_list->DeleteRow(row);
    m_list->AddRow(ManufacturerStore::RowOf(m));
}

void CManufacturerDialog::DeleteManufacturer()
{
    QString listedId;
    int row = -1;
    if (!ListParts::SelectedKey(this, m_list, QStringLiteral("请选择要删除的厂商！"), listedId, row))
        return;
    if (ShowWriteResult(this, ManufacturerStore::Remove(listedId), QString(), QString(),
                        QStringLiteral("删除失败！")))
        m_list->DeleteRow(row);
}

void CManufacturerDialog::accept()
{
    // Enter closes, but not over a number field the user left empty.
    int id = 0;
    if (!ReadNumber(this, m_id, id))
        return;
    QDialog::accept();
}

void CManufacturerDialog::keyPressEvent(QKeyEvent* event)
{
    // Enter in a field or in the list reaches here; the remark keeps its own.
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter)
        && (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
