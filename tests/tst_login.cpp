// Login and logout, the connection dialog and the auto-connect box, against
// real databases and the real credential store (or, run on its own, with no
// credential store at all, which is the file fallback's test).
#include "SuiteSetup.h"
#include "DialogDriving.h"
#include "FileBytes.h"
#include "SilentServer.h"
#include "TestCredentials.h"
#include "TestDatabases.h"
#include "app/ConnectDlg.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "db/IniFile.h"
#include "app/Login.h"
#include "db/PasswordStore.h"
#include "db/Settings.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

using DialogDriving::shownTexts;
using FileBytes::modeOf;
using FileBytes::writeFile;

namespace {
// First line of the failure message. The driver's error text follows it on later lines.
const QString kFailed = QStringLiteral("连接数据库失败！");

QByteArray readBytes(const QString& path)
{
    return FileBytes::readAll(path, QByteArray());
}

// First lines only: a failed connection adds the driver's words below.
QStringList shownFirstLines()
{
    // takeShown also empties the queue of shown messages. section(...,0,0) keeps only the text
    // before the first newline, so "连接数据库失败！\n<driver text>" compares equal to kFailed.
    QStringList texts;
    for (const MessageBoxes::Shown& s : MessageBoxes::takeShown())
        texts << s.text.section(QLatin1Char('\n'), 0, 0);
    return texts;
}

QString sqlitePath(const QString& server)
{
    // Drops the "sqlite:" prefix, so "sqlite:/tmp/a.db" becomes "/tmp/a.db", the form
    // databaseName() reports.
    return server.mid(QStringLiteral("sqlite:").size());
}

// Plays the user on the real dialog, without a modal loop: records what the
// dialog showed, runs the script, and cancels when the script left it open.
class DialogPlayer
{
public:
    // The fields as the controller filled them before the script runs, plus the result the dialog
    // ended with.
    struct Visit
    {
        QString server;
        QString user;
        QString password;
        bool autoConnect = false;
        int result = -1;
    };

    explicit DialogPlayer(LoginController&)
    {
        // Every modal dialog passes through play while this object lives. The dynamic_cast to a
        // reference throws std::bad_cast if the dialog is not a CConnectDlg.
        ModalDialogs::SetHandler([this](QDialog& dlg) { return play(dynamic_cast<CConnectDlg&>(dlg)); });
    }
    // An empty handler is put back so later tests do not call into a destroyed player.
    ~DialogPlayer() { ModalDialogs::SetHandler({}); }
    // Not copyable, since the installed handler captures this.
    DialogPlayer(const DialogPlayer&) = delete;
    DialogPlayer& operator=(const DialogPlayer&) = delete;

    std::function<void(CConnectDlg&)> script;
    QList<Visit> visits;

private:
    int play(CConnectDlg& dlg)
    {
        // The snapshot is taken before showing and scripting, so a Visit shows what the controller
        // offered, not what the script typed.
        Visit v;
        v.server = dlg.serverEdit()->text();
        v.user = dlg.userEdit()->text();
        v.password = dlg.passwordEdit()->text();
        v.autoConnect = dlg.autoConnectBox()->isChecked();
        dlg.show();
        if (script)
            script(dlg);
        // A script whose connect succeeded has already closed the dialog. Otherwise Escape rejects
        // it, as a cancelling user would.
        if (dlg.isVisible())
            QTest::keyClick(&dlg, Qt::Key_Escape);
        v.result = dlg.result();
        visits << v;
        // Returned in place of an exec() result, which is what the controller acts on.
        return dlg.result();
    }
};

void type(QLineEdit* edit, const QString& text)
{
    // Replaces the whole text in one edit, unlike typed keys, which would add to any stored value.
    edit->selectAll();
    edit->insert(text);
}
} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase();
    void init();
    void cleanup();

    void noSettingsFile();
    void loginFromFile_data();
    void loginFromFile();
    void emptyServerTriesEveryTime();
    void reloginFromDialog();
    void logout();
    void tickAndUntick_data();
    void tickAndUntick();
    void unstoredTickIsTold();
    void silentServerKeepsTheWindowAlive();
    void storedLoginConnects_data();
    void storedLoginConnects();

