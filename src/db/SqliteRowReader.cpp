#include "SqliteRowReader.h"

#include "DriverHandle.h"

#include <QByteArrayView>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>

#include <sqlite3.h>

#include <cstring>

namespace {
// Whether SQLite's own conversion to UTF-16, which Qt's driver reads, gives
// other text than QString::fromUtf8 would: an initial byte order mark (kept
// there), the noncharacters U+FFFE and U+FFFF (U+FFFD there), or bytes that
// are not UTF-8 at all (decoded by SQLite's own rules there).
bool convertsOtherwise(const char* bytes, int size)
{
    const char* const end = bytes + size;
    for (const char* p = bytes; (p = static_cast<const char*>(std::memchr(p, '\xEF', size_t(end - p)))); ++p) {
        if (end - p < 3)
            break;
        if ((uchar(p[1]) == 0xBF && (uchar(p[2]) & 0xFE) == 0xBE)
            || (p == bytes && uchar(p[1]) == 0xBB && uchar(p[2]) == 0xBF))
            return true;
    }
    return !QByteArrayView(bytes, size).isValidUtf8();
}

// The text at `column` as Qt's driver reads it: straight from the UTF-8 the
// database keeps, unless SQLite's own conversion would give other text.
QString textOf(sqlite3_stmt* stmt, int column)
{
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    const int size = sqlite3_column_bytes(stmt, column);
    if (!convertsOtherwise(bytes, size))
        return QString::fromUtf8(bytes, size);
    const void* units = sqlite3_column_text16(stmt, column);
    return QString(static_cast<const QChar*>(units), sqlite3_column_bytes16(stmt, column) / int(sizeof(QChar)));
}
} // namespace

std::unique_ptr<RowReader> SqliteRowReader::Take(QSqlQuery& query)
{
    if (!query.result() || !query.driver())
        return nullptr;
    auto* statement = DriverHandle<sqlite3_stmt*>(query.result()->handle(), {"sqlite3_stmt*"});
    auto* connection = DriverHandle<sqlite3*>(query.driver()->handle(), {"sqlite3*"});
    if (!statement || !connection || sqlite3_db_handle(statement) != connection)
        return nullptr;
    return std::unique_ptr<RowReader>(new SqliteRowReader(statement, connection));
}

SqliteRowReader::SqliteRowReader(void* statement, void* connection)
    : m_statement(statement)
    , m_connection(connection)
    , m_columnCount(sqlite3_column_count(static_cast<sqlite3_stmt*>(statement)))
{
}

bool SqliteRowReader::next()
{
    auto* stmt = static_cast<sqlite3_stmt*>(m_statement);
    if (!m_started) {
        // Qt's execute has already stepped onto the first row (to learn the
        // columns); a statement that ran to its end is no longer busy.
        m_started = true;
        m_onRow = sqlite3_stmt_busy(stmt) != 0;
        return m_onRow;
    }
    if (!m_onRow)
        return false;
    const int r = sqlite3_step(stmt);
    m_onRow = r == SQLITE_ROW;
    if (!m_onRow && r != SQLITE_DONE) {
        auto* db = static_cast<sqlite3*>(m_connection);
        m_error = QSqlError(QStringLiteral("Unable to fetch row"), QString::fromUtf8(sqlite3_errmsg(db)),
                            QSqlError::ConnectionError, QString::number(sqlite3_errcode(db)));
    }
    return m_onRow;
}

QVariant SqliteRowReader::value(int column) const
{
    if (!m_onRow || column < 0 || column >= m_columnCount)
        return QVariant();
    auto* stmt = static_cast<sqlite3_stmt*>(m_statement);
    // The types Qt's driver gives each storage class.
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qlonglong(sqlite3_column_int64(stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, column));
    case SQLITE_NULL:
        return QVariant(QMetaType::fromType<QString>());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, column)),
                          sqlite3_column_bytes(stmt, column));
    default:
        return textOf(stmt, column);
    }
}

bool SqliteRowReader::text(int column, QString* out) const
{
    if (!m_onRow || column < 0 || column >= m_columnCount)
        return false;
    auto* stmt = static_cast<sqlite3_stmt*>(m_statement);
    switch (sqlite3_column_type(stmt, column)) {
    case SQLITE_TEXT:
        *out = textOf(stmt, column);
        return true;
    case SQLITE_NULL:
        *out = QString();
        return true;
    default:
        return false;
    }
}
