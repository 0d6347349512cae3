#pragma once

#include <QString>

// psqlODBC keeps a whole result in memory unless it reads through a cursor
// (UseDeclareFetch=1), and then fetches Fetch rows per round trip (100 unless
// told). So that a long walk stays flat in memory and a slow link costs a
// handful of round trips, the connection text gets
//   UseDeclareFetch=1;Fetch=20000
// when it reaches psqlODBC and sets neither itself:
// - a text naming its driver: DRIVER={PostgreSQL Unicode}, or the library
//   itself (psqlodbcw.so, psqlodbc35w.dll); a driver name is looked up among
//   the installed drivers (SQLDrivers) and judged by its library's file name,
//   or, when it is not installed under that name, by psqlODBC's own names
//   ("PostgreSQL ...");
// - a data source name whose entry (SQLDataSources) uses such a driver, and
//   whose entry in odbc.ini does not set them either.
// What the text (or the data source's entry) sets is never changed, under
// either spelling psqlODBC reads (UseDeclareFetch or B6, Fetch or A7; the
// packed CX flags hold UseDeclareFetch too). Every other driver, a file data
// source (.dsn) and a text that cannot be read as attributes get the text
// unchanged: the attributes mean nothing to them.
namespace OdbcBatchFetch {

// `databaseName` as ParseServerAddress gives it for Qt's ODBC driver: a data
// source name, or a whole connection string holding DRIVER= or SERVER=.
// Answers it with the attributes added (see above), or unchanged.
QString Added(const QString& databaseName);

// The attributes added: "UseDeclareFetch=1;Fetch=20000".
QString Attributes();

} // namespace OdbcBatchFetch
