#include "CommandLineImport.h"

#include "TolvaneApp.h"
#include "admin/VehicleImportStore.h"
#include "db/DbConnection.h"
#include "db/ServerAddress.h"
#include "db/Settings.h"
#include "ui/MessageBoxes.h"

#include <QFileInfo>

#include <cstdio>

using namespace VehicleImport;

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

int RunCommandLineImport(const StartOptions& options)
{
    // Lower layers report through message boxes; their words go to standard
    // error after the import's own lines.
    QList<MessageBoxes::Shown> told;
    MessageBoxes::setSink([&told](const MessageBoxes::Shown& shown) { told.append(shown); });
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
    const QString problem = SettingsFileProblem(settingsFile);
    if (!problem.isEmpty())
        return fail(problem);
    QString server, user, password, isConnect;
    ReadSettings(settingsFile, server, user, password, isConnect);
    if (server.isEmpty())
        return fail(QStringLiteral("%1 中没有数据库服务器 (SERVER)").arg(settingsFile));
    theConnection.SetBaseDirectory(QFileInfo(settingsFile).absolutePath());
    theConnection.SetConnectTimeout(ReadConnectTimeout(settingsFile));
    if (!theConnection.Connect(server, user, password))
        return fail(QStringLiteral("无法连接数据库 %1：%2").arg(ServerForMessages(server), theConnection.LastError()));

    const Preview preview = PreviewFile(options.importFile);
    if (!preview.ok) {
        theConnection.Close();
        return fail(QStringLiteral("无法导入 %1：%2").arg(options.importFile, preview.error));
    }
    for (const PreviewLine& line : preview.lines) {
        if (line.status == LineStatus::Refused)
            sayLine(stdout, QStringLiteral("拒绝 ") + RefusalText(line));
    }
    sayLine(stdout, CountsText(preview));

    int code = 0;
    if (options.dryRun) {
        sayLine(stdout, QStringLiteral("试运行：没有写入任何车辆"));
    } else {
        const Mode mode = options.importUpdates ? Mode::AddAndUpdate : Mode::AddOnly;
        const ImportResult result = Apply(preview, mode);
        if (result.ok()) {
            sayLine(stdout, QStringLiteral("已写入：新增 %1 辆，修改 %2 辆").arg(result.added).arg(result.updated));
            if (mode == Mode::AddOnly && preview.changedCount > 0)
                sayLine(stdout, QStringLiteral("已有车辆 %1 辆未修改（要修改请加 --update）").arg(preview.changedCount));
        } else {
            code = fail(QStringLiteral("导入失败，没有写入任何车辆：%1").arg(result.error));
        }
    }
    theConnection.Close();
    for (const MessageBoxes::Shown& shown : std::as_const(told))
        sayLine(stderr, shown.caption + QStringLiteral(": ") + shown.text);
    return code;
}
