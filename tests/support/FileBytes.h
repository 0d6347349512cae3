#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

// Files as bytes, for fixtures and for checking what the program wrote.
namespace FileBytes {

// The whole file, or `unreadable` when it cannot be opened.
QByteArray readAll(const QString& path, const QByteArray& unreadable = QByteArrayLiteral("<missing>"));

// Replaces the file with `bytes`; false when not all of them were written.
bool writeFile(const QString& path, const QByteArray& bytes);

// The file's nine permission bits (owner, group, others).
QFileDevice::Permissions modeOf(const QString& path);

// `text` in GB18030, the superset of GBK the program reads and writes.
QByteArray gbk(const QString& text);

} // namespace FileBytes
