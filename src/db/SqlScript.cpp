#include "SqlScript.h"

#include "DbConnection.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

QStringList SplitSqlScript(const QString& script)
{
    QStringList statements;
    QString current;
    bool inQuote = false;
    const qsizetype n = script.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = script[i];
        if (inQuote) {
            current += c;
            if (c == u'\'')
                inQuote = false; // a doubled quote reopens at once on the next character
            continue;
        }
        if (c == u'-' && i + 1 < n && script[i + 1] == u'-') {
            while (i < n && script[i] != u'\n')
                ++i;
            current += u'\n';
            continue;
        }
        if (c == u';') {
            const QString s = current.trimmed();
            if (!s.isEmpty())
                statements.append(s);
            current.clear();
            continue;
        }
        if (c == u'\'')
            inQuote = true;
        current += c;
    }
    const QString rest = current.trimmed();
    if (!rest.isEmpty())
        statements.append(rest);
    return statements;
}

bool RunSqlScript(QSqlDatabase db, const QString& script, QString* error)
{
    const QStringList statements = SplitSqlScript(script);
    if (!db.transaction()) {
        if (error)
            *error = DatabaseErrorText(db.lastError());
        return false;
    }
    QSqlQuery query(db);
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            if (error)
                *error = QStringLiteral("%1\n%2").arg(DatabaseErrorText(query.lastError()), statement.left(200));
            query.finish();
            db.rollback();
            return false;
        }
    }
    query.finish();
    if (!db.commit()) {
        if (error)
            *error = DatabaseErrorText(db.lastError());
        db.rollback();
        return false;
    }
    return true;
}

QString ShippedScript(const QString& name)
{
    QFile file(QStringLiteral(":/schema/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
