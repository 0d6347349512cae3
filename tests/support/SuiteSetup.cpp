/*
 * Sets up and tears down the scratch database and recorded message boxes around tests, and moves
 * theConnection onto its own database thread. The message handler installed with that thread turns
 * Qt's warning about a connection used from another thread into a test failure. closeScratch
 * clears the dialog handler, closes the connection, drops the scratch and returns the message box
 * texts no test took.
 */
#include "SuiteSetup.h"

#include "DialogDriving.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "ui/DatabaseWaitWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <cstdlib>

namespace {
// The handler active before; being set also marks the watcher as installed, so it is chained only
// once.
QtMessageHandler g_previousHandler = nullptr;

void failOnWrongThread(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The previous handler runs first so the warning still reaches the log.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
    if (!message.contains(QLatin1String("does not belong to the calling thread")))
        return;
    // Only on the main thread is there a running test that qFail can mark failed.
    if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
        QTest::qFail("theConnection was used outside the database thread", __FILE__, __LINE__);
        return;
    }
    // No test runs on this thread to fail: stop the whole run instead.
    std::fprintf(stderr, "theConnection was used outside the database thread\n");
    std::abort();
}
} // namespace

namespace SuiteSetup {

std::unique_ptr<TestDb::Scratch> recordedScratch()
{
    // The backend comes from the global data row of the running test, so this works only inside a
    // test function or its init.
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    return std::make_unique<TestDb::Scratch>(TestDb::Backend(backend));
}

std::unique_ptr<TestDb::Scratch> connectedScratch(const QStringList& fixture, QString* error)
{
    std::unique_ptr<TestDb::Scratch> db = recordedScratch();
    // The first failing step sets *error and skips the rest; the scratch is returned either way so
    // that closeScratch can clean it up.
    if (!db->ok())
        *error = db->error();
    else if (!db->connectTheConnection())
        *error = QStringLiteral("cannot connect: ") + theConnection.LastError();
    else
        db->exec(fixture, error);
    return db;
}

QStringList closeScratch(std::unique_ptr<TestDb::Scratch>& db)
{
    // The handler goes first so no leftover handler answers a later window, and the connection
    // closes before its database is dropped.
    ModalDialogs::SetHandler({});
    theConnection.Close();
    db.reset();
    return untakenMessages();
}

QStringList untakenMessages()
{
    const QStringList untaken = DialogDriving::shownTexts();
    MessageBoxes::setTestMode(false);
    return untaken;
}

void runOnDatabaseThread()
{
    DbThread::Start();
    DatabaseWaitWindow::Install();
    if (!g_previousHandler)
        g_previousHandler = qInstallMessageHandler(failOnWrongThread);
}

void leaveDatabaseThread()
{
    DbThread::Stop();
    // The slow hook is cleared only after the thread has stopped.
    DbThread::SetSlowHook({});
}

} // namespace SuiteSetup
