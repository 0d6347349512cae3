#include "DbRecordset.h"

#include "DbConnection.h"
#include "DbThread.h"
#include "OdbcBlockReader.h"
#include "PgRowReader.h"
#include "RowReader.h"
#include "SqliteRowReader.h"
#include "VariantText.h"
#include "UserNotice.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

CDbRecordset::CDbRecordset()
    : m_connection(&theConnection)
{
}

CDbRecordset::~CDbRecordset()
{
    Close();
}

void CDbRecordset::BufferRest()
{
    if (!IsOpen() || m_atEnd || m_buffered)
        return;
    m_buffered = true;
    do {
        QVariantList row;
        row.reserve(m_columnCount);
        for (int i = 0; i < m_columnCount; ++i)
            row.append(m_reader ? m_reader->value(i) : m_query->value(i));
        m_buffer.push_back(std::move(row));
    } while (nextRow());
    // Rows read before a failure are still shown; the failure is told when
    // the walk reaches it.
    const QSqlError error = lastError();
    m_failAfterBuffer = error.isValid();
    if (m_failAfterBuffer && m_connection)
        m_connection->NoteFailure(error);
    dropReader();
    m_query->finish();
}

QVariant CDbRecordset::value(int index) const
{
    if (m_buffered)
        return m_buffer.empty() ? QVariant() : m_buffer.front().value(index);
    if (m_reader)
        return m_reader->value(index);
    return m_query->value(index);
}

QSqlError CDbRecordset::lastError() const
{
    if (m_reader && m_reader->error().isValid())
        return m_reader->error();
    return m_query ? m_query->lastError() : QSqlError();
}

void CDbRecordset::dropReader()
{
    m_reader.reset();
}

void CDbRecordset::takeReader()
{
    m_reader = RowReaders::For(*m_query);
}

QString CDbRecordset::ReaderName() const
{
    if (!m_reader || m_buffered)
        return QStringLiteral("generic");
    if (dynamic_cast<const OdbcBlockReader*>(m_reader.get()))
        return QStringLiteral("odbc-block");
    if (dynamic_cast<const SqliteRowReader*>(m_reader.get()))
        return QStringLiteral("sqlite-utf8");
    if (dynamic_cast<const PgRowReader*>(m_reader.get()))
        return QStringLiteral("pg-text");
    return QStringLiteral("generic");
}

void CDbRecordset::ForceGenericReaderForTest(bool generic)
{
    RowReaders::SetGenericOnly(generic);
}

QString CDbRecordset::DisconnectedMessage()
{
    return QStringLiteral("数据库可能已经断开,\r\n请重新连接、然后重试.");
}

bool CDbRecordset::nextRow()
{
    // A row of a block already fetched: arming the stop would cost more
    // than the step.
    if (m_reader && m_reader->nextInMemory())
        return m_reader->next();
    StatementStop& stop = m_connection->Stop();
    stop.Starts(m_query.get());
    const bool more = m_reader ? m_reader->next() : m_query->next();
    stop.Ends();
    return more;
}

void CDbRecordset::holdAllRows()
{
    // Read on the database thread, walked on the caller's: the query itself
    // never leaves the thread that owns the connection.
    BufferRest();
    if (m_query) {
        dropReader();
        m_query->finish();
        m_query.reset();
        m_connection->DetachRecordset(this);
    }
    m_buffered = true;
}

