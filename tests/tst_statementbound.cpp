// Every statement has a bound and can be stopped: a table locked by another
// connection makes writes and list loads on the database thread give up at
// the bound, or at once when cancelled, with nothing written; a statement
// that finishes in time is unaffected. On SQLite, PostgreSQL and ODBC.
#include "TableLock.h"
#include "TestDatabases.h"
#include "admin/ManufacturerStore.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/DbThread.h"
#include "db/StatementStop.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using TestDb::Scratch;

namespace {
int manufacturersIn(Scratch& db)
{
    QSqlQuery q(db.checker());
    return q.exec(QStringLiteral("select count(*) from GpsManufacturer")) && q.next() ? q.value(0).toInt() : -1;
}
} // namespace

class StatementBoundTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data() { TestDb::addBackendRows(); }
    void initTestCase() { DbThread::Start(); }
    void cleanupTestCase() { DbThread::Stop(); }

    void init()
    {
        QFETCH_GLOBAL(int, backend);
        m_db = std::make_unique<Scratch>(TestDb::Backend(backend));
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        theConnection.SetQueryTimeout(1);
        QVERIFY2(m_db->connectTheConnection(), qPrintable(theConnection.LastError()));
        QVERIFY(m_db->exec({QStringLiteral("insert into GpsManufacturer values (1, 'first', '')")}));
    }

    void cleanup()
    {
        theConnection.Close();
        m_db.reset();
    }

    // The connection is the database thread's: this thread only hands work over.
    void theConnectionLivesOnItsThread()
    {
        QVERIFY(!DbThread::OnIt());
        QThread* owner = nullptr;
        DbThread::Run([&] { owner = QThread::currentThread(); });
        QVERIFY(owner && owner != QThread::currentThread());
        QVERIFY(theConnection.IsOpen());
    }

    // Behind a lock, a write and a list load give up at the bound, say so in
    // one line, and write nothing.
    void lockedTableGivesUpAtTheBound()
    {
        TableLock lock(*m_db, QStringLiteral("GpsManufacturer"));
        QVERIFY2(lock.held(), qPrintable(lock.error()));
        QElapsedTimer clock;
        clock.start();
        const WriteResult added = ManufacturerStore::Insert({2, QStringLiteral("second"), QString()});
        const qint64 writeMs = clock.restart();
        QVERIFY(!added.ok());
        QCOMPARE(added.error, StatementStop::TimedOutText(1, lockWordsOf(added.error)));
        QStringList rows;
        QVERIFY(!ManufacturerStore::LoadRows([&](const QStringList& row) { rows << row.join(u'|'); }));
        const qint64 loadMs = clock.elapsed();
        QCOMPARE(theConnection.LastError(), StatementStop::TimedOutText(1, lockWordsOf(theConnection.LastError())));
        QVERIFY2(writeMs >= 900 && writeMs < 5000, qPrintable(QString::number(writeMs)));
        QVERIFY2(loadMs >= 900 && loadMs < 5000, qPrintable(QString::number(loadMs)));
        lock.release();
        QCOMPARE(manufacturersIn(*m_db), 1);
        // The connection is fine afterwards.
        rows.clear();
        QVERIFY(ManufacturerStore::LoadRows([&](const QStringList& row) { rows << row.join(u'|'); }));
        QCOMPARE(rows, QStringList{QStringLiteral("1|first|")});
    }

    // A statement that is merely slow (no lock) ends at the bound too, well
    // before the watchdog's two seconds of grace, and the connection lives on.
    void slowStatementGivesUpAtTheBound()
    {
        const QString slow = m_db->backend() == TestDb::Sqlite
            ? QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n) select count(*) from n")
            : QStringLiteral("select pg_sleep(4)");
        QElapsedTimer clock;
        clock.start();
        const bool opened = DbThread::Call([&] {
            CDbRecordset rs;
            return rs.Open(slow);
        });
        const qint64 ms = clock.elapsed();
        QVERIFY(!opened);
        QCOMPARE(theConnection.LastFailureStop(), StatementStop::TimedOut);
        QVERIFY2(ms >= 900 && ms < 2500, qPrintable(QString::number(ms)));
        QStringList rows;
        QVERIFY(ManufacturerStore::LoadRows([&](const QStringList& row) { rows << row.join(u'|'); }));
        QCOMPARE(rows, QStringList{QStringLiteral("1|first|")});
    }

    // A cancel ends the wait within a second, writes nothing, and the next
    // piece of work runs as usual.
    void cancelEndsTheWait()
    {
        theConnection.Close();
        theConnection.SetQueryTimeout(30);
        QVERIFY(m_db->connectTheConnection());
        TableLock lock(*m_db, QStringLiteral("GpsManufacturer"));
        QVERIFY2(lock.held(), qPrintable(lock.error()));
        QElapsedTimer clock;
        qint64 cancelledAt = -1;
        QTimer::singleShot(400, [&] {
            cancelledAt = clock.elapsed();
            theConnection.Stop().Stop(StatementStop::Cancelled);
        });
        clock.start();
        const WriteResult added = ManufacturerStore::Insert({2, QStringLiteral("second"), QString()});
        const qint64 endedAt = clock.elapsed();
        QVERIFY(!added.ok());
        QCOMPARE(added.error, StatementStop::CancelledText());
        QVERIFY(cancelledAt >= 0);
        QVERIFY2(endedAt - cancelledAt < 1000, qPrintable(QString::number(endedAt - cancelledAt)));
        lock.release();
        QCOMPARE(manufacturersIn(*m_db), 1);
        QVERIFY(ManufacturerStore::Insert({3, QStringLiteral("third"), QString()}).ok());
        QCOMPARE(manufacturersIn(*m_db), 2);
    }

    // A lock let go of before the bound only delays the write.
    void inTimeIsUnaffected()
    {
        theConnection.Close();
        theConnection.SetQueryTimeout(5);
        QVERIFY(m_db->connectTheConnection());
        TableLock lock(*m_db, QStringLiteral("GpsManufacturer"));
        QVERIFY2(lock.held(), qPrintable(lock.error()));
        QTimer::singleShot(500, [&] { lock.release(); });
        const WriteResult added = ManufacturerStore::Insert({2, QStringLiteral("second"), QString()});
        QVERIFY2(added.ok(), qPrintable(added.error));
        QCOMPARE(manufacturersIn(*m_db), 2);
    }

private:
    std::unique_ptr<Scratch> m_db;
};

QTEST_GUILESS_MAIN(StatementBoundTest)
#include "tst_statementbound.moc"
