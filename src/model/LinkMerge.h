#pragma once

#include <QStringList>

// An account's links (the SIM numbers of its vehicles) edited as a working
// copy while other operators may change them too. Saving compares three
// sets: as the editor loaded them, as stored now (read locked in the write's
// transaction), and the working copy; so that no save wipes out a link it
// did not see, nor brings back one removed meanwhile unasked.
struct LinkMerge
{
    // Changes made elsewhere since the load that the working copy does not
    // already agree with: each is a question before writing.
    QStringList theirsAdded;   // stored now, not loaded, not in the working copy
    QStringList theirsRemoved; // loaded and in the working copy, gone now
    // Links the working copy takes away that are still stored: the
    // operator's own removals, asked about before they go.
    QStringList mineRemoved;
    // Theirs kept and mine applied: now + (mine added) - (mine removed),
    // in the working copy's order, then their additions in stored order.
    QStringList merged;

    bool changedElsewhere() const { return !theirsAdded.isEmpty() || !theirsRemoved.isEmpty(); }
};

// Compares `loaded`, `now` and `mine` as sets (order and repeats do not
// count). A change made elsewhere and here alike (both added a link, or both
// removed it) is no question. With nothing changed elsewhere, `merged` is
// `mine` without repeats.
LinkMerge MergeLinks(const QStringList& loaded, const QStringList& now, const QStringList& mine);

// Whether `a` and `b` hold the same links, order and repeats aside.
bool SameLinks(const QStringList& a, const QStringList& b);