bool CDbRecordset::Open(const QString& selectText, const QVariantList& values)
{
    if (!DbThread::OnIt()) {
        bool opened = false;
        DbThread::Run([&] {
            opened = Open(selectText, values);
            if (opened)
                holdAllRows();
        });
        return opened;
    }
    Close();
    m_failed = false;
    m_lastText = selectText;

    if (!m_connection)
        return false;
    // Every false leaves its cause as the last error: a caller says
    // "读取…失败：" and what follows.
    if (!m_connection->IsOpen()) {
        m_connection->NoteRefusal(QStringLiteral("数据库未连接。"));
        return false;
    }
    StatementStop& stop = m_connection->Stop();
    if (stop.Refusing()) {
        m_connection->NoteFailure(QSqlError());
        return false;
    }

    m_connection->BeforeStatement(this);
    auto query = std::make_unique<QSqlQuery>(m_connection->Database());
    query->setForwardOnly(true);
    bool ok;
    stop.Starts();
    // Over ODBC only a prepared statement has a handle to cancel before it runs.
    if (values.isEmpty() && !m_connection->IsOdbc()) {
        ok = query->exec(selectText);
    } else {
        ok = query->prepare(selectText);
        for (const QVariant& v : values)
            query->addBindValue(v);
        stop.Starts(query.get());
        ok = ok && query->exec();
    }
    stop.Ends();
    if (!ok) {
        didNotRun(query->lastError());
        return false;
    }
    if (!query->isSelect()) {
        m_connection->NoteRefusal(QStringLiteral("语句没有返回查询结果。"));
        return false;
    }

    const QSqlRecord record = query->record();
    m_columnCount = record.count();
    for (int i = 0; i < record.count(); ++i) {
        const QString key = record.fieldName(i).toUpper();
        if (!m_columns.contains(key))
            m_columns.insert(key, i);
    }
    m_query = std::move(query);
    takeReader();
    m_connection->AttachRecordset(this);
    return standOnFirstRow();
}

void CDbRecordset::didNotRun(const QSqlError& error)
{
    m_connection->NoteFailure(error);
    // A list that cannot even be read would look like an empty table; when
    // the server is gone, say so. A stopped statement is no loss, and the
    // server's own bound counts as a stop too: asking the server after a
    // bound inside a transaction would fail, as the transaction is aborted,
    // and wrongly report the connection lost.
    if (m_connection->LastFailureStop() == StatementStop::None && !m_connection->Responds())
        tellLost();
}

bool CDbRecordset::standOnFirstRow()
{
    if (nextRow()) {
        m_atEnd = false;
    } else if (lastError().isValid()) {
        m_connection->NoteFailure(lastError());
        fail();
        return false;
    }
    return true;
}

bool CDbRecordset::Requery(const QVariantList& values)
{
    if (!DbThread::OnIt())
        return !m_lastText.isEmpty() && !m_failed && Open(m_lastText, values);
    if (!m_query || m_failed || !m_connection)
        return false;
    if (!m_connection->IsOpen()) {
        m_connection->NoteRefusal(QStringLiteral("数据库未连接。"));
        return false;
    }
    if (m_connection->Stop().Refusing()) {
        m_connection->NoteFailure(QSqlError());
        fail();
        return false;
    }
    m_connection->BeforeStatement(this);
    dropReader();
    m_query->finish();
    m_buffer.clear();
    m_buffered = false;
    m_failAfterBuffer = false;
    m_atEnd = true;
    for (int i = 0; i < values.size(); ++i)
        m_query->bindValue(i, values[i]);
    StatementStop& stop = m_connection->Stop();
    stop.Starts(m_query.get());
    const bool ran = m_query->exec();
    stop.Ends();
    if (!ran) {
        didNotRun(m_query->lastError());
        fail();
        return false;
    }
    takeReader();
    return standOnFirstRow();
}

int CDbRecordset::GetState() const
{
    return IsOpen() ? 1 : 0;
}

bool CDbRecordset::IsOpen() const
{
    if (m_failed)
        return false;
    // Rows read ahead stay readable whatever becomes of the connection.
    if (m_buffered)
        return true;
    if (!m_query)
        return false;
    // Asked for every row and field: the query's own driver answers, without
    // a look-up in Qt's registry of connections. It is the connection's
    // driver, and gone once that connection is replaced.
    const QSqlDriver* driver = m_query->driver();
    return m_query->isActive() && m_connection && driver && driver->isOpen();
}

bool CDbRecordset::IsEOF() const
{
    return !IsOpen() || m_atEnd;
}

