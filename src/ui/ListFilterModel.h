#pragma once

#include <QAbstractProxyModel>
#include <QPersistentModelIndex>
#include <QString>

#include <vector>

class SortableListModel;

// What a CSortableList shows of its rows: all of them, or, while a filter
// text is set, only the rows in which some cell contains it (any letter
// case). The rows keep the order of the list's own model, so a sort there is
// a sort here. Without a filter every row maps to itself and appending a row
// costs nothing extra.
class ListFilterModel : public QAbstractProxyModel
{
    Q_OBJECT

public:
    explicit ListFilterModel(SortableListModel* rows, QObject* parent = nullptr);

    // Shows only the rows containing `text`; an empty text shows all. Selected
    // rows that stay shown stay selected; the others lose their selection.
    void SetFilterText(const QString& text);
    QString FilterText() const { return m_filter; }

    // The list model's row behind shown row `shownRow`, or -1.
    int SourceRow(int shownRow) const;
    // The shown row of list model row `sourceRow`; -1 when it is filtered out.
    int ShownRow(int sourceRow) const;

    // Whether `sourceRow` passes the current filter.
    bool Accepts(int sourceRow) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

signals:
    // The number of shown rows or of all rows may have changed.
    void countsChanged();

private:
    void setSourceModel(QAbstractItemModel*) override {}
    void connectSource();
    void rebuild(const std::vector<int>* candidates);
    void beginRemap();
    void endRemap();

    SortableListModel* m_rows;
    QString m_filter;
    bool m_active = false;
    std::vector<int> m_shown; // list model rows, ascending; only while active

    // Kept across a layout change: the shown persistent indexes and the list
    // model rows they stood for.
    QModelIndexList m_remapFrom;
    QList<QPersistentModelIndex> m_remapSource;
    // Shown rows about to go with a removal from the list model.
    int m_removeFirst = -1;
    int m_removeLast = -1;
};
