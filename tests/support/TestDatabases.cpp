#include "TestDatabases.h"

#include "journal/Journal.h"

#include "db/DbConnection.h"
#include "db/ServerAddress.h"
#include "db/SqlScript.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

namespace TestDb {

namespace {
QString env(const char* name, const QString& fallback = QString())
{
    const QString v = qEnvironmentVariable(name);
    return v.isEmpty() ? fallback : v;
}

QString pgHost() { return env("TOLVANE_TEST_PGHOST", QStringLiteral("127.0.0.1")); }
int pgPort() { return env("TOLVANE_TEST_PGPORT").toInt(); }
QString pgUser() { return env("TOLVANE_TEST_PGUSER"); }
QString pgPassword() { return qEnvironmentVariable("TOLVANE_TEST_PGPASSWORD"); }
QString odbcDriver() { return env("TOLVANE_TEST_ODBC_DRIVER", QStringLiteral("PostgreSQL Unicode")); }

QString uniqueName(const QString& prefix)
{
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(16);
}

// A direct QPSQL connection to one database of the cluster.
QSqlDatabase openPg(const QString& connectionName, const QString& database, QString* error)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(pgHost());
    db.setPort(pgPort());
    db.setDatabaseName(database);
    db.setUserName(pgUser());
    db.setPassword(pgPassword());
    if (!db.open() && error)
        *error = db.lastError().text();
    return db;
}
} // namespace

QString backendName(Backend backend)
{
    switch (backend) {
    case Sqlite:
        return QStringLiteral("sqlite");
    case PostgreSql:
        return QStringLiteral("postgresql");
    case Odbc:
        return QStringLiteral("odbc");
    }
    return QString();
}

bool backendWanted(Backend backend)
{
    const QStringList wanted = env("TOLVANE_TEST_BACKENDS").split(QLatin1Char(','), Qt::SkipEmptyParts);
    return wanted.isEmpty() || wanted.contains(backendName(backend));
}

void addBackendRows(const QList<Backend>& backends)
{
    QTest::addColumn<int>("backend");
    for (Backend b : backends)
        if (backendWanted(b))
            QTest::newRow(qPrintable(backendName(b))) << int(b);
}

bool serverConfigured(QString* why)
{
    if (pgPort() > 0 && !pgUser().isEmpty())
        return true;
    if (why)
        *why = QStringLiteral("no PostgreSQL test cluster: TOLVANE_TEST_PGPORT and TOLVANE_TEST_PGUSER "
                              "are not set (run the tests through scripts/test.sh, or set "
                              "TOLVANE_TEST_BACKENDS=sqlite on purpose)");
    return false;
}

Scratch::Scratch(Backend backend)
    : m_backend(backend)
    , m_checkerName(uniqueName(QStringLiteral("checker_")))
    , m_journalDir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/tolvane-journal-XXXXXX")))
{
    if (backend == Sqlite) {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tolvane-test-XXXXXX"));
        dir.setAutoRemove(false);
        m_sqliteDir = dir.path();
        const QString file = m_sqliteDir + QStringLiteral("/service.db");
        m_server = QStringLiteral("sqlite:") + file;
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_checkerName);
        db.setDatabaseName(file);
        if (!db.open())
            m_error = db.lastError().text();
        else if (!RunSqlScript(db, ShippedScript(QStringLiteral("sqlite.sql")), &m_error))
            m_error.prepend(QStringLiteral("schema: "));
        return;
    }

    if (!serverConfigured(&m_error))
        return;
    m_user = pgUser();
    m_password = pgPassword();
    m_pgDatabase = uniqueName(QStringLiteral("t_"));
    {
        const QString adminName = uniqueName(QStringLiteral("admin_"));
        {
            QSqlDatabase admin = openPg(adminName, QStringLiteral("postgres"), &m_error);
            if (admin.isOpen()) {
                QSqlQuery q(admin);
                if (!q.exec(QStringLiteral("create database %1 encoding 'UTF8' template template0").arg(m_pgDatabase)))
                    m_error = q.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(adminName);
    }
    if (!m_error.isEmpty()) {
        m_pgDatabase.clear();
        return;
    }
    QSqlDatabase db = openPg(m_checkerName, m_pgDatabase, &m_error);
    if (!db.isOpen())
        return;
    if (!RunSqlScript(db, ShippedScript(QStringLiteral("postgresql.sql")), &m_error)) {
        m_error.prepend(QStringLiteral("schema: "));
        return;
    }
    if (backend == PostgreSql) {
        m_server = QStringLiteral("postgresql://%1:%2/%3").arg(pgHost()).arg(pgPort()).arg(m_pgDatabase);
    } else {
        m_server = QStringLiteral("odbc:DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4")
                       .arg(odbcDriver(), pgHost())
                       .arg(pgPort())
                       .arg(m_pgDatabase);
    }
}

Scratch::~Scratch()
{
    theConnection.Close();
    theConnection.Release();
    if (QSqlDatabase::contains(m_checkerName)) {
        QSqlDatabase::database(m_checkerName, false).close();
        QSqlDatabase::removeDatabase(m_checkerName);
    }
    if (!m_sqliteDir.isEmpty())
        QDir(m_sqliteDir).removeRecursively();
    if (!m_pgDatabase.isEmpty()) {
        const QString adminName = uniqueName(QStringLiteral("admin_"));
        {
            QSqlDatabase admin = openPg(adminName, QStringLiteral("postgres"), nullptr);
            if (admin.isOpen())
                QSqlQuery(admin).exec(QStringLiteral("drop database if exists %1 with (force)").arg(m_pgDatabase));
        }
        QSqlDatabase::removeDatabase(adminName);
    }
}

bool Scratch::connectTheConnection() const
{
    if (!ok())
        return false;
    Journal::SetLocalFile(journalFile());
    if (!theConnection.Connect(m_server, m_user, m_password))
        return false;
    Journal::Open();
    return true;
}

QString Scratch::journalFile() const
{
    return m_journalDir->filePath(QStringLiteral("journal.sqlite"));
}

QSqlDatabase Scratch::checker()
{
    return QSqlDatabase::database(m_checkerName);
}

bool Scratch::exec(const QStringList& statements, QString* error)
{
    QSqlQuery q(checker());
    for (const QString& s : statements) {
        if (!q.exec(s)) {
            if (error)
                *error = q.lastError().text() + QStringLiteral(" in: ") + s;
            return false;
        }
    }
    return true;
}

QSqlDatabase openOwnConnection(const Scratch& db, const QString& name)
{
    QString driver = QStringLiteral("QPSQL");
    ServerAddress address = ParseServerAddress(db.server(), QString());
    if (db.backend() == Sqlite) {
        driver = QStringLiteral("QSQLITE");
    } else if (db.backend() == Odbc) {
        const QString text = db.server();
        auto attribute = [&](const char* key) {
            const QRegularExpression re(QStringLiteral("(?:^|[:;])%1=([^;]*)").arg(QLatin1String(key)),
                                        QRegularExpression::CaseInsensitiveOption);
            return re.match(text).captured(1);
        };
        address.host = attribute("SERVER");
        address.port = attribute("PORT").toInt();
        address.databaseName = attribute("DATABASE");
    }
    QSqlDatabase own = QSqlDatabase::addDatabase(driver, name);
    own.setHostName(address.host);
    own.setPort(address.port);
    own.setDatabaseName(address.databaseName);
    own.setUserName(db.user());
    own.setPassword(db.password());
    own.open();
    return own;
}

} // namespace TestDb
