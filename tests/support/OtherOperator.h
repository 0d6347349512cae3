#pragma once

#include "TestDatabases.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <thread>

// Operator B holding its changes in an open transaction while the program
// (operator A) goes on: a thread with a connection of its own to the scratch
// database (TestDb::openOwnConnection), so that A's save really has to wait.
namespace OtherOperator {

// What begins B's transaction: "begin immediate" on SQLite, so that B holds
// the write lock from the start; "begin" elsewhere.
QString beginStatement(TestDb::Backend backend);

// Begins a transaction, runs `statements` in it, holds it for `hold`, then
// commits. Leaving the scope waits for the thread.
class HeldTransaction
{
public:
    HeldTransaction(const TestDb::Scratch& db, const QStringList& statements,
                    std::chrono::milliseconds hold = std::chrono::milliseconds(1500));
    ~HeldTransaction();

    HeldTransaction(const HeldTransaction&) = delete;
    HeldTransaction& operator=(const HeldTransaction&) = delete;

    // Waits until B holds its changes uncommitted: false when B could not
    // connect, begin or run a statement (error() says why).
    bool waitUntilHeld();

    // Waits for B to end: true when B held its changes and then committed.
    bool finish();

    // Why B did not hold or commit; empty when it did both.
    QString error() const;

private:
    enum Step { Starting, Holding, Committed, Failed };
    std::atomic<int> m_step{Starting};
    QString m_error; // written by B's thread before its step is Failed
    std::thread m_thread;
};

} // namespace OtherOperator
