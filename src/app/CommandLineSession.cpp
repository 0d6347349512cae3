#include "CommandLineSession.h"

#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "db/ServerAddress.h"
#include "db/Settings.h"

#include <QFileInfo>

namespace CommandLine {

void SayLine(FILE* stream, const QString& text)
{
    QString line = text;
    line.replace(QLatin1String("\r\n"), QLatin1String(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    std::fprintf(stream, "%s\n", line.toUtf8().constData());
    std::fflush(stream);
}

int Fail(const QString& cause)
{
    SayLine(stderr, QStringLiteral("tolvane: ") + cause);
    return 1;
}

void SayTold(const QList<MessageBoxes::Shown>& told)
{
    for (const MessageBoxes::Shown& shown : told)
        SayLine(stderr, shown.caption + QStringLiteral(": ") + shown.text);
}

int Connect(const StartOptions& options, const ConnectRules& rules)
{
    QString settingsFile;
    if (options.demo) {
        QString error;
        settingsFile = PrepareDemo(DefaultDemoFolder(), &error);
        if (settingsFile.isEmpty())
            return Fail(QStringLiteral("无法建立演示数据库：%1").arg(error));
    } else {
        settingsFile = LocateSettingsFile(options.configPath);
    }
    if (rules.tellSettingsFileProblem) {
        const QString problem = SettingsFileProblem(settingsFile);
        if (!problem.isEmpty())
            return Fail(problem);
    }

    QString server, user, password, isConnect;
    ReadSettings(settingsFile, server, user, password, isConnect);
    if (server.isEmpty())
        return Fail(QStringLiteral("%1 中没有数据库服务器 (SERVER)").arg(settingsFile));
    const QString baseDir = QFileInfo(settingsFile).absolutePath();
    theConnection.SetBaseDirectory(baseDir);
    if (rules.settingsTimeout)
        theConnection.SetConnectTimeout(ReadConnectTimeout(settingsFile));
    const QString driverOptions = rules.driverOptions ? rules.driverOptions(server, baseDir) : QString();
    if (!theConnection.Connect(server, user, password, driverOptions))
        return Fail(QStringLiteral("无法连接数据库 %1：%2")
                        .arg(ServerForMessages(server), theConnection.LastError()));
    return 0;
}

} // namespace CommandLine
