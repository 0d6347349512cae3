#pragma once

#include <QString>

#include <atomic>
#include <mutex>

class QSqlDatabase;
class QSqlError;
class QSqlQuery;

// Stops the statement under way on one connection, from any thread, and
// bounds how long any one statement may run, each driver in its own terms:
// SQLite through its busy and progress handlers and sqlite3_interrupt,
// PostgreSQL through statement_timeout, lock_timeout and PQcancel, ODBC
// through SQL_ATTR_QUERY_TIMEOUT and SQLCancel on the running statement.
class StatementStop
{
public:
    enum Reason { None = 0, Cancelled = 1, TimedOut = 2 };

    StatementStop() = default;
    ~StatementStop();
    StatementStop(const StatementStop&) = delete;
    StatementStop& operator=(const StatementStop&) = delete;

    // Seconds any one statement may take; applied to connections attached
    // from then on.
    void SetBound(int seconds) { m_boundSeconds = seconds; }
    int Bound() const { return m_boundSeconds; }

    // Takes the driver's handles of a connection just opened, on the thread
    // that opened it, and sets the bound there. False with `error` set when
    // the server refused the bound.
    bool Attach(QSqlDatabase& db, QString* error);
    // Lets go of the handles before the connection closes.
    void Detach();

    // Around every call into the driver that may wait (prepare, execute,
    // fetch, begin, commit). `query` is the prepared statement, where it has
    // one; Starts() may be called again with it once it is prepared.
    void Starts(const QSqlQuery* query = nullptr);
    void Ends();

    // Stops what runs now and refuses every statement until Reset(): a
    // cancel between two statements of one piece of work ends it as well.
    // Safe from any thread.
    void Stop(Reason why);
    // The stop asked for since Reset(), or the bound reached by the driver
    // during the last statement.
    Reason Stopped() const;
    // Whether statements are refused now (a stop was asked for).
    bool Refusing() const { return m_requested.load() != None; }
    void Reset();

    // Called now and then from a thread that waits for this connection:
    // stops the statement under way once it has run two seconds past its
    // bound, for a driver that ignores the bound it was given.
    void CheckBound();

    // What the user is told of a statement that failed with `error`: the
    // stop's own sentence when it was stopped or ran out of time (also when
    // the server's own bound ended it), otherwise empty.
    QString StoppedText(const QSqlError& error) const;

    static QString TimedOutText(int seconds, const QString& lockWords = QString());
    static QString CancelledText();

private:
    static qint64 nowMs();
    static int sqliteBusy(void* self, int count);
    static int sqliteProgress(void* self);
    bool pastBound() const;
    // The drivers' own stop for the statement under way.
    void interruptUnderWay();

    enum Backend { Other, Sqlite, Postgres, Odbc };

    int m_boundSeconds = 30;
    Backend m_backend = Other;
    std::atomic<int> m_requested{None};
    std::atomic<int> m_reached{None};
    std::atomic<qint64> m_since{0}; // when the statement under way began; 0 when none

    // Guards the handles against a stop racing their release.
    std::mutex m_handles;
    void* m_sqlite = nullptr;    // sqlite3*
    void* m_pgCancel = nullptr;  // PGcancel*
    void* m_odbcStatement = nullptr; // SQLHSTMT of the statement under way
    bool m_odbcServerBound = false;  // the server behind ODBC bounds the session itself
};
