/*
 * Holds a report list's rows as a vector of packed strings, one per row, each with a check flag,
 * and serves them to views as a flat table whose header shows the column titles. Cells a row does
 * not store read as empty, so rows need not be repacked when columns are added after them. Sorting
 * builds one key per row from the chosen column: a number for texts that start with a digit,
 * GB18030 bytes for other texts. It stable-sorts row indices by those keys, moves persistent
 * indexes to the rows' new places, and only then reorders the rows between the layout signals.
 * CompareCellTexts applies the same key rules to a single pair of texts.
 */
#include "SortableListModel.h"

#include <QStringEncoder>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <numeric>
#include <string>

namespace {

// A packed row is one string: the number of cells, each cell's length, then
// the cell texts back to back. A count or length below 0xFFFF takes one unit;
// a larger one is 0xFFFF followed by its high and low 16 bits.
constexpr char16_t LongMark = 0xFFFF;

// A count of 0xFFFF itself also takes three units, so the mark is never read as a plain length.
qsizetype lengthUnits(qsizetype length)
{
    return length < LongMark ? 1 : 3;
}

// The buffer must already be sized with lengthUnits; the returned pointer is just past the units
// written. For example, 70000 is written as 0xFFFF, 0x0001, 0x1170.
char16_t* putLength(char16_t* out, qsizetype length)
{
    if (length < LongMark) {
        *out++ = char16_t(length);
        return out;
    }
    const auto value = quint32(length);
    *out++ = LongMark;
    *out++ = char16_t(value >> 16);
    *out++ = char16_t(value & 0xFFFF);
    return out;
}

// Reads what putLength wrote and moves `p` past it: 0xFFFF, 0x0001, 0x1170 gives (1 << 16) | 4464
// = 70000.
qsizetype takeLength(const QChar*& p)
{
    const char16_t unit = (p++)->unicode();
    if (unit != LongMark)
        return unit;
    const quint32 high = (p++)->unicode();
    const quint32 low = (p++)->unicode();
    return qsizetype((high << 16) | low);
}

// Packs the first `count` texts, so `count` must not exceed texts.size(). For example, {"ab", "c"}
// gives [2][2][1]abc, which is 1 + (1 + 2) + (1 + 1) = 6 units. A count of zero gives the empty
// string, which every reader here takes as a row with no cells.
QString packCells(const QStringList& texts, qsizetype count)
{
    if (count <= 0)
        return QString();
    // Sized once and written in place: every row of a list load passes here.
    qsizetype size = lengthUnits(count);
    for (qsizetype i = 0; i < count; ++i)
        size += lengthUnits(texts.at(i).size()) + texts.at(i).size();
    // No unit is left unwritten, because the size was counted exactly from the same lengths the
    // loops write.
    QString out(size, Qt::Uninitialized);
    char16_t* p = reinterpret_cast<char16_t*>(out.data());
    p = putLength(p, count);
    for (qsizetype i = 0; i < count; ++i)
        p = putLength(p, texts.at(i).size());
    for (qsizetype i = 0; i < count; ++i) {
        const QString& text = texts.at(i);
        p = std::copy_n(reinterpret_cast<const char16_t*>(text.constData()), text.size(), p);
    }
    return out;
}

qsizetype cellCount(const QString& packed)
{
    if (packed.isEmpty())
        return 0;
    const QChar* p = packed.constData();
    return takeLength(p);
}

// The header must be walked to its end to find where the texts start, and `offset` sums the
// lengths of the earlier cells. For example, in [2][2][1]abc, column 1 gets offset 2 and length 1,
// which is "c". A negative or missing column gives a null view.
QStringView cellOf(const QString& packed, qsizetype column)
{
    if (packed.isEmpty() || column < 0)
        return QStringView();
    const QChar* p = packed.constData();
    const qsizetype count = takeLength(p);
    if (column >= count)
        return QStringView();
    qsizetype offset = 0;
    qsizetype length = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype n = takeLength(p);
        if (i < column)
            offset += n;
        else if (i == column)
            length = n;
    }
    return QStringView(p + offset, length);
}

