#pragma once

#include "DbConnection.h"
#include "DbThread.h"
#include "TransactionObserver.h"

#include <QString>

// What a write told the user-facing code: done, refused as a duplicate, or
// failed with the database's own words. Never dropped unread: every caller
// decides what a failure means.
struct [[nodiscard]] WriteResult
{
    enum Outcome { Done, Duplicate, Failed };
    Outcome outcome = Failed;
    QString error;

    bool ok() const { return outcome == Done; }

    static WriteResult done() { return {Done, QString()}; }
    static WriteResult duplicate() { return {Duplicate, QString()}; }
    static WriteResult failed(const QString& why) { return {Failed, why}; }
    // Failed, in the words of the connection's last error.
    static WriteResult lastError() { return {Failed, theConnection.LastError()}; }
};

// Runs `work` (returning a WriteResult) in one transaction: committed when it
// is done, rolled back otherwise, so nothing is left half done. With
// `writeLock` the transaction is begun with BeginWriteTransaction, for work
// that reads a row to write it. An `observer` is told just before the commit
// (and may still roll it back) and after it.
template <typename Work>
WriteResult InTransaction(Work work, bool writeLock = false, TransactionObserver* observer = nullptr)
{
    // Begin to commit as one piece of work on the database thread: one wait,
    // one wait window, and a cancel ends the whole of it.
    if (!DbThread::OnIt())
        return DbThread::Call([&] { return InTransaction(work, writeLock, observer); });
    QString refused;
    if (observer && !observer->BeforeBegin(refused))
        return WriteResult::failed(refused);
    if (!(writeLock ? theConnection.BeginWriteTransaction() : theConnection.BeginTransaction()))
        return WriteResult::lastError();
    const WriteResult result = work();
    if (!result.ok()) {
        theConnection.Rollback();
        return result;
    }
    if (observer && !observer->BeforeCommit(refused)) {
        theConnection.Rollback();
        return WriteResult::failed(refused);
    }
    if (!theConnection.Commit()) {
        const WriteResult commitFailed = WriteResult::lastError();
        theConnection.Rollback();
        if (observer)
            observer->AfterCommit(false);
        return commitFailed;
    }
    if (observer)
        observer->AfterCommit(true);
    return result;
}
