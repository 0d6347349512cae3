// The backends' own row readers (ODBC blocks, SQLite's UTF-8, libpq's rows) against Qt's
// generic walk: every value of a table of awkward ones reads the same, with
// the same type, across blocks, a requery and a buffered rest; and the
// program's export writes the same bytes through either.
#include "FileBytes.h"
#include "ProgramRuns.h"
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "ui/MessageBoxes.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using TestDb::Scratch;

namespace {
const char kColumns[] = "UserId, UserNumber, PassWd, CompanyName, ParentCompany, Userlevel, UserState, BeginTime, "
                        "EndTime, ComAdd, ContactMan, ContactPhone, ContactMobPhone, Remark";

QString repeated(const QString& unit, int size)
{
    QString s;
    while (s.size() < size)
        s += unit;
    return s;
}

struct Read
{
    QString reader;           // the reader on the first row
    QList<QVariantList> rows; // every value of every row
    QStringList texts;        // the same read as display text
    bool failed = false;
};

// Walks `select` to its end; after `bufferAt` rows (when not negative) the
// rest is buffered, as another statement starting would. Rows before
// `allFrom` have only their first column read, as a walk that starts reading
// a column late.
Read readAll(const QString& select, const QVariantList& values, int bufferAt = -1, int allFrom = 0)
{
    Read r;
    CDbRecordset rs;
    if (!rs.Open(select, values)) {
        r.failed = true;
        return r;
    }
    r.reader = rs.ReaderName();
    const int columns = rs.ColumnIndex(QStringLiteral("UserId")) >= 0 ? 14 : 1;
    for (int n = 0; !rs.IsEOF(); rs.MoveNext(), ++n) {
        if (n == bufferAt)
            rs.BufferRest();
        QVariantList row;
        for (int i = 0; i < (n < allFrom ? 1 : columns); ++i) {
            row.append(rs.ValueAt(i));
            r.texts.append(rs.TextAt(i));
        }
        r.rows.append(row);
    }
    r.failed = rs.Failed();
    return r;
}

// Same type and same value, a null kept apart from an empty text.
QString difference(const Read& mine, const Read& generic)
{
    if (mine.rows.size() != generic.rows.size())
        return QStringLiteral("%1 rows, generic %2").arg(mine.rows.size()).arg(generic.rows.size());
    for (qsizetype r = 0; r < mine.rows.size(); ++r)
        for (qsizetype c = 0; c < mine.rows[r].size(); ++c) {
            const QVariant& a = mine.rows[r][c];
            const QVariant& b = generic.rows[r][c];
            if (a.metaType() != b.metaType() || a.isNull() != b.isNull() || a != b)
                return QStringLiteral("row %1 column %2: %3 %4 (null %5), generic %6 %7 (null %8)")
                    .arg(r)
                    .arg(c)
                    .arg(QString::fromLatin1(a.typeName()), a.toString().left(40))
                    .arg(a.isNull())
                    .arg(QString::fromLatin1(b.typeName()), b.toString().left(40))
                    .arg(b.isNull());
        }
    if (mine.texts != generic.texts)
        return QStringLiteral("texts differ");
    for (qsizetype i = 0; i < mine.texts.size(); ++i)
        if (mine.texts[i].isNull() != generic.texts[i].isNull())
            return QStringLiteral("text %1 \"%2\": null %3, generic null %4")
                .arg(i)
                .arg(mine.texts[i])
                .arg(mine.texts[i].isNull())
                .arg(generic.texts[i].isNull());
    return QString();
}
} // namespace

class TestRowReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void awkwardValuesReadAsQtReadsThem_data();
    void awkwardValuesReadAsQtReadsThem();
    void exportIsByteIdenticalThroughEitherReader();
    void walkLeftEarlyLeavesTheConnectionUsable();

private:
    bool fill(QString* error);
    QString expectedReader() const;

    std::unique_ptr<Scratch> m_db;
};

void TestRowReaders::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestRowReaders::init()
{
    QFETCH_GLOBAL(int, backend);
    MessageBoxes::setTestMode(true);
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    QString error;
    QVERIFY2(fill(&error), qPrintable(error));
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));
}

void TestRowReaders::cleanup()
{
    CDbRecordset::ForceGenericReaderForTest(false);
    theConnection.Close();
    m_db.reset();
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    MessageBoxes::setTestMode(false);
}

QString TestRowReaders::expectedReader() const
{
    switch (m_db->backend()) {
    case TestDb::Sqlite:
        return QStringLiteral("sqlite-utf8");
    case TestDb::Odbc:
        return QStringLiteral("odbc-block");
    case TestDb::PostgreSql:
        return QStringLiteral("pg-text");
    }
    return QStringLiteral("generic");
}

