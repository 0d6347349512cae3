/*
 * Reads back what the program wrote through the scratch database's checker connection, flattening
 * result rows into strings a test can compare, and builds trigger statements that make writes to a
 * table fail. Each reader returns a failed query as one line naming the query, so a comparison
 * shows the failure rather than an empty list.
 */
#include "CheckerQueries.h"

#include <QSqlQuery>
#include <QSqlRecord>

namespace TestDb {

QStringList columnOf(Scratch& db, const QString& select)
{
    QStringList out;
    QSqlQuery q(db.checker());
    if (!q.exec(select))
        return {QStringLiteral("query failed: ") + select};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

QStringList rowsOf(Scratch& db, const QString& select)
{
    QStringList out;
    QSqlQuery q(db.checker());
    if (!q.exec(select))
        return {QStringLiteral("query failed: ") + select};
    while (q.next()) {
        QStringList values;
        for (int c = 0; c < q.record().count(); ++c)
            values << (q.isNull(c) ? QStringLiteral("<null>") : q.value(c).toString());
        out << values.join(QLatin1Char('|'));
    }
    return out;
}

QStringList refusingTrigger(Backend backend, const QString& table, const QString& event)
{
    // SQLite raises inside the trigger body; the other backend needs a plpgsql function first, so
    // its list holds two statements to run in order.
    if (backend == Sqlite)
        return {QStringLiteral("create trigger refuse before %1 on %2 begin select raise(abort, 'refused'); end")
                    .arg(event, table)};
    return {QStringLiteral("create function refuse() returns trigger language plpgsql as "
                           "$$ begin raise exception 'refused'; end $$"),
            QStringLiteral("create trigger refuse before %1 on %2 for each row execute function refuse()")
                .arg(event, table)};
}

} // namespace TestDb
