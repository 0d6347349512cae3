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
