#include "CommandLineExport.h"

#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "db/Settings.h"
#include "ui/CsvExport.h"
#include "ui/MessageBox.h"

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
} // namespace

int RunCommandLineExport(const StartOptions& options)
{
    // Lower layers report through message boxes; here the one line below
    // says what happened, so their words are only kept.
    QList<MessageBox::Shown> told;
    MessageBox::setSink([&told](const MessageBox::Shown& shown) { told.append(shown); });
    struct SinkReset
    {
        ~SinkReset() { MessageBox::setSink({}); }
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
    theConnection.SetBaseDirectory(QFileInfo(settingsFile).absolutePath());
    if (!theConnection.Connect(server, user, password))
        return fail(QStringLiteral("无法连接数据库 %1：%2").arg(server, theConnection.LastError()));

    const ExportResult result = ExportToCsv(options.exportKind, options.exportFile);
    theConnection.Close();
    if (!result.ok())
        return fail(result.error);
    for (const MessageBox::Shown& shown : std::as_const(told))
        sayLine(stderr, shown.caption + QStringLiteral(": ") + shown.text);
    sayLine(stdout, QStringLiteral("已导出 %1 行到 %2").arg(result.rows).arg(options.exportFile));
    return 0;
}
