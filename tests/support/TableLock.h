#pragma once

#include "TestDatabases.h"

#include <QSqlDatabase>
#include <QString>

// Another operator's transaction holding a whole table, on the scratch
// database's checker connection: SQLite's write lock (begin exclusive, which
// holds every table) or PostgreSQL's access exclusive lock on `table`. Held
// until release() or the end of the object.
class TableLock
{
public:
    TableLock(TestDb::Scratch& db, const QString& table);
    ~TableLock() { release(); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    bool held() const { return m_held; }
    QString error() const { return m_error; }
    void release();

private:
    QSqlDatabase m_db;
    bool m_held = false;
    QString m_error;
};

// The words of a lock between the full-width brackets of a timed-out text
// (StatementStop::TimedOutText), or empty.
QString lockWordsOf(const QString& told);

// Ends the PostgreSQL server process `pid` from a connection of its own,
// opened on the calling thread (the database thread too, in the middle of a
// walk). False with `error` set when it could not.
bool terminateBackend(const TestDb::Scratch& db, int pid, QString* error);
