#include "LinkMerge.h"

#include <QHash>

namespace {
// Where a link is found, one bit per set, in one table: an account's links
// run to thousands and a commit compares them all.
enum : quint8 { Loaded = 1, Now = 2, Mine = 4, Taken = 8 };

QHash<QString, quint8> whereFound(const QStringList& loaded, const QStringList& now, const QStringList& mine)
{
    QHash<QString, quint8> where;
    where.reserve(qMax(loaded.size(), qMax(now.size(), mine.size())) + 1);
    for (const QString& sim : loaded)
        where[sim] |= Loaded;
    for (const QString& sim : now)
        where[sim] |= Now;
    for (const QString& sim : mine)
        where[sim] |= Mine;
    return where;
}
} // namespace

LinkMerge MergeLinks(const QStringList& loaded, const QStringList& now, const QStringList& mine)
{
    QHash<QString, quint8> where = whereFound(loaded, now, mine);
    LinkMerge m;
    m.merged.reserve(mine.size());
    for (const QString& sim : mine) {
        quint8& bits = where[sim];
        if (bits & Taken)
            continue;
        bits |= Taken;
        if ((bits & Loaded) && !(bits & Now))
            m.theirsRemoved << sim;
        else
            m.merged << sim;
    }
    for (const QString& sim : now) {
        quint8& bits = where[sim];
        if (bits & Taken)
            continue;
        bits |= Taken;
        if (!(bits & Loaded))
            m.theirsAdded << sim;
        else
            m.mineRemoved << sim;
    }
    m.merged << m.theirsAdded;
    return m;
}

bool SameLinks(const QStringList& a, const QStringList& b)
{
    const QHash<QString, quint8> where = whereFound(a, b, {});
    for (const quint8 bits : where)
        if (bits != (Loaded | Now))
            return false;
    return true;
}
