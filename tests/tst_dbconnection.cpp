// The connection and recordset layer, run unchanged on SQLite, PostgreSQL and
// ODBC (to the same PostgreSQL cluster).
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "ui/MessageBoxes.h"

#include <QTest>

using TestDb::Scratch;

class TestDbConnection : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void connectExecuteWalk();
    void readsByNameInAnyCase();
    void nullsAndMissingColumns();
    void rejectedStatementKeepsTheDatabaseText();
    void textWithNulIsRefusedWhole();
    void reopenWithStoredText();
    void closeTwiceAndUseWhenClosed();
    void failedConnectLeavesItClosed();
    void transactionRollsBack();
    void queryInsideAWalk();

private:
    std::unique_ptr<Scratch> m_db;
};

// Global data rows make every test slot run once per backend; init reads the current row's backend
// with QFETCH_GLOBAL.
void TestDbConnection::initTestCase_data()
{
    TestDb::addBackendRows();
}

void TestDbConnection::init()
{
    QFETCH_GLOBAL(int, backend);
    // In test mode the shown messages are read back with MessageBoxes::takeShown, which cleanup
    // and closeTwiceAndUseWhenClosed rely on.
    MessageBoxes::setTestMode(true);
    m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    // Three rows that later tests depend on: row 1 has a NULL Remark and is reused for the
    // duplicate-key insert, row 2 is read by name, and row 3 has an empty Remark and is deleted.
    QVERIFY(m_db->exec({
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName, Remark) values (1, '华强', NULL)"),
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName, Remark) values (2, 'Yaxon', 'r2')"),
        QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName, Remark) values (3, 'Other', '')"),
    }));
}

void TestDbConnection::cleanup()
{
    m_db.reset();
    // Any message that a test did not take with takeShown itself fails that test here.
    QVERIFY2(MessageBoxes::takeShown().isEmpty(), "a message was shown that the test did not expect");
    MessageBoxes::setTestMode(false);
}

void TestDbConnection::connectExecuteWalk()
{
    // theConnection is one global shared by every test, so this checks that each test starts with
    // it closed.
    QVERIFY(!theConnection.IsOpen());
    QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));
    QVERIFY(theConnection.IsOpen());

    // The values bind in order to the three ? marks, and LastRowsAffected then reports 1 for the
    // single inserted row.
    QVERIFY(theConnection.Execute(QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName, Remark) values (?, ?, ?)"),
                                  {4, QStringLiteral("四号"), QStringLiteral("new")}));
    QCOMPARE(theConnection.LastRowsAffected(), 1);

    CDbRecordset rs;
    QVERIFY(rs.Open(QStringLiteral("select ManufacturerID, ManufacturerName from GpsManufacturer order by ManufacturerID")));
    // GetState reads 1 while the recordset is open and 0 after Close, as the end of this test
    // checks.
    QCOMPARE(rs.GetState(), 1);
    QStringList names;
    QList<int> ids;
    // The walk tests IsEOF before each read and calls MoveNext after it; the order by makes the
    // ids come back as 1, 2, 3, 4.
    for (; !rs.IsEOF(); rs.MoveNext()) {
        QString name;
        int id = -1;
        QVERIFY(rs.GetFieldText(QStringLiteral("ManufacturerName"), name));
        QVERIFY(rs.GetFieldInt(QStringLiteral("ManufacturerID"), id));
        names << name;
        ids << id;
    }
    QCOMPARE(ids, QList<int>({1, 2, 3, 4}));
    QCOMPARE(names, QStringList({QStringLiteral("华强"), QStringLiteral("Yaxon"), QStringLiteral("Other"), QStringLiteral("四号")}));

    // At the end nothing more is read and the out value stays as it was.
    QString untouched = QStringLiteral("keep");
    // Running off the end is not an error: the read returns false, but Failed stays false.
    QVERIFY(!rs.GetFieldText(QStringLiteral("ManufacturerName"), untouched));
    QCOMPARE(untouched, QStringLiteral("keep"));
    QVERIFY(!rs.Failed());

    // An empty result is at its end at once.
    QVERIFY(rs.Open(QStringLiteral("select * from GpsManufacturer where ManufacturerID = ?"), {99}));
    QVERIFY(rs.IsEOF());
    rs.Close();
    QCOMPARE(rs.GetState(), 0);
}

