#pragma once

#include <QtGlobal>

#include <QString>

#include <functional>
#include <mutex>
#include <type_traits>

// The thread that owns theConnection. Qt's SQL classes let only the thread
// that opened a connection use it, so once this thread runs, the connection
// is opened, used and closed there alone; every other thread hands it work
// and waits with its own event loop turning (without user input), so that a
// window keeps painting and moving while a statement runs.
namespace DbThread {

class Waiting;
using SlowHook = std::function<void(Waiting& waiting)>;
void runOnThread(const std::function<void()>& work, const SlowHook& slowHook);

// Starts the thread (once); theConnection must not be open yet.
void Start();
// Closes theConnection on the thread and ends it.
void Stop();
bool IsRunning();

// Whether the calling thread may use theConnection itself: it is the
// database thread, or none runs.
bool OnIt();

// Runs `work` on the database thread and returns once it has run. Called on
// the database thread (or with none running) it simply runs it.
void Run(const std::function<void()>& work);
// The same without the slow hook: for connecting, which no cancel can cut
// short and which has its own bound.
void RunQuietly(const std::function<void()>& work);

// Called by work on the database thread: how far it has got, in one line
// ("已导出 1200 行……"), shown beside the seconds waited.
void TellProgress(const QString& text);

template <typename F> auto Call(F&& work) -> decltype(work())
{
    using Result = decltype(work());
    if constexpr (std::is_void_v<Result>) {
        Run(work);
    } else {
        Result result{};
        Run([&] { result = work(); });
        return result;
    }
}

// Work that has run this long makes the waiting thread call the slow hook.
constexpr int SlowAfterMs = 500;

// Seen by the slow hook: the work under way.
class Waiting
{
public:
    qint64 ElapsedMs() const;
    bool IsFinished() const { return m_finished; }
    // Stops the statement under way and refuses the rest of this work.
    void Cancel();
    // Called on the waiting thread as the work finishes.
    void SetOnFinished(std::function<void()> onFinished) { m_onFinished = std::move(onFinished); }
    // The work's last word on how far it has got; empty when it said none.
    QString Progress() const;

private:
    friend void runOnThread(const std::function<void()>&, const SlowHook&);
    qint64 m_startedMs = 0;
    bool m_finished = false;
    std::function<void()> m_onFinished;
    friend void TellProgress(const QString&);
    mutable std::mutex m_progressLock;
    QString m_progress;
};

// Shows that work runs long (a window with a cancel button); returns once
// the work has finished. Without one, the caller simply waits.
void SetSlowHook(SlowHook hook);

// Ctrl+C: safe to call from a signal handler. The work under way, and any
// work after it, is cancelled.
void RequestInterrupt();
bool Interrupted();

} // namespace DbThread
