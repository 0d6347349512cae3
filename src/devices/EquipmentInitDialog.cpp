/*
 * Builds the device initialisation dialog: a checkable vehicle list with a search box, beside a
 * choice between a predefined and a typed command. The list is filled once in the constructor from
 * EquipmentStore::LoadVehicles. The check buttons and the search change only check marks,
 * selection and focus. OnSend reads the SIM column and the marks of the list's model, hands them
 * with the chosen command to EquipmentStore on the database thread, and shows the outcome it
 * returns.
 */
#include "EquipmentInitDialog.h"

#include "EquipmentStore.h"
#include "db/DbThread.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/SearchBoxFilter.h"
#include "ui/SortableList.h"
#include "ui/SortableListModel.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <iterator>

using namespace FormParts;
using EquipmentStore::CommandType;

namespace {
// Parented to the group box, so Qt deletes it with the dialog; the accessible name repeats the
// visible text.
QRadioButton* radio(QWidget* parent, const QString& text, const QString& objectName)
{
    // No factory makes radio buttons; named here the way the factories name theirs.
    auto* r = new QRadioButton(text, parent);
    r->setObjectName(objectName);
    r->setAccessibleName(text);
    return r;
}

// One sentence shared by both not-found cases in FindVehicle.
QString notFoundMessage()
{
    return QStringLiteral("未能找到与关键字匹配的项!");
}
} // namespace

