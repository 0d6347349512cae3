#pragma once

#include <QString>

// What the settings file's server value says about where the database is:
//   sqlite:PATH                      embedded SQLite file (relative to baseDir)
//   postgresql://HOST[:PORT]/DBNAME  PostgreSQL
//   odbc:DSN, odbc:KEY=VALUE;...     any ODBC data source
//   anything else                    the ODBC data source of that name
struct ServerAddress
{
    enum Backend { None, Sqlite, PostgreSql, Odbc };

    Backend backend = None;
    QString driver;       // Qt SQL driver name
    QString databaseName; // file, database, or what Qt's ODBC driver takes as its database name
    QString host;
    int port = -1;
};

ServerAddress ParseServerAddress(const QString& server, const QString& baseDir);

// An ODBC attribute value as it may stand in a connection string: in braces
// (a '}' doubled) when it holds ';', '=', a brace or blanks at its ends, so
// nothing in it can end the value or add attributes.
QString OdbcQuoted(const QString& value);

// Driver connect options that bound every wait of connecting to `seconds`
// (and let a dead server be noticed later on): connect_timeout, TCP
// keepalives and tcp_user_timeout for PostgreSQL, the login and connection
// timeouts for ODBC, the busy timeout for SQLite.
QString TimeoutConnectOptions(ServerAddress::Backend backend, int seconds);

// A server value as a message may show it: a password in it (the one of
// "postgresql://user:password@host/db", a PWD= or PASSWORD= attribute) as
// "***", and cut to a readable length.
QString ServerForMessages(const QString& server);
