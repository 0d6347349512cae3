// The program as a whole process: one running copy per user, a clear word
// without a display, the demo start; and the splash window.
#include "app/SingleInstance.h"
#include "app/SplashScreen.h"
#include "app/TolvaneApp.h"

#include <QLineEdit>
#include <QLockFile>
#include <QRegularExpression>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <csignal>

namespace {
// The first line of a lock file names the process holding it.
qint64 lockHolder(const QString& lockPath)
{
    QFile f(lockPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readLine().trimmed().toLongLong();
}
} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void commandLine_data();
    void commandLine();
    void oneRunningCopy();
    void noDisplaySaysSoInOneLine();
    void exportFromTheCommandLine_data();
    void exportFromTheCommandLine();
    void demoIsPreparedOnce();

    void splashGoesAtFirstKeyAndSwallowsIt();
    void splashGoesAtMouseAndByTimer();

private:
    QProcess* start(const QStringList& args);

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QList<QProcess*> m_processes;
};

void TestStartup::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QDir(m_dir.path()).mkdir(QStringLiteral("run"));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.filePath(QStringLiteral("run")));
    m_env.insert(QStringLiteral("HOME"), m_dir.path());
    m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    m_env.insert(QStringLiteral("XDG_DATA_HOME"), m_dir.filePath(QStringLiteral("data")));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    m_env.insert(QStringLiteral("TOLVANE_MESSAGES_TO_STDERR"), QStringLiteral("1"));
}

void TestStartup::cleanup()
{
    for (QProcess* p : std::as_const(m_processes)) {
        p->kill();
        p->waitForFinished(5000);
        delete p;
    }
    m_processes.clear();
}

QProcess* TestStartup::start(const QStringList& args)
{
    auto* p = new QProcess;
    m_processes << p;
    p->setProcessEnvironment(m_env);
    p->start(QStringLiteral(TOLVANE_EXECUTABLE), args);
    return p;
}

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("config");
    QTest::addColumn<bool>("demo");
    QTest::addColumn<bool>("pause");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("exportKind"); // "" when not exporting
    QTest::addColumn<QString>("exportFile");
    QTest::newRow("nothing") << QStringList{} << "" << false << true << true << "" << "";
    QTest::newRow("config") << QStringList{"--config", "/etc/t/TLConfig.ini"} << "/etc/t/TLConfig.ini" << false << true << true << "" << "";
    QTest::newRow("demo, no pause") << QStringList{"--demo", "--no-splash-pause"} << "" << true << false << true << "" << "";
    QTest::newRow("both") << QStringList{"--demo", "--config", "x"} << "x" << true << true << false << "" << "";
    QTest::newRow("unknown") << QStringList{"--frobnicate"} << "" << false << true << false << "" << "";
    QTest::newRow("stray") << QStringList{"file.txt"} << "" << false << true << false << "" << "";
    QTest::newRow("export accounts") << QStringList{"--config", "c.ini", "--export", "accounts", "a.csv"} << "c.ini" << false << true << true << "accounts" << "a.csv";
    QTest::newRow("export, file first") << QStringList{"v.csv", "--demo", "--export=vehicles"} << "" << true << true << true << "vehicles" << "v.csv";
    QTest::newRow("export assignments") << QStringList{"--export", "assignments", "b.txt"} << "" << false << true << true << "assignments" << "b.txt";
    QTest::newRow("export, bad kind") << QStringList{"--export", "users", "a.csv"} << "" << false << true << false << "" << "";
    QTest::newRow("export, kind in capitals") << QStringList{"--export", "Accounts", "a.csv"} << "" << false << true << false << "" << "";
    QTest::newRow("export, no file") << QStringList{"--demo", "--export", "accounts"} << "" << true << true << false << "" << "";
    QTest::newRow("export, two files") << QStringList{"--export", "accounts", "a.csv", "b.csv"} << "" << false << true << false << "" << "";
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, config);
    QFETCH(bool, demo);
    QFETCH(bool, pause);
    QFETCH(bool, ok);
    QFETCH(QString, exportKind);
    QFETCH(QString, exportFile);
    const StartOptions o = ParseStartOptions(QStringList{QStringLiteral("tolvane")} + args);
    QCOMPARE(o.error.isEmpty(), ok);
    if (ok) {
        QCOMPARE(o.configPath, config);
        QCOMPARE(o.demo, demo);
        QCOMPARE(o.pause, pause);
        QCOMPARE(o.exporting, !exportKind.isEmpty());
        if (o.exporting) {
            QCOMPARE(QString::fromLatin1(ExportDefinitionOf(o.exportKind).name), exportKind);
            QCOMPARE(o.exportFile, exportFile);
        }
    }
}