// Each cellOf call walks the header again, so unpacking a row costs time in proportion to the
// square of its cell count.
QStringList unpackCells(const QString& packed)
{
    QStringList cells;
    const qsizetype count = cellCount(packed);
    cells.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        cells.append(cellOf(packed, i).toString());
    return cells;
}

bool isCSpace(char16_t c)
{
    // Tab, line feed, vertical tab, form feed and carriage return are 9 to 13.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isDigit(char16_t c)
{
    return c >= '0' && c <= '9';
}

// Texts fall into three groups by their first unit: before the digits (empty
// texts among them), the digits, after the digits. Non-ASCII characters start
// with a GB18030 byte of 0x81 or more, so they belong after the digits too.
enum Group { BeforeDigits, Digits, AfterDigits };

// `number` is used only in the Digits group, and `offset` and `length` only in the other two
// groups.
struct SortKey
{
    double number = 0;
    qsizetype offset = 0; // of the text's GB18030 bytes in the key pool
    qsizetype length = 0;
    Group group = BeforeDigits;
};

// One encoder serves all keys of a sort. Stateless: no half character may
// carry over from one cell into the next.
QStringEncoder gb18030Encoder()
{
    return QStringEncoder("GB18030", QStringConverter::Flag::Stateless);
}

// Only a leading digit puts a text in Digits. "-5", " 7" and ".5" start below '0', so they land in
// BeforeDigits and are compared by their bytes, not as numbers.
SortKey makeSortKey(QStringView text, QStringEncoder& encoder, QByteArray& pool)
{
    SortKey key;
    const char16_t first = text.isEmpty() ? 0 : text.front().unicode();
    if (!text.isEmpty() && isDigit(first)) {
        key.group = Digits;
        key.number = LeadingNumber(text);
        return key;
    }
    key.group = (text.isEmpty() || first < '0') ? BeforeDigits : AfterDigits;

    // ASCII text encodes to the same bytes in GB18030, so it is copied unit by unit without
    // calling the encoder.
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](QChar c) { return c.unicode() < 0x80; });
    const qsizetype start = pool.size();
    // The pool is grown to the encoder's upper bound first and trimmed to the bytes actually
    // written at the end.
    pool.resize(start + (ascii ? text.size() : encoder.requiredSpace(text.size())));
    char* out = pool.data() + start;
    if (ascii) {
        for (QChar c : text)
            *out++ = char(c.unicode());
    } else {
        out = encoder.appendToBuffer(out, text);
    }
    // An offset is kept rather than a pointer, because later keys may reallocate the pool;
    // compareKeys takes the pool's address only after every key is built.
    key.offset = start;
    key.length = out - (pool.data() + start);
    pool.resize(start + key.length);
    return key;
}

// Groups order first, then numbers, so "10", "10.0" and "10kg" tie. Otherwise bytes are compared
// unsigned, and a shorter text that is a prefix of a longer one comes first: "ab" < "abc".
int compareKeys(const SortKey& a, const SortKey& b, const char* pool)
{
    if (a.group != b.group)
        return a.group < b.group ? -1 : 1;
    if (a.group == Digits) {
        if (a.number < b.number)
            return -1;
        return a.number > b.number ? 1 : 0;
    }
    const int c = std::memcmp(pool + a.offset, pool + b.offset, size_t(std::min(a.length, b.length)));
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (a.length == b.length)
        return 0;
    return a.length < b.length ? -1 : 1;
}

} // namespace