// Column names match without regard to case, since all three spellings return "Yaxon" for row 2.
void TestDbConnection::readsByNameInAnyCase()
{
    QVERIFY(m_db->connectTheConnection());
    CDbRecordset rs;
    QVERIFY(rs.Open(QStringLiteral("select * from GpsManufacturer where ManufacturerID = ?"), {2}));
    QVERIFY(!rs.IsEOF());
    for (const QString& column : {QStringLiteral("ManufacturerName"), QStringLiteral("manufacturername"),
                                  QStringLiteral("MANUFACTURERNAME")}) {
        QString text;
        QVERIFY2(rs.GetFieldText(column, text), qPrintable(column));
        QCOMPARE(text, QStringLiteral("Yaxon"));
    }
    int id = 0;
    QVERIFY(rs.GetFieldInt(QStringLiteral("manufacturerID"), id));
    QCOMPARE(id, 2);
}

void TestDbConnection::nullsAndMissingColumns()
{
    QVERIFY(m_db->connectTheConnection());
    // QVariant() binds SQL NULL for UserNumber. 13812345678 is larger than 2147483647, so it is
    // passed as qint64.
    QVERIFY(theConnection.Execute(QStringLiteral("insert into UserInfo (UserId, UserNumber, ContactMobPhone) values (?, ?, ?)"),
                                  {QStringLiteral("u1"), QVariant(), qint64(13812345678)}));
    CDbRecordset rs;
    QVERIFY(rs.Open(QStringLiteral("select * from UserInfo")));
    QVERIFY(!rs.IsEOF());

    QString text = QStringLiteral("x");
    // Remark was never given, so it is NULL. The read still returns true and the text becomes an
    // empty QString, just as a NULL UserNumber reads as 0.
    QVERIFY(rs.GetFieldText(QStringLiteral("Remark"), text));
    QCOMPARE(text, QString());
    int number = 5;
    QVERIFY(rs.GetFieldInt(QStringLiteral("UserNumber"), number));
    QCOMPARE(number, 0);

    // A 64-bit column reads as its value.
    QVERIFY(rs.GetFieldText(QStringLiteral("ContactMobPhone"), text));
    QCOMPARE(text, QStringLiteral("13812345678"));

    // A column the row does not have: false, silently; the integer becomes 0.
    text = QStringLiteral("keep");
    QVERIFY(!rs.GetFieldText(QStringLiteral("NoSuchColumn"), text));
    QCOMPARE(text, QStringLiteral("keep"));
    number = 5;
    // Unlike the failed text read, a failed integer read resets its out value, so 5 becomes 0.
    QVERIFY(!rs.GetFieldInt(QStringLiteral("NoSuchColumn"), number));
    QCOMPARE(number, 0);
}

void TestDbConnection::rejectedStatementKeepsTheDatabaseText()
{
    QVERIFY(m_db->connectTheConnection());
    // A failed Execute returns false and leaves the database's own message in LastError.
    QVERIFY(!theConnection.Execute(QStringLiteral("insert into NoSuchTable (a) values (?)"), {1}));
    QVERIFY(!theConnection.LastError().isEmpty());

    // A duplicate key is the database's refusal, told in its own words.
    QVERIFY(!theConnection.Execute(QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (?, ?)"),
                                   {1, QStringLiteral("dup")}));
    QVERIFY(!theConnection.LastError().isEmpty());

    CDbRecordset rs;
    // A recordset that fails to open reports EOF, so a walk loop over it ends at once.
    QVERIFY(!rs.Open(QStringLiteral("select * from NoSuchTable")));
    QVERIFY(rs.IsEOF());

    // The connection still works after the refusals.
    QVERIFY(theConnection.Execute(QStringLiteral("delete from GpsManufacturer where ManufacturerID = ?"), {3}));
    // Deleting id 3 and then finding no rows for it shows that both statements still ran normally
    // after the refusals.
    QVERIFY(rs.Open(QStringLiteral("select * from GpsManufacturer where ManufacturerID = ?"), {3}));
    QVERIFY(rs.IsEOF());
}

