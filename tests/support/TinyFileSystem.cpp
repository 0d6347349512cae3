#include "TinyFileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace {
#ifdef Q_OS_LINUX
// A namespace of our own, so that no mount outlives the test process. A
// process that already runs threads cannot get one; it then mounts where it
// is and unmounts on the way out.
void privateMountsOnce()
{
    static const bool done = [] {
        if (::unshare(CLONE_NEWNS) != 0)
            return false;
        return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    }();
    Q_UNUSED(done);
}
#endif
} // namespace

bool RunningAsRoot()
{
#ifdef Q_OS_UNIX
    return ::geteuid() == 0;
#else
    return false;
#endif
}

TinyFileSystem::TinyFileSystem(int kilobytes)
{
#ifdef Q_OS_LINUX
    if (!m_dir.isValid()) {
        m_why = QStringLiteral("no temporary folder");
        return;
    }
    privateMountsOnce();
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("tolvane-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, options.constData()) != 0) {
        m_why = QStringLiteral("cannot mount a tmpfs here: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
#else
    Q_UNUSED(kilobytes);
    m_why = QStringLiteral("tmpfs is a Linux matter");
#endif
}

TinyFileSystem::~TinyFileSystem()
{
#ifdef Q_OS_LINUX
    if (m_mounted) {
        for (const QString& bound : std::as_const(m_bound))
            ::umount2(QFile::encodeName(bound).constData(), MNT_DETACH);
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
    }
#endif
}

bool TinyFileSystem::fill()
{
    QFile filler(m_dir.filePath(QStringLiteral(".filler")));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return false;
    const QByteArray block(1024, 'f');
    while (filler.write(block) > 0) {
    }
    // The last partial block, byte by byte.
    while (filler.write("f", 1) == 1) {
    }
    return true;
}

bool TinyFileSystem::makeReadOnly()
{
#ifdef Q_OS_LINUX
    return m_mounted
        && ::mount("tolvane-test", QFile::encodeName(m_dir.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
               == 0;
#else
    return false;
#endif
}

bool TinyFileSystem::bindFile(const QString& from, const QString& onto)
{
#ifdef Q_OS_LINUX
    if (!m_mounted
        || ::mount(QFile::encodeName(from).constData(), QFile::encodeName(onto).constData(), nullptr, MS_BIND, nullptr)
               != 0)
        return false;
    m_bound.append(onto);
    return true;
#else
    Q_UNUSED(from);
    Q_UNUSED(onto);
    return false;
#endif
}
