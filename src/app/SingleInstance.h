#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// One running copy per user: a lock file in a folder only the user can write
// (the runtime folder XDG_RUNTIME_DIR, else the user's data folder, never
// the shared /tmp). A lock file that no running copy holds (a crashed copy's,
// an empty or unreadable one, one naming another machine) is taken over.
class SingleInstanceGuard
{
public:
    static QString LockName();
    static QString LockFolder();
    static QString DefaultLockPath();

    explicit SingleInstanceGuard(const QString& lockPath = DefaultLockPath());

    // True when this process now holds the lock, for the rest of its life.
    bool TryAcquire();

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

QString AlreadyRunningMessage();
