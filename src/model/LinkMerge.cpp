#include "LinkMerge.h"

#include <QSet>

namespace {
QSet<QString> setOf(const QStringList& list)
{
    return QSet<QString>(list.begin(), list.end());
}
} // namespace

LinkMerge MergeLinks(const QStringList& loaded, const QStringList& now, const QStringList& mine)
{
    const QSet<QString> was = setOf(loaded);
    const QSet<QString> is = setOf(now);
    const QSet<QString> wanted = setOf(mine);
    LinkMerge m;
    QSet<QString> taken;
    for (const QString& sim : mine) {
        if (taken.contains(sim))
            continue;
        taken.insert(sim);
        if (was.contains(sim) && !is.contains(sim))
            m.theirsRemoved << sim;
        else
            m.merged << sim;
    }
    for (const QString& sim : now) {
        if (taken.contains(sim))
            continue;
        taken.insert(sim);
        if (!was.contains(sim))
            m.theirsAdded << sim;
        else
            m.mineRemoved << sim;
    }
    m.merged << m.theirsAdded;
    return m;
}

bool SameLinks(const QStringList& a, const QStringList& b)
{
    return setOf(a) == setOf(b);
}
