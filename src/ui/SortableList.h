#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QTableView>

#include "model/RowSink.h"

#include <functional>

class ListFilterModel;
class SortableListModel;

// The sortable report list: rows of texts that the owner appends, sorted by a
// column when the user clicks its header, searched by keyword, narrowed by a
// filter text. The owner inserts the columns and names the list for screen
// readers (setAccessibleName).
//
// Row numbers in this interface (AddRow, DeleteRow, ItemText,
// FirstSelectedRow, FindKeyword, the check marks) are rows of the list's own
// model, counted over all rows whether the filter shows them or not; the view
// (model(), selectionModel()) shows only the rows the filter lets through.
// ViewIndex turns a row into a view index.
class CSortableList : public QTableView
{
    Q_OBJECT

public:
    explicit CSortableList(QWidget* parent = nullptr);

    // Grid lines, and tips with the full text of a cell that does not fit.
    // Rows are always selected whole, several at a time. Call once, before
    // inserting columns.
    void ApplyListStyle();

    // A left-aligned column `widthPx` pixels wide; returns its index.
    int InsertColumn(int index, const QString& title, int widthPx);

    // Appends a row at index rowCount() whose first cells are `texts`; the
    // remaining cells stay empty. Once control is back in the event loop the
    // newest row is scrolled into view, so a long load scrolls only once.
    bool AddRow(const QStringList& texts);
    template <typename... Rest>
    bool AddRow(const QString& first, const Rest&... rest)
    {
        return AddRow(QStringList{first, QString(rest)...});
    }

    // Appends every row `load` hands to its sink, in order, as AddRow would
    // one at a time, but tells the view of them in large batches. Answers
    // what `load` answers.
    // `load` runs on the database thread; the rows join the list once it
    // has ended well, so a load that fails or is cancelled adds none. One
    // that ran out of time is told.
    bool AddRows(const std::function<bool(const RowSink&)>& load);
    // The same, the rows taking the place of those listed: a load that
    // fails or is cancelled leaves the list as it was.
    bool ReplaceRows(const std::function<bool(const RowSink&)>& load);

    // Removes the row at `index` if there is one; rowCount() goes down either way.
    void DeleteRow(int index);
    // Removes every row. The last sort column and direction stay for the
    // next header click, but the header shows no sort arrow until then.
    void DeleteAllRows();

    // What a click on the header of `column` does: ascending on the first
    // click, reversed on each further click on the same column.
    void SortByColumn(int column);

    // Checks, selects, focuses and scrolls to the first shown row in which one
    // of `columns`, tried in that order, contains `keyword` (case-sensitive);
    // `foundRow` gets that row or -1, and the user hears when nothing is
    // found. An empty keyword or column list does nothing at all.
    bool FindKeyword(const QString& keyword, const QList<int>& columns, int& foundRow);

    // The first shown row (a list model row) in which one of `columns`, tried
    // in that order, contains `keyword` (case-sensitive); -1 when none does.
    int FindShownRow(const QString& keyword, const QList<int>& columns) const;
    // The list model rows the filter shows, top to bottom.
    QList<int> ShownRows() const;

    // The order a sort puts two cell texts in: negative, zero or positive.
    static int CompareRows(const QString& a, const QString& b, bool ascending = true);

    // Rows added less rows deleted since construction or DeleteAllRows; the
    // index at which AddRow inserts.
    int rowCount() const { return m_rowCount; }
    // -1 before the first sort.
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_sortAscending; }

    QString ItemText(int row, int column) const;
    // -1 when no row is selected. Only shown rows can be selected.
    int FirstSelectedRow() const;

    // Shows only the rows in which some cell contains `text`, in any letter
    // case; an empty text shows every row. Rows added later are filtered as
    // they come. Selected rows that the filter hides lose their selection.
    void SetFilterText(const QString& text);
    QString FilterText() const;
    // Rows the filter lets through (all rows without a filter).
    int ShownRowCount() const;
    // The view's index of `row`, `column`; invalid when the filter hides it.
    QModelIndex ViewIndex(int row, int column = 0) const;
    // Selects `row` alone and makes it current (a hidden row: nothing selected).
    void SelectRow(int row);

    // Check marks are kept for every row; only a list with check boxes shows
    // them and lets the user toggle them.
    void SetCheckBoxes(bool on);
    bool HasCheckBoxes() const;
    bool RowChecked(int row) const;
    void SetRowChecked(int row, bool checked);

    SortableListModel* ListModel() const { return m_model; }
    ListFilterModel* FilterModel() const { return m_filter; }

    static QString NoRowsMessage();
    static QString NoMatchMessage();

protected:
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    bool loadRows(const std::function<bool(const RowSink&)>& load, bool replace);
    void queueScrollToNewest();
    void scrollToNewest();
    bool textIsCut(const QModelIndex& index, const QString& text) const;

    SortableListModel* m_model;
    ListFilterModel* m_filter;
    int m_rowCount = 0;
    int m_sortColumn = -1;
    bool m_sortAscending = true;
    bool m_cellTips = false;
    bool m_scrollWanted = false;
    bool m_scrollQueued = false;
};