private:
    // A fresh temporary directory per test, so the settings file starts out absent.
    QString file() const { return m_dir->filePath(QStringLiteral("TLConfig.ini")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestLogin::initTestCase()
{
    SuiteSetup::runOnDatabaseThread();
    // TestCredentials::isolate runs before the probe, so the probe reaches the same credential
    // store the tests will use.
    TestCredentials::isolate();
    MessageBoxes::setTestMode(true);
    QString error;
    const PasswordStore::Status probe = PasswordStore::Write(QStringLiteral("tolvane-test-probe"),
                                                             QStringLiteral("x"), &error);
    // With a keyring the probe must succeed and be removed again. Without one, Unavailable is
    // required, and that branch runs the tests on the file fallback.
    if (TestCredentials::keyringExpected()) {
        QVERIFY2(probe == PasswordStore::Ok,
                 qPrintable(QStringLiteral("the private keyring did not answer: ") + error));
        QCOMPARE(PasswordStore::Remove(QStringLiteral("tolvane-test-probe")), PasswordStore::Ok);
    } else {
        QVERIFY2(probe == PasswordStore::Unavailable, "a credential store answered though none should be reachable");
    }
}

void TestLogin::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    MessageBoxes::setTestMode(true);
    // The connection and the global flag are reset, so each test starts disconnected whatever the
    // last one did.
    theConnection.Close();
    g_bConnected = false;
}

void TestLogin::cleanup()
{
    // Every message shown was looked at by the test.
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // Closes the connection, then releases it, before the temporary directory goes away.
    theConnection.Close();
    theConnection.Release();
    g_bConnected = false;
    m_dir.reset();
}

void TestLogin::noSettingsFile()
{
    LoginController login(file());
    DialogPlayer player(login);
    player.script = [](CConnectDlg& dlg) {
        QCOMPARE(dlg.windowTitle(), QStringLiteral("数据库连接"));
        QCOMPARE(dlg.passwordEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(dlg.connectButton()->isDefault());
        // Every line edit and button in the dialog must carry an accessible name. A missing one is
        // reported by its object name.
        for (QWidget* w : dlg.findChildren<QWidget*>()) {
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w))
                QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
    };

    // With no file, each login opens the dialog, here cancelled both times.
    login.OnLogin(nullptr);
    login.OnLogin(nullptr);
    QCOMPARE(player.visits.size(), 2);
    for (const DialogPlayer::Visit& v : player.visits) {
        QVERIFY(v.server.isEmpty() && v.user.isEmpty() && v.password.isEmpty());
        QVERIFY(!v.autoConnect);
        QCOMPARE(v.result, int(QDialog::Rejected));
    }
    QVERIFY(shownTexts().isEmpty());
    QVERIFY(!g_bConnected);
    // Cancelling writes no settings file.
    QVERIFY(!QFile::exists(file()));

    // The server is still unknown, so the next login reads the file again.
    TestDb::Scratch db(TestDb::Sqlite);
    TOLVANE_REQUIRE_SCRATCH(db);
    // Written after the two failed logins: the next login auto-connects with no dialog, so the
    // visit count stays at 2.
    QVERIFY(writeFile(file(), "[DB]\nSERVER=" + db.server().toUtf8() + "\nISCONNECT=TRUE\n"));
    login.OnLogin(nullptr);
    QCOMPARE(player.visits.size(), 2);
    QVERIFY(g_bConnected);
    QVERIFY(theConnection.IsOpen());
}

void TestLogin::loginFromFile_data()
{
    QTest::addColumn<QString>("isConnect");   // as it stands in the file
    QTest::addColumn<QString>("where");       // "there", "relative" or "missing"
    QTest::addColumn<bool>("connects");
    QTest::addColumn<bool>("failureShown");

    // ISCONNECT counts as set when blanks around it or quotes are removed, but only exact
    // upper-case "TRUE" turns auto-connect on.
    QTest::newRow("TRUE, database there") << "TRUE" << "there" << true << false;
    QTest::newRow("TRUE, path relative to the settings") << "TRUE" << "relative" << true << false;
    QTest::newRow("TRUE, database missing") << "TRUE" << "missing" << false << true;
    QTest::newRow("TRUE with blanks around") << "  TRUE " << "there" << true << false;
    QTest::newRow("TRUE in quotes") << "\"TRUE\"" << "there" << true << false;
    QTest::newRow("lower-case true") << "true" << "there" << false << false;
    QTest::newRow("True") << "True" << "there" << false << false;
    QTest::newRow("TRUE with more after it") << "TRUE1" << "there" << false << false;
    QTest::newRow("FALSE") << "FALSE" << "there" << false << false;
    QTest::newRow("no ISCONNECT") << "" << "there" << false << false;
}

void TestLogin::loginFromFile()
{
    QFETCH(QString, isConnect);
    QFETCH(QString, where);
    QFETCH(bool, connects);
    QFETCH(bool, failureShown);

    TestDb::Scratch db(TestDb::Sqlite);
    TOLVANE_REQUIRE_SCRATCH(db);
    QString server = db.server();
    // The database is copied next to the settings file and named by a bare file name. Connecting
    // proves a relative path is resolved against the settings file's folder.
    if (where == QLatin1String("relative")) {
        QVERIFY(QFile::copy(sqlitePath(db.server()), m_dir->filePath(QStringLiteral("service.db"))));
        server = QStringLiteral("sqlite:service.db");
    } else if (where == QLatin1String("missing")) {
        server = QStringLiteral("sqlite:") + m_dir->filePath(QStringLiteral("gone.db"));
    }
    QString text = QStringLiteral("[DB]\nSERVER=%1\nUSER=admin\nPASSWORD=secret\n").arg(server);
    if (!isConnect.isEmpty())
        text += QStringLiteral("ISCONNECT=%1\n").arg(isConnect);
    QVERIFY(writeFile(file(), text.toUtf8()));

    LoginController login(file());
    DialogPlayer player(login);
    QSignalSpy autoConnected(&login, &LoginController::autoConnected);
    QSignalSpy reload(&login, &LoginController::reloadAccountsRequested);

    login.OnLogin(nullptr);
    // The dialog appears only when auto-connect was off. A failed auto-connect shows the failure
    // message instead.
    const bool asked = !connects && !failureShown;
    QCOMPARE(player.visits.size(), asked ? 1 : 0);
    QCOMPARE(g_bConnected, connects);
    QCOMPARE(theConnection.IsOpen(), connects);
    QCOMPARE(autoConnected.size(), connects ? 1 : 0);
    // Auto-connecting emits autoConnected but not reloadAccountsRequested.
    QCOMPARE(reload.size(), 0);
    QCOMPARE(shownFirstLines(), failureShown ? QStringList{kFailed} : QStringList());

    // Once a server is known every login asks, with the stored values and
    // the box unticked; cancelling changes nothing.
    login.OnLogin(nullptr);
    // The second login always shows the dialog, whether or not the first one connected.
    QCOMPARE(player.visits.size(), asked ? 2 : 1);
    const DialogPlayer::Visit v = player.visits.last();
    QCOMPARE(v.server, server);
    QCOMPARE(v.user, QStringLiteral("admin"));
    QCOMPARE(v.password, QStringLiteral("secret"));
    QVERIFY(!v.autoConnect);
    QCOMPARE(g_bConnected, connects);
    QCOMPARE(theConnection.IsOpen(), connects);
    QVERIFY(shownTexts().isEmpty());
}

void TestLogin::emptyServerTriesEveryTime()
{
    // Without a server the dialog never appears. Each login retries from the file and fails,
    // unlike noSettingsFile once a server is known.
    QVERIFY(writeFile(file(), "[DB]\nISCONNECT=TRUE\n"));
    LoginController login(file());
    DialogPlayer player(login);
    login.OnLogin(nullptr);
    login.OnLogin(nullptr);
    QCOMPARE(player.visits.size(), 0);
    QCOMPARE(shownFirstLines(), (QStringList{kFailed, kFailed}));
    QVERIFY(!g_bConnected);
}

void TestLogin::reloginFromDialog()
{
    TestDb::Scratch first(TestDb::Sqlite);
    TestDb::Scratch second(TestDb::Sqlite);
    TOLVANE_REQUIRE_SCRATCH(first);
    TOLVANE_REQUIRE_SCRATCH(second);
    const QString missing = QStringLiteral("sqlite:") + m_dir->filePath(QStringLiteral("gone.db"));

    LoginController login(file());
    DialogPlayer player(login);
    QSignalSpy reload(&login, &LoginController::reloadAccountsRequested);
    QSignalSpy autoConnected(&login, &LoginController::autoConnected);

    player.script = [&](CConnectDlg& dlg) {
        type(dlg.serverEdit(), first.server());
        dlg.connectButton()->click();
    };
    login.OnLogin(nullptr);
    QCOMPARE(player.visits.last().result, int(QDialog::Accepted));
    QVERIFY(g_bConnected);
    // The open database is the file the typed server names.
    QCOMPARE(DbThread::Call([] { return theConnection.Database().databaseName(); }), sqlitePath(first.server()));
    // A connection made from the dialog asks once for the accounts to be reloaded.
    QCOMPARE(reload.size(), 1);

    // A failed attempt while connected: the old connection is closed, the
    // dialog stays open, the flag keeps its value.
    player.script = [&](CConnectDlg& dlg) {
        QCOMPARE(dlg.serverEdit()->text(), first.server());
        type(dlg.serverEdit(), missing);
        dlg.connectButton()->click();
        QVERIFY(dlg.isVisible());
        QCOMPARE(shownFirstLines(), QStringList{kFailed});
        QVERIFY(!theConnection.IsOpen());
        // The connection was closed by the failed attempt, but g_bConnected still reads true.
        QVERIFY(g_bConnected);
        QCOMPARE(reload.size(), 1);

        // Enter reaches the default button "连接".
        type(dlg.serverEdit(), second.server());
        QTest::keyClick(dlg.serverEdit(), Qt::Key_Return);
    };
    login.OnLogin(nullptr);
    QCOMPARE(player.visits.last().result, int(QDialog::Accepted));
    QVERIFY(g_bConnected);
    QVERIFY(theConnection.IsOpen());
    QCOMPARE(DbThread::Call([] { return theConnection.Database().databaseName(); }), sqlitePath(second.server()));
    QCOMPARE(reload.size(), 2);
    // The controller's fields now hold the server that connected.
    QCOMPARE(login.fields().server, second.server());

    // A failure that is then cancelled leaves the program disconnected.
    player.script = [&](CConnectDlg& dlg) {
        type(dlg.serverEdit(), missing);
        dlg.connectButton()->click();
    };
    login.OnLogin(nullptr);
    QCOMPARE(player.visits.last().result, int(QDialog::Rejected));
    QCOMPARE(shownFirstLines(), QStringList{kFailed});
    // The cancelled dialog leaves no open connection.
    QVERIFY(!theConnection.IsOpen());
    QVERIFY(g_bConnected);

    // Cancel takes nothing of what was typed since the last exchange.
    player.script = [&](CConnectDlg& dlg) { type(dlg.userEdit(), QStringLiteral("typed, not kept")); };
    login.OnLogin(nullptr);
    // The failed server typed before Cancel is kept, because the connect click already took it.
    // The user typed after that is dropped, and the field remains empty.
    QCOMPARE(login.fields().server, missing);
    QVERIFY(login.fields().user.isEmpty());
    QCOMPARE(autoConnected.size(), 0);
    QCOMPARE(reload.size(), 2);
}

void TestLogin::logout()
{
    TestDb::Scratch db(TestDb::Sqlite);
    TOLVANE_REQUIRE_SCRATCH(db);
    QVERIFY(writeFile(file(), "[DB]\nSERVER=" + db.server().toUtf8() + "\nISCONNECT=TRUE\n"));
    LoginController login(file());
    login.OnLogin(nullptr);
    QVERIFY(g_bConnected);

    // The lists are emptied while the flag is still set, then it is cleared.
    QList<bool> flagWhenEmptied;
    // Records the flag at each loggedOut signal. The first logout sees true, while the lists are
    // emptied, and the second, with nothing connected, still emits and sees false.
    connect(&login, &LoginController::loggedOut, this, [&] {
        QVERIFY(!theConnection.IsOpen());
        flagWhenEmptied << g_bConnected;
    });
    login.OnLogout();
    QVERIFY(!theConnection.IsOpen());
    QVERIFY(!g_bConnected);
    login.OnLogout();
    QVERIFY(!g_bConnected);
    QCOMPARE(flagWhenEmptied, (QList<bool>{true, false}));
    QVERIFY(shownTexts().isEmpty());
}

void TestLogin::tickAndUntick_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("password");

    // A password with separators, quotes and non-ASCII text, and one with blanks around it, must
    // come back unchanged.
    QTest::newRow("no file yet") << QByteArray() << QStringLiteral("p;w=d}x'y{z\"@%,上海");
    QTest::newRow("file with other lines")
        << QByteArray("; site notes\n[Other]\nA=1\n\n[DB]\nSERVER=old\n") << QStringLiteral("  pw  ");
    QTest::newRow("older file with a clear password")
        << QByteArray("[DB]\nSERVER=old\nUSER=olduser\nPASSWORD=oldsecret\nISCONNECT=FALSE\n")
        << QStringLiteral("newsecret");
}

