#include "PgRowReader.h"

#include "DriverHandle.h"

#include <QSqlQuery>
#include <QSqlResult>

#include <libpq-fe.h>

#include <cstdlib>

namespace {
const PGresult* resultOf(const QSqlQuery& query)
{
    return DriverHandle<PGresult*>(query.result() ? query.result()->handle() : QVariant(), {"pg_result*", "PGresult*"});
}
} // namespace

std::unique_ptr<RowReader> PgRowReader::Take(QSqlQuery& query)
{
    // Forward-only, Qt reads each row as a result of its own: row 0 of it.
    const PGresult* result = query.isForwardOnly() ? resultOf(query) : nullptr;
    if (!result)
        return nullptr;
    std::unique_ptr<PgRowReader> reader(new PgRowReader(query));
    const int columns = PQnfields(result);
    bool any = false;
    for (int i = 0; i < columns; ++i) {
        Kind kind = Other;
        // Typed as Qt's driver types them: the character types as QString
        // of their UTF-8 (the client encoding Qt sets), int2 and int4 as int.
        if (PQfformat(result, i) == 0) {
            switch (PQftype(result, i)) {
            case 18:   // char
            case 19:   // name
            case 25:   // text
            case 1042: // bpchar
            case 1043: // varchar
                kind = Text;
                break;
            case 21: // int2
            case 23: // int4
                kind = Int32;
                break;
            default:
                break;
            }
        }
        any = any || kind != Other;
        reader->m_kinds.push_back(kind);
    }
    if (!any)
        return nullptr;
    return reader;
}

PgRowReader::PgRowReader(QSqlQuery& query)
    : m_query(query)
{
}

bool PgRowReader::next()
{
    m_result = nullptr;
    if (!m_query.next())
        return false;
    m_result = resultOf(m_query);
    return m_result != nullptr;
}

const char* PgRowReader::field(int column, Kind kind, bool* isNull, int* length) const
{
    const auto* result = static_cast<const PGresult*>(m_result);
    if (!result || column < 0 || size_t(column) >= m_kinds.size() || m_kinds[size_t(column)] != kind
        || PQntuples(result) < 1)
        return nullptr;
    *isNull = PQgetisnull(result, 0, column) != 0;
    *length = PQgetlength(result, 0, column);
    return PQgetvalue(result, 0, column);
}

QVariant PgRowReader::value(int column) const
{
    QString text;
    if (PgRowReader::text(column, &text))
        return text.isNull() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
    bool isNull = false;
    int length = 0;
    if (const char* number = field(column, Int32, &isNull, &length))
        return isNull ? QVariant(QMetaType::fromType<int>()) : QVariant(int(std::atoi(number)));
    return m_query.value(column);
}

bool PgRowReader::text(int column, QString* out) const
{
    bool isNull = false;
    int length = 0;
    const char* text = field(column, Text, &isNull, &length);
    if (!text)
        return false;
    *out = isNull ? QString() : QString::fromUtf8(text, length);
    return true;
}