CEquipmentInitDialog::CEquipmentInitDialog(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
    , m_type(new QButtonGroup(this))
{
    setWindowTitle(QStringLiteral("设备初始化"));
    setAccessibleName(windowTitle());

    // Column 1 holds the SIM number that OnSend reads; columns 0 to 3 are the ones FindVehicle
    // searches.
    ListParts::SetColumns(m_list, QStringLiteral("车辆列表"), QStringLiteral("vehicles"),
                          {{u"车牌", 100}, {u"SIM卡号", 100}, {u"编号", 75}, {u"机器号", 100}, {u"厂商", 85}});
    // The check boxes carry the marks that OnSend, the check buttons and the search all read or
    // write.
    m_list->SetCheckBoxes(true);
    // A plain list: rows stay in load order, a header click sorts nothing.
    m_list->horizontalHeader()->setSectionsClickable(false);
    m_list->horizontalHeader()->setSortIndicatorShown(false);

    auto* commands = new QGroupBox(QStringLiteral("命令选择"), this);
    // Both radios join m_type, and a button group is exclusive by default, so at most one of them
    // is checked at a time.
    m_system = radio(commands, QStringLiteral("系统定义"), QStringLiteral("systemType"));
    m_custom = radio(commands, QStringLiteral("自定义"), QStringLiteral("customType"));
    m_type->addButton(m_system);
    m_type->addButton(m_custom);
    m_systemCommand = FormComboBox(commands, QStringLiteral("系统命令"), QStringLiteral("systemCommand"));
    // Editable so a label can be typed, while NoInsert keeps typed text out of the list;
    // SendCommands looks the typed label up and queues an empty command for one it does not know.
    m_systemCommand->setEditable(true);
    m_systemCommand->setInsertPolicy(QComboBox::NoInsert);
    for (const auto& command : EquipmentStore::SystemCommands())
        m_systemCommand->addItem(command.first);
    // Sorted by label before the constructor selects index 0, so the alphabetically first label is
    // the starting choice.
    m_systemCommand->model()->sort(0);
    m_customCommand = FormLineEdit(commands, QStringLiteral("自定义命令"), QStringLiteral("customCommand"));
    QPushButton* send = FormButton(commands, QStringLiteral("发送"), QStringLiteral("send"));
    QPushButton* cancel = FormButton(commands, QStringLiteral("取消"), QStringLiteral("cancel"));

    QPushButton* all = FormButton(this, QStringLiteral("全选"), QStringLiteral("checkAll"));
    QPushButton* invert = FormButton(this, QStringLiteral("反选"), QStringLiteral("invertChecks"));
    QPushButton* none = FormButton(this, QStringLiteral("不选"), QStringLiteral("checkNone"));
    m_search = FormLineEdit(this, QStringLiteral("查找"), QStringLiteral("search"));
    // Its searchRequested signal, connected below, is what runs FindVehicle.
    auto* searchBox = new SearchBoxFilter(m_search);

    connect(send, &QPushButton::clicked, this, &CEquipmentInitDialog::OnSend);
    // Cancel only rejects: nothing from the dialog is saved.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(all, &QPushButton::clicked, this, &CEquipmentInitDialog::CheckAll);
    connect(invert, &QPushButton::clicked, this, &CEquipmentInitDialog::InvertChecks);
    connect(none, &QPushButton::clicked, this, &CEquipmentInitDialog::CheckNone);
    connect(searchBox, &SearchBoxFilter::searchRequested, this, &CEquipmentInitDialog::FindVehicle);

    auto* commandLayout = new QGridLayout(commands);
    commandLayout->addWidget(m_system, 0, 0);
    commandLayout->addWidget(m_systemCommand, 1, 0, 1, 2);
    commandLayout->addWidget(m_custom, 2, 0);
    commandLayout->addWidget(m_customCommand, 3, 0, 1, 2);
    commandLayout->setRowStretch(4, 1);
    commandLayout->addWidget(send, 5, 0);
    commandLayout->addWidget(cancel, 5, 1);

    auto* below = new QHBoxLayout;
    below->addWidget(all);
    below->addWidget(invert);
    below->addWidget(none);
    below->addStretch(1);
    below->addWidget(m_search);
    below->addWidget(new QLabel(QStringLiteral("查找"), this));

    auto* layout = new QGridLayout(this);
    layout->addWidget(ListFilterBox::Wrap(m_list), 0, 0);
    layout->addLayout(below, 1, 0);
    // The command group spans both rows of column 1, and only column 0 stretches, so widening the
    // dialog widens the list alone.
    layout->addWidget(commands, 0, 1, 2, 1);
    layout->setColumnStretch(0, 1);
    resize(760, 420);

    // Tab follows the layout: the list and its buttons, then the command choice.
    QWidget* order[] = {m_list, all, invert, none, m_search, m_system, m_systemCommand,
                        m_custom, m_customCommand, send, cancel};
    // Each pass links one widget to the next, chaining all eleven from the list to the cancel
    // button.
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    m_list->ReplaceRows(EquipmentStore::LoadVehicles);
    // System is the starting type, so OnSend reaches CommandType::None only if both radios end up
    // unchecked.
    m_system->setChecked(true);
    m_systemCommand->setCurrentIndex(0);
}

void CEquipmentInitDialog::OnSend()
{
    QList<EquipmentStore::ListedVehicle> rows;
    // Walks every row of the list's model, pairing its SIM text with its mark; CollectCheckedSims
    // keeps only the checked rows that have a SIM.
    const int count = m_list->ListModel()->rowCount();
    rows.reserve(count);
    for (int r = 0; r < count; ++r)
        rows.append({m_list->ItemText(r, 1), m_list->RowChecked(r)});
    const QStringList sims = EquipmentStore::CollectCheckedSims(rows);

    // With neither radio checked the type is None, which SendCommands refuses with its own
    // message.
    const CommandType type = m_system->isChecked() ? CommandType::System
                             : m_custom->isChecked() ? CommandType::Custom
                                                     : CommandType::None;
    // Both texts are read whatever the type; SendCommands uses only the one the type selects.
    const QString systemCommand = m_systemCommand->currentText();
    const QString customCommand = m_customCommand->text();
    // Every row's insert in one piece of work on the database thread.
    const EquipmentStore::SendOutcome outcome = DbThread::Call(
        [&] { return EquipmentStore::SendCommands(type, systemCommand, customCommand, sims); });
    // Only a fully queued send gets the done box; a refusal or a partial failure shows the
    // outcome's message, with details when the failures are too many for it.
    if (outcome.kind == EquipmentStore::SendOutcome::Queued)
        MessageBoxes::showDone(this, outcome.message());
    else
        MessageBoxes::showResult(this, outcome.message(), outcome.details());
}

void CEquipmentInitDialog::CheckAll()
{
    // "All" is what the list shows: a filter narrows it.
    for (int r : m_list->ShownRows())
        m_list->SetRowChecked(r, true);
}

void CEquipmentInitDialog::CheckNone()
{
    // Unlike CheckAll and InvertChecks, this clears the marks of every row in the model, whether
    // shown or not.
    m_list->ListModel()->UncheckAllRows();
}

void CEquipmentInitDialog::InvertChecks()
{
    // Like CheckAll, only the rows the filter shows are flipped; the others keep their marks.
    for (int r : m_list->ShownRows())
        m_list->SetRowChecked(r, !m_list->RowChecked(r));
}

void CEquipmentInitDialog::FindVehicle(const QString& keyword)
{
    // The loop below works on model rows; a row with no valid view index only loses its mark.
    SortableListModel* model = m_list->ListModel();
    QItemSelectionModel* selection = m_list->selectionModel();
    // A search starts afresh: checked rows lose their mark and their
    // selection; rows only selected keep it.
    const QModelIndex current = selection->currentIndex();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (!model->RowChecked(r))
            continue;
        model->SetRowChecked(r, false);
        const QModelIndex shown = m_list->ViewIndex(r);
        if (!shown.isValid())
            continue;
        selection->select(shown, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        // When the row being unmarked is the current one, the current index is cleared without
        // changing the selection.
        if (current.isValid() && shown.row() == current.row())
            selection->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    // With no row shown there is nothing to search, so the user is told no match was found.
    if (m_list->ShownRowCount() == 0) {
        MessageBoxes::showResult(this, notFoundMessage());
        return;
    }
    // The maker's column is not searched; an empty keyword finds the first row.
    const int row = m_list->FindShownRow(keyword, {0, 1, 2, 3});
    // A negative row from FindShownRow means no shown row matched.
    if (row < 0) {
        MessageBoxes::showResult(this, notFoundMessage());
        return;
    }
    // The found row is marked as well as made current, so a send right after a search includes it.
    model->SetRowChecked(row, true);
    // Focus moves to the list, then the found row becomes current and selected and is scrolled
    // into view.
    m_list->setFocus(Qt::OtherFocusReason);
    selection->setCurrentIndex(m_list->ViewIndex(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    m_list->scrollTo(m_list->ViewIndex(row), QAbstractItemView::EnsureVisible);
}
