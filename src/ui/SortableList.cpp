#include "SortableList.h"

#include "ListFilterModel.h"
#include "MessageBoxes.h"
#include "SortableListModel.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QStyle>
#include <QToolTip>

#include <algorithm>
#include <utility>

CSortableList::CSortableList(QWidget* parent)
    : QTableView(parent)
    , m_model(new SortableListModel(this))
    , m_filter(new ListFilterModel(m_model, this))
{
    setModel(m_filter);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Tab leaves the list, as in every other control; walking the cells with
    // it would quietly move the selected row a later 删除 acts on.
    setTabKeyNavigation(false);

    // A report list has no row numbers, and every row has the same height,
    // which keeps scrolling through 100,000 rows cheap.
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

    QHeaderView* header = horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    connect(header, &QHeaderView::sectionClicked, this, &CSortableList::SortByColumn);
}

void CSortableList::ApplyListStyle()
{
    setShowGrid(true);
    m_cellTips = true;
}

int CSortableList::InsertColumn(int index, const QString& title, int widthPx)
{
    const int column = m_model->InsertColumn(index, title);
    setColumnWidth(column, widthPx);
    return column;
}

bool CSortableList::AddRow(const QStringList& texts)
{
    // Rows go in at the counter, which an out-of-range DeleteRow may have
    // left behind the real number of rows.
    const int at = std::clamp(m_rowCount, 0, m_model->rowCount());
    m_model->InsertRow(at, texts);
    ++m_rowCount;
    queueScrollToNewest();
    return true;
}

bool CSortableList::AddRows(const std::function<bool(const RowSink&)>& load)
{
    return loadRows(load, false);
}

bool CSortableList::ReplaceRows(const std::function<bool(const RowSink&)>& load)
{
    return loadRows(load, true);
}

bool CSortableList::loadRows(const std::function<bool(const RowSink&)>& load, bool replace)
{
    // Rows are read and packed on the database thread and come here a batch
    // at a time through queued calls; each batch arrives before the word
    // that the load has ended.
    constexpr size_t Batch = 4096;
    const bool here = DbThread::OnIt();
    std::vector<QString> loaded;
    std::vector<QString> pending;
    pending.reserve(Batch);
    const auto hand = [&] {
        if (pending.empty())
            return;
        if (here) {
            loaded.insert(loaded.end(), std::make_move_iterator(pending.begin()),
                          std::make_move_iterator(pending.end()));
            pending.clear();
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [&loaded, batch = std::exchange(pending, {})]() mutable {
                loaded.insert(loaded.end(), std::make_move_iterator(batch.begin()),
                              std::make_move_iterator(batch.end()));
            },
            Qt::QueuedConnection);
        pending.reserve(Batch);
    };
    bool ok = false;
    DbThread::Run([&] {
        ok = load([&](const QStringList& row) {
            pending.push_back(m_model->PackRow(row));
            if (pending.size() >= Batch)
                hand();
        });
        hand();
    });
    if (!ok) {
        // A list cut short is never shown as if whole; one that ran out of
        // time says so (a lost connection has been told by the walk).
        if (theConnection.LastFailureStop() == StatementStop::TimedOut)
            MessageBoxes::showResult(window(), theConnection.LastError());
        return false;
    }
    if (replace)
        DeleteAllRows();
    const int added = int(loaded.size());
    m_model->InsertPackedRows(std::clamp(m_rowCount, 0, m_model->rowCount()), loaded);
    m_rowCount += added;
    if (added > 0)
        queueScrollToNewest();
    return true;
}

void CSortableList::DeleteRow(int index)
{
    m_model->RemoveRow(index);
    --m_rowCount;
}

void CSortableList::DeleteAllRows()
{
    m_model->RemoveAllRows();
    m_rowCount = 0;
    m_scrollWanted = false;
    // Rows loaded next come in the database's order: an arrow would claim a
    // sort they do not have. The next click still continues from the last sort.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
}

void CSortableList::SortByColumn(int column)
{
    if (column == m_sortColumn) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortAscending = true;
        m_sortColumn = column;
    }
    horizontalHeader()->setSortIndicator(m_sortColumn,
                                         m_sortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
    m_model->SortRows(m_sortColumn, m_sortAscending);
}