void TestLogin::tickAndUntick()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, password);
    const bool keyring = TestCredentials::keyringExpected();
    // ownerOnly is the mode expected when the password lands in the file. readable is the mode
    // given to an existing file, which must be kept when the keyring holds the password.
    const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions readable = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!before.isEmpty()) {
        QVERIFY(writeFile(file(), before));
        QVERIFY(QFile::setPermissions(file(), readable));
    }
    // Server and user contain characters that are special in settings files, so escaping must
    // round-trip. key names the keyring entry for this pair.
    const QString server = QStringLiteral("sqlite:demo, \"copy\"@%;1.db");
    const QString user = QStringLiteral("管理员,@;");
    const QString key = PasswordStore::KeyFor(server, user);

    // Comment lines, other sections and blank lines ahead of [DB] must survive each rewrite.
    auto checkRest = [&] {
        if (before.contains("; site notes")) {
            QVERIFY(readBytes(file()).startsWith("; site notes\n[Other]\nA=1\n\n[DB]\n"));
        }
    };
    // With a keyring, the password is only in the store and no notice appears. Without one, the
    // file holds it, is made owner-only, and notices messages name the file's path.
    auto checkTicked = [&](int notices) {
        IniFile ini;
        QVERIFY(ini.load(file()));
        QCOMPARE(ini.value("DB", "SERVER"), server);
        QCOMPARE(ini.value("DB", "USER"), user);
        QCOMPARE(ini.value("DB", "ISCONNECT"), QStringLiteral("TRUE"));
        QString stored;
        if (keyring) {
            QVERIFY(!ini.contains("DB", "PASSWORD"));
            QVERIFY(!readBytes(file()).contains(password.toUtf8()));
            QCOMPARE(PasswordStore::Read(key, &stored), PasswordStore::Ok);
            QCOMPARE(stored, password);
            if (!before.isEmpty())
                QCOMPARE(modeOf(file()), readable);
            QCOMPARE(shownTexts(), QStringList());
        } else {
            QCOMPARE(ini.value("DB", "PASSWORD"), password);
            QCOMPARE(modeOf(file()), ownerOnly);
            const QStringList texts = shownTexts();
            QCOMPARE(texts.size(), notices);
            if (notices)
                QVERIFY(texts.first().contains(QDir::toNativeSeparators(file())));
        }
        // ReadSettings returns the password in both cases.
        QString s, u, p, c;
        ReadSettings(file(), s, u, p, c);
        QCOMPARE(p, password);
        checkRest();
    };
    // Unticking removes the password from both the file and the store, and shows nothing.
    auto checkUnticked = [&] {
        IniFile ini;
        QVERIFY(ini.load(file()));
        QCOMPARE(ini.value("DB", "SERVER"), server);
        QCOMPARE(ini.value("DB", "USER"), user);
        QCOMPARE(ini.value("DB", "ISCONNECT"), QStringLiteral("FALSE"));
        QVERIFY(!ini.contains("DB", "PASSWORD"));
        QVERIFY(!readBytes(file()).contains(password.toUtf8()));
        if (keyring)
            QCOMPARE(PasswordStore::Read(key, nullptr), PasswordStore::NotFound);
        QString s, u, p, c;
        ReadSettings(file(), s, u, p, c);
        QVERIFY(p.isEmpty());
        QVERIFY(shownTexts().isEmpty());
        checkRest();
    };

    LoginController login(file());
    DialogPlayer player(login);
    player.script = [&](CConnectDlg& dlg) {
        type(dlg.serverEdit(), server);
        type(dlg.userEdit(), user);
        type(dlg.passwordEdit(), password);
        // Tick, untick, tick again. Only the first tick shows the fallback notice.
        dlg.autoConnectBox()->click();
        checkTicked(1);
        dlg.autoConnectBox()->click();
        checkUnticked();
        // The user is told about the file only once.
        dlg.autoConnectBox()->click();
        checkTicked(0);
    };
    // Ticking writes at once, even when the dialog is then cancelled.
    login.OnLogin(nullptr);
    QCOMPARE(player.visits.last().result, int(QDialog::Rejected));
    // The file still holds the ticked state after the dialog was cancelled.
    checkTicked(0);
    QVERIFY(!g_bConnected);

    // The box keeps its state in the fields from one showing to the next.
    player.script = [&](CConnectDlg& dlg) {
        // The controller offers the box ticked because the last showing left it ticked.
        QVERIFY(dlg.autoConnectBox()->isChecked());
        dlg.autoConnectBox()->click();
    };
    login.OnLogin(nullptr);
    checkUnticked();
}