bool TestRowReaders::fill(QString* error)
{
    // 2,500 plain rows over three ODBC blocks, then the awkward ones bound
    // one by one; their ids sort them between the plain ones.
    if (!m_db->exec({QStringLiteral(
            "insert into UserInfo (%1) with recursive n(i) as (select 1 union all select i + 1 from n where i < 2500) "
            "select 'u' || (10000 + i), i, 'p' || i, case when i % 3 = 0 then null else '公司' || i end, '', "
            "case when i % 5 = 0 then null else -i end, '正常', '2012-07-26 09:05:00', null, "
            "case when i % 7 = 0 then '' else '地址 ' || i end, '张三', 13800000000 + i, null, 'r' from n")
                         .arg(QLatin1String(kColumns))},
                    error))
        return false;
    const QString longChinese = repeated(QStringLiteral("长文本，带引号'\"与\\反斜杠;"), 20000);
    const QString longEmoji = repeated(QStringLiteral("🚗🚌車"), 600); // beyond the bound buffer in units, not characters
    // A byte order mark first: each driver keeps or drops it in its own way.
    const QString longAscii = QStringLiteral("\uFEFF") + repeated(QStringLiteral("0123456789"), 300);
    const QList<QVariantList> awkward = {
        {QStringLiteral("u10999a"), QVariant(QMetaType::fromType<int>()), QString(), QString(), QString(),
         QVariant(QMetaType::fromType<int>()), QString(), QString(), QString(), QString(), QString(),
         QVariant(QMetaType::fromType<qlonglong>()), QVariant(QMetaType::fromType<qlonglong>()), QString()},
        {QStringLiteral("u10999b"), 2147483647, QStringLiteral(" "), longChinese, QStringLiteral("上级"), -2147483647 - 1,
         QStringLiteral("停用"), QStringLiteral("1899-12-30 00:00:00"), QStringLiteral("9999-12-31 23:59:59"), longEmoji,
         QStringLiteral("\t换行\r\n"), qlonglong(9223372036854775807LL), qlonglong(-9223372036854775807LL - 1),
         longAscii},
        {QStringLiteral("u11000a"), 0, QStringLiteral("ｆｕｌｌ　ｗｉｄｔｈ"), QStringLiteral("\uFEFF😀"),
         repeated(QStringLiteral("🚗"), 64), 1, QStringLiteral("'; drop table UserInfo; --"), QStringLiteral("12"),
         QStringLiteral("-0"), QStringLiteral("1.5e3"), QStringLiteral("NULL"), qlonglong(0), qlonglong(-1),
         repeated(QStringLiteral("é"), 256)},
    };
    QSqlDatabase checker = m_db->checker();
    QSqlQuery insert(checker);
    if (!insert.prepare(QStringLiteral("insert into UserInfo (%1) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                            .arg(QLatin1String(kColumns)))) {
        *error = insert.lastError().text();
        return false;
    }
    for (const QVariantList& row : awkward) {
        for (int i = 0; i < row.size(); ++i)
            insert.bindValue(i, row[i]);
        if (!insert.exec()) {
            *error = insert.lastError().text();
            return false;
        }
    }
    // A byte order mark first, written in the statement's own text: SQLite
    // drops one that starts a bound UTF-16 value, but keeps this one. And a
    // noncharacter, which SQLite's own UTF-16 gives as U+FFFD.
    QStringList more{QStringLiteral(
        "insert into UserInfo (UserId, CompanyName, ContactMan) values ('u11000b', '\uFEFF开头', '非\uFFFF字\uFFFE符')")};
    // Bytes that are not UTF-8, which only SQLite lets a text column hold.
    if (m_db->backend() == TestDb::Sqlite)
        more << QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('u11000c', "
                               "cast(x'41c0af42eda080e4b8ade6' as text))");
    return m_db->exec(more, error);
}

void TestRowReaders::awkwardValuesReadAsQtReadsThem_data()
{
    QTest::addColumn<QString>("select");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<int>("bufferAt");
    // The backends whose reader leaves the query to Qt's walk.
    QTest::addColumn<QList<int>>("genericOn");
    QTest::addColumn<int>("allFrom");

    const QString all = QStringLiteral("select %1 from UserInfo order by UserId").arg(QLatin1String(kColumns));
    QTest::newRow("every row") << all << QVariantList() << -1 << QList<int>() << 0;
    QTest::newRow("buffered in the second block") << all << QVariantList() << 1500 << QList<int>() << 0;
    QTest::newRow("bound values") << QStringLiteral("select %1 from UserInfo where UserId >= ? and UserId < ? order by UserId")
                                         .arg(QLatin1String(kColumns))
                                  << QVariantList{QStringLiteral("u10990"), QStringLiteral("u11010")} << -1 << QList<int>() << 0;
    QTest::newRow("no row") << QStringLiteral("select %1 from UserInfo where UserId = ?").arg(QLatin1String(kColumns))
                            << QVariantList{QStringLiteral("无此人")} << -1 << QList<int>() << 0;
    // A bigint alone: nothing for libpq's reader to read itself.
    QTest::newRow("a count") << QStringLiteral("select count(*) from UserInfo where UserId like ?")
                             << QVariantList{QStringLiteral("u109%")} << -1 << QList<int>{TestDb::PostgreSql} << 0;
    // Descending, the awkward rows lie in the second block, where a walk
    // that read only the first column so far has the others unbound.
    const QString down = QStringLiteral("select %1 from UserInfo order by UserId desc").arg(QLatin1String(kColumns));
    QTest::newRow("every row, descending") << down << QVariantList() << -1 << QList<int>() << 0;
    QTest::newRow("columns first read in a later block") << down << QVariantList() << -1 << QList<int>() << 1400;
    QTest::newRow("buffered while narrowed") << down << QVariantList() << 1200 << QList<int>() << 1400;
    // A real number: ODBC and PostgreSQL leave it to Qt's walk.
    QTest::newRow("a real number") << QStringLiteral("select UserNumber * 1.5 from UserInfo order by UserId")
                                   << QVariantList() << -1 << QList<int>{TestDb::Odbc, TestDb::PostgreSql} << 0;
}

void TestRowReaders::awkwardValuesReadAsQtReadsThem()
{
    QFETCH(QString, select);
    QFETCH(QVariantList, values);
    QFETCH(int, bufferAt);
    QFETCH(QList<int>, genericOn);
    QFETCH(int, allFrom);

    const Read mine = readAll(select, values, bufferAt, allFrom);
    QVERIFY2(!mine.failed, qPrintable(theConnection.LastError()));
    const QString expected = genericOn.contains(int(m_db->backend())) ? QStringLiteral("generic") : expectedReader();
    // An empty result is read at once; no reader stands on a row.
    if (!mine.rows.isEmpty() && bufferAt != 0)
        QCOMPARE(mine.reader, expected);

    CDbRecordset::ForceGenericReaderForTest(true);
    const Read generic = readAll(select, values, bufferAt, allFrom);
    QVERIFY(!generic.failed);
    QCOMPARE(generic.reader, QStringLiteral("generic"));
    const QString diff = difference(mine, generic);
    QVERIFY2(diff.isEmpty(), qPrintable(diff));
    QVERIFY(generic.rows.size() < 3000);

    // A repeated look-up reads the same as a fresh one.
    if (!values.isEmpty()) {
        CDbRecordset::ForceGenericReaderForTest(false);
        CDbRecordset rs;
        QVERIFY(rs.Open(select, QVariantList(values.size(), QStringLiteral("zzz"))));
        QVERIFY(rs.Requery(values));
        int n = 0;
        for (; !rs.IsEOF(); rs.MoveNext(), ++n)
            QCOMPARE(rs.TextAt(0), generic.texts.at(n * generic.rows.at(n).size()));
        QCOMPARE(n, generic.rows.size());
    }
}

void TestRowReaders::exportIsByteIdenticalThroughEitherReader()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("TLConfig.ini"));
    QVERIFY(ProgramRuns::WriteLoginSettings(config, *m_db));
    QByteArray bytes[2];
    for (int generic = 0; generic < 2; ++generic) {
        const QString file = dir.filePath(QStringLiteral("accounts%1.csv").arg(generic));
        QProcessEnvironment env;
        env.insert(QStringLiteral("TOLVANE_GENERIC_READER"), QString::number(generic));
        const ProgramRuns::Run run = ProgramRuns::RunHeadless(
            QStringLiteral(TOLVANE_EXECUTABLE),
            {QStringLiteral("--config"), config, QStringLiteral("--export"), QStringLiteral("accounts"), file},
            dir.path(), env);
        QVERIFY(run.finished);
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        bytes[generic] = FileBytes::readAll(file);
    }
    QVERIFY(bytes[0].size() > 50000);
    QVERIFY(bytes[0] == bytes[1]);
}

