#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real, tiny file system for tests of full and read-only disks: a tmpfs of
// a few kilobytes, mounted (as root, where mounting is allowed) in a mount
// namespace of the test process where it can have one. Where it cannot be
// mounted, ok() is false and why() says so: the test then injects the
// failure instead and says which ran.
class TinyFileSystem
{
public:
    explicit TinyFileSystem(int kilobytes = 64);
    ~TinyFileSystem();

    TinyFileSystem(const TinyFileSystem&) = delete;
    TinyFileSystem& operator=(const TinyFileSystem&) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every free byte, so the next write that needs room fails.
    bool fill();
    // Mounts it again read-only: nothing on it can be changed.
    bool makeReadOnly();

    // Puts the file `from` (on another file system) over the file `onto` on
    // this one: a file that may be written in a folder that may not.
    bool bindFile(const QString& from, const QString& onto);

private:
    QTemporaryDir m_dir;
    QStringList m_bound;
    bool m_mounted = false;
    QString m_why;
};

// Whether the tests run as root, for whom file permissions do not hold.
bool RunningAsRoot();