// A settings path that cannot be written: the user hears why, and the box
// goes back to what the file says.
void TestLogin::unstoredTickIsTold()
{
    // A folder named like the settings file makes every write to that path fail.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("TLConfig.ini")));
    LoginController login(file());
    DialogPlayer player(login);
    player.script = [&](CConnectDlg& dlg) {
        type(dlg.serverEdit(), QStringLiteral("sqlite:x.db"));
        type(dlg.passwordEdit(), QStringLiteral("secret"));
        dlg.autoConnectBox()->click();
        // The box unticks itself at once, and the message names the folder.
        QVERIFY(!dlg.autoConnectBox()->isChecked());
        QCOMPARE(shownTexts(),
                 QStringList{QStringLiteral("%1 是一个文件夹，不是设置文件，设置未能保存。")
                                 .arg(QDir::toNativeSeparators(file()))});
    };
    login.OnLogin(nullptr);
    QVERIFY(!login.fields().autoConnect);
    // Nothing was written into the folder.
    QVERIFY(QDir(file()).isEmpty());
    // No password was left in the keyring either.
    if (TestCredentials::keyringExpected())
        QCOMPARE(PasswordStore::Read(PasswordStore::KeyFor(QStringLiteral("sqlite:x.db"), QString()), nullptr),
                 PasswordStore::NotFound);
}

