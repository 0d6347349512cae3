#include "StatementStop.h"

#include "DriverHandle.h"

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>

#include <libpq-fe.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <utility>
#include <thread>

namespace {
bool mentions(const QSqlError& error, const char* words)
{
    return error.databaseText().contains(QLatin1String(words), Qt::CaseInsensitive)
        || error.driverText().contains(QLatin1String(words), Qt::CaseInsensitive);
}

// The database's own words when it gave up waiting for a lock.
QString lockWords(const QSqlError& error)
{
    const QString text = error.databaseText().trimmed();
    return text.contains(QLatin1String("lock"), Qt::CaseInsensitive) ? text.section(QLatin1Char('\n'), 0, 0)
                                                                     : QString();
}

// A driver-side bound ran out: PostgreSQL's statement_timeout and
// lock_timeout (directly or through psqlODBC), ODBC's own timeout state.
bool serverTimedOut(const QSqlError& error)
{
    return error.nativeErrorCode() == QLatin1String("55P03") || error.nativeErrorCode() == QLatin1String("HYT00")
        || mentions(error, "statement timeout") || mentions(error, "lock timeout");
}
// A wait for another's lock ends a little before the statement's own bound,
// so that the database tells it was a lock rather than a slow statement.
qint64 lockMs(qint64 boundMs)
{
    return boundMs - std::min<qint64>(boundMs / 10, 1000);
}
} // namespace

StatementStop::~StatementStop()
{
    Detach();
}

qint64 StatementStop::nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + 1;
}

bool StatementStop::Attach(QSqlDatabase& db, QString* error)
{
    Detach();
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    const QString driver = db.driverName();
    std::lock_guard<std::mutex> lock(m_handles);
    if (driver == QLatin1String("QSQLITE")) {
        m_backend = Sqlite;
        auto* sqlite = DriverHandle<sqlite3*>(handle, {"sqlite3*"});
        m_sqlite = sqlite;
        if (sqlite) {
            // Ours replace the driver's busy timeout: they wait only up to the
            // bound and give up at once when stopped.
            sqlite3_busy_handler(sqlite, &StatementStop::sqliteBusy, this);
            sqlite3_progress_handler(sqlite, 1000, &StatementStop::sqliteProgress, this);
        }
    } else if (driver == QLatin1String("QPSQL")) {
        m_backend = Postgres;
        PGconn* pg = DriverHandle<PGconn*>(handle, {"pg_conn*", "PGconn*"});
        if (pg)
            m_pgCancel = PQgetCancel(pg);
        const qint64 ms = qint64(m_boundSeconds) * 1000;
        QSqlQuery set(db);
        for (const auto& [name, value] : {std::pair{"statement_timeout", ms}, std::pair{"lock_timeout", lockMs(ms)}}) {
            if (!set.exec(QStringLiteral("set %1 = %2").arg(QLatin1String(name)).arg(value))) {
                if (error)
                    *error = set.lastError().databaseText().trimmed();
                return false;
            }
        }
    } else if (driver == QLatin1String("QODBC")) {
        m_backend = Odbc;
        // PostgreSQL behind the driver: the session's own bounds, as over
        // QPSQL. psqlODBC would otherwise carry each statement's query
        // timeout as two SET statements around it, two more round trips per
        // statement. Another database refuses these, and its waits end at
        // the query timeout asked for each statement.
        const qint64 ms = qint64(m_boundSeconds) * 1000;
        QSqlQuery set(db);
        m_odbcServerBound = set.exec(QStringLiteral("set lock_timeout = %1").arg(lockMs(ms)))
                            && set.exec(QStringLiteral("set statement_timeout = %1").arg(ms));
        // psqlODBC reads a walk through a cursor, which PostgreSQL plans for
        // its first tenth of rows (an index walk and a nested loop where a
        // hash join and one sort read them all faster). Every walk here reads
        // all its rows: plan for all.
        if (m_odbcServerBound)
            set.exec(QStringLiteral("set cursor_tuple_fraction = 1"));
    } else {
        m_backend = Other;
    }
    return true;
}

void StatementStop::Detach()
{
    std::lock_guard<std::mutex> lock(m_handles);
    if (m_sqlite) {
        sqlite3_busy_handler(static_cast<sqlite3*>(m_sqlite), nullptr, nullptr);
        sqlite3_progress_handler(static_cast<sqlite3*>(m_sqlite), 0, nullptr, nullptr);
    }
    if (m_pgCancel)
        PQfreeCancel(static_cast<PGcancel*>(m_pgCancel));
    m_sqlite = nullptr;
    m_pgCancel = nullptr;
    m_odbcStatement = nullptr;
    m_odbcServerBound = false;
    m_since = 0;
    m_backend = Other;
}

