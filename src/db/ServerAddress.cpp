#include "ServerAddress.h"

#include <QDir>
#include <QUrl>

QString OdbcQuoted(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

QString OdbcValue(const QString& value)
{
    const bool plain = !value.isEmpty() && !value.front().isSpace() && !value.back().isSpace()
        && !value.contains(QLatin1Char(';')) && !value.contains(QLatin1Char('{'))
        && !value.contains(QLatin1Char('}'));
    return plain ? value : OdbcQuoted(value);
}

ServerAddress ParseServerAddress(const QString& server, const QString& baseDir)
{
    ServerAddress a;
    const QString s = server.trimmed();
    if (s.isEmpty())
        return a;

    if (s.startsWith(QLatin1String("sqlite:"), Qt::CaseInsensitive)) {
        const QString path = s.mid(7);
        if (path.isEmpty())
            return a;
        a.backend = ServerAddress::Sqlite;
        a.driver = QStringLiteral("QSQLITE");
        a.databaseName = QDir::isAbsolutePath(path) ? QDir::cleanPath(path)
                                                    : QDir(baseDir).absoluteFilePath(path);
        return a;
    }

    if (s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive)) {
        const QUrl url(s, QUrl::StrictMode);
        const QString db = url.path().mid(1);
        if (!url.isValid() || url.host().isEmpty() || db.isEmpty() || db.contains(QLatin1Char('/')))
            return a;
        a.backend = ServerAddress::PostgreSql;
        a.driver = QStringLiteral("QPSQL");
        a.host = url.host();
        a.port = url.port(-1);
        a.databaseName = db;
        return a;
    }

    // Qt's ODBC driver takes a text with DRIVER= or SERVER= as a whole connection
    // string and puts "DSN=" before anything else, so hand it what it expects.
    a.backend = ServerAddress::Odbc;
    a.driver = QStringLiteral("QODBC");
    if (s.startsWith(QLatin1String("odbc:"), Qt::CaseInsensitive)) {
        const QString rest = s.mid(5).trimmed();
        if (rest.isEmpty())
            return ServerAddress();
        if (!rest.contains(QLatin1Char('=')))
            a.databaseName = OdbcQuoted(rest);
        else if (rest.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
                 || rest.contains(QLatin1String("SERVER="), Qt::CaseInsensitive)
                 || !rest.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive))
            a.databaseName = rest;
        else
            a.databaseName = rest.mid(4);
    } else {
        a.databaseName = OdbcQuoted(s);
    }
    return a;
}
