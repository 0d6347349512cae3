// What a settings file's server value selects, and the script splitter that
// the shipped schema and demo data go through.
#include "db/ServerAddress.h"
#include "db/SqlScript.h"

#include <QTest>

class TestServerAddress : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void odbcQuoting_data();
    void odbcQuoting();
    void passwordsHiddenInMessages_data();
    void passwordsHiddenInMessages();
    void splitScript_data();
    void splitScript();
};

void TestServerAddress::parse_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<int>("backend");
    QTest::addColumn<QString>("databaseName");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    const int none = ServerAddress::None, lite = ServerAddress::Sqlite, pg = ServerAddress::PostgreSql,
              odbc = ServerAddress::Odbc;
    QTest::newRow("empty") << "" << none << "" << "" << -1;
    QTest::newRow("sqlite absolute") << "sqlite:/data/gps.db" << lite << "/data/gps.db" << "" << -1;
    QTest::newRow("sqlite relative") << "sqlite:db/gps.db" << lite << "/etc/tolvane/db/gps.db" << "" << -1;
    QTest::newRow("sqlite no path") << "sqlite:" << none << "" << "" << -1;
    QTest::newRow("postgresql") << "postgresql://db.example.com:6543/gps" << pg << "gps" << "db.example.com" << 6543;
    QTest::newRow("postgresql default port") << "postgresql://10.0.0.5/gps" << pg << "gps" << "10.0.0.5" << -1;
    QTest::newRow("postgresql ipv6") << "postgresql://[::1]:5432/gps" << pg << "gps" << "::1" << 5432;
    QTest::newRow("postgresql no database") << "postgresql://host/" << none << "" << "" << -1;
    QTest::newRow("odbc dsn") << "odbc:GPSDB" << odbc << "GPSDB" << "" << -1;
    QTest::newRow("odbc string") << "odbc:DRIVER={Oracle};DBQ=ORCL" << odbc << "DRIVER={Oracle};DBQ=ORCL" << "" << -1;
    QTest::newRow("odbc dsn string") << "odbc:DSN=GPS;Timeout=5" << odbc << "GPS;Timeout=5" << "" << -1;
    QTest::newRow("odbc nothing") << "odbc:" << none << "" << "" << -1;
    QTest::newRow("plain service name") << "ORCL" << odbc << "ORCL" << "" << -1;
    QTest::newRow("service name with semicolon") << "ORCL;DRIVER=x" << odbc << "{ORCL;DRIVER=x}" << "" << -1;
}

void TestServerAddress::parse()
{
    QFETCH(QString, server);
    QFETCH(int, backend);
    QFETCH(QString, databaseName);
    QFETCH(QString, host);
    QFETCH(int, port);
    const ServerAddress a = ParseServerAddress(server, QStringLiteral("/etc/tolvane"));
    QCOMPARE(int(a.backend), backend);
    QCOMPARE(a.databaseName, databaseName);
    QCOMPARE(a.host, host);
    QCOMPARE(a.port, port);
}

void TestServerAddress::odbcQuoting_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("quoted");
    QTest::newRow("plain") << "scott" << "scott";
    QTest::newRow("chinese") << "管理员" << "管理员";
    QTest::newRow("semicolon") << "a;b" << "{a;b}";
    QTest::newRow("equals") << "a=b" << "{a=b}";
    QTest::newRow("closing brace") << "a}b" << "{a}}b}";
    QTest::newRow("opening brace") << "{a" << "{{a}";
    QTest::newRow("blank at end") << "pw " << "{pw }";
    QTest::newRow("empty") << "" << "";
}

void TestServerAddress::odbcQuoting()
{
    QFETCH(QString, value);
    QFETCH(QString, quoted);
    QCOMPARE(OdbcQuoted(value), quoted);
}

void TestServerAddress::passwordsHiddenInMessages_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("shown");
    QTest::newRow("URL") << "postgresql://gps:s3cret@db.example:5433/gps" << "postgresql://gps:***@db.example:5433/gps";
    QTest::newRow("URL, '@' and '/' in it") << "postgres://u:a@b/c@host/db" << "postgres://u:***@host/db";
    QTest::newRow("URL without one") << "postgresql://gps@host/db" << "postgresql://gps@host/db";
    QTest::newRow("PWD") << "odbc:DSN=gps;UID=u;PWD=s3cret;X=1" << "odbc:DSN=gps;UID=u;PWD=***;X=1";
    QTest::newRow("PWD in braces") << "odbc:DRIVER={x};PWD={s3;c}}r=et};Y=2" << "odbc:DRIVER={x};PWD=***;Y=2";
    QTest::newRow("password, any case, first") << "odbc:Password = s3cret" << "odbc:Password = ***";
    QTest::newRow("plain DSN") << "ORCL" << "ORCL";
    QTest::newRow("cut") << "odbc:DSN=" + QString(200, QLatin1Char('x')) + ";PWD=s3cret"
                         << "odbc:DSN=" + QString(70, QLatin1Char('x')) + QChar(0x2026);
}

void TestServerAddress::passwordsHiddenInMessages()
{
    QFETCH(QString, server);
    QFETCH(QString, shown);
    QCOMPARE(ServerForMessages(server), shown);
}

void TestServerAddress::splitScript_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("statements");
    QTest::newRow("two") << "create table a (x int);\ninsert into a values (1);\n"
                         << QStringList{"create table a (x int)", "insert into a values (1)"};
    QTest::newRow("semicolon in text") << "insert into a values ('x;y');"
                                       << QStringList{"insert into a values ('x;y')"};
    QTest::newRow("doubled quote") << "insert into a values ('O''Neil; Co');select 1"
                                   << QStringList{"insert into a values ('O''Neil; Co')", "select 1"};
    QTest::newRow("comment") << "-- a; comment\nselect 1; -- trailing;\n"
                             << QStringList{"select 1"};
    QTest::newRow("dashes in text") << "select '--;';" << QStringList{"select '--;'"};
    QTest::newRow("empty") << "  ;\n;" << QStringList{};
}

void TestServerAddress::splitScript()
{
    QFETCH(QString, script);
    QFETCH(QStringList, statements);
    QCOMPARE(SplitSqlScript(script), statements);
}

QTEST_GUILESS_MAIN(TestServerAddress)
#include "tst_serveraddress.moc"
