#pragma once

#include <QTemporaryDir>

#include <memory>

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Real databases for the tests: an SQLite file, and one database of its own on
// the PostgreSQL cluster that the test command starts, reached through Qt's
// PostgreSQL driver or through ODBC. Nothing is ever mocked.
namespace TestDb {

enum Backend { Sqlite, PostgreSql, Odbc };

QString backendName(Backend backend);

// Adds the column "backend" and one row per backend to the current test data:
// call from initTestCase_data() to run a whole suite on each backend. The
// variable TOLVANE_TEST_BACKENDS (for instance "sqlite") narrows the list on
// purpose; a backend that is listed but not reachable fails its tests.
void addBackendRows(const QList<Backend>& backends = {Sqlite, PostgreSql, Odbc});

// Whether TOLVANE_TEST_BACKENDS leaves this backend in (all are in by default).
bool backendWanted(Backend backend);

// Whether the PostgreSQL cluster was handed to the tests; `why` says what is missing.
bool serverConfigured(QString* why);

// A fresh database holding the service's empty tables.
class Scratch
{
public:
    explicit Scratch(Backend backend);
    ~Scratch();

    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    Backend backend() const { return m_backend; }

    // The settings values that reach this database.
    QString server() const { return m_server; }
    QString user() const { return m_user; }
    QString password() const { return m_password; }

    // Opens theConnection on this database, with the journal (a file of
    // this scratch's own when the database has no shared journal table).
    bool connectTheConnection() const;
    QString journalFile() const;

    // A second, independent connection for checking what the program wrote.
    QSqlDatabase checker();

    // Runs statements on the checker connection; false on the first failure.
    bool exec(const QStringList& statements, QString* error = nullptr);

private:
    Backend m_backend;
    QString m_error;
    QString m_server;
    QString m_user;
    QString m_password;
    QString m_sqliteDir;
    QString m_pgDatabase;
    QString m_checkerName;
    std::unique_ptr<QTemporaryDir> m_journalDir;
};

// A connection named `name` of its own to the same database as `db`, reached
// from its settings values as the program reaches it, but through Qt's SQLite
// or PostgreSQL driver (an ODBC scratch's attributes name the PostgreSQL
// server): another operator beside the program. Opened in the calling thread,
// for use there only; not open on failure (lastError() says why). The caller
// removes it.
QSqlDatabase openOwnConnection(const Scratch& db, const QString& name);

} // namespace TestDb

// Skips nothing: fails the current test when the scratch database is not there.
#define TOLVANE_REQUIRE_SCRATCH(scratch) \
    do { \
        if (!(scratch).ok()) \
            QFAIL(qPrintable((scratch).error())); \
    } while (false)
