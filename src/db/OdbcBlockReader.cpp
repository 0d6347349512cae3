#include "OdbcBlockReader.h"

#include "DriverHandle.h"

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>

// Qt and this reader both read text as 16-bit units.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "SQLWCHAR must be UTF-16");
static_assert(sizeof(SQLLEN) == sizeof(long long), "SQLLEN must be 64 bits");
static_assert(sizeof(SQLULEN) == sizeof(unsigned long long), "SQLULEN must be 64 bits");
static_assert(sizeof(SQLUSMALLINT) == sizeof(unsigned short), "row status must be 16 bits");

namespace {
// Widest text bound per row, in units: longer values are read apart.
constexpr SQLLEN kMaxBoundUnits = 256;
// One piece of a long value.
constexpr SQLLEN kPieceUnits = 4096;

SQLHANDLE handleOf(const QVariant& v)
{
    return DriverHandle<SQLHANDLE>(v, {"SQLHANDLE", "void*"});
}

bool isText(SQLSMALLINT type)
{
    switch (type) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return true;
    default:
        return false;
    }
}

bool ok(SQLRETURN r)
{
    return r == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO;
}

// Qt's driver reads a text with QString::fromUtf16, which drops a byte
// order mark at its start: 1 when `units` start with one.
qsizetype leadingMark(const char16_t* units, qsizetype size)
{
    return size > 0 && units[0] == u'\uFEFF' ? 1 : 0;
}

// A bound text as Qt's driver reads it; an empty text is not null.
QString textOf(const char16_t* units, qsizetype size)
{
    const qsizetype skip = leadingMark(units, size);
    return QString(reinterpret_cast<const QChar*>(units + skip), size - skip);
}
} // namespace

std::unique_ptr<RowReader> OdbcBlockReader::Take(QSqlQuery& query)
{
    if (!query.result() || !query.driver())
        return nullptr;
    SQLHANDLE statement = handleOf(query.result()->handle());
    SQLHANDLE connection = handleOf(query.driver()->handle());
    if (!statement || !connection)
        return nullptr;
    // A long value is read after its block is fetched: the driver must allow
    // SQLGetData on a bound column of a row inside a block.
    SQLUINTEGER getData = 0;
    if (!ok(SQLGetInfo(connection, SQL_GETDATA_EXTENSIONS, &getData, sizeof getData, nullptr))
        || (getData & (SQL_GD_BLOCK | SQL_GD_BOUND)) != (SQL_GD_BLOCK | SQL_GD_BOUND))
        return nullptr;
    std::unique_ptr<OdbcBlockReader> reader(new OdbcBlockReader(statement));
    reader->m_mayNarrow = (getData & (SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER)) == (SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER);
    if (!reader->bind())
        return nullptr; // its destructor gave the statement back as it was
    return reader;
}

OdbcBlockReader::OdbcBlockReader(void* statement)
    : m_statement(statement)
{
}

OdbcBlockReader::~OdbcBlockReader()
{
    // Qt fetches and executes this statement again one row at a time, into
    // no bound buffer.
    SQLFreeStmt(m_statement, SQL_UNBIND);
    SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
    SQLSetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
}

bool OdbcBlockReader::bind()
{
    SQLSMALLINT count = 0;
    if (!ok(SQLNumResultCols(m_statement, &count)) || count <= 0)
        return false;
    m_columns.resize(size_t(count));
    for (SQLUSMALLINT i = 0; i < SQLUSMALLINT(count); ++i) {
        SQLSMALLINT type = 0, digits = 0, nullable = 0;
        SQLULEN size = 0;
        SQLWCHAR name[128];
        SQLSMALLINT nameLength = 0;
        if (!ok(SQLDescribeColW(m_statement, i + 1, name, 128, &nameLength, &type, &size, &digits, &nullable)))
            return false;
        SQLLEN isUnsigned = SQL_FALSE;
        if (!ok(SQLColAttribute(m_statement, i + 1, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned)))
            return false;
        Column& c = m_columns[i];
        // Only the types Qt's driver gives as text, int or 64-bit int: any
        // other column leaves the whole query to Qt's walk.
        if (isText(type))
            c.kind = Text;
        else if (type == SQL_INTEGER && isUnsigned == SQL_FALSE)
            c.kind = Int32;
        else if (type == SQL_BIGINT && isUnsigned == SQL_FALSE)
            c.kind = Int64;
        else
            return false;
        // A character beyond the basic plane takes two units.
        if (c.kind == Text)
            c.width = (size > 0 ? std::min<SQLLEN>(SQLLEN(size) * 2, kMaxBoundUnits) : kMaxBoundUnits) + 1;
    }
    m_status.resize(kBlockRows);
    if (!ok(SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0))
        || !ok(SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(kBlockRows)), 0))
        || !ok(SQLSetStmtAttr(m_statement, SQL_ATTR_ROWS_FETCHED_PTR, &m_fetched, 0))
        || !ok(SQLSetStmtAttr(m_statement, SQL_ATTR_ROW_STATUS_PTR, m_status.data(), 0)))
        return false;
    // The first block binds every column: what the walk reads is not known yet.
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (!bindColumn(i))
            return false;
    return true;
}

