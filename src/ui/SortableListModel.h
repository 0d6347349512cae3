#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// The number a text starts with, read the way C's strtod reads decimal text:
// leading blanks, an optional sign, the longest decimal number with fraction
// and exponent; 0 when there is none. The whole text is read however long it
// is, and the C locale's decimal point applies whatever the user's locale.
double LeadingNumber(QStringView text);

// The order of two cell texts when a column is sorted: negative, zero or
// positive. Texts are compared by their GB18030 bytes (pinyin order for the
// common Chinese characters, case-sensitive), except that texts starting with
// a digit compare among themselves by their leading number. They keep the
// place of their first byte among the others, so the order is total even in a
// column that mixes numbers with text, and empty cells come first.
int CompareCellTexts(QStringView a, QStringView b);

// Rows of texts behind a CSortableList. Each row is packed into a single
// string, so a hundred thousand rows cost one allocation each. The model also
// keeps a check mark per row, shown only when check boxes are turned on.
class SortableListModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    explicit SortableListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // A new column at `index` (clamped to the ends); cells of existing rows
    // move right with their columns. Returns the column's index.
    int InsertColumn(int index, const QString& title);

    // A new row at `row` (clamped to the ends) with the given texts as its
    // first cells; texts beyond the last column are dropped.
    void InsertRow(int row, const QStringList& texts);
    bool RemoveRow(int row);
    void RemoveAllRows();

    // Empty for a cell that does not exist.
    QString Text(int row, int column) const;
    QStringView TextView(int row, int column) const;

    bool RowChecked(int row) const;
    void SetRowChecked(int row, bool checked);
    void UncheckAllRows();

    // Whether the check marks are visible and can be toggled by the user.
    void SetCheckBoxesShown(bool shown);
    bool CheckBoxesShown() const { return m_checkBoxesShown; }

    // Stable reorder of all rows by CompareCellTexts on `column`; descending
    // reverses each comparison. Selections and other persistent indexes
    // follow their rows.
    void SortRows(int column, bool ascending);

    // The first row, from the top, in which one of `columns` (tried in the
    // order given) contains `keyword`, case-sensitively; -1 when none does.
    int FindRow(const QString& keyword, const QList<int>& columns) const;

    // Whether some cell of `row` contains `text`.
    bool RowContains(int row, QStringView text, Qt::CaseSensitivity cs) const;

private:
    struct Row
    {
        QString packed;
        bool checked = false;
    };

    std::vector<Row> m_rows;
    QStringList m_titles;
    bool m_checkBoxesShown = false;
};
