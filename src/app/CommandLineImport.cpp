#include "CommandLineImport.h"

#include "CommandLineSession.h"
#include "TolvaneApp.h"
#include "admin/VehicleImportStore.h"
#include "db/DbConnection.h"

#include <cstdio>

using namespace VehicleImport;

int RunCommandLineImport(const StartOptions& options)
{
    // Lower layers report through message boxes; their words go to standard
    // error after the import's own lines.
    QList<MessageBoxes::Shown> told;
    const CommandLine::MessageSink sink([&told](const MessageBoxes::Shown& shown) { told.append(shown); });

    if (const int code = CommandLine::Connect(options))
        return code;

    const Preview preview = PreviewFile(options.importFile);
    if (!preview.ok) {
        theConnection.Close();
        return CommandLine::Fail(QStringLiteral("无法导入 %1：%2").arg(options.importFile, preview.error));
    }
    for (const PreviewLine& line : preview.lines) {
        if (line.status == LineStatus::Refused)
            CommandLine::SayLine(stdout, QStringLiteral("拒绝 ") + RefusalText(line));
    }
    CommandLine::SayLine(stdout, CountsText(preview));

    int code = 0;
    if (options.dryRun) {
        CommandLine::SayLine(stdout, QStringLiteral("试运行：没有写入任何车辆"));
    } else {
        const Mode mode = options.importUpdates ? Mode::AddAndUpdate : Mode::AddOnly;
        const ImportResult result = Apply(preview, mode);
        if (result.ok()) {
            CommandLine::SayLine(stdout, QStringLiteral("已写入：新增 %1 辆，修改 %2 辆").arg(result.added).arg(result.updated));
            if (mode == Mode::AddOnly && preview.changedCount > 0)
                CommandLine::SayLine(stdout, QStringLiteral("已有车辆 %1 辆未修改（要修改请加 --update）").arg(preview.changedCount));
        } else {
            code = CommandLine::Fail(QStringLiteral("导入失败，没有写入任何车辆：%1").arg(result.error));
        }
    }
    theConnection.Close();
    CommandLine::SayTold(told);
    return code;
}