bool OdbcBlockReader::bindColumn(size_t index)
{
    Column& c = m_columns[index];
    const SQLUSMALLINT number = SQLUSMALLINT(index + 1);
    auto* lengths = reinterpret_cast<SQLLEN*>((c.lengths.resize(kBlockRows), c.lengths.data()));
    SQLRETURN r = SQL_ERROR;
    switch (c.kind) {
    case Text:
        c.text.resize(size_t(c.width) * kBlockRows);
        r = SQLBindCol(m_statement, number, SQL_C_WCHAR, c.text.data(), c.width * SQLLEN(sizeof(SQLWCHAR)), lengths);
        break;
    case Int32:
        c.ints.resize(kBlockRows);
        r = SQLBindCol(m_statement, number, SQL_C_SLONG, c.ints.data(), 0, lengths);
        break;
    case Int64:
        c.bigs.resize(kBlockRows);
        r = SQLBindCol(m_statement, number, SQL_C_SBIGINT, c.bigs.data(), 0, lengths);
        break;
    }
    c.bound = ok(r);
    return c.bound;
}

bool OdbcBlockReader::narrow()
{
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column& c = m_columns[i];
        if (c.bound && !c.used) {
            // A null buffer unbinds the column; its arrays go with it.
            if (!ok(SQLBindCol(m_statement, SQLUSMALLINT(i + 1), SQL_C_WCHAR, nullptr, 0, nullptr)))
                return false;
            c.bound = false;
            std::vector<char16_t>().swap(c.text);
            std::vector<qint32>().swap(c.ints);
            std::vector<qint64>().swap(c.bigs);
            std::vector<long long>().swap(c.lengths);
        } else if (!c.bound && c.used && !bindColumn(i)) {
            return false;
        }
    }
    return true;
}

bool OdbcBlockReader::next()
{
    if (m_done)
        return false;
    if (m_started && m_row + 1 < m_fetched) {
        ++m_row;
        m_positioned = false;
        return readLongValues();
    }
    if (m_started && m_mayNarrow && !narrow()) {
        m_done = true;
        noteError(QStringLiteral("Unable to fetch next"));
        return false;
    }
    m_started = true;
    m_positioned = false;
    m_fetched = 0;
    const SQLRETURN r = SQLFetch(m_statement);
    if (r == SQL_NO_DATA || (ok(r) && m_fetched == 0)) {
        m_done = true;
        return false;
    }
    if (!ok(r)) {
        m_done = true;
        noteError(QStringLiteral("Unable to fetch next"));
        return false;
    }
    m_row = 0;
    return readLongValues();
}

bool OdbcBlockReader::readLongValues()
{
    if (m_status[m_row] == SQL_ROW_ERROR) {
        m_done = true;
        noteError(QStringLiteral("Unable to fetch next"));
        return false;
    }
    for (size_t i = 0; i < m_columns.size(); ++i) {
        Column& c = m_columns[i];
        c.isLong = false;
        if (c.kind != Text || !c.bound)
            continue;
        const SQLLEN length = SQLLEN(c.lengths[m_row]);
        if (length == SQL_NULL_DATA || (length != SQL_NO_TOTAL && length <= (c.width - 1) * SQLLEN(sizeof(SQLWCHAR))))
            continue;
        c.isLong = true;
        if (!readWholeText(i, &c.whole)) {
            m_done = true;
            noteError(QStringLiteral("Unable to fetch next"));
            return false;
        }
    }
    return true;
}

bool OdbcBlockReader::position()
{
    if (!m_positioned)
        m_positioned = ok(SQLSetPos(m_statement, SQLSETPOSIROW(m_row + 1), SQL_POSITION, SQL_LOCK_NO_CHANGE));
    return m_positioned;
}

bool OdbcBlockReader::readWholeText(size_t index, QString* text)
{
    text->clear();
    if (!position())
        return false;
    std::vector<SQLWCHAR> piece(kPieceUnits + 1);
    for (;;) {
        SQLLEN got = 0;
        const SQLRETURN r = SQLGetData(m_statement, SQLUSMALLINT(index + 1), SQL_C_WCHAR, piece.data(),
                                       SQLLEN(piece.size() * sizeof(SQLWCHAR)), &got);
        if (r == SQL_NO_DATA)
            return true;
        if (!ok(r))
            return false;
        if (got == SQL_NULL_DATA) {
            *text = QString(); // null, as Qt's driver gives it
            return true;
        }
        const SQLLEN whole = SQLLEN(piece.size() - 1);
        const SQLLEN units = (got == SQL_NO_TOTAL || got / SQLLEN(sizeof(SQLWCHAR)) > whole)
                                 ? whole
                                 : got / SQLLEN(sizeof(SQLWCHAR));
        const auto* start = reinterpret_cast<const char16_t*>(piece.data());
        // An empty text must not read as a null one; an initial byte order
        // mark goes, as Qt's driver reads a value.
        SQLLEN skip = 0;
        if (text->isNull()) {
            *text = QLatin1String("");
            skip = leadingMark(start, units);
        }
        text->append(QStringView(start + skip, units - skip));
        if (r == SQL_SUCCESS)
            return true;
    }
}