void TestStartup::oneRunningCopy()
{
    // An empty settings file: the first copy waits in its connection dialog.
    const QString config = m_dir.filePath(QStringLiteral("TLConfig.ini"));
    QFile(config).open(QIODevice::WriteOnly);
    const QStringList args = {QStringLiteral("--config"), config, QStringLiteral("--no-splash-pause")};
    const QString lock = m_dir.filePath(QStringLiteral("run/") + SingleInstanceGuard::LockName() + QStringLiteral(".lock"));

    QProcess* first = start(args);
    QVERIFY(first->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), first->processId(), 20000);

    QProcess* second = start(args);
    QVERIFY(second->waitForFinished(20000));
    QCOMPARE(second->exitCode(), 1);
    QCOMPARE(QString::fromUtf8(second->readAllStandardError()).trimmed(),
             QStringLiteral("Tolvane: 网管程序已经在运行！同一时间内只运行一个网管程序！"));
    QCOMPARE(first->state(), QProcess::Running);

    // A copy that was killed leaves its lock behind; the next copy starts anyway.
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(10000));
    QVERIFY(QFile::exists(lock));
    QProcess* third = start(args);
    QVERIFY(third->waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(lockHolder(lock), third->processId(), 20000);
    QCOMPARE(third->state(), QProcess::Running);
}

void TestStartup::noDisplaySaysSoInOneLine()
{
    QProcessEnvironment env = m_env;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(QLatin1String(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLVANE_EXECUTABLE), {QStringLiteral("--demo")});
    QVERIFY(p.waitForFinished(20000));
    QCOMPARE(p.exitCode(), 1);
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].contains(QLatin1String("display")));
}

void TestStartup::exportFromTheCommandLine_data()
{
    QTest::addColumn<QStringList>("args"); // "@" is the temporary folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");      // a pattern for the one line said
    QTest::addColumn<bool>("written");
    QTest::newRow("demo") << QStringList{"--demo", "--export", "accounts", "@/out/a.csv"} << 0
                          << "^已导出 [1-9][0-9]* 行到 @/out/a\\.csv$" << true;
    QTest::newRow("vehicles") << QStringList{"--demo", "--export", "vehicles", "@/out/v.csv"} << 0
                              << "^已导出 [1-9][0-9]* 行到 @/out/v\\.csv$" << true;
    QTest::newRow("missing folder") << QStringList{"--demo", "--export", "accounts", "@/none/a.csv"} << 1
                                    << "^tolvane: @/none/a\\.csv 中包含无效的路径。$" << false;
    QTest::newRow("no database") << QStringList{"--config", "@/nodb.ini", "--export", "accounts", "@/out/a.csv"} << 1
                                 << "^tolvane: 无法连接数据库 sqlite:gone\\.db：.+$" << false;
    QTest::newRow("bad kind") << QStringList{"--demo", "--export", "users", "@/out/a.csv"} << 2
                              << "^tolvane: unknown export 'users'.*$" << false;
}