// Connecting to a server that never answers ends within the TIMEOUT of the
// settings file; meanwhile the cursor says busy and the window still paints.
void TestLogin::silentServerKeepsTheWindowAlive()
{
    const SilentServer silent;
    QVERIFY(silent.port() > 0);
    // The file holds only TIMEOUT=2, and the timing check below expects the attempt to end between
    // 1.5 s and 10 s.
    QVERIFY(writeFile(file(), "[DB]\r\nTIMEOUT=2\r\n"));
    LoginController login(file());
    DialogPlayer player(login);
    int turns = 0;
    bool busy = true;
    QTimer tick;
    // Fires every 100 ms only while the event loop keeps running during the connect. busy stays
    // true only if each tick found the wait cursor set.
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++turns;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busy = busy && cursor && cursor->shape() == Qt::WaitCursor;
    });
    qint64 ms = 0;
    player.script = [&](CConnectDlg& dlg) {
        type(dlg.serverEdit(), QStringLiteral("postgresql://127.0.0.1:%1/gps").arg(silent.port()));
        tick.start(100);
        QElapsedTimer clock;
        clock.start();
        dlg.connectButton()->click();
        ms = clock.elapsed();
        tick.stop();
        const QStringList texts = shownTexts();
        QCOMPARE(texts.size(), 1);
        QVERIFY2(texts.first().startsWith(kFailed) && texts.first().contains(QLatin1String("timeout")),
                 qPrintable(texts.first()));
    };
    login.OnLogin(nullptr);
    QVERIFY(!g_bConnected);
    // At least 1.5 s shows the attempt waited for the timeout, under 10 s that it ended. Five or
    // more ticks show the window kept processing events meanwhile.
    QVERIFY2(ms >= 1500 && ms < 10000, qPrintable(QString::number(ms)));
    QVERIFY2(turns >= 5, qPrintable(QString::number(turns)));
    QVERIFY(busy);
    // The override cursor is removed once the attempt ends.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void TestLogin::storedLoginConnects_data()
{
    TestDb::addBackendRows();
}

