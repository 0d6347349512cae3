#include "JournalWindow.h"

#include "Journal.h"
#include "JournalRestore.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "ui/ConflictDialog.h"
#include "ui/FormParts.h"
#include "ui/ListFilterBox.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QDateTimeEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QTableWidget>

using namespace FormParts;
using namespace Journal;

namespace {
const QString kChanged = QStringLiteral("已修改");

QStringList entryTexts(const Entry& e)
{
    QString action = ActionText(e.action);
    // Written before its change committed and never settled: it may not have happened.
    if (!e.state.isEmpty())
        action += QStringLiteral("（未确认）");
    return {QString::number(e.id), TimeText(e.time), OperatorText(e), action, TableLabel(e.table), e.key,
            ChangedColumns(e).join(QStringLiteral("、"))};
}

// The entry as the operator reads it in a question: "删除 帐号 a（2026-12-13 15:00:00）".
QString entryName(const Entry& e)
{
    return QStringLiteral("第 %1 条：%2 %3 %4（%5）")
        .arg(e.id)
        .arg(ActionText(e.action), TableLabel(e.table), e.key, TimeText(e.time));
}

bool isLinks(Subject s)
{
    return s == Subject::LinksOfUser || s == Subject::LinksOfSim;
}

// One row as it was and as it became; null for a row that came or went.
struct Block
{
    QString table;
    QString title;
    const Row* before = nullptr;
    const Row* after = nullptr;
};

// The rows of `c` that differ before and after: a row found on both sides
// unchanged is left out; a changed row of a keyed table is one block with
// both sides, a link row (the pair is its whole value) came or went.
QList<Block> blocksOf(const Change& c)
{
    QList<const Row*> went;
    QList<const Row*> came;
    for (const Row& r : c.after)
        came << &r;
    for (const Row& r : c.before) {
        bool kept = false;
        for (qsizetype i = 0; i < came.size(); ++i) {
            if (SameRow(*came.at(i), r)) {
                came.removeAt(i);
                kept = true;
                break;
            }
        }
        if (!kept)
            went << &r;
    }
    const QString table = TableOf(c.subject);
    const QString name = TableLabel(table) + QLatin1Char(' ') + c.key.join(QLatin1Char(' '));
    QList<Block> blocks;
    qsizetype paired = isLinks(c.subject) ? 0 : std::min(went.size(), came.size());
    for (qsizetype i = 0; i < paired; ++i)
        blocks.append({table, QStringLiteral("%1（修改）").arg(name), went.at(i), came.at(i)});
    for (qsizetype i = paired; i < went.size(); ++i)
        blocks.append({table, QStringLiteral("%1（删除）").arg(name), went.at(i), nullptr});
    for (qsizetype i = paired; i < came.size(); ++i)
        blocks.append({table, QStringLiteral("%1（增加）").arg(name), nullptr, came.at(i)});
    return blocks;
}

QTableWidgetItem* cell(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    return item;
}
} // namespace

