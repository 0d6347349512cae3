#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running copy per user: a lock file in the user's runtime folder. The
// lock of a copy that crashed is cleared by the next start.
class SingleInstanceGuard
{
public:
    static QString LockName();
    static QString DefaultLockPath();

    explicit SingleInstanceGuard(const QString& lockPath = DefaultLockPath());

    // True when this process now holds the lock, for the rest of its life.
    bool TryAcquire();

private:
    std::unique_ptr<QLockFile> m_lock;
};

QString AlreadyRunningMessage();
