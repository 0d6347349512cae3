/*
 * Thin QFile wrappers for fixture files and the program's output, plus the GB18030 encoding of
 * test texts.
 */
#include "FileBytes.h"

#include <QFile>
#include <QStringEncoder>

namespace FileBytes {

QByteArray readAll(const QString& path, const QByteArray& unreadable)
{
    QFile f(path);
    // An empty file gives an empty array, distinct from the `unreadable` marker.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : unreadable;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // Truncate drops longer old content; a short write makes the result false.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QFileDevice::Permissions modeOf(const QString& path)
{
    // The mask drops the User bits Qt reports for the current user, leaving only owner, group and
    // others.
    const QFileDevice::Permissions bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    return QFile::permissions(path) & bits;
}

QByteArray gbk(const QString& text)
{
    QStringEncoder encoder("GB18030");
    return encoder.encode(text);
}

} // namespace FileBytes
