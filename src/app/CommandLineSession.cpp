#include "CommandLineSession.h"

#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "db/ServerAddress.h"
#include "db/Settings.h"

#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace CommandLine {

namespace {
enum Cause { NotCut, Interrupted, TimedOut };
// What cut the job short first; set from a signal handler and the deadline.
std::atomic<int> g_cause{NotCut};
std::atomic<int> g_signals{0};
// The sentence of a cut is said once, by whoever comes first.
std::atomic<bool> g_cutTold{false};
// Set before the deadline's thread starts, read-only while it runs.
CutWords g_words;

void cutShort(Cause cause)
{
    int none = NotCut;
    g_cause.compare_exchange_strong(none, cause);
    DbThread::RequestInterrupt();
}

extern "C" void onInterrupt(int)
{
    // A second Ctrl+C is for a job that does not answer the first.
    if (g_signals.fetch_add(1) > 0)
        std::_Exit(kInterruptedExit);
    cutShort(Interrupted);
}

QString timedOutSentence()
{
    return QStringLiteral("tolvane: ") + g_words.timedOut;
}
} // namespace

void QuietDriverWarnings()
{
    static const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (type == QtWarningMsg
                && (message.startsWith(QLatin1String("QODBCResult::")) || message.startsWith(QLatin1String("QODBCDriver::"))
                    || (message.startsWith(QLatin1String("QStandardPaths: "))
                        && (message.contains(QLatin1String("XDG_RUNTIME_DIR"))
                            || message.contains(QLatin1String("runtime directory"))))))
                return;
            if (previous)
                previous(type, context, message);
        });
}

void InstallInterruptHandlers()
{
    std::signal(SIGINT, onInterrupt);
    std::signal(SIGTERM, onInterrupt);
}

struct Job::Deadline
{
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Job::Job(int seconds, const CutWords& words)
{
    g_words = words;
    if (seconds <= 0)
        return;
    m_deadline = std::make_unique<Deadline>();
    Deadline* d = m_deadline.get();
    d->thread = std::thread([d, seconds] {
        std::unique_lock<std::mutex> lock(d->mutex);
        if (d->done.wait_for(lock, std::chrono::seconds(seconds), [d] { return d->finished; }))
            return;
        // Cancelled on the server, not left queued behind a lock there.
        cutShort(TimedOut);
        theConnection.Stop().Stop(StatementStop::Cancelled);
        constexpr auto grace = std::chrono::seconds(3);
        if (d->done.wait_for(lock, grace, [d] { return d->finished; }))
            return;
        // Still running where no cancel reaches (a connect waiting on a
        // silent server). The export's file is only replaced at its very
        // end, so the old one stays.
        if (!g_cutTold.exchange(true)) {
            SayLine(stderr, timedOutSentence());
            std::_Exit(1);
        }
    });
}

Job::~Job()
{
    if (!m_deadline)
        return;
    {
        std::lock_guard<std::mutex> lock(m_deadline->mutex);
        m_deadline->finished = true;
    }
    m_deadline->done.notify_all();
    m_deadline->thread.join();
}

int TellCut()
{
    const int cause = g_cause.load();
    if (cause == NotCut)
        return 0;
    if (!g_cutTold.exchange(true))
        SayLine(stderr, cause == TimedOut ? timedOutSentence() : QStringLiteral("tolvane: ") + g_words.cancelled);
    return cause == TimedOut ? 1 : kInterruptedExit;
}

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
    // Before reading it: such a file would read as one without a server, and
    // the message would blame the SERVER value.
    if (const QString problem = SettingsFileProblem(settingsFile); !problem.isEmpty())
        return Fail(problem);

    QString server, user, password, isConnect;
    ReadSettings(settingsFile, server, user, password, isConnect);
    // Said, not refused: older installations read the same cut value.
    if (const QString cut = SettingsCutNotice(settingsFile); !cut.isEmpty())
        SayLine(stderr, QStringLiteral("tolvane: ") + cut);
    if (server.isEmpty())
        return Fail(QStringLiteral("%1 中没有数据库服务器 (SERVER)").arg(settingsFile));
    const QString baseDir = QFileInfo(settingsFile).absolutePath();
    theConnection.SetBaseDirectory(baseDir);
    if (rules.settingsTimeout)
        theConnection.SetConnectTimeout(ReadConnectTimeout(settingsFile));
    theConnection.SetQueryTimeout(ReadQueryTimeout(settingsFile));
    const QString driverOptions = rules.driverOptions ? rules.driverOptions(server, baseDir) : QString();
    if (!theConnection.Connect(server, user, password, driverOptions)) {
        if (const int cut = TellCut())
            return cut;
        return Fail(QStringLiteral("无法连接数据库 %1：%2")
                        .arg(ServerForMessages(server), theConnection.LastError()));
    }
    return 0;
}

} // namespace CommandLine
