#include "DbThread.h"

#include "DbConnection.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <memory>
#include <thread>

namespace {
std::thread* g_native = nullptr;
QThread* g_thread = nullptr;   // Qt's face of g_native
QEventLoop* g_loop = nullptr;  // g_native's event loop
QObject* g_worker = nullptr;   // lives on g_thread: queued work runs there
DbThread::SlowHook g_slowHook;
std::atomic<int> g_interrupted{0};
// Runs nested in this thread's current piece of work: only the outermost
// one starts with a clean stop.
thread_local int t_depth = 0;

// One piece of work, on the thread that owns the connection.
void runPiece(const std::function<void()>& work)
{
    if (t_depth == 0) {
        StatementStop& stop = theConnection.Stop();
        stop.Reset();
        if (DbThread::Interrupted())
            stop.Stop(StatementStop::Cancelled);
    }
    ++t_depth;
    work();
    --t_depth;
}

qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer c;
        c.start();
        return c;
    }();
    return clock.elapsed();
}
} // namespace

void DbThread::Start()
{
    if (g_native)
        return;
    monotonicMs();
    std::promise<void> started;
    std::future<void> running = started.get_future();
    // A thread of our own that Qt adopts, so that Stop() can join it: a
    // join returns only once the thread's own clean-up (the client
    // libraries' per-thread state) is done, before the program goes on.
    g_native = new std::thread([&started] {
        QEventLoop loop;
        QObject worker;
        g_thread = QThread::currentThread();
        g_thread->setObjectName(QStringLiteral("tolvane-database"));
        g_loop = &loop;
        g_worker = &worker;
        started.set_value();
        loop.exec();
        g_worker = nullptr;
        g_loop = nullptr;
    });
    running.wait();
}

void DbThread::Stop()
{
    if (!g_native)
        return;
    Run([] { theConnection.Release(); });
    QMetaObject::invokeMethod(g_worker, [] { g_loop->quit(); }, Qt::QueuedConnection);
    g_native->join();
    delete g_native;
    g_native = nullptr;
    g_thread = nullptr;
}

bool DbThread::IsRunning()
{
    return g_thread != nullptr;
}

bool DbThread::OnIt()
{
    return !g_thread || QThread::currentThread() == g_thread;
}

qint64 DbThread::Waiting::ElapsedMs() const
{
    return monotonicMs() - m_startedMs;
}

void DbThread::Waiting::Cancel()
{
    theConnection.Stop().Stop(StatementStop::Cancelled);
}

void DbThread::SetSlowHook(SlowHook hook)
{
    g_slowHook = std::move(hook);
}

void DbThread::RequestInterrupt()
{
    g_interrupted = 1;
}

bool DbThread::Interrupted()
{
    return g_interrupted.load() != 0;
}

void DbThread::Run(const std::function<void()>& work)
{
    runOnThread(work, g_slowHook);
}

void DbThread::RunQuietly(const std::function<void()>& work)
{
    runOnThread(work, {});
}

namespace {
// The wait of the piece of work the database thread runs now.
std::atomic<DbThread::Waiting*> g_current{nullptr};
} // namespace

void DbThread::TellProgress(const QString& text)
{
    Waiting* waiting = g_current.load();
    if (!waiting)
        return;
    std::lock_guard<std::mutex> lock(waiting->m_progressLock);
    waiting->m_progress = text;
}

QString DbThread::Waiting::Progress() const
{
    std::lock_guard<std::mutex> lock(m_progressLock);
    return m_progress;
}

void DbThread::runOnThread(const std::function<void()>& work, const SlowHook& slowHook)
{
    if (OnIt()) {
        runPiece(work);
        return;
    }
    Waiting waiting;
    waiting.m_startedMs = monotonicMs();
    QEventLoop loop;
    // Receives the word that the work is done, on this thread. The work only
    // refers to what lives here because this function never returns before
    // that word has arrived.
    QObject here;
    QMetaObject::invokeMethod(
        g_worker,
        [&] {
            g_current = &waiting;
            runPiece(work);
            g_current = nullptr;
            QMetaObject::invokeMethod(
                &here,
                [&] {
                    waiting.m_finished = true;
                    loop.quit();
                    if (waiting.m_onFinished)
                        waiting.m_onFinished();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);

    // Now and then: the statement's bound for a driver that ignores it,
    // Ctrl+C, and the slow hook once the work runs long.
    bool slowShown = false;
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &here, [&] {
        theConnection.Stop().CheckBound();
        if (Interrupted())
            theConnection.Stop().Stop(StatementStop::Cancelled);
        if (slowHook && !slowShown && !waiting.m_finished && waiting.ElapsedMs() >= SlowAfterMs)
            loop.exit(1);
    });
    tick.start();
    while (!waiting.m_finished) {
        if (loop.exec(QEventLoop::ExcludeUserInputEvents) == 1 && !waiting.m_finished && !slowShown) {
            slowShown = true;
            slowHook(waiting);
        }
    }
}