bool CSortableList::FindKeyword(const QString& keyword, const QList<int>& columns, int& foundRow)
{
    if (keyword.isEmpty() || columns.isEmpty())
        return false;
    foundRow = -1;
    if (m_filter->rowCount() == 0) {
        MessageBoxes::showResult(this, NoRowsMessage());
        return false;
    }

    m_model->UncheckAllRows();
    QItemSelectionModel* selection = selectionModel();
    selection->clearSelection();
    selection->clearCurrentIndex();

    const int row = FindShownRow(keyword, columns);
    if (row < 0) {
        MessageBoxes::showResult(this, NoMatchMessage());
        return false;
    }

    foundRow = row;
    m_model->SetRowChecked(row, true);
    setFocus(Qt::OtherFocusReason);
    selection->setCurrentIndex(ViewIndex(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Only the rows move into view; the columns stay where the user has them.
    const int column = columnAt(0);
    scrollTo(ViewIndex(row, column < 0 ? 0 : column), QAbstractItemView::EnsureVisible);
    return true;
}

int CSortableList::FindShownRow(const QString& keyword, const QList<int>& columns) const
{
    if (m_filter->FilterText().isEmpty())
        return m_model->FindRow(keyword, columns);
    for (int shown = 0, n = m_filter->rowCount(); shown < n; ++shown) {
        const int row = m_filter->SourceRow(shown);
        for (int column : columns) {
            if (m_model->TextView(row, column).contains(keyword, Qt::CaseSensitive))
                return row;
        }
    }
    return -1;
}

QList<int> CSortableList::ShownRows() const
{
    QList<int> rows;
    const int n = m_filter->rowCount();
    rows.reserve(n);
    for (int shown = 0; shown < n; ++shown)
        rows.append(m_filter->SourceRow(shown));
    return rows;
}

int CSortableList::CompareRows(const QString& a, const QString& b, bool ascending)
{
    const int c = CompareCellTexts(a, b);
    return ascending ? c : -c;
}

QString CSortableList::ItemText(int row, int column) const
{
    return m_model->Text(row, column);
}

int CSortableList::FirstSelectedRow() const
{
    // Shown rows keep the list model's order, so the first shown is the first.
    int first = -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    for (const QModelIndex& index : rows) {
        if (first < 0 || index.row() < first)
            first = index.row();
    }
    return m_filter->SourceRow(first);
}

void CSortableList::SetFilterText(const QString& text)
{
    m_filter->SetFilterText(text);
}

QString CSortableList::FilterText() const
{
    return m_filter->FilterText();
}

int CSortableList::ShownRowCount() const
{
    return m_filter->rowCount();
}

QModelIndex CSortableList::ViewIndex(int row, int column) const
{
    return m_filter->index(m_filter->ShownRow(row), column);
}

void CSortableList::SelectRow(int row)
{
    const QModelIndex index = ViewIndex(row);
    if (!index.isValid()) {
        selectionModel()->clearSelection();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void CSortableList::SetCheckBoxes(bool on)
{
    m_model->SetCheckBoxesShown(on);
}

bool CSortableList::HasCheckBoxes() const
{
    return m_model->CheckBoxesShown();
}

bool CSortableList::RowChecked(int row) const
{
    return m_model->RowChecked(row);
}

void CSortableList::SetRowChecked(int row, bool checked)
{
    m_model->SetRowChecked(row, checked);
}

QString CSortableList::NoRowsMessage()
{
    return QStringLiteral("不能找到指定的项!");
}

QString CSortableList::NoMatchMessage()
{
    return QStringLiteral("未找到与关键词匹配的项");
}

bool CSortableList::viewportEvent(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);

    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    const QString text = index.isValid() ? m_model->Text(m_filter->SourceRow(index.row()), index.column()) : QString();
    if (m_cellTips && !text.isEmpty() && textIsCut(index, text))
        QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
    else
        QToolTip::hideText();
    return true;
}

bool CSortableList::textIsCut(const QModelIndex& index, const QString& text) const
{
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    int room = visualRect(index).width() - 2 * margin;
    if (index.column() == 0 && HasCheckBoxes())
        room -= style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this) + 2 * margin;
    return fontMetrics().horizontalAdvance(text) > room;
}

void CSortableList::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    if (m_scrollWanted)
        queueScrollToNewest();
}

void CSortableList::queueScrollToNewest()
{
    m_scrollWanted = true;
    if (m_scrollQueued)
        return;
    m_scrollQueued = true;
    QMetaObject::invokeMethod(this, &CSortableList::scrollToNewest, Qt::QueuedConnection);
}

void CSortableList::scrollToNewest()
{
    m_scrollQueued = false;
    // A list filled before its dialog is shown scrolls when it appears.
    if (!m_scrollWanted || !isVisible())
        return;
    m_scrollWanted = false;
    // The newest row sits just before the counter.
    const int newest = std::min(m_rowCount, m_model->rowCount()) - 1;
    // A filter may hide it: then the last row shown before it stands in.
    int shown = m_filter->ShownRow(newest);
    if (shown < 0 && newest >= 0)
        shown = m_filter->rowCount() - 1;
    if (shown < 0)
        return;
    executeDelayedItemsLayout();
    const int column = columnAt(0);
    scrollTo(m_filter->index(shown, column < 0 ? 0 : column), QAbstractItemView::EnsureVisible);
}