QVariant OdbcBlockReader::readUnbound(size_t index) const
{
    auto* self = const_cast<OdbcBlockReader*>(this);
    if (m_demandRow != m_row) {
        m_demandRow = m_row;
        m_demanded.assign(m_columns.size(), QVariant());
        m_demandHave.assign(m_columns.size(), false);
    }
    if (m_demandHave[index])
        return m_demanded[index];
    QVariant v;
    bool read = false;
    const Column& c = m_columns[index];
    if (c.kind == Text) {
        QString text;
        read = self->readWholeText(index, &text);
        v = text.isNull() ? QVariant() : QVariant(text);
    } else if (self->position()) {
        SQLLEN indicator = 0;
        if (c.kind == Int32) {
            qint32 n = 0;
            read = ok(SQLGetData(m_statement, SQLUSMALLINT(index + 1), SQL_C_SLONG, &n, 0, &indicator));
            v = indicator == SQL_NULL_DATA ? QVariant(QMetaType::fromType<int>()) : QVariant(int(n));
        } else {
            qint64 n = 0;
            read = ok(SQLGetData(m_statement, SQLUSMALLINT(index + 1), SQL_C_SBIGINT, &n, 0, &indicator));
            v = indicator == SQL_NULL_DATA ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(n));
        }
    }
    if (!read) {
        // Told as a failed fetch: the walk ends at the next step.
        self->m_done = true;
        self->noteError(QStringLiteral("Unable to fetch next"));
        return QVariant();
    }
    m_demanded[index] = v;
    m_demandHave[index] = true;
    return v;
}

QVariant OdbcBlockReader::value(int column) const
{
    if (column < 0 || size_t(column) >= m_columns.size() || !m_started || m_done)
        return QVariant();
    const Column& c = m_columns[size_t(column)];
    c.used = true;
    if (!c.bound)
        return readUnbound(size_t(column));
    const SQLLEN length = SQLLEN(c.lengths[m_row]);
    switch (c.kind) {
    case Text:
        if (length == SQL_NULL_DATA)
            return QVariant(); // as Qt's driver gives a NULL text
        if (c.isLong)
            return c.whole;
        return textOf(c.text.data() + m_row * c.width, qsizetype(length / SQLLEN(sizeof(SQLWCHAR))));
    case Int32:
        return length == SQL_NULL_DATA ? QVariant(QMetaType::fromType<int>()) : QVariant(int(c.ints[m_row]));
    case Int64:
        return length == SQL_NULL_DATA ? QVariant(QMetaType::fromType<qlonglong>())
                                       : QVariant(qlonglong(c.bigs[m_row]));
    }
    return QVariant();
}

bool OdbcBlockReader::text(int column, QString* out) const
{
    if (column < 0 || size_t(column) >= m_columns.size() || !m_started || m_done)
        return false;
    const Column& c = m_columns[size_t(column)];
    if (c.kind != Text || !c.bound)
        return false;
    c.used = true;
    const SQLLEN length = SQLLEN(c.lengths[m_row]);
    if (length == SQL_NULL_DATA)
        *out = QString();
    else if (c.isLong)
        *out = c.whole;
    else
        *out = textOf(c.text.data() + m_row * c.width, qsizetype(length / SQLLEN(sizeof(SQLWCHAR))));
    return true;
}

void OdbcBlockReader::noteError(const QString& what)
{
    // As Qt's driver words it: the driver's messages, the first state as the code.
    QString messages;
    QString firstState;
    SQLWCHAR state[6];
    SQLWCHAR text[SQL_MAX_MESSAGE_LENGTH];
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    for (SQLSMALLINT i = 1;
         ok(SQLGetDiagRecW(SQL_HANDLE_STMT, m_statement, i, state, &native, text, SQL_MAX_MESSAGE_LENGTH, &length));
         ++i) {
        if (firstState.isEmpty())
            firstState = QString(reinterpret_cast<const QChar*>(state), 5);
        if (!messages.isEmpty())
            messages += QLatin1Char(' ');
        messages += QString(reinterpret_cast<const QChar*>(text),
                            std::min<qsizetype>(length, SQL_MAX_MESSAGE_LENGTH - 1));
    }
    m_error = QSqlError(what, messages, QSqlError::StatementError, firstState);
}