// Parses the decimal number at the start of `text`, after C whitespace and an optional sign, and
// stops at the first unit that cannot extend it: "  -12.5kg" gives -12.5, and "abc", "-" or "."
// give 0.
double LeadingNumber(QStringView text)
{
    const qsizetype n = text.size();
    // Reading past the end gives 0, which is no digit, sign, '.' or 'e', so every loop stops
    // without its own bounds check.
    auto at = [&](qsizetype k) -> char16_t { return k < n ? text[k].unicode() : 0; };

    qsizetype i = 0;
    while (i < n && isCSpace(at(i)))
        ++i;
    bool negative = false;
    if (at(i) == '+' || at(i) == '-') {
        negative = at(i) == '-';
        ++i;
    }

    const qsizetype start = i;
    // Decimal position of the first significant digit, to tell an overflow
    // from an underflow when the value does not fit a double.
    qsizetype magnitude = 0;
    bool significant = false;
    qsizetype digits = 0;
    // Once the first nonzero digit is seen, each integer digit raises the magnitude: "007" gives 1
    // and "123" gives 3.
    while (isDigit(at(i))) {
        if (significant || at(i) != '0')
            significant = true;
        if (significant)
            ++magnitude;
        ++digits;
        ++i;
    }
    if (at(i) == '.') {
        ++i;
        // Zeros after the point that come before any nonzero digit lower the magnitude: "0.00012"
        // ends at -3.
        while (isDigit(at(i))) {
            if (!significant && at(i) != '0')
                significant = true;
            else if (!significant)
                --magnitude;
            ++digits;
            ++i;
        }
    }
    if (digits == 0)
        return 0.0;

    qsizetype end = i;
    qsizetype exponent = 0;
    // An 'e' joins the number only when at least one digit follows, so "2e+" parses as 2. The
    // exponent stops growing at a billion, which keeps its sign right without overflowing.
    if (at(i) == 'e' || at(i) == 'E') {
        qsizetype k = i + 1;
        bool exponentNegative = false;
        if (at(k) == '+' || at(k) == '-') {
            exponentNegative = at(k) == '-';
            ++k;
        }
        if (isDigit(at(k))) {
            while (isDigit(at(k))) {
                if (exponent < 1000000000)
                    exponent = exponent * 10 + (at(k) - '0');
                ++k;
            }
            if (exponentNegative)
                exponent = -exponent;
            end = k;
        }
    }

    // The sign is left out because std::from_chars accepts no leading '+'. Every unit in the range
    // is an ASCII digit, '.', 'e', 'E' or sign, so narrowing to char is exact.
    std::string ascii;
    ascii.reserve(size_t(end - start));
    for (qsizetype k = start; k < end; ++k)
        ascii.push_back(char(text[k].unicode()));

    double value = 0.0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // std::from_chars leaves `value` unchanged when the result is out of range. The magnitude then
    // decides between infinity and zero: "1e400" gives 1 + 400 > 0, so HUGE_VAL, and "1e-400"
    // gives 0.
    if (result.ec == std::errc::result_out_of_range)
        value = (magnitude + exponent > 0) ? HUGE_VAL : 0.0;
    // The sign is applied last, so "-1e400" gives negative infinity.
    return negative ? -value : value;
}

// Each call builds its own encoder and pool. For example, "9" against "10" gives -1 by number,
// "abc" against "10" gives 1 by group, and "" against "0" gives -1.
int CompareCellTexts(QStringView a, QStringView b)
{
    QStringEncoder encoder = gb18030Encoder();
    QByteArray pool;
    const SortKey ka = makeSortKey(a, encoder, pool);
    const SortKey kb = makeSortKey(b, encoder, pool);
    return compareKeys(ka, kb, pool.constData());
}

SortableListModel::SortableListModel(QObject* parent)
    : QAbstractTableModel(parent)
{
}

// The table is flat: a valid parent has no rows or columns.
int SortableListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int SortableListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_titles.size());
}

// A column the row's packed string does not reach reads as an empty text. Every row has a check
// flag, but it is reported only in column 0 while check boxes are shown.
QVariant SortableListModel::data(const QModelIndex& index, int role) const
{
    // The check confirms the index belongs to this model and lies in range, which keeps the m_rows
    // lookup below in bounds.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text(index.row(), index.column());
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    case Qt::CheckStateRole:
        if (m_checkBoxesShown && index.column() == 0)
            return m_rows[size_t(index.row())].checked ? Qt::Checked : Qt::Unchecked;
        return QVariant();
    default:
        return QVariant();
    }
}

// Only Qt::Checked counts as checked, so a partial state clears the mark. The call returns true
// even when the mark was already set, although no signal is sent then.
bool SortableListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !m_checkBoxesShown || index.column() != 0
        || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return false;
    SetRowChecked(index.row(), Qt::CheckState(value.toInt()) == Qt::Checked);
    return true;
}