void TestDbConnection::textWithNulIsRefusedWhole()
{
    // ODBC ends a text at NUL: 'a' would be stored, or a delete of 'a' run.
    QVERIFY(m_db->connectTheConnection());
    const QString withNul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString refused = QStringLiteral("文字中含有空字符（NUL），数据库无法原样保存，没有写入。");
    QVERIFY(theConnection.Execute(QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (?, ?)"),
                                  {9, QStringLiteral("a")}));
    // The refusal comes with the fixed message, and row 9 ('a') is still there afterwards, as the
    // final check shows.
    QVERIFY(!theConnection.Execute(QStringLiteral("delete from GpsManufacturer where ManufacturerName = ?"), {withNul}));
    QCOMPARE(theConnection.LastError(), refused);
    // ExecuteEach takes one parameter list per row. Because the second row holds a NUL, row 10
    // ('ok') is not stored either, so the whole batch is refused and not just the bad row.
    QVERIFY(!theConnection.ExecuteEach(QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (?, ?)"),
                                       {{10, QStringLiteral("ok")}, {11, withNul}}));
    QCOMPARE(theConnection.LastError(), refused);

    CDbRecordset rs;
    QVERIFY(rs.Open(QStringLiteral("select ManufacturerID from GpsManufacturer where ManufacturerID >= 9 order by 1")));
    QStringList ids;
    for (; !rs.IsEOF(); rs.MoveNext())
        ids << rs.Text(QStringLiteral("ManufacturerID"));
    // Only id 9 remains, which proves that neither the delete nor any part of the batch took
    // effect.
    QCOMPARE(ids, QStringList{QStringLiteral("9")});
}

void TestDbConnection::reopenWithStoredText()
{
    QVERIFY(m_db->connectTheConnection());
    // The connection remembers the server text it was opened with.
    QCOMPARE(theConnection.ConnectionText(), m_db->server());
    theConnection.Close();
    QVERIFY(!theConnection.IsOpen());

    // An empty argument reopens using the text stored by the earlier connect.
    QVERIFY2(theConnection.OpenConnectionText(QString()), qPrintable(theConnection.LastError()));
    QVERIFY(theConnection.IsOpen());
    // Reopening an open connection closes it first and opens again.
    QVERIFY(theConnection.OpenConnectionText(QString()));
    QVERIFY(theConnection.Execute(QStringLiteral("delete from GpsManufacturer where ManufacturerID = ?"), {1}));
}

void TestDbConnection::closeTwiceAndUseWhenClosed()
{
    // Closing with nothing open and closing twice in a row must both simply return.
    theConnection.Close(); // before any connect
    QVERIFY(m_db->connectTheConnection());
    theConnection.Close();
    theConnection.Close();
    QVERIFY(!theConnection.IsOpen());

    // While closed, Execute returns false, and the reconnect at the end shows that the delete-all
    // removed nothing.
    QVERIFY(!theConnection.Execute(QStringLiteral("delete from GpsManufacturer")));

    CDbRecordset rs;
    QVERIFY(!rs.Open(QStringLiteral("select * from GpsManufacturer")));
    QVERIFY(rs.IsEOF());
    QVERIFY(!rs.MoveNext());
    QString text;
    QVERIFY(!rs.GetFieldText(QStringLiteral("ManufacturerName"), text));
    const auto shown = MessageBoxes::takeShown();
    // Execute, Open, MoveNext and GetFieldText all failed on the closed connection, yet exactly
    // one message was shown in total.
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].caption, QStringLiteral("提示"));
    QCOMPARE(shown[0].text, QStringLiteral("数据库可能已经断开,\r\n请重新连接、然后重试."));

    // Nothing was deleted while closed.
    QVERIFY(m_db->connectTheConnection());
    QVERIFY(rs.Open(QStringLiteral("select * from GpsManufacturer")));
    QVERIFY(!rs.IsEOF());
}

