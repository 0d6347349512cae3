#include "RowMerge.h"

#include <algorithm>

RowMerge MergeRow(const QStringList& labels, const QStringList& loaded, const QStringList& now,
                  const QStringList& typed, int keyField)
{
    RowMerge m;
    const qsizetype n = typed.size();
    m.merged.reserve(n);
    QStringList changedElsewhere;
    for (int i = 0; i < n; ++i) {
        const bool mine = typed[i] != loaded.value(i);
        const bool theirs = now.value(i) != loaded.value(i);
        if (theirs && i != keyField)
            changedElsewhere << labels.value(i);
        if (theirs && !mine) {
            m.merged << now[i];
            m.keptTheirs << i;
            continue;
        }
        m.merged << typed[i];
        if (mine && theirs && typed[i] != now[i])
            m.clashes.append({i, labels.value(i), loaded.value(i), now[i], typed[i], QString()});
    }
    const bool keyMoved = keyField >= 0 && keyField < n && typed[keyField] != loaded.value(keyField);
    const bool keyClashed =
        std::any_of(m.clashes.begin(), m.clashes.end(), [&](const FieldClash& c) { return c.field == keyField; });
    if (keyMoved && !keyClashed && !changedElsewhere.isEmpty()) {
        m.clashes.prepend({keyField, labels.value(keyField), loaded.value(keyField), now.value(keyField),
                           typed[keyField],
                           QStringLiteral("他人同时修改了：") + changedElsewhere.join(QStringLiteral("、"))});
    }
    return m;
}

QStringList MergedKeepingMine(const RowMerge& merge, const QStringList& typed)
{
    QStringList out = merge.merged;
    for (const FieldClash& c : merge.clashes)
        out[c.field] = typed.value(c.field);
    return out;
}

QList<FieldClash> UnsettledClashes(const RowMerge& merge, const QList<int>& mineWins)
{
    QList<FieldClash> out;
    for (const FieldClash& c : merge.clashes)
        if (!mineWins.contains(c.field))
            out << c;
    return out;
}

QList<int> ClashFields(const QList<FieldClash>& clashes)
{
    QList<int> out;
    for (const FieldClash& c : clashes)
        out << c.field;
    return out;
}

QStringList MergedTakingTheirs(const RowMerge& merge)
{
    QStringList out = merge.merged;
    for (const FieldClash& c : merge.clashes)
        out[c.field] = c.theirs;
    return out;
}

QStringList KeptLabels(const RowMerge& merge, const QStringList& labels)
{
    QStringList out;
    for (int i : merge.keptTheirs)
        out << labels.value(i);
    return out;
}

QString SavedMessage(const QString& done, const QStringList& keptLabels)
{
    if (keptLabels.isEmpty())
        return done;
    return done + QStringLiteral("（保留了他人同时修改的：") + keptLabels.join(QStringLiteral("、"))
           + QStringLiteral("）");
}

bool StopsOnClash(MergedSave& out, const QStringList& labels, const QStringList& loaded, const QStringList& typed,
                  int keyField, const QList<int>& mineWins)
{
    out.merge = MergeRow(labels, loaded, out.now, typed, keyField);
    const QList<FieldClash> unsettled = UnsettledClashes(out.merge, mineWins);
    if (unsettled.isEmpty())
        return false;
    out.merge.clashes = unsettled;
    out.outcome = MergedSave::Clashed;
    return true;
}
