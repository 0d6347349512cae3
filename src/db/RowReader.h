#pragma once

#include <QSqlError>
#include <QVariant>

#include <memory>

class QSqlQuery;

// Reads the rows of a query Qt has just executed, in the driver's own terms
// where that is faster than Qt's walk, giving each value exactly as Qt's
// driver would. Qt keeps the statement (binding, timeout, cancel, closing);
// a reader only fetches, and gives the statement back untouched when it goes.
class RowReader
{
public:
    virtual ~RowReader() = default;

    // Moves to the next row (the first, on the first call). False at the end,
    // and on failure with error() set.
    virtual bool next() = 0;
    // The current row's value at `column`, typed as Qt's driver types it.
    virtual QVariant value(int column) const = 0;
    // The current row's value at `column` as display text, when the column
    // holds text here (a NULL reads as a null text, as through value());
    // false when it is to be read through value() instead.
    virtual bool text(int column, QString* out) const
    {
        Q_UNUSED(column);
        Q_UNUSED(out);
        return false;
    }
    // Whether next() only steps to a row already fetched, so that it waits
    // on nothing and needs no bound.
    virtual bool nextInMemory() const { return false; }
    const QSqlError& error() const { return m_error; }

protected:
    QSqlError m_error;
};

namespace RowReaders {

// The reader for the backend of `query`, which has just run without a row
// read yet; null when Qt's own walk is to read it (another backend, a column
// the reader does not type as Qt does, or a driver without what it needs).
std::unique_ptr<RowReader> For(QSqlQuery& query);

// Whether For() hands out readers at all: off for tests comparing with Qt's
// walk, and off when TOLVANE_GENERIC_READER=1 is in the environment.
void SetGenericOnly(bool genericOnly);
bool GenericOnly();

} // namespace RowReaders
