#include "CommandLineExport.h"

#include "CommandLineSession.h"
#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "ui/CsvExport.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {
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
            CommandLine::SayLine(stderr, QStringLiteral("tolvane: 导出超过 %1 秒未完成，已停止，%2 未改动。").arg(seconds).arg(file));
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
    const CommandLine::MessageSink sink([&told](const MessageBoxes::Shown& shown) { told.append(shown); });

    const Deadline deadline(options.exportTimeout, options.exportFile);

    if (const int code = CommandLine::Connect(options))
        return code;

    const ExportResult result = ExportToCsv(options.exportKind, options.exportFile);
    theConnection.Close();
    if (!result.ok())
        return CommandLine::Fail(result.error);
    CommandLine::SayTold(told);
    CommandLine::SayLine(stdout, QStringLiteral("已导出 %1 行到 %2").arg(result.rows).arg(options.exportFile));
    return 0;
}
