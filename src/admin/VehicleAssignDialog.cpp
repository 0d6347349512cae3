#include "VehicleAssignDialog.h"

#include "AssignmentStore.h"
#include "ui/ChangedElsewhereDialog.h"
#include "ui/CsvExportRunner.h"
#include "db/DbThread.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SearchBoxFilter.h"
#include "ui/SortableList.h"
#include "ui/SortableListModel.h"

#include <QGridLayout>
#include <QHash>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QSignalBlocker>
#include <QStringEncoder>
#include <QVBoxLayout>

#include <utility>
#include <vector>

using namespace FormParts;

namespace {

// A list-box entry: the text shown, and beside it the key it stands for
// (account id or SIM number), so no key is ever read back out of the text.
// Entries sort by the GBK bytes of their text, as every list here does.
class EntryItem : public QListWidgetItem
{
public:
    EntryItem(const QString& text, const QString& key)
        : QListWidgetItem(text)
    {
        setData(Qt::UserRole, key);
        QStringEncoder encoder("GB18030", QStringConverter::Flag::Stateless);
        m_sortKey = encoder.encode(text);
    }

    bool operator<(const QListWidgetItem& other) const override
    {
        return m_sortKey < static_cast<const EntryItem&>(other).m_sortKey;
    }

private:
    QByteArray m_sortKey;
};

using Entries = std::vector<std::pair<QString, QString>>; // text, key

QString keyOf(const QListWidgetItem* item)
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// Adds many entries with one sort instead of one sorted insertion each.
void addEntries(QListWidget* list, const Entries& entries)
{
    if (entries.empty())
        return;
    list->setSortingEnabled(false);
    for (const auto& [text, key] : entries)
        list->addItem(new EntryItem(text, key));
    list->sortItems(Qt::AscendingOrder);
    list->setSortingEnabled(true);
}

QListWidget* listBox(QWidget* parent, const QString& label, const QString& objectName)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(objectName);
    list->setAccessibleName(label);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSortingEnabled(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

QPushButton* moveButton(QWidget* parent, const QString& text, const QString& objectName, const QString& what)
{
    QPushButton* b = FormButton(parent, text, objectName);
    b->setAccessibleName(what);
    b->setToolTip(what);
    return b;
}

// The list-box search: selects the first entry whose text contains
// `keyword`; with none, clears the selection and says so. An empty keyword
// does nothing. Changes no signal-driven state of the list.
bool findInListBox(QWidget* dialog, QListWidget* list, const QString& keyword)
{
    if (keyword.isEmpty())
        return false;
    const QSignalBlocker quiet(list);
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->text().contains(keyword, Qt::CaseSensitive)) {
            list->setCurrentRow(i, QItemSelectionModel::ClearAndSelect);
            list->scrollToItem(list->item(i));
            return true;
        }
    }
    list->clearSelection();
    MessageBoxes::showResult(dialog, QStringLiteral("不能找到指定的项"));
    return false;
}

} // namespace

