// The CSV writer end to end: any two texts stored in an account are exported
// and read back, by the RFC 4180 rules, exactly as they were stored.
#include "db/DbConnection.h"
#include "model/CsvExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {
QTemporaryDir* folder = nullptr;

// Lines of fields, quoted fields taken apart again.
QList<QStringList> parseCsv(const QString& text)
{
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += c;
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            row << field;
            field.clear();
        } else if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            ++i;
        } else {
            field += c;
        }
    }
    if (!field.isEmpty() || !row.isEmpty())
        abort(); // every line ends with CR LF
    return rows;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // In memory where there is such a folder: every export syncs its file.
    folder = QDir(QStringLiteral("/dev/shm")).exists() ? new QTemporaryDir(QStringLiteral("/dev/shm/tolvane-fuzz-XXXXXX"))
                                                       : new QTemporaryDir;
    const QString db = folder->filePath(QStringLiteral("fuzz.db"));
    QFile(db).open(QIODevice::WriteOnly); // an empty file is an empty database; the program creates none
    if (!theConnection.Connect(QStringLiteral("sqlite:") + db, QString(), QString())
        || !theConnection.Execute(QStringLiteral("create table UserInfo (UserId varchar(64) not null, CompanyName varchar, "
                                                 "Userlevel integer, primary key (UserId))"))) {
        fprintf(stderr, "no scratch database: %s\n", qPrintable(theConnection.LastError()));
        abort();
    }
    // Before Qt's own registry of connections goes at exit, as the program does.
    atexit([] { theConnection.Release(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype cut = bytes.indexOf('\xff');
    const QString id = QString::fromUtf8(cut < 0 ? bytes : bytes.left(cut));
    const QString company = cut < 0 ? QString() : QString::fromUtf8(bytes.mid(cut + 1));
    if (id.isEmpty())
        return 0;
    // Qt's driver binds every text as UTF-16, and SQLite reads one that
    // starts with U+FEFF or U+FFFE as led by a byte order mark (dropped, or
    // the rest byte-swapped): such values are left out here.
    const auto markLed = [](const QString& text) {
        return text.startsWith(QChar(0xFEFF)) || text.startsWith(QChar(0xFFFE));
    };
    if (markLed(id) || markLed(company))
        return 0;
    if (!theConnection.Execute(QStringLiteral("delete from UserInfo")))
        abort();
    const bool stored = theConnection.Execute(
        QStringLiteral("insert into UserInfo (UserId, CompanyName, Userlevel) values (?, ?, 1)"), {id, company});
    // A text holding NUL is refused whole, never stored cut short.
    if (id.contains(QChar(0)) || company.contains(QChar(0))) {
        if (stored)
            abort();
        return 0;
    }
    if (!stored)
        abort();
    const QString path = folder->filePath(QStringLiteral("accounts.csv"));
    if (!ExportToCsv(ExportKind::Accounts, path).ok())
        abort();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        abort();
    QStringDecoder gb18030("GB18030");
    const QString text = gb18030.decode(f.readAll());
    const QList<QStringList> rows = parseCsv(text);
    // SQLite gives the noncharacters U+FFFE and U+FFFF back as U+FFFD, to Qt's
    // driver and to the program alike.
    const auto asRead = [](QString text) {
        for (QChar& c : text)
            if (c.unicode() >= 0xFFFE)
                c = QChar(0xFFFD);
        return text;
    };
    if (gb18030.hasError() || rows.size() != 2 || rows[1].size() != 3 || rows[1][0] != asRead(id)
        || rows[1][1] != asRead(company))
        abort();
    return 0;
}
