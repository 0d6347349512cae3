#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Several operators edit one database. An editor keeps a row as it loaded it;
// saving reads the row again (locked, inside the write's transaction) and
// merges field by field, so that no save wipes out a change it did not see.
// Values are compared as the texts the program reads and writes them as.

// One field changed here and elsewhere to different values.
struct FieldClash
{
    int field = -1;
    QString label;    // what the operator calls the field ("第一司机姓名")
    QString original; // as the editor loaded it
    QString theirs;   // as the database holds it now
    QString mine;     // as typed here
    QString note;     // a changed key: which fields the other operator changed
};

// The three versions of one row and what they come to.
struct RowMerge
{
    QStringList merged;        // what to write: theirs where only they changed, mine elsewhere
    QList<int> keptTheirs;     // fields changed only elsewhere, their value kept
    QList<FieldClash> clashes; // fields changed on both sides to different values

    bool clashed() const { return !clashes.isEmpty(); }
};

// Merges `typed` into `now` against `loaded` (three lists of one length, the
// field labels in `labels`). A field changed only elsewhere keeps `now`; one
// changed only here takes `typed`; one changed on both sides to the same
// value is no clash. `keyField` (or -1) names the row's key: a key changed
// here while another operator changed any other field of the row is a clash
// too, since the changes would then land on a row they were not made for.
RowMerge MergeRow(const QStringList& labels, const QStringList& loaded, const QStringList& now,
                  const QStringList& typed, int keyField = -1);

// The merge with the clashes of `mineWins` (field indexes) settled for the
// typed value ("用我的值覆盖"); other clashes keep the typed value too, so
// check UnsettledClashes before writing it.
QStringList MergedKeepingMine(const RowMerge& merge, const QStringList& typed);
// The clashes whose field is not in `mineWins`.
QList<FieldClash> UnsettledClashes(const RowMerge& merge, const QList<int>& mineWins);
// The fields of `clashes`.
QList<int> ClashFields(const QList<FieldClash>& clashes);
// The merge with every clash settled for the stored value ("采用他人的值"):
// what the editor shows to go on with.
QStringList MergedTakingTheirs(const RowMerge& merge);

// The labels of the fields `merge` kept from the other operator.
QStringList KeptLabels(const RowMerge& merge, const QStringList& labels);

// "修改成功！（保留了他人同时修改的：第一司机姓名、车牌号码）", or `done` alone
// when nothing of another operator's was kept.
QString SavedMessage(const QString& done, const QStringList& keptLabels);

// What a save that merges came to.
struct MergedSave
{
    enum Outcome {
        Saved,     // written; keptLabels names what another operator's stayed
        Clashed,   // nothing written: clashes to settle (merge.clashes, those not settled)
        Gone,      // nothing written: the row was deleted elsewhere meanwhile
        Duplicate, // nothing written: the new key is taken
        Failed     // nothing written: the database's words in error
    };
    Outcome outcome = Failed;
    QString error;
    RowMerge merge;         // the comparison as the save found it
    QStringList now;        // the row as stored at the save (empty when Gone)
    QStringList keptLabels; // Saved: fields whose other operator's value stayed
};

// The step every merged save takes once it has read the row: merges into
// `out` (out.merge; out.now must hold the row as stored) and answers true
// when a clash not settled in `mineWins` stops the save (out is then
// Clashed, with only those clashes). Otherwise the save writes
// MergedKeepingMine(out.merge, typed).
bool StopsOnClash(MergedSave& out, const QStringList& labels, const QStringList& loaded, const QStringList& typed,
                  int keyField, const QList<int>& mineWins);

// What a delete that checks the row first came to: deleted (or failed, as
// `result` says), or nothing deleted because the row no longer reads as it
// was listed, with `now` the row's texts as a list would show them now.
struct CheckedDelete
{
    bool changed = false;
    QStringList now;
    QString error; // not changed: empty when deleted, else the database's words

    bool deleted() const { return !changed && error.isEmpty(); }
};