void TestStartup::exportFromTheCommandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(bool, written);
    QDir(m_dir.path()).mkpath(QStringLiteral("out"));
    QFile nodb(m_dir.filePath(QStringLiteral("nodb.ini")));
    QVERIFY(nodb.open(QIODevice::WriteOnly));
    nodb.write("[DB]\r\nSERVER=sqlite:gone.db\r\nISCONNECT=TRUE\r\n");
    nodb.close();
    for (QString& a : args)
        a.replace(QLatin1Char('@'), m_dir.path());
    out.replace(QLatin1Char('@'), m_dir.path());
    const QString file = args.last();
    QFile::remove(file);

    // A running program holds the one-copy lock; a scheduled export goes on
    // regardless, and needs no display.
    QLockFile lock(m_dir.filePath(QStringLiteral("run/") + SingleInstanceGuard::LockName() + QStringLiteral(".lock")));
    QVERIFY(lock.tryLock(0));
    QProcessEnvironment env = m_env;
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "TOLVANE_MESSAGES_TO_STDERR"})
        env.remove(QLatin1String(name));
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TOLVANE_EXECUTABLE), args);
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), exitCode);
    const QString said = QString::fromUtf8(exitCode == 0 ? p.readAllStandardOutput() : p.readAllStandardError());
    const QString silent = QString::fromUtf8(exitCode == 0 ? p.readAllStandardError() : p.readAllStandardOutput());
    QVERIFY2(said.endsWith(QLatin1Char('\n')) && said.count(QLatin1Char('\n')) == 1, qPrintable(said));
    QVERIFY2(QRegularExpression(out).match(said.trimmed()).hasMatch(), qPrintable(said));
    QCOMPARE(silent, QString());
    QCOMPARE(QFile::exists(file), written);
}

void TestStartup::demoIsPreparedOnce()
{
    const QString folder = m_dir.filePath(QStringLiteral("demo"));
    QString error;
    const QString settings = PrepareDemo(folder, &error);
    QVERIFY2(!settings.isEmpty(), qPrintable(error));
    QVERIFY(QFile::exists(folder + QStringLiteral("/demo.db")));
    QFile f(settings);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("SERVER=sqlite:demo.db"));
    QVERIFY(text.contains("ISCONNECT=TRUE"));

    // A second start keeps what is there, changes included.
    f.close();
    QVERIFY(f.open(QIODevice::Append));
    f.write("; mine\n");
    f.close();
    QCOMPARE(PrepareDemo(folder, &error), settings);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().endsWith("; mine\n"));
}

void TestStartup::splashGoesAtFirstKeyAndSwallowsIt()
{
    QWidget owner;
    auto* edit = new QLineEdit(&owner);
    (new QVBoxLayout(&owner))->addWidget(edit);
    owner.show();
    edit->setFocus();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));

    QVERIFY(CSplashScreen::Show(60000, QStringLiteral(":/res/splash.png"), &owner));
    QVERIFY(CSplashScreen::Current());
    QCOMPARE(CSplashScreen::Current()->size(), QSize(163, 218));
    QVERIFY(!CSplashScreen::Show(60000, QStringLiteral(":/res/splash.png"), &owner));

    QTest::keyClick(edit, Qt::Key_A);
    QVERIFY(!CSplashScreen::Current());
    QCOMPARE(edit->text(), QString());
    QTest::keyClick(edit, Qt::Key_B);
    QCOMPARE(edit->text(), QStringLiteral("b"));

    // No picture, no splash.
    QVERIFY(!CSplashScreen::Show(60000, QStringLiteral(":/res/none.png"), &owner));
    QVERIFY(!CSplashScreen::Current());
}

void TestStartup::splashGoesAtMouseAndByTimer()
{
    QWidget owner;
    owner.resize(200, 200);
    owner.show();
    QVERIFY(CSplashScreen::Show(60000, QStringLiteral(":/res/splash.png"), &owner));
    QTest::mouseClick(&owner, Qt::RightButton);
    QVERIFY(!CSplashScreen::Current());

    QVERIFY(CSplashScreen::Show(50, QStringLiteral(":/res/splash.png"), &owner));
    QTRY_VERIFY(!CSplashScreen::Current());

    CSplashScreen::SetEnabled(false);
    QVERIFY(!CSplashScreen::Show(50, QStringLiteral(":/res/splash.png"), &owner));
    CSplashScreen::SetEnabled(true);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
