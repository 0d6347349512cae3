// psqlODBC reads a walk in batches (UseDeclareFetch=1, Fetch=20000) unless
// the server value or its data source sets its own; other drivers get the
// value unchanged. Seen from the server: the statement the walk left there.
#include "TestDatabases.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/OdbcBatchFetch.h"
#include "ui/MessageBoxes.h"

#include <QFile>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

class TestOdbcBatchFetch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        MessageBoxes::setTestMode(true);
        // Qt's walk asks the driver for one row at a time, so the server
        // sees the driver's own batch size alone; the block reader asks for
        // a block of rows, which the driver then fetches in what pieces fit.
        CDbRecordset::ForceGenericReaderForTest(true);
        // Data sources of the suite's own, before the first ODBC call reads any.
        QVERIFY(m_home.isValid());
        const QString odbcIni = m_home.filePath(QStringLiteral("odbc.ini"));
        qputenv("ODBCINI", QFile::encodeName(odbcIni));
        m_db = std::make_unique<TestDb::Scratch>(TestDb::Odbc);
        TOLVANE_REQUIRE_SCRATCH(*m_db);
        const QRegularExpressionMatch where =
            QRegularExpression(QStringLiteral("SERVER=([^;]*);PORT=([^;]*);DATABASE=([^;]*)")).match(m_db->server());
        QVERIFY(where.hasMatch());
        const QString entry = QStringLiteral("[%1]\nDriver=PostgreSQL Unicode\nServername=%2\nPort=%3\nDatabase=%4\n%5\n");
        QFile ini(odbcIni);
        QVERIFY(ini.open(QIODevice::WriteOnly));
        for (const auto& [name, own] : {std::pair{"tolvane_batch", ""}, {"tolvane_batch_own", "Fetch=300"},
                                        {"tolvane_batch_off", "UseDeclareFetch=0"}})
            ini.write(entry.arg(QLatin1String(name), where.captured(1), where.captured(2), where.captured(3),
                                QLatin1String(own))
                          .toUtf8());
        ini.close();
    }

    void cleanup()
    {
        theConnection.Close();
        QVERIFY(MessageBoxes::takeShown().isEmpty());
    }

    void walkFetchesInBatches_data()
    {
        QTest::addColumn<QString>("server");    // "scratch": the scratch's own value
        QTest::addColumn<QString>("added");     // after the scratch's value
        QTest::addColumn<int>("fetch");         // rows per fetch; 0: no cursor

        QTest::newRow("driver named, nothing set") << "scratch" << "" << 20000;
        QTest::newRow("Fetch set") << "scratch" << ";Fetch=500" << 500;
        QTest::newRow("Fetch set abbreviated") << "scratch" << ";A7=700" << 700;
        QTest::newRow("cursor turned off") << "scratch" << ";UseDeclareFetch=0" << 0;
        QTest::newRow("cursor turned off abbreviated") << "scratch" << ";B6=0" << 0;
        QTest::newRow("data source") << "odbc:tolvane_batch" << "" << 20000;
        QTest::newRow("data source, Fetch in its entry") << "odbc:tolvane_batch_own" << "" << 300;
        QTest::newRow("data source, cursor off in its entry") << "odbc:tolvane_batch_off" << "" << 0;
        QTest::newRow("data source, Fetch in the value") << "odbc:DSN=tolvane_batch;Fetch=400" << "" << 400;
    }

    void walkFetchesInBatches()
    {
        QFETCH(QString, server);
        QFETCH(QString, added);
        QFETCH(int, fetch);
        const QString value = (server == QLatin1String("scratch") ? m_db->server() : server) + added;
        QVERIFY2(theConnection.Connect(value, m_db->user(), m_db->password()), qPrintable(theConnection.LastError()));

        CDbRecordset rs;
        QVERIFY(rs.Open(QStringLiteral("select n from generate_series(1, 30000) n")));
        QVERIFY(!rs.IsEOF());
        QSqlQuery q(m_db->checker());
        QVERIFY(q.exec(QStringLiteral("select query from pg_stat_activity "
                                      "where datname = current_database() and pid <> pg_backend_pid()")));
        QStringList seen;
        while (q.next())
            seen << q.value(0).toString().simplified();
        const QRegularExpression fetching(QStringLiteral("\\bfetch (\\d+) in "), QRegularExpression::CaseInsensitiveOption);
        QStringList fetches;
        for (const QString& s : seen)
            if (const QRegularExpressionMatch m = fetching.match(s); m.hasMatch())
                fetches << m.captured(1);
        if (fetch > 0) {
            QVERIFY2(fetches == QStringList{QString::number(fetch)}, qPrintable(seen.join(QStringLiteral(" | "))));
        } else {
            QVERIFY2(fetches.isEmpty(), qPrintable(seen.join(QStringLiteral(" | "))));
            QVERIFY2(seen.filter(QStringLiteral("generate_series")).size() == 1, qPrintable(seen.join(QStringLiteral(" | "))));
        }
        // The walk reads every row as before.
        int rows = 0;
        for (; !rs.IsEOF(); rs.MoveNext())
            ++rows;
        QCOMPARE(rows, 30000);
    }

    // A walk's cursor is planned for all its rows, not its first tenth, and
    // the session bounds every statement itself (no SET around each one).
    void sessionPlansCursorsForEveryRow()
    {
        QVERIFY2(theConnection.Connect(m_db->server(), m_db->user(), m_db->password()),
                 qPrintable(theConnection.LastError()));
        const QList<std::pair<QString, QString>> settings = {
            {QStringLiteral("cursor_tuple_fraction"), QStringLiteral("1")},
            {QStringLiteral("statement_timeout"), QStringLiteral("%1s").arg(theConnection.Stop().Bound())},
        };
        for (const auto& [name, expected] : settings) {
            CDbRecordset rs;
            QVERIFY2(rs.Open(QStringLiteral("show %1").arg(name)), qPrintable(theConnection.LastError()));
            QCOMPARE(rs.TextAt(0), expected);
        }
    }

    // Values for other drivers, and texts not read as attributes, pass as they are.
    void otherValuesUnchanged_data()
    {
        QTest::addColumn<QString>("databaseName");
        QTest::newRow("Oracle driver by name") << "DRIVER={Oracle 19 ODBC driver};DBQ=gps";
        QTest::newRow("Oracle driver by library") << "DRIVER=/opt/oracle/libsqora.so.19.1;DBQ=gps";
        QTest::newRow("PostgreSQL driver of another vendor's library") << "DRIVER=/opt/dd/ddpsql28.so;HostName=h";
        QTest::newRow("unknown data source") << "no_such_dsn";
        QTest::newRow("file data source") << "site.dsn";
        QTest::newRow("brace never closed") << "DRIVER={PostgreSQL Unicode;SERVER=h";
    }

    void otherValuesUnchanged()
    {
        QFETCH(QString, databaseName);
        QCOMPARE(OdbcBatchFetch::Added(databaseName), databaseName);
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<TestDb::Scratch> m_db;
};

QTEST_MAIN(TestOdbcBatchFetch)
#include "tst_odbcbatchfetch.moc"
