#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QVariantList>

#include <deque>

#include <memory>

class CDbConnection;
class RowReader;
class QSqlError;
class QSqlQuery;

// A short-lived, forward-only walk over the rows of one SELECT, read column by
// column by name (in any letter case). A walk always ends: when the database
// can deliver neither a row nor the end (a lost connection), the recordset
// closes itself, tells the user once and answers "at end" from then on.
class CDbRecordset
{
public:
    CDbRecordset();
    virtual ~CDbRecordset();

    CDbRecordset(const CDbRecordset&) = delete;
    CDbRecordset& operator=(const CDbRecordset&) = delete;

    // A recordset walks on theConnection unless told otherwise.
    void SetConnection(CDbConnection* connection) { m_connection = connection; }

    // Runs the SELECT with its values bound to the `?` placeholders and stands
    // on the first row. False when the database refused it; when the open
    // connection no longer answers, the user is also told it may be lost.
    bool Open(const QString& selectText, const QVariantList& values = QVariantList());

    // Runs the SELECT last opened here (with values) again with `values`,
    // without preparing it again: one lookup repeated for many keys costs
    // one round trip each. Stands on the first row; false when nothing was
    // opened here, or as Open when the database refuses it (then closed).
    bool Requery(const QVariantList& values);

    // 1 while open, 0 when closed.
    int GetState() const;
    bool IsOpen() const;
    bool IsEOF() const;
    bool MoveNext();

    // The position of a column (any letter case) in this query's rows, -1
    // when it has none. A walk over many rows looks its columns up once and
    // reads them by position.
    int ColumnIndex(const QString& columnName) const;

    bool GetFieldText(const QString& columnName, QString& text);
    bool GetFieldInt(const QString& columnName, int& value);

    // The same reads as values: empty text, or 0, when the column cannot be read.
    QString Text(const QString& columnName);
    int Int(const QString& columnName);
    qint64 Int64(const QString& columnName);

    // Reads by position, with the same rules as the reads by name: empty
    // text, or 0, for a position the query does not have or when no row can
    // be read.
    QString TextAt(int column);
    // The value as the driver gave it (a null one for NULL); invalid for a
    // position the query does not have or when no row can be read.
    QVariant ValueAt(int column);
    int IntAt(int column);
    qint64 Int64At(int column);

    void Close();

    // Whether the walk ended because the database failed, not at the end.
    bool Failed() const { return m_failed; }

    static QString DisconnectedMessage();

    // Reads the rest of the rows into memory, because another statement is
    // about to run on the same connection (some drivers drop a result that is
    // still streaming when the next statement starts).
    void BufferRest();

    // Which reader walks the rows now: "odbc-block", "sqlite-utf8", "pg-text", or
    // "generic" (Qt's own walk, and every walk once buffered or closed).
    QString ReaderName() const;
    // Every recordset reads through Qt's own walk while set, for tests
    // comparing the backends' readers with it.
    static void ForceGenericReaderForTest(bool generic);

private:
    QVariant value(int index) const;
    // Why the walk stopped: the reader's failure, else the query's.
    QSqlError lastError() const;
    // Gives the statement back to Qt before Qt closes or runs it again.
    void dropReader();
    // Qt's query ran: reads its rows through the backend's reader, if any.
    void takeReader();
    // The next row from the driver, within the statement's bound.
    bool nextRow();
    // Reads every row and lets go of the query, for a walk on another thread.
    void holdAllRows();
    // The query did not run: keeps why, and tells a lost connection.
    void didNotRun(const QSqlError& error);
    // After the query ran: on its first row, or at its end.
    bool standOnFirstRow();
    bool readable(int index) const;
    void fail();
    void failAndTell();
    void tellLost();

    CDbConnection* m_connection = nullptr;
    std::unique_ptr<QSqlQuery> m_query;
    std::unique_ptr<RowReader> m_reader; // dropped before m_query finishes
    QHash<QString, int> m_columns;
    int m_columnCount = 0;
    QString m_lastText;
    bool m_atEnd = true;
    bool m_failed = false;
    bool m_buffered = false;
    bool m_failAfterBuffer = false;
    std::deque<QVariantList> m_buffer; // the current row first, once buffered
};
