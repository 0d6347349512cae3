#pragma once

#include "RowReader.h"

#include <QString>

#include <vector>

// Reads an ODBC result a block of rows per fetch, into column-wise bound
// arrays on the statement Qt executed: one driver call per block instead of
// one per value. Text comes as UTF-16 (SQL_C_WCHAR); a value longer than its
// bound buffer is read whole with SQLGetData once its row is reached. From
// the second block on, only the columns the walk has read are bound: the
// driver converts no value nobody reads (an export of `select *` reads three
// columns of fourteen); a column first read later is fetched for its row
// alone and bound again from the next block.
class OdbcBlockReader : public RowReader
{
public:
    // Null when a column is of a type this reader does not give as Qt's
    // driver does, or the driver cannot read a long value inside a block.
    static std::unique_ptr<RowReader> Take(QSqlQuery& query);
    ~OdbcBlockReader() override;

    bool next() override;
    QVariant value(int column) const override;
    bool text(int column, QString* out) const override;
    bool nextInMemory() const override { return m_started && !m_done && m_row + 1 < m_fetched; }

    static constexpr int kBlockRows = 1000;

private:
    enum Kind { Text, Int32, Int64 };
    struct Column {
        Kind kind = Text;
        long long width = 0; // in SQLWCHARs with the terminating one, for text
        std::vector<char16_t> text;
        std::vector<qint32> ints;
        std::vector<qint64> bigs;
        std::vector<long long> lengths; // SQLLEN each
        bool isLong = false;            // the current row's value did not fit
        QString whole;                  // that value, read whole
        bool bound = true;              // in the current block
        mutable bool used = false;      // read by the walk so far
    };

    explicit OdbcBlockReader(void* statement);
    bool bind();
    bool bindColumn(size_t index);
    // Binds the columns read so far and lets go of the others, before a block.
    bool narrow();
    bool readLongValues();
    bool position();
    bool readWholeText(size_t index, QString* text);
    // A column not bound in this block: its value on the current row.
    QVariant readUnbound(size_t index) const;
    void noteError(const QString& what);

    void* m_statement = nullptr; // SQLHSTMT, Qt's
    std::vector<Column> m_columns;
    unsigned long long m_fetched = 0; // SQLULEN
    std::vector<unsigned short> m_status;
    unsigned long long m_row = 0;
    bool m_started = false;
    bool m_done = false;
    bool m_mayNarrow = false; // the driver reads any unbound column, in any order
    bool m_positioned = false; // on m_row for SQLGetData
    mutable unsigned long long m_demandRow = ~0ULL;
    mutable std::vector<QVariant> m_demanded; // unbound columns read on m_demandRow
    mutable std::vector<bool> m_demandHave;
};
