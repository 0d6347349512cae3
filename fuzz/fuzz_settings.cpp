// The settings file as bytes from anywhere: reading never fails, and a value
// the writer accepts reads back exactly, leaving the other keys as they were.
#include "db/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The first part is the file, the rest the value written into it.
    const qsizetype cut = bytes.indexOf('\xff');
    const QByteArray file = cut < 0 ? bytes : bytes.left(cut);
    const QString value = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));

    const IniFile ini = IniFile::fromBytes(file);
    const QString section = QStringLiteral("DB");
    const QStringList keys = {QStringLiteral("SERVER"), QStringLiteral("USER"), QStringLiteral("PASSWORD"),
                              QStringLiteral("ISCONNECT")};
    QStringList before;
    for (const QString& key : keys)
        before << ini.value(section, key);

    IniFile changed = ini;
    if (!changed.setValue(section, QStringLiteral("SERVER"), value))
        return 0;
    const IniFile back = IniFile::fromBytes(changed.toBytes());
    if (back.value(section, QStringLiteral("SERVER")) != value)
        abort();
    for (int i = 1; i < keys.size(); ++i)
        if (back.value(section, keys[i]) != before[i])
            abort();
    return 0;
}