void StatementStop::Starts(const QSqlQuery* query)
{
    // Called again once a statement is prepared (preparing may wait on a
    // lock already): the statement's time runs from the first call.
    qint64 idle = 0;
    if (m_since.compare_exchange_strong(idle, nowMs()))
        m_reached = None;
    if (m_backend != Odbc || !query || !query->result())
        return;
    // Qt hands the statement handle out as a plain pointer.
    const QVariant handle = query->result()->handle();
    auto* statement = DriverHandle<SQLHANDLE>(handle, {"SQLHANDLE", "void*"});
    if (!statement)
        return;
    // Asked for each statement: Qt's driver has no connection-wide option.
    if (!m_odbcServerBound)
        SQLSetStmtAttr(statement, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(m_boundSeconds)), 0);
    std::lock_guard<std::mutex> lock(m_handles);
    m_odbcStatement = statement;
}

void StatementStop::Ends()
{
    m_since = 0;
    if (m_backend != Odbc)
        return;
    std::lock_guard<std::mutex> lock(m_handles);
    m_odbcStatement = nullptr;
}

void StatementStop::Stop(Reason why)
{
    int none = None;
    m_requested.compare_exchange_strong(none, why);
    interruptUnderWay();
}

void StatementStop::interruptUnderWay()
{
    std::lock_guard<std::mutex> lock(m_handles);
    if (m_sqlite)
        sqlite3_interrupt(static_cast<sqlite3*>(m_sqlite));
    // Only while a statement runs: the server drops a cancel that finds its
    // session idle, but one racing the next statement would end that one.
    if (m_pgCancel && m_since.load() != 0) {
        char why[256];
        PQcancel(static_cast<PGcancel*>(m_pgCancel), why, int(sizeof why));
    }
    if (m_odbcStatement)
        SQLCancel(m_odbcStatement);
}

StatementStop::Reason StatementStop::Stopped() const
{
    const int requested = m_requested.load();
    return Reason(requested != None ? requested : m_reached.load());
}

void StatementStop::Reset()
{
    m_requested = None;
    m_reached = None;
}

bool StatementStop::pastBound() const
{
    const qint64 since = m_since.load();
    return since != 0 && nowMs() - since >= qint64(m_boundSeconds) * 1000;
}

void StatementStop::CheckBound()
{
    const qint64 since = m_since.load();
    if (since == 0 || nowMs() - since < (qint64(m_boundSeconds) + 2) * 1000)
        return;
    m_reached = TimedOut;
    interruptUnderWay();
}

int StatementStop::sqliteBusy(void* self, int count)
{
    auto* stop = static_cast<StatementStop*>(self);
    if (stop->m_requested.load() != None)
        return 0;
    // A wait outside any statement of ours (Qt's own) counts its own time.
    const bool over = stop->m_since.load() != 0 ? stop->pastBound() : count * 10 >= stop->m_boundSeconds * 1000;
    if (over) {
        stop->m_reached = TimedOut;
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
}

int StatementStop::sqliteProgress(void* self)
{
    auto* stop = static_cast<StatementStop*>(self);
    if (stop->m_requested.load() != None)
        return 1;
    if (stop->pastBound()) {
        stop->m_reached = TimedOut;
        return 1;
    }
    return 0;
}

QString StatementStop::StoppedText(const QSqlError& error) const
{
    switch (Stopped()) {
    case Cancelled:
        return CancelledText();
    case TimedOut:
        return TimedOutText(m_boundSeconds, lockWords(error));
    case None:
        break;
    }
    if (serverTimedOut(error))
        return TimedOutText(m_boundSeconds, lockWords(error));
    return QString();
}

QString StatementStop::TimedOutText(int seconds, const QString& words)
{
    if (words.isEmpty())
        return QStringLiteral("数据库在 %1 秒内没有完成，操作已取消，没有写入。").arg(seconds);
    return QStringLiteral("数据库在 %1 秒内没有完成（%2），操作已取消，没有写入。").arg(seconds).arg(words);
}

QString StatementStop::CancelledText()
{
    return QStringLiteral("操作已取消，没有写入。");
}
