#include "CommandLineCheck.h"

#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "db/ServerAddress.h"
#include "db/Settings.h"
#include "model/DatabaseCheck.h"
#include "ui/MessageBoxes.h"

#include <QFileInfo>

#include <cstdio>

namespace {
void sayLine(FILE* stream, const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

int fail(const QString& cause)
{
    sayLine(stderr, QStringLiteral("tolvane: ") + cause);
    return 1;
}

// Asks the database itself to refuse writes for this session, where the
// driver can, so the check cannot change anything even by mistake.
QString readOnlyOptions(const QString& server, const QString& baseDir)
{
    switch (ParseServerAddress(server, baseDir).backend) {
    case ServerAddress::Sqlite:
        return QStringLiteral("QSQLITE_OPEN_READONLY");
    case ServerAddress::PostgreSql:
        return QStringLiteral("options=-cdefault_transaction_read_only=on");
    case ServerAddress::Odbc:
        return QStringLiteral("SQL_ATTR_ACCESS_MODE=SQL_MODE_READ_ONLY");
    case ServerAddress::None:
        break;
    }
    return QString();
}
} // namespace

int RunCommandLineCheck(const StartOptions& options)
{
    // Lower layers report through message boxes; here every word goes to a line.
    MessageBoxes::setSink([](const MessageBoxes::Shown& shown) {
        sayLine(stderr, shown.caption + QStringLiteral(": ") + shown.text);
    });
    struct SinkReset
    {
        ~SinkReset() { MessageBoxes::setSink({}); }
    } sinkReset;

    QString settingsFile;
    if (options.demo) {
        QString error;
        settingsFile = PrepareDemo(DefaultDemoFolder(), &error);
        if (settingsFile.isEmpty())
            return fail(QStringLiteral("无法建立演示数据库：%1").arg(error));
    } else {
        settingsFile = LocateSettingsFile(options.configPath);
    }

    QString server, user, password, isConnect;
    ReadSettings(settingsFile, server, user, password, isConnect);
    if (server.isEmpty())
        return fail(QStringLiteral("%1 中没有数据库服务器 (SERVER)").arg(settingsFile));
    const QString baseDir = QFileInfo(settingsFile).absolutePath();
    theConnection.SetBaseDirectory(baseDir);
    if (!theConnection.Connect(server, user, password, readOnlyOptions(server, baseDir)))
        return fail(QStringLiteral("无法连接数据库 %1：%2").arg(server, theConnection.LastError()));

    const DatabaseCheck::Report report = DatabaseCheck::CheckDatabase();
    theConnection.Close();
    for (const DatabaseCheck::Finding& finding : report.findings)
        sayLine(stdout, DatabaseCheck::FindingLine(finding));
    sayLine(stdout, report.summary());
    return report.usable() ? 0 : 1;
}
