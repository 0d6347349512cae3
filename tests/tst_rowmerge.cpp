// The three-way merge of a row, on plain values: what every save that
// merges relies on.
#include "model/RowMerge.h"

#include <QTest>

class TestRowMerge : public QObject
{
    Q_OBJECT

private slots:
    void merge_data();
    void merge();
    void settlingClashes();
};

void TestRowMerge::merge_data()
{
    // Three fields: the key, a plate, a driver. Rows are "key|plate|driver".
    QTest::addColumn<QString>("loaded");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("merged");
    QTest::addColumn<QString>("kept");    // labels kept from the other operator
    QTest::addColumn<QString>("clashes"); // "label:original>theirs/mine" each, and the note of a key

    QTest::newRow("nothing changed") << "k|p|d" << "k|p|d" << "k|p|d" << "k|p|d" << "" << "";
    QTest::newRow("only here") << "k|p|d" << "k|p|d" << "k|P|d" << "k|P|d" << "" << "";
    QTest::newRow("only elsewhere") << "k|p|d" << "k|p|D" << "k|p|d" << "k|p|D" << "司机" << "";
    QTest::newRow("disjoint fields") << "k|p|d" << "k|p|D" << "k|P|d" << "k|P|D" << "司机" << "";
    QTest::newRow("same field, same value") << "k|p|d" << "k|P|d" << "k|P|d" << "k|P|d" << "" << "";
    QTest::newRow("same field, other values") << "k|p|d" << "k|Q|d" << "k|P|d" << "k|P|d" << ""
                                              << "车牌:p>Q/P";
    QTest::newRow("key changed, row untouched elsewhere") << "k|p|d" << "k|p|d" << "K|p|d" << "K|p|d" << "" << "";
    QTest::newRow("key changed here, a field elsewhere") << "k|p|d" << "k|p|D" << "K|p|d" << "K|p|D" << "司机"
                                                         << "号:k>k/K 他人同时修改了：司机";
    QTest::newRow("key changed on both sides") << "k|p|d" << "J|p|d" << "K|p|d" << "K|p|d" << "" << "号:k>J/K";
    QTest::newRow("empty against blank") << "k||d" << "k| |d" << "k||d" << "k| |d" << "车牌" << "";
}

void TestRowMerge::merge()
{
    QFETCH(QString, loaded);
    QFETCH(QString, now);
    QFETCH(QString, typed);
    QFETCH(QString, merged);
    QFETCH(QString, kept);
    QFETCH(QString, clashes);
    const QStringList labels = {QStringLiteral("号"), QStringLiteral("车牌"), QStringLiteral("司机")};
    const RowMerge m = MergeRow(labels, loaded.split(u'|'), now.split(u'|'), typed.split(u'|'), 0);
    QCOMPARE(m.merged.join(u'|'), merged);
    QCOMPARE(KeptLabels(m, labels).join(u','), kept);
    QStringList shown;
    for (const FieldClash& c : m.clashes)
        shown << (QStringLiteral("%1:%2>%3/%4").arg(c.label, c.original, c.theirs, c.mine)
                  + (c.note.isEmpty() ? QString() : QLatin1Char(' ') + c.note));
    QCOMPARE(shown.join(u';'), clashes);
    QCOMPARE(SavedMessage(QStringLiteral("修改成功！"), KeptLabels(m, labels)),
             kept.isEmpty() ? QStringLiteral("修改成功！")
                            : QStringLiteral("修改成功！（保留了他人同时修改的：%1）").arg(kept));
}

void TestRowMerge::settlingClashes()
{
    // Plate and driver clash; the operator saw the plate only.
    const QStringList labels = {QStringLiteral("号"), QStringLiteral("车牌"), QStringLiteral("司机")};
    const QStringList typed = {QStringLiteral("k"), QStringLiteral("P"), QStringLiteral("D")};
    const RowMerge m = MergeRow(labels, {QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("d")},
                                {QStringLiteral("k"), QStringLiteral("Q"), QStringLiteral("E")}, typed, 0);
    QCOMPARE(ClashFields(m.clashes), QList<int>({1, 2}));
    QCOMPARE(ClashFields(UnsettledClashes(m, {1})), QList<int>({2}));
    QCOMPARE(MergedKeepingMine(m, typed).join(u'|'), QStringLiteral("k|P|D"));
    QCOMPARE(MergedTakingTheirs(m).join(u'|'), QStringLiteral("k|Q|E"));

    MergedSave stopped;
    stopped.now = {QStringLiteral("k"), QStringLiteral("Q"), QStringLiteral("E")};
    QVERIFY(StopsOnClash(stopped, labels, {QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("d")}, typed, 0,
                         {1}));
    QCOMPARE(stopped.outcome, MergedSave::Clashed);
    QCOMPARE(ClashFields(stopped.merge.clashes), QList<int>({2}));
    MergedSave settled;
    settled.now = stopped.now;
    QVERIFY(!StopsOnClash(settled, labels, {QStringLiteral("k"), QStringLiteral("p"), QStringLiteral("d")}, typed, 0,
                          {1, 2}));
}

QTEST_APPLESS_MAIN(TestRowMerge)
#include "tst_rowmerge.moc"
