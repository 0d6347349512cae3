#include "UserNotice.h"

#include <QCoreApplication>
#include <QThread>

#include <cstdio>

namespace {
UserNotice::Hook& hook()
{
    static UserNotice::Hook h;
    return h;
}
} // namespace

void UserNotice::SetHook(Hook h)
{
    hook() = std::move(h);
}

void UserNotice::Tell(const QString& text)
{
    if (hook()) {
        // The hook shows a window: only the window's thread may, so a notice
        // from the database thread is handed over (ahead of the word that
        // the work is done, which the window's thread waits for).
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread()) {
            QMetaObject::invokeMethod(app, [text] { Tell(text); }, Qt::QueuedConnection);
            return;
        }
        hook()(text);
        return;
    }
    std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}