QVariant SortableListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_titles.size())
        return QVariant();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return m_titles.at(section);
    case Qt::TextAlignmentRole:
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

Qt::ItemFlags SortableListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (m_checkBoxesShown && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// This is the view's sort hook; it uses the same stable, key-based ordering as a header click.
void SortableListModel::sort(int column, Qt::SortOrder order)
{
    SortRows(column, order == Qt::AscendingOrder);
}

// An out-of-range index is clamped: 99 with three titles inserts at 3. Only rows that store a cell
// at or after `column` are repacked to shift their cells right; shorter rows already read the new
// column as empty.
int SortableListModel::InsertColumn(int index, const QString& title)
{
    const int column = std::clamp(index, 0, int(m_titles.size()));
    beginInsertColumns(QModelIndex(), column, column);
    m_titles.insert(column, title);
    for (Row& row : m_rows) {
        if (cellCount(row.packed) > column) {
            QStringList cells = unpackCells(row.packed);
            cells.insert(column, QString());
            row.packed = packCells(cells, cells.size());
        }
    }
    endInsertColumns();
    return column;
}

void SortableListModel::InsertRow(int row, const QStringList& texts)
{
    const int at = std::clamp(row, 0, int(m_rows.size()));
    beginInsertRows(QModelIndex(), at, at);
    Row r;
    // Texts beyond the column count are dropped, and fewer texts leave the trailing cells unstored
    // and read as empty.
    r.packed = packCells(texts, std::min(texts.size(), m_titles.size()));
    m_rows.insert(m_rows.begin() + at, std::move(r));
    endInsertRows();
}

// CSortableList::loadRows calls this from the load it runs through DbThread::Run. It reads only
// m_titles and changes nothing.
QString SortableListModel::PackRow(const QStringList& texts) const
{
    return packCells(texts, std::min(texts.size(), m_titles.size()));
}

// Takes the strings out of `rows` and leaves the vector empty. The whole batch goes in with one
// beginInsertRows/endInsertRows pair, so views are told once, and the new rows start unchecked.
void SortableListModel::InsertPackedRows(int row, std::vector<QString>& rows)
{
    if (rows.empty())
        return;
    const int at = std::clamp(row, 0, int(m_rows.size()));
    std::vector<Row> fresh(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        fresh[i].packed = std::move(rows[i]);
    rows.clear();
    beginInsertRows(QModelIndex(), at, at + int(fresh.size()) - 1);
    m_rows.insert(m_rows.begin() + at, std::make_move_iterator(fresh.begin()),
                  std::make_move_iterator(fresh.end()));
    endInsertRows();
}

// An index out of range returns false and sends no signal.
bool SortableListModel::RemoveRow(int row)
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_rows.erase(m_rows.begin() + row);
    endRemoveRows();
    return true;
}

void SortableListModel::RemoveAllRows()
{
    beginResetModel();
    // Swapping with an empty vector also frees the capacity that a clear would keep.
    std::vector<Row>().swap(m_rows);
    endResetModel();
}

QString SortableListModel::Text(int row, int column) const
{
    return TextView(row, column).toString();
}

// The view points into the row's packed string, so it lasts only until that row is repacked, for
// example by InsertColumn, or removed.
QStringView SortableListModel::TextView(int row, int column) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return QStringView();
    return cellOf(m_rows[size_t(row)].packed, column);
}

bool SortableListModel::RowChecked(int row) const
{
    return row >= 0 && size_t(row) < m_rows.size() && m_rows[size_t(row)].checked;
}

void SortableListModel::SetRowChecked(int row, bool checked)
{
    // Nothing is emitted when the index is out of range or the mark is unchanged.
    if (row < 0 || size_t(row) >= m_rows.size() || m_rows[size_t(row)].checked == checked)
        return;
    m_rows[size_t(row)].checked = checked;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::CheckStateRole});
}