void TestDbConnection::failedConnectLeavesItClosed()
{
    QVERIFY(m_db->connectTheConnection());
    const QString good = theConnection.ConnectionText();
    // On SQLite no password is checked, so Connect may succeed there. On the other backends it
    // must fail and leave the connection closed with an error text.
    QVERIFY(!theConnection.Connect(m_db->server(), m_db->user(), QStringLiteral("wrong password")) || m_db->backend() == TestDb::Sqlite);
    if (m_db->backend() != TestDb::Sqlite) {
        QVERIFY(!theConnection.IsOpen());
        QVERIFY(!theConnection.LastError().isEmpty());
    }
    // Nothing in a password can add connection attributes: a wrong password
    // followed by the right one as an attribute still fails.
    if (m_db->backend() != TestDb::Sqlite) {
        // The password carries a ';' attribute separator, then a quoted keyword, each followed by
        // the right password; both attempts must still be rejected.
        QVERIFY(!theConnection.Connect(m_db->server(), m_db->user(),
                                       QStringLiteral("nope;PWD=") + m_db->password()));
        QVERIFY(!theConnection.Connect(m_db->server(), m_db->user(),
                                       QStringLiteral("nope' password='") + m_db->password()));
    }
    // A server value naming nothing fails without touching a driver.
    QVERIFY(!theConnection.Connect(QStringLiteral("sqlite:/nonexistent/dir/x.db"), QString(), QString()));
    QVERIFY(!theConnection.IsOpen());
    QVERIFY(m_db->connectTheConnection());
    // After the failed attempts, connecting again gives the same connection text, so none of them
    // replaced the stored one.
    QCOMPARE(theConnection.ConnectionText(), good);
}

void TestDbConnection::transactionRollsBack()
{
    QVERIFY(m_db->connectTheConnection());
    QVERIFY(theConnection.BeginTransaction());
    QVERIFY(theConnection.Execute(QStringLiteral("delete from GpsManufacturer")));
    // The delete-all inside the transaction is undone by Rollback, so rows are still there
    // afterwards.
    QVERIFY(theConnection.Rollback());
    CDbRecordset rs;
    QVERIFY(rs.Open(QStringLiteral("select * from GpsManufacturer")));
    QVERIFY(!rs.IsEOF());
}

void TestDbConnection::queryInsideAWalk()
{
    // Dialogs look things up while they walk a list: the walk must go on whole.
    QVERIFY(m_db->connectTheConnection());
    CDbRecordset outer;
    // Outer and inner recordsets and the update all share the one global connection.
    outer.SetConnection(&theConnection);
    QVERIFY(outer.Open(QStringLiteral("select ManufacturerID from GpsManufacturer order by ManufacturerID")));
    QList<int> seen;
    for (; !outer.IsEOF(); outer.MoveNext()) {
        int id = 0;
        QVERIFY(outer.GetFieldInt(QStringLiteral("ManufacturerID"), id));
        CDbRecordset inner;
        inner.SetConnection(&theConnection);
        // The inner Open and the update run on the same connection mid-walk. The outer result must
        // survive them, so seen still lists ids 1, 2 and 3 and Failed stays false.
        QVERIFY(inner.Open(QStringLiteral("select ManufacturerName from GpsManufacturer where ManufacturerID = ?"), {id}));
        QVERIFY(!inner.IsEOF());
        QVERIFY(theConnection.Execute(QStringLiteral("update GpsManufacturer set Remark = ? where ManufacturerID = ?"),
                                      {QStringLiteral("seen"), id}));
        seen << id;
    }
    QVERIFY(!outer.Failed());
    QCOMPARE(seen, QList<int>({1, 2, 3}));
}

QTEST_MAIN(TestDbConnection)
#include "tst_dbconnection.moc"