CJournalWindow::CJournalWindow(QWidget* parent)
    : QDialog(parent)
    , m_list(new CSortableList(this))
{
    setWindowTitle(QStringLiteral("操作记录"));
    setAccessibleName(windowTitle());

    m_from = FormDatePicker(this, QStringLiteral("从"), QStringLiteral("from"));
    m_to = FormDatePicker(this, QStringLiteral("到"), QStringLiteral("to"));
    const QDate today = QDate::currentDate();
    m_from->setDate(today.addDays(-30));
    m_to->setDate(today);
    m_who = FormLineEdit(this, QStringLiteral("操作员"), QStringLiteral("who"));
    m_table = FormLineEdit(this, QStringLiteral("表"), QStringLiteral("table"));
    m_key = FormLineEdit(this, QStringLiteral("关键字"), QStringLiteral("key"));

    ListParts::SetColumns(m_list, QStringLiteral("操作记录列表"), QStringLiteral("entries"),
                          {{u"编号", 60}, {u"时间", 140}, {u"操作员", 160}, {u"操作", 70}, {u"表", 80},
                           {u"关键字", 120}, {u"修改的字段", 200}});
    // One entry's detail at a time.
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);

    m_detail = new QTableWidget(0, 4, this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setAccessibleName(QStringLiteral("修改前后"));
    m_detail->setHorizontalHeaderLabels(
        {QStringLiteral("字段"), QStringLiteral("修改前"), QStringLiteral("修改后"), QStringLiteral("改动")});
    m_detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detail->setTabKeyNavigation(false);
    m_detail->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_detail->setWordWrap(false);
    m_detail->verticalHeader()->hide();
    // As dense as the list above it: a changed row is read among twenty others.
    m_detail->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_detail->verticalHeader()->setDefaultSectionSize(m_list->verticalHeader()->defaultSectionSize());
    m_detail->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_detail->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    m_detail->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);

    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("entriesCount"));
    m_restore = FormButton(this, QStringLiteral("恢复"), QStringLiteral("restore"));
    QPushButton* reload = FormButton(this, QStringLiteral("刷新"), QStringLiteral("reload"));
    QPushButton* close = FormButton(this, QStringLiteral("关闭"), QStringLiteral("close"));

    connect(m_who, &QLineEdit::textChanged, this, &CJournalWindow::OnFilter);
    connect(m_table, &QLineEdit::textChanged, this, &CJournalWindow::OnFilter);
    connect(m_key, &QLineEdit::textChanged, this, &CJournalWindow::OnFilter);
    connect(m_to, &QDateTimeEdit::dateChanged, this, &CJournalWindow::OnFilter);
    connect(m_from, &QDateTimeEdit::dateChanged, this, &CJournalWindow::OnFromChanged);
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CJournalWindow::OnSelect);
    connect(m_list, &CSortableList::doubleClicked, this, &CJournalWindow::OnShowDetail);
    connect(m_restore, &QPushButton::clicked, this, &CJournalWindow::OnRestore);
    connect(reload, &QPushButton::clicked, this, &CJournalWindow::LoadJournal);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* filters = new QHBoxLayout;
    filters->addWidget(FormLabel(this, QStringLiteral("从"), m_from));
    filters->addWidget(m_from);
    filters->addWidget(FormLabel(this, QStringLiteral("到"), m_to));
    filters->addWidget(m_to);
    filters->addSpacing(12);
    filters->addWidget(FormLabel(this, QStringLiteral("操作员"), m_who));
    filters->addWidget(m_who, 1);
    filters->addWidget(FormLabel(this, QStringLiteral("表"), m_table));
    filters->addWidget(m_table, 1);
    filters->addWidget(FormLabel(this, QStringLiteral("关键字"), m_key));
    filters->addWidget(m_key, 1);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setChildrenCollapsible(false);
    split->addWidget(m_list);
    split->addWidget(m_detail);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_restore);
    buttons->addWidget(reload);
    buttons->addWidget(m_count);
    buttons->addStretch(1);
    buttons->addWidget(close);

    auto* layout = new QGridLayout(this);
    layout->addLayout(filters, 0, 0);
    layout->addWidget(split, 1, 0);
    layout->addLayout(buttons, 2, 0);
    resize(960, 700);

    showEntry(nullptr);
    LoadJournal();
}

QString CJournalWindow::SecretText()
{
    return QStringLiteral("●●●");
}

void CJournalWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    scrollToNewest();
}

void CJournalWindow::LoadJournal()
{
    const QDateTime since = m_from->date().startOfDay().toUTC();
    QList<Entry> loaded;
    QString error;
    if (!LoadEntries(since, loaded, &error)) {
        // A cancel was the operator's own; anything else is told.
        if (theConnection.LastFailureStop() != StatementStop::Cancelled)
            MessageBoxes::showResult(this, QStringLiteral("读取操作记录失败！\n%1").arg(error));
        return;
    }
    m_entries = loaded;
    m_loadedSince = since;
    m_loaded = true;
    fillList();
}

void CJournalWindow::OnFromChanged()
{
    // Entries from a later day are among those read; an earlier day needs a read.
    if (!m_loaded || m_from->date().startOfDay().toUTC() < m_loadedSince)
        LoadJournal();
    else
        fillList();
}

void CJournalWindow::OnFilter()
{
    fillList();
}

void CJournalWindow::fillList()
{
    Entry selected;
    const qint64 keep = SelectedEntry(selected) ? selected.id : -1;
    // Read on this thread; the rows are packed on the database thread as every list's are.
    const QDate from = m_from->date();
    const QDate to = m_to->date();
    const QString who = m_who->text().trimmed();
    const QString table = m_table->text().trimmed();
    const QString key = m_key->text().trimmed();
    QList<QStringList> rows;
    for (const Entry& e : std::as_const(m_entries)) {
        const QDate day = e.time.toLocalTime().date();
        if (day < from || day > to || !Matches(e, table, key, who))
            continue;
        rows << entryTexts(e);
    }
    const bool filled = m_list->ReplaceRows([&rows](const RowSink& sink) {
        for (const QStringList& r : rows)
            sink(r);
        return true;
    });
    if (filled) {
        m_count->setText(ListFilterBox::CountText(int(rows.size()), int(m_entries.size())));
        for (int row = 0; row < m_list->rowCount() && keep >= 0; ++row)
            if (m_list->ItemText(row, 0).toLongLong() == keep)
                m_list->SelectRow(row);
    }
    OnSelect();
    scrollToNewest();
}

void CJournalWindow::scrollToNewest()
{
    // After the list's own scroll to its last row, which is the oldest here.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int row = m_list->FirstSelectedRow();
            if (row >= 0)
                m_list->scrollTo(m_list->ViewIndex(row));
            else
                m_list->scrollToTop();
        },
        Qt::QueuedConnection);
}

bool CJournalWindow::SelectedEntry(Entry& entry) const
{
    const int row = m_list->FirstSelectedRow();
    if (row < 0)
        return false;
    const qint64 id = m_list->ItemText(row, 0).toLongLong();
    for (const Entry& e : m_entries) {
        if (e.id == id) {
            entry = e;
            return true;
        }
    }
    return false;
}

