// Every statement has a bound and can be stopped: a table locked by another
// connection makes writes and list loads on the database thread give up at
// the bound, or at once when cancelled, with nothing written; a statement
// that finishes in time is unaffected; an export waiting on a lock is
// cancelled from its own progress window. On SQLite, PostgreSQL and ODBC.
#include "TestDatabases.h"
#include "admin/ManufacturerStore.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "db/StatementStop.h"
#include "ui/CsvExportRunner.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"

#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>

using TestDb::Scratch;

namespace {
// The other connection takes the manufacturers' table for itself; it keeps
// it until release().
class TableLock
{
public:
    explicit TableLock(Scratch& db, const QString& table = QStringLiteral("GpsManufacturer"))
        : m_db(db.checker())
        , m_sqlite(db.backend() == TestDb::Sqlite)
    {
        QSqlQuery q(m_db);
        m_held = m_sqlite ? q.exec(QStringLiteral("begin exclusive"))
                          : q.exec(QStringLiteral("begin"))
                && q.exec(QStringLiteral("lock table %1 in access exclusive mode").arg(table));
        if (!m_held)
            m_error = q.lastError().text();
    }
    ~TableLock() { release(); }
    bool held() const { return m_held; }
    QString error() const { return m_error; }
    void release()
    {
        if (!m_held)
            return;
        QSqlQuery(m_db).exec(QStringLiteral("rollback"));
        m_held = false;
    }

private:
    QSqlDatabase m_db;
    bool m_sqlite;
    bool m_held = false;
    QString m_error;
};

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
        TableLock lock(*m_db);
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

    // A cancel ends the wait within a second, writes nothing, and the next
    // piece of work runs as usual.
    void cancelEndsTheWait()
    {
        theConnection.Close();
        theConnection.SetQueryTimeout(30);
        QVERIFY(m_db->connectTheConnection());
        TableLock lock(*m_db);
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
        TableLock lock(*m_db);
        QVERIFY2(lock.held(), qPrintable(lock.error()));
        QTimer::singleShot(500, [&] { lock.release(); });
        const WriteResult added = ManufacturerStore::Insert({2, QStringLiteral("second"), QString()});
        QVERIFY2(added.ok(), qPrintable(added.error));
        QCOMPARE(manufacturersIn(*m_db), 2);
    }

    // The export walks and writes on the database thread: its own progress
    // window shows while it waits on a lock, and its 取消 stops the waiting
    // query; the old file stays and nothing is said.
    void exportCancelledWhileWaiting()
    {
        theConnection.Close();
        theConnection.SetQueryTimeout(30);
        QVERIFY(m_db->connectTheConnection());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("accounts.csv"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old\r\n") == 5);
        old.close();
        ModalDialogs::SetHandler([path](QDialog& dialog) {
            dynamic_cast<QFileDialog&>(dialog).selectFile(path);
            return int(QDialog::Accepted);
        });
        MessageBoxes::setTestMode(true);
        TableLock lock(*m_db, QStringLiteral("UserInfo"));
        QVERIFY2(lock.held(), qPrintable(lock.error()));

        QWidget owner;
        owner.show();
        QElapsedTimer clock;
        qint64 clickedAt = -1;
        std::function<void()> clickCancel = [&] {
            auto* progress = owner.findChild<QProgressDialog*>();
            if (!progress || !progress->isVisible()) {
                QTimer::singleShot(20, &owner, clickCancel);
                return;
            }
            clickedAt = clock.elapsed();
            QTest::mouseClick(progress->findChild<QPushButton*>(), Qt::LeftButton);
        };
        QTimer::singleShot(0, &owner, clickCancel);
        clock.start();
        QString stored;
        const bool written = CsvExportRunner::RunExportWithDialog(&owner, ExportKind::Accounts, stored);
        const qint64 endedAt = clock.elapsed();
        ModalDialogs::SetHandler({});
        QVERIFY(!written);
        QVERIFY(clickedAt >= 0);
        QVERIFY2(endedAt - clickedAt < 1000, qPrintable(QString::number(endedAt - clickedAt)));
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        MessageBoxes::setTestMode(false);
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old\r\n"));
    }

private:
    static QString lockWordsOf(const QString& told)
    {
        const int open = told.indexOf(u'（');
        const int close = told.indexOf(u'）');
        return open >= 0 && close > open ? told.mid(open + 1, close - open - 1) : QString();
    }

    std::unique_ptr<Scratch> m_db;
};

QTEST_MAIN(StatementBoundTest)
#include "tst_statementbound.moc"
