#include "OdbcBatchFetch.h"

#include <QFileInfo>
#include <QList>
#include <QPair>

#ifdef _WIN32
#include <windows.h>
#endif
#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

namespace {
using Attribute = QPair<QString, QString>; // key as written, value without braces

// KEY=VALUE;... with {braced} values ('}}' inside is one '}'); false when
// the text does not read as that.
bool readAttributes(const QString& text, QList<Attribute>* out)
{
    int i = 0;
    const int n = int(text.size());
    while (i < n) {
        if (text.at(i) == QLatin1Char(';') || text.at(i).isSpace()) {
            ++i;
            continue;
        }
        const int eq = int(text.indexOf(QLatin1Char('='), i));
        if (eq < 0)
            return false;
        const QString key = text.mid(i, eq - i).trimmed();
        i = eq + 1;
        while (i < n && text.at(i) == QLatin1Char(' '))
            ++i;
        QString value;
        if (i < n && text.at(i) == QLatin1Char('{')) {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == QLatin1Char('}')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('}')) {
                        value += QLatin1Char('}');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                value += text.at(i++);
            }
            if (!closed)
                return false;
        } else {
            const int end = int(text.indexOf(QLatin1Char(';'), i));
            value = text.mid(i, end < 0 ? -1 : end - i).trimmed();
            i = end < 0 ? n : end;
        }
        out->append({key, value});
    }
    return true;
}

bool named(const QList<Attribute>& attributes, std::initializer_list<const char*> keys, QString* value = nullptr)
{
    for (const Attribute& a : attributes)
        for (const char* key : keys)
            if (a.first.compare(QLatin1String(key), Qt::CaseInsensitive) == 0) {
                if (value)
                    *value = a.second;
                return true;
            }
    return false;
}

class Environment
{
public:
    Environment()
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env))) {
            m_env = SQL_NULL_HENV;
            return;
        }
        SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    ~Environment()
    {
        if (m_env != SQL_NULL_HENV)
            SQLFreeHandle(SQL_HANDLE_ENV, m_env);
    }
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

    // The library of the installed driver `name`; empty when none is.
    QString driverLibrary(const QString& name) const
    {
        if (m_env == SQL_NULL_HENV)
            return QString();
        SQLCHAR description[512];
        SQLCHAR attributes[4096];
        SQLSMALLINT descriptionLength = 0;
        SQLSMALLINT attributesLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (SQL_SUCCEEDED(SQLDrivers(m_env, direction, description, sizeof description, &descriptionLength,
                                        attributes, sizeof attributes, &attributesLength))) {
            direction = SQL_FETCH_NEXT;
            if (QString::fromLocal8Bit(reinterpret_cast<const char*>(description)).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            // "Key=value\0Key=value\0\0"
            const char* p = reinterpret_cast<const char*>(attributes);
            const char* end = p + qMin<int>(attributesLength, int(sizeof attributes));
            while (p < end && *p) {
                const QString pair = QString::fromLocal8Bit(p);
                if (pair.startsWith(QLatin1String("Driver="), Qt::CaseInsensitive))
                    return pair.mid(7);
                p += qstrlen(p) + 1;
            }
            return QString();
        }
        return QString();
    }

    // The driver name of the data source `dsn`; empty when there is none.
    QString dataSourceDriver(const QString& dsn) const
    {
        if (m_env == SQL_NULL_HENV)
            return QString();
        SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
        SQLCHAR driver[512];
        SQLSMALLINT nameLength = 0;
        SQLSMALLINT driverLength = 0;
        SQLUSMALLINT direction = SQL_FETCH_FIRST;
        while (SQL_SUCCEEDED(SQLDataSources(m_env, direction, name, sizeof name, &nameLength, driver,
                                            sizeof driver, &driverLength))) {
            direction = SQL_FETCH_NEXT;
            if (QString::fromLocal8Bit(reinterpret_cast<const char*>(name)).compare(dsn, Qt::CaseInsensitive) == 0)
                return QString::fromLocal8Bit(reinterpret_cast<const char*>(driver));
        }
        return QString();
    }

private:
    SQLHENV m_env = SQL_NULL_HENV;
};

bool isPsqlodbcLibrary(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1String("psqlodbc"), Qt::CaseInsensitive);
}

bool isPsqlodbc(const Environment& env, const QString& driver)
{
    if (driver.contains(QLatin1Char('/')) || driver.contains(QLatin1Char('\\'))
        || driver.endsWith(QLatin1String(".so"), Qt::CaseInsensitive)
        || driver.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        return isPsqlodbcLibrary(driver);
    const QString library = env.driverLibrary(driver);
    if (!library.isEmpty())
        return isPsqlodbcLibrary(library);
    // psqlODBC registers itself as "PostgreSQL Unicode", "PostgreSQL ANSI",
    // "PostgreSQL Unicode(x64)" and the like.
    return driver.startsWith(QLatin1String("PostgreSQL"), Qt::CaseInsensitive);
}

// What the data source's own entry sets, as attributes.
QList<Attribute> dataSourceEntry(const QString& dsn)
{
    QList<Attribute> set;
    const QByteArray section = dsn.toLocal8Bit();
    for (const char* key : {"UseDeclareFetch", "B6", "CX", "Fetch", "A7"}) {
        char value[256] = {};
        const int length = SQLGetPrivateProfileString(section.constData(), key, "", value, int(sizeof value),
                                                       "odbc.ini");
        if (length > 0 && value[0])
            set.append({QLatin1String(key), QString::fromLocal8Bit(value)});
    }
    return set;
}
} // namespace

namespace OdbcBatchFetch {

QString Attributes()
{
    return QStringLiteral("UseDeclareFetch=1;Fetch=20000");
}

QString Added(const QString& databaseName)
{
    // Read as Qt's ODBC driver hands it on: a file data source, a whole
    // connection string, or a data source name after "DSN=".
    if (databaseName.contains(QLatin1String(".dsn"), Qt::CaseInsensitive))
        return databaseName;
    const bool whole = databaseName.contains(QLatin1String("DRIVER="), Qt::CaseInsensitive)
                       || databaseName.contains(QLatin1String("SERVER="), Qt::CaseInsensitive);
    QList<Attribute> attributes;
    if (!readAttributes(whole ? databaseName : QStringLiteral("DSN=") + databaseName, &attributes))
        return databaseName;

    const Environment env;
    QString driver;
    QString dsn;
    if (named(attributes, {"DRIVER"}, &driver)) {
        if (!isPsqlodbc(env, driver))
            return databaseName;
    } else if (named(attributes, {"DSN"}, &dsn) && !dsn.isEmpty()) {
        const QString dsnDriver = env.dataSourceDriver(dsn);
        if (dsnDriver.isEmpty() || !isPsqlodbc(env, dsnDriver))
            return databaseName;
        attributes += dataSourceEntry(dsn);
    } else {
        return databaseName;
    }

    QString added = databaseName;
    auto add = [&](const QString& attribute) {
        if (!added.endsWith(QLatin1Char(';')))
            added += QLatin1Char(';');
        added += attribute;
    };
    if (!named(attributes, {"UseDeclareFetch", "B6", "CX"}))
        add(QStringLiteral("UseDeclareFetch=1"));
    if (!named(attributes, {"Fetch", "A7"}))
        add(QStringLiteral("Fetch=20000"));
    return added;
}

} // namespace OdbcBatchFetch