void CJournalWindow::OnSelect()
{
    Entry entry;
    const bool chosen = SelectedEntry(entry);
    showEntry(chosen ? &entry : nullptr);
    const QString text = chosen ? entry.RestoreText() : QString();
    m_restore->setText(text.isEmpty() ? QStringLiteral("恢复") : text);
    m_restore->setEnabled(!text.isEmpty());
}

void CJournalWindow::OnShowDetail()
{
    m_detail->setFocus(Qt::OtherFocusReason);
}

void CJournalWindow::showEntry(const Entry* entry)
{
    m_detail->clearSpans();
    m_detail->setRowCount(0);
    if (!entry)
        return;
    QFont bold = m_detail->font();
    bold.setBold(true);
    const QBrush changedBackground(QColor(0xff, 0xf0, 0xc0));
    const QBrush titleBackground(palette().color(QPalette::AlternateBase));
    for (const Change& c : entry->changes) {
        for (const Block& b : blocksOf(c)) {
            int row = m_detail->rowCount();
            m_detail->insertRow(row);
            QTableWidgetItem* title = cell(b.title);
            title->setFont(bold);
            title->setBackground(titleBackground);
            m_detail->setItem(row, 0, title);
            m_detail->setSpan(row, 0, 1, m_detail->columnCount());
            const QStringList& columns = ColumnsOf(b.table);
            for (int col = 0; col < columns.size(); ++col) {
                const bool secret = IsSecretColumn(b.table, columns.at(col));
                auto shown = [&](const Row* r) {
                    if (!r)
                        return QString();
                    return secret ? SecretText() : ValueText(r->value(col));
                };
                const bool changed = b.before && b.after
                                     && ValueText(b.before->value(col)) != ValueText(b.after->value(col));
                // A block of a row that came or went shows only its filled fields.
                if (!(b.before && b.after) && ValueText((b.before ? b.before : b.after)->value(col)).isEmpty())
                    continue;
                row = m_detail->rowCount();
                m_detail->insertRow(row);
                const QStringList texts = {ColumnLabel(b.table, columns.at(col)), shown(b.before), shown(b.after),
                                           changed ? QStringLiteral("*") : QString()};
                for (int i = 0; i < texts.size(); ++i) {
                    QTableWidgetItem* item = cell(texts.at(i));
                    if (changed) {
                        item->setFont(bold);
                        item->setBackground(changedBackground);
                        item->setData(Qt::AccessibleDescriptionRole, kChanged);
                    }
                    m_detail->setItem(row, i, item);
                }
                if (changed)
                    m_detail->item(row, 3)->setData(Qt::AccessibleTextRole, kChanged);
            }
        }
    }
}

void CJournalWindow::OnRestore()
{
    Entry entry;
    if (!SelectedEntry(entry) || !entry.Restorable())
        return;
    const QString text = entry.RestoreText();
    if (MessageBoxes::ask(this, QStringLiteral("是否%1这条操作记录？\n%2").arg(text, entryName(entry)), text,
                          QStringLiteral("取消"))
        != MessageBoxes::Ok)
        return;
    if (!runRestore(entry))
        return;
    LoadJournal();
    // The restore's own entry, on top.
    if (m_list->rowCount() > 0 && m_list->ViewIndex(0).isValid())
        m_list->SelectRow(0);
}

bool CJournalWindow::runRestore(const Entry& entry)
{
    // Passwords stay hidden in the conflict window too.
    QSet<QString> secretLabels;
    for (const Change& c : entry.changes) {
        const QString table = TableOf(c.subject);
        for (const QString& column : ColumnsOf(table))
            if (IsSecretColumn(table, column))
                secretLabels.insert(ColumnLabel(table, column));
    }
    RestoreChoice choice;
    for (;;) {
        const RestoreResult result = DbThread::Call([&] { return Restore(entry, choice); });
        switch (result.outcome) {
        case RestoreResult::Done:
            MessageBoxes::showDone(this, result.message);
            return true;
        case RestoreResult::Refused:
            MessageBoxes::showResult(this, result.message);
            return false;
        case RestoreResult::Failed:
            MessageBoxes::showResult(this,
                                     QStringLiteral("%1失败！\n%2").arg(entry.RestoreText(), result.message));
            return false;
        case RestoreResult::Clashed:
            break;
        }
        const QList<FieldClash> clashes = result.clashes;
        CConflictDialog conflict(
            result.what, clashes,
            [&](int field, const QString& value) {
                for (const FieldClash& c : clashes)
                    if (c.field == field && secretLabels.contains(c.label))
                        return SecretText();
                return value;
            },
            this);
        ModalDialogs::Run(conflict);
        // Only what was shown is settled: a clash that arose since is asked again.
        switch (conflict.choice()) {
        case CConflictDialog::KeepMine:
            choice.overwrite << ClashFields(clashes);
            break;
        case CConflictDialog::TakeTheirs:
            choice.keep << ClashFields(clashes);
            break;
        case CConflictDialog::BackToEditing:
            return false;
        }
    }
}
