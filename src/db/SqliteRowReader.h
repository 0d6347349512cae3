#pragma once

#include "RowReader.h"

// Reads a SQLite result straight from the statement Qt executed: text as the
// database keeps it (UTF-8) rather than converted to UTF-16 by SQLite first.
class SqliteRowReader : public RowReader
{
public:
    // Null when the query hands out no statement.
    static std::unique_ptr<RowReader> Take(QSqlQuery& query);

    bool next() override;
    QVariant value(int column) const override;
    bool text(int column, QString* out) const override;

private:
    explicit SqliteRowReader(void* statement, void* connection);

    void* m_statement = nullptr;  // sqlite3_stmt*, Qt's
    void* m_connection = nullptr; // sqlite3*
    int m_columnCount = 0;
    bool m_started = false;
    bool m_onRow = false;
};
