#include "DemoDatabase.h"

#include "db/SqlScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QUuid>

bool CreateDemoDatabase(const QString& path, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QFileInfo target(path);
    if (target.exists())
        return fail(QStringLiteral("%1 already exists").arg(path));
    if (!QDir().mkpath(target.absolutePath()))
        return fail(QStringLiteral("cannot create the folder %1").arg(target.absolutePath()));

    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    const QString name = QStringLiteral("tolvane-demo-") + QUuid::createUuid().toString(QUuid::Id128);
    bool ok = false;
    QString why;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(part);
        if (!db.open()) {
            why = db.lastError().text();
        } else {
            ok = RunSqlScript(db, ShippedScript(QStringLiteral("sqlite.sql")), &why)
                 && RunSqlScript(db, ShippedScript(QStringLiteral("demo-data.sql")), &why);
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
    if (ok && !QFile::rename(part, path)) {
        ok = false;
        why = QStringLiteral("cannot move the new database to %1").arg(path);
    }
    if (!ok) {
        QFile::remove(part);
        return fail(why);
    }
    return true;
}
