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