CVehicleAssignDialog::CVehicleAssignDialog(QWidget* parent)
    : QDialog(parent)
    , m_accounts(listBox(this, QStringLiteral("帐号"), QStringLiteral("accounts")))
    , m_assigned(listBox(this, QStringLiteral("已分配车辆"), QStringLiteral("assigned")))
    , m_vehicles(new CSortableList(this))
    , m_accountSearch(FormLineEdit(this, QStringLiteral("查找帐号"), QStringLiteral("accountSearch")))
    , m_assignedSearch(FormLineEdit(this, QStringLiteral("查找已分配车辆"), QStringLiteral("assignedSearch")))
    , m_vehicleSearch(FormLineEdit(this, QStringLiteral("查找车辆"), QStringLiteral("vehicleSearch")))
    , m_exportPathEdit(FormLineEdit(this, QStringLiteral("导出路径"), QStringLiteral("exportPath")))
    , m_takeOut(moveButton(this, QStringLiteral(">"), QStringLiteral("takeOut"), QStringLiteral("移出所选车辆")))
    , m_putChecked(moveButton(this, QStringLiteral("<"), QStringLiteral("putChecked"), QStringLiteral("加入勾选的车辆")))
    , m_takeAll(moveButton(this, QStringLiteral(">>"), QStringLiteral("takeAll"), QStringLiteral("移出全部车辆")))
    , m_putAll(moveButton(this, QStringLiteral("<<"), QStringLiteral("putAll"), QStringLiteral("加入全部车辆")))
    , m_commit(FormButton(this, QStringLiteral("确定"), QStringLiteral("commit")))
    , m_close(FormButton(this, QStringLiteral("关闭"), QStringLiteral("close")))
    , m_chooseFile(FormButton(this, QStringLiteral("..."), QStringLiteral("chooseFile")))
    , m_export(FormButton(this, QStringLiteral("数据导出"), QStringLiteral("export")))
{
    setWindowTitle(QStringLiteral("车辆分配"));
    setAccessibleName(windowTitle());

    // A plain checked list: the order is the database's, and "<<" keeps it.
    ListParts::SetColumns(m_vehicles, QStringLiteral("全部车辆"), QStringLiteral("vehicles"),
                          {{u"车牌", 100}, {u"SIM卡号", 100}, {u"设备编号", 100}});
    m_vehicles->SetCheckBoxes(true);
    m_vehicles->horizontalHeader()->setSectionsClickable(false);
    m_vehicles->horizontalHeader()->setSortIndicatorShown(false);

    // Shows the chosen file only; the export never reads a typed path.
    m_exportPathEdit->setReadOnly(true);
    m_chooseFile->setAccessibleName(QStringLiteral("选择导出文件"));

    connect(new SearchBoxFilter(m_accountSearch), &SearchBoxFilter::searchRequested, this,
            &CVehicleAssignDialog::OnSearchAccounts);
    connect(new SearchBoxFilter(m_assignedSearch), &SearchBoxFilter::searchRequested, this,
            &CVehicleAssignDialog::OnSearchAssigned);
    connect(new SearchBoxFilter(m_vehicleSearch), &SearchBoxFilter::searchRequested, this,
            &CVehicleAssignDialog::OnSearchVehicles);
    connect(m_accounts, &QListWidget::itemSelectionChanged, this, &CVehicleAssignDialog::OnAccountSelected);
    connect(m_assigned, &QListWidget::itemDoubleClicked, this, &CVehicleAssignDialog::OnTakeOut);
    connect(m_takeOut, &QPushButton::clicked, this, &CVehicleAssignDialog::OnTakeOut);
    connect(m_putChecked, &QPushButton::clicked, this, &CVehicleAssignDialog::OnPutChecked);
    connect(m_takeAll, &QPushButton::clicked, this, &CVehicleAssignDialog::OnTakeAll);
    connect(m_putAll, &QPushButton::clicked, this, &CVehicleAssignDialog::OnPutAll);
    connect(m_commit, &QPushButton::clicked, this, &CVehicleAssignDialog::OnCommit);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_chooseFile, &QPushButton::clicked, this, &CVehicleAssignDialog::OnChooseExportFile);
    connect(m_export, &QPushButton::clicked, this, &CVehicleAssignDialog::OnExport);

    auto* moves = new QVBoxLayout;
    moves->addStretch(1);
    for (QPushButton* b : {m_takeOut, m_putChecked, m_takeAll, m_putAll})
        moves->addWidget(b);
    moves->addStretch(1);

    auto searchRow = [this](QLineEdit* edit) {
        auto* row = new QHBoxLayout;
        row->addWidget(edit, 1);
        auto* label = new QLabel(QStringLiteral("查找"), this);
        label->setBuddy(edit);
        row->addWidget(label);
        return row;
    };

    auto* grid = new QGridLayout;
    grid->addWidget(m_accounts, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral(">>"), this), 0, 1);
    grid->addWidget(m_assigned, 0, 2);
    grid->addLayout(moves, 0, 3);
    grid->addWidget(ListFilterBox::Wrap(m_vehicles), 0, 4);
    grid->addLayout(searchRow(m_accountSearch), 1, 0);
    grid->addLayout(searchRow(m_assignedSearch), 1, 2);
    grid->addLayout(searchRow(m_vehicleSearch), 1, 4);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(2, 2);
    grid->setColumnStretch(4, 3);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_commit);
    bottom->addWidget(m_close);
    bottom->addSpacing(24);
    auto* pathLabel = new QLabel(QStringLiteral("导出路径:"), this);
    pathLabel->setBuddy(m_exportPathEdit);
    bottom->addWidget(pathLabel);
    bottom->addWidget(m_exportPathEdit, 1);
    bottom->addWidget(m_chooseFile);
    bottom->addWidget(m_export);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addLayout(bottom);

    // Tab goes left to right, each list before its search box.
    QWidget* order[] = {m_accounts, m_accountSearch, m_assigned, m_assignedSearch, m_takeOut, m_putChecked,
                        m_takeAll, m_putAll, m_vehicles, m_vehicleSearch, m_commit, m_close,
                        m_exportPathEdit, m_chooseFile, m_export};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    setMinimumSize(640, 360);
    resize(900, 480);
    Initialise();
}

void CVehicleAssignDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The list of all vehicles opens at its first row, after the list's own
    // scroll to the newest row.
    QMetaObject::invokeMethod(m_vehicles, &QTableView::scrollToTop, Qt::QueuedConnection);
}

void CVehicleAssignDialog::Initialise()
{
    Entries accounts;
    if (AssignmentStore::LoadAccounts(
            [&](const QString& id, const QString& text) { accounts.emplace_back(text, id); }))
        addEntries(m_accounts, accounts);
    m_vehicles->ReplaceRows(AssignmentStore::LoadVehicles);
}

QString CVehicleAssignDialog::SelectedAccountId() const
{
    const QList<QListWidgetItem*> selected = m_accounts->selectedItems();
    return selected.isEmpty() ? QString() : keyOf(selected.first());
}

void CVehicleAssignDialog::OnAccountSelected()
{
    // A selection the user took away leaves the working copy as it is.
    if (m_accounts->selectedItems().isEmpty())
        return;
    LoadAssignedVehicles();
}

void CVehicleAssignDialog::LoadAssignedVehicles()
{
    const QString id = SelectedAccountId();
    // The same account again keeps the edits not yet committed.
    if (id == m_shownAccount)
        return;
    showStored(id);
}

void CVehicleAssignDialog::showStored(const QString& id)
{
    m_assigned->clear();
    m_loadedLinks.clear();
    if (!id.isEmpty()) {
        Entries vehicles;
        if (AssignmentStore::LoadAssignedVehicles(
                id, [&](const QString& sim, const QString& text) { vehicles.emplace_back(text, sim); },
                &m_loadedLinks))
            addEntries(m_assigned, vehicles);
    }
    m_shownAccount = id;
}

void CVehicleAssignDialog::OnPutChecked()
{
    QSet<QString> present;
    for (int i = 0; i < m_assigned->count(); ++i)
        present.insert(m_assigned->item(i)->text());
    Entries added;
    // Every checked row goes, shown or not: a check is the user's own choice.
    const int rows = m_vehicles->ListModel()->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!m_vehicles->RowChecked(row))
            continue;
        const QString sim = m_vehicles->ItemText(row, 1);
        const QString text = AssignmentStore::VehicleEntryText(sim, m_vehicles->ItemText(row, 0));
        if (!present.contains(text)) {
            present.insert(text);
            added.emplace_back(text, sim);
        }
        m_vehicles->SetRowChecked(row, false);
    }
    addEntries(m_assigned, added);
}

void CVehicleAssignDialog::OnPutAll()
{
    m_assigned->clear();
    Entries all;
    // "All" is what the list shows: a filter narrows it.
    const QList<int> rows = m_vehicles->ShownRows();
    all.reserve(rows.size());
    for (int row : rows) {
        const QString sim = m_vehicles->ItemText(row, 1);
        all.emplace_back(AssignmentStore::VehicleEntryText(sim, m_vehicles->ItemText(row, 0)), sim);
    }
    addEntries(m_assigned, all);
}

void CVehicleAssignDialog::OnTakeOut()
{
    const QList<QListWidgetItem*> selected = m_assigned->selectedItems();
    if (!selected.isEmpty())
        delete selected.first();
}

void CVehicleAssignDialog::OnTakeAll()
{
    m_assigned->clear();
}

void CVehicleAssignDialog::OnCommit()
{
    const QString id = SelectedAccountId();
    if (id.isEmpty())
        return;
    QStringList sims;
    sims.reserve(m_assigned->count());
    for (int i = 0; i < m_assigned->count(); ++i)
        sims << keyOf(m_assigned->item(i));
    // Questions are asked with no transaction open; the commit after them
    // writes only if the stored links are still those the answers were for.
    AssignmentStore::CommitAnswers answers;
    for (;;) {
        // The locked reads and the writes are one piece of work.
        const AssignmentStore::AssignmentCommit commit =
            DbThread::Call([&] { return AssignmentStore::CommitAssignment(id, m_loadedLinks, sims, answers); });
        switch (commit.outcome) {
        case AssignmentStore::AssignmentCommit::Committed:
            // Go on from what is stored, another operator's kept links included.
            showStored(id);
            MessageBoxes::showDone(this, QStringLiteral("分配完成！"));
            return;
        case AssignmentStore::AssignmentCommit::ToAsk:
            answers = AssignmentStore::CommitAnswers();
            answers.given = true;
            answers.seenNow = commit.now;
            if (commit.merge.changedElsewhere()) {
                CChangedElsewhereDialog changed(
                    QStringLiteral("在您编辑期间，他人修改了账号 %1 的车辆分配：").arg(id),
                    changeLines(commit.merge), this);
                ModalDialogs::Run(changed);
                switch (changed.choice()) {
                case CChangedElsewhereDialog::Merge:
                    break;
                case CChangedElsewhereDialog::Overwrite:
                    answers.overwrite = true;
                    break;
                case CChangedElsewhereDialog::Back:
                    return;
                }
            }
            // Taking links away is easy to do unseen (a "<<" under a filter
            // keeps only what shows): ask before any of the operator's own
            // removals goes.
            if (!commit.merge.mineRemoved.isEmpty()
                && MessageBoxes::confirm(this, removalQuestion(commit.merge.mineRemoved)) != MessageBoxes::Ok)
                return;
            continue;
        case AssignmentStore::AssignmentCommit::Gone:
            MessageBoxes::showResult(this, QStringLiteral("分配失败！\n该账号已被他人删除"));
            return;
        case AssignmentStore::AssignmentCommit::Failed:
            (void)ShowWriteResult(this, WriteResult::failed(commit.error), QString(), QString(),
                                  QStringLiteral("分配失败！"));
            return;
        }
        return;
    }
}