bool CDbRecordset::MoveNext()
{
    if (!IsOpen() || m_atEnd)
        return false;
    if (m_buffered) {
        m_buffer.pop_front();
        if (!m_buffer.empty())
            return true;
        m_atEnd = true;
        if (m_failAfterBuffer) {
            failAndTell();
            return false;
        }
        return true;
    }
    if (nextRow())
        return true;
    m_atEnd = true;
    if (lastError().isValid()) {
        m_connection->NoteFailure(lastError());
        failAndTell();
        return false;
    }
    return true;
}

void CDbRecordset::failAndTell()
{
    // The rest of the rows cannot be had: end the walk and say so, rather
    // than show a short list as if it were whole.
    fail();
    tellLost();
}

void CDbRecordset::tellLost()
{
    // A statement stopped by the user or by its bound is told by the caller.
    if (m_connection
        && (m_connection->Stop().Stopped() != StatementStop::None
            || m_connection->LastFailureStop() != StatementStop::None))
        return;
    // Once per lost connection: a load whose every query fails says it once.
    if (m_connection && m_connection->MarkLossTold())
        UserNotice::Tell(DisconnectedMessage());
}

int CDbRecordset::ColumnIndex(const QString& columnName) const
{
    return m_columns.value(columnName.toUpper(), -1);
}

bool CDbRecordset::readable(int index) const
{
    return index >= 0 && index < m_columnCount && !m_atEnd && IsOpen();
}

QString CDbRecordset::TextAt(int column)
{
    if (!IsOpen()) {
        UserNotice::Tell(DisconnectedMessage());
        return QString();
    }
    if (column < 0 || column >= m_columnCount || m_atEnd)
        return QString();
    // Text straight from the reader where it has it, without a QVariant:
    // an export reads every field this way.
    QString text;
    if (m_reader && !m_buffered && m_reader->text(column, &text))
        return text;
    return VariantToText(value(column));
}

QVariant CDbRecordset::ValueAt(int column)
{
    return readable(column) ? value(column) : QVariant();
}

int CDbRecordset::IntAt(int column)
{
    return readable(column) ? VariantToInt(value(column)) : 0;
}

qint64 CDbRecordset::Int64At(int column)
{
    return readable(column) ? VariantToInt64(value(column)) : 0;
}

bool CDbRecordset::GetFieldText(const QString& columnName, QString& text)
{
    if (!IsOpen()) {
        UserNotice::Tell(DisconnectedMessage());
        return false;
    }
    if (m_atEnd)
        return false;
    const int index = ColumnIndex(columnName);
    if (index < 0)
        return false;
    text = VariantToText(value(index));
    return true;
}

bool CDbRecordset::GetFieldInt(const QString& columnName, int& value)
{
    const int index = IsOpen() && !m_atEnd ? ColumnIndex(columnName) : -1;
    if (index < 0) {
        value = 0;
        return false;
    }
    value = VariantToInt(this->value(index));
    return true;
}

QString CDbRecordset::Text(const QString& columnName)
{
    QString value;
    GetFieldText(columnName, value);
    return value;
}

int CDbRecordset::Int(const QString& columnName)
{
    int value = 0;
    GetFieldInt(columnName, value);
    return value;
}

qint64 CDbRecordset::Int64(const QString& columnName)
{
    const int index = IsOpen() && !m_atEnd ? ColumnIndex(columnName) : -1;
    return index < 0 ? 0 : VariantToInt64(value(index));
}

void CDbRecordset::Close()
{
    dropReader();
    if (m_query) {
        m_query->finish();
        m_query.reset();
        if (m_connection)
            m_connection->DetachRecordset(this);
    }
    m_columns.clear();
    m_columnCount = 0;
    m_buffer.clear();
    m_buffered = false;
    m_failAfterBuffer = false;
    m_atEnd = true;
}

void CDbRecordset::fail()
{
    m_failed = true;
    m_atEnd = true;
    dropReader();
    if (m_query)
        m_query->finish();
}
