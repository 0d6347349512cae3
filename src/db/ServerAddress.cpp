#include "ServerAddress.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

QString OdbcQuoted(const QString& value)
{
    // Plain values stay as they are: some drivers (psqlODBC for UID) take
    // braces literally, and only values that need them get them.
    static const QString special = QStringLiteral(";{}=");
    const bool needsBraces = std::any_of(value.begin(), value.end(), [](QChar c) { return special.contains(c); })
                             || value != value.trimmed();
    if (!needsBraces)
        return value;
    QString v = value;
    v.replace(QLatin1Char('}'), QLatin1String("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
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

QString TimeoutConnectOptions(ServerAddress::Backend backend, int seconds)
{
    const int s = qMax(1, seconds);
    switch (backend) {
    case ServerAddress::PostgreSql:
        return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%1;keepalives_interval=%2;"
                              "keepalives_count=3;tcp_user_timeout=%3")
            .arg(qMax(2, s)) // libpq takes less than 2 as 2
            .arg(qMax(1, s / 3))
            .arg(qint64(s) * 1000);
    case ServerAddress::Odbc:
        return QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1;SQL_ATTR_CONNECTION_TIMEOUT=%1").arg(s);
    case ServerAddress::Sqlite:
        return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qint64(s) * 1000);
    case ServerAddress::None:
        break;
    }
    return QString();
}

QString ServerForMessages(const QString& server)
{
    QString shown = server;
    // URL form: what stands between the user's ':' and the last '@'.
    const int scheme = shown.indexOf(QLatin1String("://"));
    if (scheme >= 0) {
        const int at = shown.lastIndexOf(QLatin1Char('@'));
        const int colon = shown.indexOf(QLatin1Char(':'), scheme + 3);
        if (at > scheme && colon >= 0 && colon < at)
            shown.replace(colon + 1, at - colon - 1, QStringLiteral("***"));
    }
    // Connection-string form: PWD=value or PWD={value;with}}braces}.
    static const QRegularExpression attribute(
        QStringLiteral("((?:^|[;:])\\s*(?:PWD|PASSWORD)\\s*=\\s*)(\\{(?:[^}]|\\}\\})*\\}?|[^;]*)"),
        QRegularExpression::CaseInsensitiveOption);
    shown.replace(attribute, QStringLiteral("\\1***"));

    const int limit = 80;
    if (shown.size() > limit)
        shown = shown.left(limit - 1) + QChar(0x2026);
    return shown;
}
