#include "RowReader.h"

#include "OdbcBlockReader.h"
#include "PgRowReader.h"
#include "SqliteRowReader.h"

#include <QSqlDriver>
#include <QSqlQuery>

#include <atomic>

namespace {
std::atomic<bool> genericOnly{qEnvironmentVariableIntValue("TOLVANE_GENERIC_READER") == 1};
} // namespace

namespace RowReaders {

std::unique_ptr<RowReader> For(QSqlQuery& query)
{
    if (genericOnly.load() || !query.driver())
        return nullptr;
    // By the driver's class: QODBC names the database behind it as its kind.
    const char* driver = query.driver()->metaObject()->className();
    if (qstrcmp(driver, "QODBCDriver") == 0)
        return OdbcBlockReader::Take(query);
    if (qstrcmp(driver, "QSQLiteDriver") == 0)
        return SqliteRowReader::Take(query);
    if (qstrcmp(driver, "QPSQLDriver") == 0)
        return PgRowReader::Take(query);
    return nullptr;
}

void SetGenericOnly(bool only)
{
    genericOnly = only;
}

bool GenericOnly()
{
    return genericOnly.load();
}

} // namespace RowReaders
