#pragma once

#include "RowMerge.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "db/TransactionObserver.h"

#include <functional>

// Nothing written, in the words of the connection's last error.
inline MergedSave MergedSaveFailed()
{
    MergedSave f;
    f.outcome = MergedSave::Failed;
    f.error = theConnection.LastError();
    return f;
}

// Runs `save` (returning a MergedSave) in a transaction begun for writing
// what it reads (BeginWriteTransaction): committed only when it comes to
// Saved, rolled back for every other outcome, so a clash, a vanished row or
// a refusal leaves nothing written. An `observer` is told just before the
// commit (and may still roll it back) and after it.
template <typename Save>
MergedSave InWriteTransaction(Save save, TransactionObserver* observer = nullptr)
{
    if (!DbThread::OnIt())
        return DbThread::Call([&] { return InWriteTransaction(save, observer); });
    QString refused;
    if (observer && !observer->BeforeBegin(refused)) {
        MergedSave f;
        f.outcome = MergedSave::Failed;
        f.error = refused;
        return f;
    }
    if (!theConnection.BeginWriteTransaction())
        return MergedSaveFailed();
    MergedSave result = save();
    if (result.outcome != MergedSave::Saved) {
        theConnection.Rollback();
        return result;
    }
    if (observer && !observer->BeforeCommit(refused)) {
        theConnection.Rollback();
        MergedSave f;
        f.outcome = MergedSave::Failed;
        f.error = refused;
        return f;
    }
    if (!theConnection.Commit()) {
        const MergedSave commitFailed = MergedSaveFailed();
        theConnection.Rollback();
        if (observer)
            observer->AfterCommit(false);
        return commitFailed;
    }
    if (observer)
        observer->AfterCommit(true);
    return result;
}

// A delete that first checks its row, in one write transaction: `readNow`
// reads the row locked and gives its texts as the list shows them (false
// when the read failed; `found` false when there is no such row); when the
// row is there and does not read as `listed`, nothing is deleted and the row
// as it is now comes back. Otherwise `remove` runs (false when a statement
// failed) and everything commits, or nothing does.
inline CheckedDelete DeleteIfAsListed(const QStringList& listed,
                                      const std::function<bool(QStringList& now, bool& found)>& readNow,
                                      const std::function<bool()>& remove,
                                      TransactionObserver* observer = nullptr)
{
    CheckedDelete out;
    const MergedSave done = InWriteTransaction([&]() -> MergedSave {
        QStringList now;
        bool found = false;
        if (!readNow(now, found))
            return MergedSaveFailed();
        if (found && now != listed) {
            out.changed = true;
            out.now = now;
            return MergedSave{MergedSave::Clashed, QString(), {}, now, {}};
        }
        if (!remove())
            return MergedSaveFailed();
        return MergedSave{MergedSave::Saved, QString(), {}, {}, {}};
    }, observer);
    if (!out.changed && done.outcome != MergedSave::Saved)
        out.error = done.error.isEmpty() ? QStringLiteral("删除失败") : done.error;
    return out;
}