// A single dataChanged covers the first to the last cleared row, including the unchanged rows
// between them: clearing rows 2 and 7 reports rows 2 to 7.
void SortableListModel::UncheckAllRows()
{
    int first = -1;
    int last = -1;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].checked) {
            m_rows[i].checked = false;
            if (first < 0)
                first = int(i);
            last = int(i);
        }
    }
    if (first >= 0)
        emit dataChanged(index(first, 0), index(last, 0), {Qt::CheckStateRole});
}

void SortableListModel::SetCheckBoxesShown(bool shown)
{
    if (m_checkBoxesShown == shown)
        return;
    m_checkBoxesShown = shown;
    // index(…, 0) needs at least one column to be valid, so this is skipped when there are no
    // titles. The flags change as well, but only CheckStateRole is reported.
    if (!m_rows.empty() && !m_titles.isEmpty())
        emit dataChanged(index(0, 0), index(int(m_rows.size()) - 1, 0), {Qt::CheckStateRole});
}

void SortableListModel::SortRows(int column, bool ascending)
{
    const size_t n = m_rows.size();
    // With fewer than two rows nothing moves, so no layout signals are sent.
    if (n < 2)
        return;

    // Each cell is encoded once; the comparisons then work on the keys.
    QStringEncoder encoder = gb18030Encoder();
    QByteArray pool;
    std::vector<SortKey> keys;
    keys.reserve(n);
    for (const Row& row : m_rows)
        keys.push_back(makeSortKey(cellOf(row.packed, column), encoder, pool));

    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    const char* bytes = pool.constData();
    // A stable sort keeps tied rows in their current order, so sorting by one column and then
    // another keeps the first order within ties. Descending tests c > 0 instead of reversing the
    // result, so ties stay stable that way too.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int c = compareKeys(keys[size_t(a)], keys[size_t(b)], bytes);
        return ascending ? c < 0 : c > 0;
    });

    // Persistent indexes may only be remapped between layoutAboutToBeChanged and layoutChanged,
    // and the rows are moved after that remapping.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);

    // `order` lists the old row for each new place, and this inverts it: order [2, 0, 1] gives
    // newRowOf [1, 2, 0], so old row 0 moves to place 1.
    std::vector<int> newRowOf(n);
    for (size_t i = 0; i < n; ++i)
        newRowOf[size_t(order[i])] = int(i);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from)
        to.append(index(newRowOf[size_t(old.row())], old.column()));
    // Persistent indexes, such as those a selection model keeps, follow their rows to the new
    // places.
    changePersistentIndexList(from, to);

    std::vector<Row> sorted;
    sorted.reserve(n);
    for (int row : order)
        sorted.push_back(std::move(m_rows[size_t(row)]));
    m_rows.swap(sorted);

    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Returns the first row in model order, trying the columns in the order given within each row. A
// column the row does not store reads as empty.
int SortableListModel::FindRow(const QString& keyword, const QList<int>& columns) const
{
    for (size_t row = 0; row < m_rows.size(); ++row) {
        for (int column : columns) {
            if (cellOf(m_rows[row].packed, column).contains(keyword, Qt::CaseSensitive))
                return int(row);
        }
    }
    return -1;
}

// Uses two cursors: `lengths` walks the header, while `cell` is first moved past the header and
// then steps over each text as its length is read. In [2][2][1]abc, `cell` starts at 'a', checks
// "ab", then steps 2 units to check "c". A row with no cells never matches.
bool SortableListModel::RowContains(int row, QStringView text, Qt::CaseSensitivity cs) const
{
    if (row < 0 || size_t(row) >= m_rows.size())
        return false;
    const QString& packed = m_rows[size_t(row)].packed;
    if (packed.isEmpty())
        return false;
    // One walk over the lengths, checking each cell as its place is known.
    const QChar* lengths = packed.constData();
    const qsizetype count = takeLength(lengths);
    const QChar* cell = lengths;
    for (qsizetype i = 0; i < count; ++i)
        takeLength(cell);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype n = takeLength(lengths);
        // A cell shorter than `text` cannot contain it, so the search call is skipped for it.
        if (n >= text.size() && QStringView(cell, n).contains(text, cs))
            return true;
        cell += n;
    }
    return false;
}
