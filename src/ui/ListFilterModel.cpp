/*
 * A proxy model that shows either every row of a SortableListModel unchanged or, while a filter
 * text is set, only the rows listed in m_shown, an ascending list of list-model rows that contain
 * the text. Without a filter, rows map one to one and source signals pass straight through. With a
 * filter, each source insertion, removal, reset, layout change and data change is turned into
 * positions within m_shown. SetFilterText and source layout changes both go through beginRemap and
 * endRemap, which record persistent indexes by their source rows and map them back afterwards, so
 * a selection follows the rows that stay visible.
 */
#include "ListFilterModel.h"

#include "SortableListModel.h"

#include <algorithm>

ListFilterModel::ListFilterModel(SortableListModel* rows, QObject* parent)
    : QAbstractProxyModel(parent)
    , m_rows(rows)
{
    // Calls the base class directly, because this class's own setSourceModel override does
    // nothing.
    QAbstractProxyModel::setSourceModel(rows);
    connectSource();
}

void ListFilterModel::connectSource()
{
    SortableListModel* src = m_rows;
    // Only the pass-through case announces here; with a filter, which new rows will show is known
    // only once they exist and can be tested, so rowsInserted announces them instead.
    connect(src, &QAbstractItemModel::rowsAboutToBeInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!m_active)
            beginInsertRows(QModelIndex(), first, last);
    });
    connect(src, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        if (!m_active) {
            endInsertRows();
            emit countsChanged();
            return;
        }
        const int count = last - first + 1;
        // Example: with m_shown {2,5,9} and rows 5..6 inserted, `at` points to 5 and pos is 1; the
        // old 5 and 9 become 7 and 11, then any matching new rows among 5 and 6 go in at position
        // 1, and the vector stays sorted.
        auto at = std::lower_bound(m_shown.begin(), m_shown.end(), first);
        const int pos = int(at - m_shown.begin());
        // Rows after the new ones move down; appending (the usual case) moves none.
        for (auto it = at; it != m_shown.end(); ++it)
            *it += count;
        std::vector<int> matches;
        for (int row = first; row <= last; ++row) {
            if (Accepts(row))
                matches.push_back(row);
        }
        if (!matches.empty()) {
            beginInsertRows(QModelIndex(), pos, pos + int(matches.size()) - 1);
            m_shown.insert(m_shown.begin() + pos, matches.begin(), matches.end());
            endInsertRows();
        }
        emit countsChanged();
    });
    connect(src, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (!m_active) {
            beginRemoveRows(QModelIndex(), first, last);
            return;
        }
        // Finds which shown positions cover source rows first..last before those rows vanish; e.g.
        // m_shown {1,4,6,8} with rows 3..6 removed gives positions 1..2. If no shown row falls in
        // the range, first ends up greater than last and nothing is announced.
        m_removeFirst = int(std::lower_bound(m_shown.begin(), m_shown.end(), first) - m_shown.begin());
        m_removeLast = int(std::upper_bound(m_shown.begin(), m_shown.end(), last) - m_shown.begin()) - 1;
        if (m_removeFirst <= m_removeLast)
            beginRemoveRows(QModelIndex(), m_removeFirst, m_removeLast);
    });
    connect(src, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        if (!m_active) {
            endRemoveRows();
            emit countsChanged();
            return;
        }
        const int count = last - first + 1;
        // Uses the range stored by rowsAboutToBeRemoved, since the source rows are already gone;
        // shown rows after `last` then move up by count. In the example above, erasing 4 and 6
        // leaves {1,8}, and 8 becomes 4.
        const bool shownGo = m_removeFirst <= m_removeLast;
        if (shownGo)
            m_shown.erase(m_shown.begin() + m_removeFirst, m_shown.begin() + m_removeLast + 1);
        for (auto it = std::upper_bound(m_shown.begin(), m_shown.end(), last); it != m_shown.end(); ++it)
            *it -= count;
        // Reset to -1 so a stale range is never reused.
        m_removeFirst = m_removeLast = -1;
        if (shownGo)
            endRemoveRows();
        emit countsChanged();
    });
    connect(src, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(src, &QAbstractItemModel::modelReset, this, [this] {
        // With a filter, the shown list is rebuilt from every source row against the new data
        // before the reset is announced as ended.
        if (m_active)
            rebuild(nullptr);
        endResetModel();
        emit countsChanged();
    });
    connect(src, &QAbstractItemModel::layoutAboutToBeChanged, this,
            [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint) { beginRemap(); });
    connect(src, &QAbstractItemModel::layoutChanged, this,
            [this](const QList<QPersistentModelIndex>&, QAbstractItemModel::LayoutChangeHint) {
                // The rows moved: the shown ones are found again in their new order.
                if (m_active)
                    rebuild(nullptr);
                // Maps the saved persistent indexes through the rebuilt m_shown; rows that are now
                // filtered out get invalid indexes.
                endRemap();
            });
    connect(src, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                int top = topLeft.row();
                int bottom = bottomRight.row();
                if (m_active) {
                    // Clips the changed source rows to shown positions; e.g. m_shown {2,5,9} with
                    // rows 3..9 changed gives positions 1..2. If none of those rows is shown,
                    // nothing is emitted.
                    top = int(std::lower_bound(m_shown.begin(), m_shown.end(), top) - m_shown.begin());
                    bottom = int(std::upper_bound(m_shown.begin(), m_shown.end(), bottom) - m_shown.begin()) - 1;
                    if (top > bottom)
                        return;
                }
                emit dataChanged(index(top, topLeft.column()), index(bottom, bottomRight.column()), roles);
            });
    connect(src, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    // Column insertions need no mapping, because columnCount is read straight from the list model.
    connect(src, &QAbstractItemModel::columnsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertColumns(QModelIndex(), first, last); });
    connect(src, &QAbstractItemModel::columnsInserted, this, [this] { endInsertColumns(); });
}

