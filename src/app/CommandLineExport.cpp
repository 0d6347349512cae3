#include "CommandLineExport.h"

#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "db/Settings.h"
#include "ui/CsvExport.h"
#include "ui/MessageBoxes.h"

#include "db/ServerAddress.h"

#include <QFileInfo>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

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

// --timeout: a driver call that waits on a silent server cannot be asked to
// stop, so when the time is up the process ends from a second thread. The
// export file is only replaced at its very end, so the old one stays.
class Deadline
{
public:
    Deadline(int seconds, const QString& file)
    {
        if (seconds <= 0)
            return;
        m_thread = std::thread([this, seconds, file] {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; }))
                return;
            sayLine(stderr, QStringLiteral("tolvane: 导出超过 %1 秒未完成，已停止，%2 未改动。").arg(seconds).arg(file));
            std::_Exit(1);
        });
    }
    ~Deadline()
    {
        if (!m_thread.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
} // namespace

int RunCommandLineExport(const StartOptions& options)
{
    // Lower layers report through message boxes; here the one line below
    // says what happened, so their words are only kept.
    QList<MessageBoxes::Shown> told;
    MessageBoxes::setSink([&told](const MessageBoxes::Shown& shown) { told.append(shown); });
    struct SinkReset
    {
        ~SinkReset() { MessageBoxes::setSink({}); }
    } sinkReset;

    const Deadline deadline(options.exportTimeout, options.exportFile);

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

    const ExportResult result = ExportToCsv(options.exportKind, options.exportFile);
    theConnection.Close();
    if (!result.ok())
        return fail(result.error);
    for (const MessageBoxes::Shown& shown : std::as_const(told))
        sayLine(stderr, shown.caption + QStringLiteral(": ") + shown.text);
    sayLine(stdout, QStringLiteral("已导出 %1 行到 %2").arg(result.rows).arg(options.exportFile));
    return 0;
}
