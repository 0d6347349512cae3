#include "PasswordStore.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <memory>

#include <qt6keychain/keychain.h>

namespace PasswordStore {

namespace {
int g_timeoutMs = 60000;

// Runs one job to its end (or to the timeout) and maps its result. A job
// that ended is the caller's to delete; one that is still under way deletes
// itself whenever it ends, and `*abandoned` is set.
Status run(QKeychain::Job* job, QString* error, bool* abandoned)
{
    *abandoned = false;
    job->setAutoDelete(false);
    if (!QCoreApplication::instance()) {
        if (error)
            *error = QStringLiteral("no application object to run the credential store's jobs");
        return Unavailable;
    }
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(g_timeoutMs);
    job->start();
    // The job may already be done when a backend answers synchronously.
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);

    if (!finished) {
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        *abandoned = true;
        if (error)
            *error = QStringLiteral("the credential store did not answer");
        return Unavailable;
    }
    const QKeychain::Error e = job->error();
    if (error)
        *error = job->errorString();
    if (e == QKeychain::NoError)
        return Ok;
    if (e == QKeychain::EntryNotFound)
        return NotFound;
    return Unavailable;
}
} // namespace

QString ServiceName()
{
    return QStringLiteral("Tolvane");
}

QString KeyFor(const QString& server, const QString& user)
{
    QString u = user;
    u.replace(QLatin1Char('%'), QLatin1String("%25"));
    u.replace(QLatin1Char('@'), QLatin1String("%40"));
    return u + QLatin1Char('@') + server;
}

Status Write(const QString& key, const QString& password, QString* error)
{
    auto job = std::make_unique<QKeychain::WritePasswordJob>(ServiceName());
    job->setKey(key);
    job->setTextData(password);
    bool abandoned;
    const Status s = run(job.get(), error, &abandoned);
    if (abandoned)
        (void)job.release(); // it deletes itself when it ends
    return s;
}

Status Read(const QString& key, QString* password, QString* error)
{
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(ServiceName());
    job->setKey(key);
    bool abandoned;
    const Status s = run(job.get(), error, &abandoned);
    if (password)
        *password = s == Ok ? job->textData() : QString();
    if (abandoned)
        (void)job.release(); // it deletes itself when it ends
    return s;
}

Status Remove(const QString& key, QString* error)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(ServiceName());
    job->setKey(key);
    bool abandoned;
    const Status s = run(job.get(), error, &abandoned);
    if (abandoned)
        (void)job.release(); // it deletes itself when it ends
    return s == NotFound ? Ok : s;
}

int Timeout()
{
    return g_timeoutMs;
}

void SetTimeout(int milliseconds)
{
    g_timeoutMs = milliseconds;
}

} // namespace PasswordStore
