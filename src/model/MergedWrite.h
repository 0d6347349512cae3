#pragma once

#include "RowMerge.h"
#include "db/DbConnection.h"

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
// a refusal leaves nothing written.
template <typename Save>
MergedSave InWriteTransaction(Save save)
{
    if (!theConnection.BeginWriteTransaction())
        return MergedSaveFailed();
    MergedSave result = save();
    if (result.outcome != MergedSave::Saved) {
        theConnection.Rollback();
        return result;
    }
    if (!theConnection.Commit()) {
        const MergedSave commitFailed = MergedSaveFailed();
        theConnection.Rollback();
        return commitFailed;
    }
    return result;
}