// The password reaches the database intact, from an older file's PASSWORD
// line and from wherever ticking the box put it, at the next start.
void TestLogin::storedLoginConnects()
{
    QFETCH(int, backend);
    TestDb::Scratch db(static_cast<TestDb::Backend>(backend));
    TOLVANE_REQUIRE_SCRATCH(db);

    // An older file with CRLF line ends and the password written in clear must auto-connect.
    QVERIFY(writeFile(file(), QStringLiteral("[DB]\r\nSERVER=%1\r\nUSER=%2\r\nPASSWORD=%3\r\nISCONNECT=TRUE\r\n")
                                   .arg(db.server(), db.user(), db.password())
                                   .toUtf8()));
    {
        LoginController login(file());
        QSignalSpy autoConnected(&login, &LoginController::autoConnected);
        login.OnLogin(nullptr);
        QVERIFY2(g_bConnected, qPrintable(theConnection.LastError()));
        QCOMPARE(autoConnected.size(), 1);
        login.OnLogout();
    }
    // Removed so the second part starts with no settings file at all.
    QVERIFY(QFile::remove(file()));

    {
        LoginController login(file());
        DialogPlayer player(login);
        // Ticking writes the settings at once. The dialog is then cancelled, so this part never
        // connects.
        player.script = [&](CConnectDlg& dlg) {
            type(dlg.serverEdit(), db.server());
            type(dlg.userEdit(), db.user());
            type(dlg.passwordEdit(), db.password());
            dlg.autoConnectBox()->click();
        };
        login.OnLogin(nullptr);
        QVERIFY(!g_bConnected);
    }
    // Drops any file-fallback notice left by the tick.
    shownTexts();

    // A new controller reads only the written settings and must connect with the stored password,
    // without a dialog.
    LoginController next(file());
    QSignalSpy autoConnected(&next, &LoginController::autoConnected);
    next.OnLogin(nullptr);
    QVERIFY2(g_bConnected, qPrintable(theConnection.LastError()));
    QVERIFY(theConnection.IsOpen());
    QCOMPARE(autoConnected.size(), 1);
    QCOMPARE(next.fields().password, db.password());
    QVERIFY(shownTexts().isEmpty());
    // ClearAutoConnect must report success for the same settings file.
    QVERIFY(ClearAutoConnect(file()).ok());
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
