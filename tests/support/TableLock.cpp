#include "TableLock.h"

#include <QSqlError>
#include <QSqlQuery>

TableLock::TableLock(TestDb::Scratch& db, const QString& table)
    : m_db(db.checker())
{
    QSqlQuery q(m_db);
    m_held = db.backend() == TestDb::Sqlite
                 ? q.exec(QStringLiteral("begin exclusive"))
                 : q.exec(QStringLiteral("begin"))
                       && q.exec(QStringLiteral("lock table %1 in access exclusive mode").arg(table));
    if (!m_held)
        m_error = q.lastError().text();
}

void TableLock::release()
{
    if (!m_held)
        return;
    QSqlQuery(m_db).exec(QStringLiteral("rollback"));
    m_held = false;
}

QString lockWordsOf(const QString& told)
{
    const int open = int(told.indexOf(u'（'));
    const int close = int(told.indexOf(u'）'));
    return open >= 0 && close > open ? told.mid(open + 1, close - open - 1) : QString();
}

bool terminateBackend(const TestDb::Scratch& db, int pid, QString* error)
{
    static int serial = 0;
    const QString name = QStringLiteral("tolvane-terminate-%1").arg(++serial);
    bool done = false;
    {
        QSqlDatabase own = TestDb::openOwnConnection(db, name);
        QSqlQuery kill(own);
        done = own.isOpen() && kill.exec(QStringLiteral("select pg_terminate_backend(%1)").arg(pid));
        if (!done)
            *error = own.isOpen() ? kill.lastError().text() : own.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}
