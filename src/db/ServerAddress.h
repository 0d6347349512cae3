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

// An ODBC attribute value in braces, so that ';', '=' or '}' inside it cannot
// end the value or add attributes.
QString OdbcQuoted(const QString& value);

// An ODBC attribute value as it stands when nothing in it could end it, else
// in braces. Some drivers (psqlODBC) keep the braces of a UID as part of the
// user name, so a plain value must go without them.
QString OdbcValue(const QString& value);
