#include "SingleInstance.h"

#include <QDir>
#include <QStandardPaths>

QString SingleInstanceGuard::LockName()
{
    return QStringLiteral("MYAPPNAME-A48092C4-C72C-4ea2-8FF1-C53C56BFB80F");
}

QString SingleInstanceGuard::DefaultLockPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return QDir(dir).filePath(LockName() + QStringLiteral(".lock"));
}

SingleInstanceGuard::SingleInstanceGuard(const QString& lockPath)
    : m_lock(std::make_unique<QLockFile>(lockPath))
{
    // Held for the whole run: never let age alone make the lock stale.
    m_lock->setStaleLockTime(0);
}

bool SingleInstanceGuard::TryAcquire()
{
    return m_lock->tryLock(0);
}

QString AlreadyRunningMessage()
{
    return QStringLiteral("网管程序已经在运行！同一时间内只运行一个网管程序！");
}