bool ListFilterModel::Accepts(int sourceRow) const
{
    // Without a filter every row passes; with one, RowContains decides, ignoring letter case.
    return !m_active || m_rows->RowContains(sourceRow, m_filter, Qt::CaseInsensitive);
}

// When given, candidates must be ascending so that m_shown stays sorted; null means every
// list-model row is scanned.
void ListFilterModel::rebuild(const std::vector<int>* candidates)
{
    std::vector<int> shown;
    if (candidates) {
        for (int row : *candidates) {
            if (Accepts(row))
                shown.push_back(row);
        }
    } else {
        const int rows = m_rows->rowCount();
        for (int row = 0; row < rows; ++row) {
            if (Accepts(row))
                shown.push_back(row);
        }
    }
    m_shown.swap(shown);
}

void ListFilterModel::SetFilterText(const QString& text)
{
    // The same text changes nothing and emits no signals.
    if (text == m_filter)
        return;
    // Runs before m_filter changes, so persistent indexes are mapped to source rows through the
    // old mapping.
    beginRemap();
    // A longer text can only narrow what is shown: only the shown rows are
    // looked at again, so each further character typed costs less.
    const bool narrowing = m_active && text.contains(m_filter, Qt::CaseInsensitive);
    std::vector<int> previous;
    if (narrowing)
        previous.swap(m_shown);
    m_filter = text;
    m_active = !text.isEmpty();
    if (m_active)
        rebuild(narrowing ? &previous : nullptr);
    else
        std::vector<int>().swap(m_shown);
    endRemap();
    emit countsChanged();
}

void ListFilterModel::beginRemap()
{
    // A sort hint: the header keeps its column widths while rows come and go.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Each persistent index is recorded with its source row while the old mapping still holds;
    // endRemap maps those source rows back through the new one.
    m_remapFrom = persistentIndexList();
    m_remapSource.clear();
    m_remapSource.reserve(m_remapFrom.size());
    for (const QModelIndex& shown : std::as_const(m_remapFrom))
        m_remapSource.append(QPersistentModelIndex(mapToSource(shown)));
}

void ListFilterModel::endRemap()
{
    QModelIndexList to;
    to.reserve(m_remapFrom.size());
    for (const QPersistentModelIndex& source : std::as_const(m_remapSource))
        to.append(mapFromSource(source));
    // Indexes whose rows are no longer shown map to invalid, which drops them from selections.
    changePersistentIndexList(m_remapFrom, to);
    m_remapFrom.clear();
    m_remapSource.clear();
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ListFilterModel::SourceRow(int shownRow) const
{
    // Any row out of range gives -1, including every row when none are shown.
    if (shownRow < 0 || shownRow >= rowCount())
        return -1;
    return m_active ? m_shown[size_t(shownRow)] : shownRow;
}

int ListFilterModel::ShownRow(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= m_rows->rowCount())
        return -1;
    if (!m_active)
        return sourceRow;
    const auto it = std::lower_bound(m_shown.begin(), m_shown.end(), sourceRow);
    // A binary search works because m_shown is ascending; a row missing from it is filtered out.
    return (it != m_shown.end() && *it == sourceRow) ? int(it - m_shown.begin()) : -1;
}

QModelIndex ListFilterModel::index(int row, int column, const QModelIndex& parent) const
{
    // A flat table: no children, and an invalid index for anything out of range, including the row
    // -1 that ShownRow returns.
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex ListFilterModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int ListFilterModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return m_active ? int(m_shown.size()) : m_rows->rowCount();
}

int ListFilterModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows->columnCount();
}

QModelIndex ListFilterModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return QModelIndex();
    return m_rows->index(SourceRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex ListFilterModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return QModelIndex();
    return index(ShownRow(sourceIndex.row()), sourceIndex.column());
}

QVariant ListFilterModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Columns are the list model's own, shown rows or not.
    return m_rows->headerData(section, orientation, role);
}

void ListFilterModel::sort(int column, Qt::SortOrder order)
{
    // The sort goes to the list model, whose layout change then reaches this model through the
    // layoutChanged handler and rebuilds the shown list in the new order.
    m_rows->sort(column, order);
}
