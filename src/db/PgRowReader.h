#pragma once

#include "RowReader.h"

#include <vector>

// Reads a forward-only PostgreSQL walk straight from libpq's rows: text and
// int columns without a QVariant each (a list load reads tens of thousands
// of them on every click). Qt steps the walk, a row (and a result) at a time;
// columns of other types are read through Qt, on the same row.
class PgRowReader : public RowReader
{
public:
    // Null when the query is not forward-only, hands out no result, or has
    // no text or int column.
    static std::unique_ptr<RowReader> Take(QSqlQuery& query);

    bool next() override;
    QVariant value(int column) const override;
    bool text(int column, QString* out) const override;

private:
    enum Kind { Text, Int32, Other };

    explicit PgRowReader(QSqlQuery& query);
    // libpq's value on the current row, when the column is of `kind`.
    const char* field(int column, Kind kind, bool* isNull, int* length) const;

    QSqlQuery& m_query;
    std::vector<Kind> m_kinds;
    const void* m_result = nullptr; // PGresult*, Qt's, holding the current row only
};