QStringList CVehicleAssignDialog::namedByPlate(const QStringList& sims, int named) const
{
    QHash<QString, QString> plates;
    const int rows = m_vehicles->ListModel()->rowCount();
    for (int row = 0; row < rows; ++row)
        plates.insert(m_vehicles->ItemText(row, 1), m_vehicles->ItemText(row, 0));
    QStringList names;
    for (const QString& sim : sims.mid(0, named)) {
        // A link to a vehicle that is gone (or has no plate) is named by its SIM number.
        const QString plate = plates.value(sim).trimmed();
        names << (plate.isEmpty() ? sim : plate);
    }
    return names;
}

QString CVehicleAssignDialog::removalQuestion(const QStringList& removedSims) const
{
    constexpr int kNamed = 5;
    QString text = QStringLiteral("将取消 %1 辆车的分配，继续吗？\n").arg(removedSims.size())
        + namedByPlate(removedSims, kNamed).join(QStringLiteral("、"));
    if (removedSims.size() > kNamed)
        text += QStringLiteral(" 等");
    return text;
}

QStringList CVehicleAssignDialog::changeLines(const LinkMerge& merge) const
{
    constexpr int kNamed = 10;
    auto line = [&](const QString& what, const QStringList& sims) {
        QString text = what + namedByPlate(sims, kNamed).join(QStringLiteral("、"));
        if (sims.size() > kNamed)
            text += QStringLiteral(" 等 %1 辆").arg(sims.size());
        return text;
    };
    QStringList lines;
    if (!merge.theirsAdded.isEmpty())
        lines << line(QStringLiteral("他人新增："), merge.theirsAdded);
    if (!merge.theirsRemoved.isEmpty())
        lines << line(QStringLiteral("他人取消："), merge.theirsRemoved);
    return lines;
}

void CVehicleAssignDialog::OnSearchAccounts(const QString& keyword)
{
    if (findInListBox(this, m_accounts, keyword))
        LoadAssignedVehicles();
}

void CVehicleAssignDialog::OnSearchAssigned(const QString& keyword)
{
    findInListBox(this, m_assigned, keyword);
}

void CVehicleAssignDialog::OnSearchVehicles(const QString& keyword)
{
    // Unlike the report lists' search, an empty keyword finds the first row,
    // and a hit is checked so that the next "<" puts it in.
    const QString notFound = QStringLiteral("未能找到与关键字匹配的项!");
    SortableListModel* model = m_vehicles->ListModel();
    if (m_vehicles->ShownRowCount() == 0) {
        MessageBoxes::showResult(this, notFound);
        return;
    }
    model->UncheckAllRows();
    m_vehicles->clearSelection();
    const int row = m_vehicles->FindShownRow(keyword, {0, 1, 2});
    if (row < 0) {
        MessageBoxes::showResult(this, notFound);
        return;
    }
    m_vehicles->SetRowChecked(row, true);
    m_vehicles->setFocus(Qt::OtherFocusReason);
    m_vehicles->SelectRow(row);
    m_vehicles->scrollTo(m_vehicles->ViewIndex(row), QAbstractItemView::EnsureVisible);
}

void CVehicleAssignDialog::OnChooseExportFile()
{
    if (CsvExportRunner::ChooseExportFile(this, m_exportPath))
        m_exportPathEdit->setText(m_exportPath);
}

void CVehicleAssignDialog::OnExport()
{
    // The path is emptied after a finished export; the edit keeps showing
    // it, and a second export without choosing again is a file error.
    CsvExportRunner::ExportToStoredPath(this, ExportKind::Assignments, m_exportPath);
}