void TestRowReaders::walkLeftEarlyLeavesTheConnectionUsable()
{
    // Left in its second block, while the third may be on its way.
    const QString all = QStringLiteral("select %1 from UserInfo order by UserId").arg(QLatin1String(kColumns));
    for (int leaveAt : {1, 1500, 2001}) {
        {
            CDbRecordset rs;
            QVERIFY(rs.Open(all));
            for (int n = 0; n < leaveAt && !rs.IsEOF(); ++n) {
                for (int i = 0; i < 14; ++i)
                    rs.ValueAt(i);
                rs.MoveNext();
            }
            QVERIFY(!rs.IsEOF());
        }
        CDbRecordset count;
        QVERIFY2(count.Open(QStringLiteral("select count(*) from UserInfo")), qPrintable(theConnection.LastError()));
        QCOMPARE(count.Int64At(0), qint64(m_db->backend() == TestDb::Sqlite ? 2505 : 2504));
        CDbRecordset again;
        QVERIFY(again.Open(all));
        int rows = 0;
        for (; !again.IsEOF(); again.MoveNext())
            rows += again.TextAt(0).isEmpty() ? 0 : 1;
        QCOMPARE(rows, m_db->backend() == TestDb::Sqlite ? 2505 : 2504);
        QVERIFY(!again.Failed());
    }
}

QTEST_MAIN(TestRowReaders)
#include "tst_rowreaders.moc"
