// What the user sees while another operator's transaction holds a table: a
// save or a list load in a real dialog gives up at QUERYTIMEOUT with one
// message and nothing written; a longer wait shows the wait window, whose
// 取消 (or Escape) ends it within a second; a statement that finishes in time
// shows neither. On SQLite, PostgreSQL and ODBC, the database thread running
// as in the program.
#include "DialogDriving.h"
#include "SuiteSetup.h"
#include "TableLock.h"
#include "TestDatabases.h"
#include "admin/ManufacturerDialog.h"
#include "app/Login.h"
#include "app/MainFrame.h"
#include "app/MainView.h"
#include "app/SplashScreen.h"
#include "db/DbConnection.h"
#include "db/IniFile.h"
#include "db/StatementStop.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using TestDb::Scratch;
using namespace DialogDriving;

namespace {
const QString kFirst = QStringLiteral("1|first|");

QStringList storedManufacturers(Scratch& db)
{
    QStringList rows;
    QSqlQuery q(db.checker());
    if (!q.exec(QStringLiteral("select ManufacturerID, ManufacturerName, Remark from GpsManufacturer order by 1")))
        return {QStringLiteral("query failed")};
    while (q.next())
        rows << q.value(0).toString() + u'|' + q.value(1).toString() + u'|' + q.value(2).toString();
    return rows;
}

// A click as the window system delivers it, so that a window blocked by a
// modal one does not get it.
void userClick(QWidget* widget)
{
    QWidget* top = widget->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, widget->mapTo(top, widget->rect().center()));
}

// Watches for the wait window while work runs and, once it has shown a
// whole second, clicks the dialog behind it and then answers it: 取消, Escape,
// or not at all.
class WaitWatch : public QObject
{
public:
    enum Answer { Wait, CancelButton, Escape };

    WaitWatch(Answer answer, QWidget* behind)
        : m_answer(answer)
        , m_behind(behind)
    {
        m_clock.start();
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, &WaitWatch::poll);
        m_timer.start();
    }
    qint64 elapsedMs() const { return m_clock.elapsed(); }

    qint64 seenAtMs = -1;
    qint64 answeredAtMs = -1;
    bool applicationModal = false;
    QStringList elapsedTexts; // as the window showed them, each once

private:
    void poll()
    {
        QWidget* window = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("databaseWait") && w->isVisible())
                window = w;
        if (!window || answeredAtMs >= 0)
            return;
        if (seenAtMs < 0) {
            seenAtMs = m_clock.elapsed();
            applicationModal = window->windowModality() == Qt::ApplicationModal;
        }
        const QString text = window->findChild<QLabel*>(QStringLiteral("elapsed"))->text();
        if (elapsedTexts.isEmpty() || elapsedTexts.last() != text)
            elapsedTexts << text;
        if (m_answer == Wait || text != QStringLiteral("已等待 1 秒"))
            return;
        if (m_behind)
            userClick(m_behind);
        answeredAtMs = m_clock.elapsed();
        if (m_answer == CancelButton)
            userClick(window->findChild<QPushButton*>(QStringLiteral("cancel")));
        else
            QTest::keyClick(window, Qt::Key_Escape);
    }

    Answer m_answer;
    QWidget* m_behind;
    QElapsedTimer m_clock;
    QTimer m_timer;
};

// The manufacturer dialog, shown, its list loaded.
struct Shown
{
    CManufacturerDialog dialog;
    CSortableList* list = dialog.findChild<CSortableList*>(QStringLiteral("manufacturers"));

    bool show()
    {
        dialog.show();
        return QTest::qWaitForWindowExposed(&dialog);
    }
    QPushButton* button(const QString& name) { return dialog.findChild<QPushButton*>(name); }
    // Chooses the listed row (as a click does) and types the fields.
    void fill(bool chooseFirst, const QString& id, const QString& name)
    {
        if (chooseFirst) {
            const QRect rect = list->visualRect(list->model()->index(0, 1));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        }
        if (!id.isEmpty())
            typeOver(dialog.findChild<QLineEdit*>(QStringLiteral("manufacturerId")), id);
        if (!name.isEmpty())
            typeOver(dialog.findChild<QLineEdit*>(QStringLiteral("manufacturerName")), name);
    }
};

// The manufacturer dialog's three writes: button, whether the listed row is
// chosen first, what is typed, and the dialog's own words for a failure.
void addWriteColumns()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("chooseFirst");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("failed");
}
} // namespace

class TestDatabaseWait : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data() { TestDb::addBackendRows(); }
    void init();
    void cleanup();

    void lockedSaveGivesUpAtTheBound_data();
    void lockedSaveGivesUpAtTheBound();
    void lockedOpenListsNothing();
    void failedReloadKeepsTheRows_data();
    void failedReloadKeepsTheRows();
    void waitWindowCancelsTheSave_data();
    void waitWindowCancelsTheSave();
    void inTimeShowsNothing_data();
    void inTimeShowsNothing();

private:
    bool connectWithin(int seconds);
    void makeFrame(int seconds);

    std::unique_ptr<Scratch> m_db;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CMainFrame> m_frame;
};

void TestDatabaseWait::init()
{
    CSplashScreen::SetEnabled(false);
    m_db = SuiteSetup::recordedScratch();
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    QVERIFY(m_db->exec({QStringLiteral("insert into GpsManufacturer values (1, 'first', '')"),
                        QStringLiteral("insert into UserInfo (UserId, CompanyName, ParentCompany, Userlevel) "
                                       "values ('admin', '澄岭', '', 0)")}));
}

void TestDatabaseWait::cleanup()
{
    ModalDialogs::SetHandler({});
    m_frame.reset();
    g_bConnected = false;
    theConnection.Close();
    theConnection.SetQueryTimeout(30);
    m_db.reset();
    m_dir.reset();
    const QStringList untaken = SuiteSetup::untakenMessages();
    QVERIFY2(untaken.isEmpty(), qPrintable(untaken.join(QLatin1Char('/'))));
}

bool TestDatabaseWait::connectWithin(int seconds)
{
    theConnection.SetQueryTimeout(seconds);
    return m_db->connectTheConnection();
}

// The main window logged in at start with the settings file's QUERYTIMEOUT.
void TestDatabaseWait::makeFrame(int seconds)
{
    m_dir = std::make_unique<QTemporaryDir>();
    const QString settings = m_dir->filePath(QStringLiteral("TLConfig.ini"));
    IniFile ini;
    ini.setValue(QStringLiteral("DB"), QStringLiteral("SERVER"), m_db->server());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("USER"), m_db->user());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("PASSWORD"), m_db->password());
    ini.setValue(QStringLiteral("DB"), QStringLiteral("ISCONNECT"), QStringLiteral("TRUE"));
    ini.setValue(QStringLiteral("DB"), QStringLiteral("QUERYTIMEOUT"), QString::number(seconds));
    QVERIFY(ini.save(settings));
    m_frame = std::make_unique<CMainFrame>(settings);
    m_frame->Create(false);
    ModalDialogs::SetHandler([](QDialog&) { return int(QDialog::Rejected); });
    m_frame->show();
    QTRY_COMPARE(m_frame->View()->AccountList()->model()->rowCount(), 1);
}

void TestDatabaseWait::lockedSaveGivesUpAtTheBound_data()
{
    addWriteColumns();
    QTest::newRow("增加") << "add" << false << "2" << "second" << "增加失败！\n";
    QTest::newRow("修改") << "modify" << true << QString() << "changed" << "修改失败！\n";
    QTest::newRow("删除") << "delete" << true << QString() << QString() << "删除失败！\n";
}

// QUERYTIMEOUT 1: the save gives up after about a second, told once in the
// dialog's failure message; nothing written, the list as it was.
void TestDatabaseWait::lockedSaveGivesUpAtTheBound()
{
    QFETCH(QString, button);
    QFETCH(bool, chooseFirst);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, failed);
    QVERIFY2(connectWithin(1), qPrintable(theConnection.LastError()));
    Shown s;
    QVERIFY(s.show());
    QCOMPARE(listRows(s.list, u'|'), QStringList{kFirst});
    s.fill(chooseFirst, id, name);
    TableLock lock(*m_db, QStringLiteral("GpsManufacturer"));
    QVERIFY2(lock.held(), qPrintable(lock.error()));

    QElapsedTimer clock;
    clock.start();
    userClick(s.button(button));
    const qint64 tookMs = clock.elapsed();
    const QStringList shown = shownTexts();
    QVERIFY2(shown.size() == 1, qPrintable(shown.join(u'/')));
    QCOMPARE(shown.first(), failed + StatementStop::TimedOutText(1, lockWordsOf(shown.first())));
    QVERIFY2(tookMs >= 900 && tookMs < 10000, qPrintable(QString::number(tookMs)));
    lock.release();
    QCOMPARE(storedManufacturers(*m_db), QStringList{kFirst});
    QCOMPARE(listRows(s.list, u'|'), QStringList{kFirst});
}

// A list that cannot be read within the bound is told, never shown cut short.
void TestDatabaseWait::lockedOpenListsNothing()
{
    QVERIFY2(connectWithin(1), qPrintable(theConnection.LastError()));
    TableLock lock(*m_db, QStringLiteral("GpsManufacturer"));
    QVERIFY2(lock.held(), qPrintable(lock.error()));
    QElapsedTimer clock;
    clock.start();
    Shown s;
    const qint64 tookMs = clock.elapsed();
    const QStringList shown = shownTexts();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.first(), StatementStop::TimedOutText(1, lockWordsOf(shown.first())));
    QVERIFY2(tookMs >= 900 && tookMs < 10000, qPrintable(QString::number(tookMs)));
    QCOMPARE(s.list->model()->rowCount(), 0);
}

void TestDatabaseWait::failedReloadKeepsTheRows_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("timedOut");
    QTest::newRow("at the bound") << 1 << int(WaitWatch::Wait) << true;
    QTest::newRow("取消") << 30 << int(WaitWatch::CancelButton) << false;
    QTest::newRow("Escape") << 30 << int(WaitWatch::Escape) << false;
}

// The main window's account list reloaded behind a lock: a reload that ends
// badly leaves the rows exactly as they were; only running out of time is
// told, a cancel was the user's own doing.
void TestDatabaseWait::failedReloadKeepsTheRows()
{
    QFETCH(int, seconds);
    QFETCH(int, answer);
    QFETCH(bool, timedOut);
    makeFrame(seconds);
    CSortableList* accounts = m_frame->View()->AccountList();
    const QStringList before = listRows(accounts, u'|');
    QCOMPARE(before.size(), 1);
    TableLock lock(*m_db, QStringLiteral("UserInfo"));
    QVERIFY2(lock.held(), qPrintable(lock.error()));

    WaitWatch watch(WaitWatch::Answer(answer), nullptr);
    CMainFrame::PostReloadAccounts();
    QCoreApplication::processEvents();
    const qint64 endedMs = watch.elapsedMs();
    const QStringList shown = shownTexts();
    if (timedOut) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first(), StatementStop::TimedOutText(seconds, lockWordsOf(shown.first())));
        QVERIFY2(endedMs >= 900 && endedMs < 10000, qPrintable(QString::number(endedMs)));
    } else {
        QVERIFY2(shown.isEmpty(), qPrintable(shown.join(u'/')));
        QVERIFY(watch.answeredAtMs > 0);
        QVERIFY2(endedMs - watch.answeredAtMs < 1000, qPrintable(QString::number(endedMs - watch.answeredAtMs)));
    }
    QCOMPARE(listRows(accounts, u'|'), before);
    lock.release();
}

void TestDatabaseWait::waitWindowCancelsTheSave_data()
{
    addWriteColumns();
    QTest::addColumn<int>("answer");
    QTest::newRow("增加 取消") << "add" << false << "2" << "second" << "增加失败！\n" << int(WaitWatch::CancelButton);
    QTest::newRow("增加 Escape") << "add" << false << "2" << "second" << "增加失败！\n" << int(WaitWatch::Escape);
    QTest::newRow("修改 取消") << "modify" << true << QString() << "changed" << "修改失败！\n"
                             << int(WaitWatch::CancelButton);
    QTest::newRow("删除 Escape") << "delete" << true << QString() << QString() << "删除失败！\n"
                               << int(WaitWatch::Escape);
}

// QUERYTIMEOUT 30: after about half a second the wait window counts the
// seconds; the dialog behind it takes no click; 取消 or Escape ends the wait
// within a second, the user is told that nothing was written, the list is as
// it was; the next save, the lock gone, goes through.
void TestDatabaseWait::waitWindowCancelsTheSave()
{
    QFETCH(QString, button);
    QFETCH(bool, chooseFirst);
    QFETCH(QString, id);
    QFETCH(QString, name);
    QFETCH(QString, failed);
    QFETCH(int, answer);
    QVERIFY2(connectWithin(30), qPrintable(theConnection.LastError()));
    Shown s;
    QVERIFY(s.show());
    s.fill(chooseFirst, id, name);
    TableLock lock(*m_db, QStringLiteral("GpsManufacturer"));
    QVERIFY2(lock.held(), qPrintable(lock.error()));

    WaitWatch watch(WaitWatch::Answer(answer), s.button(button));
    userClick(s.button(button));
    const qint64 endedMs = watch.elapsedMs();
    QVERIFY2(watch.seenAtMs >= 400 && watch.seenAtMs < 3000, qPrintable(QString::number(watch.seenAtMs)));
    QVERIFY(watch.applicationModal);
    QCOMPARE(watch.elapsedTexts, QStringList({"已等待 0 秒", "已等待 1 秒"}));
    QVERIFY(watch.answeredAtMs > 0);
    QVERIFY2(endedMs - watch.answeredAtMs < 1000, qPrintable(QString::number(endedMs - watch.answeredAtMs)));
    QCOMPARE(shownTexts(), QStringList{failed + StatementStop::CancelledText()});
    QCOMPARE(storedManufacturers(*m_db), QStringList{kFirst});
    QCOMPARE(listRows(s.list, u'|'), QStringList{kFirst});
    QTRY_VERIFY(!QApplication::activeModalWidget());

    lock.release();
    userClick(s.button(button));
    QCOMPARE(shownTexts(), QStringList());
    QVERIFY(storedManufacturers(*m_db) != QStringList{kFirst});
    QCOMPARE(listRows(s.list, u'|'), storedManufacturers(*m_db));
}

void TestDatabaseWait::inTimeShowsNothing_data()
{
    QTest::addColumn<int>("lockedForMs");
    QTest::newRow("no lock") << 0;
    QTest::newRow("lock let go at 100 ms") << 100;
}

// A save that finishes in time shows no wait window and no message.
void TestDatabaseWait::inTimeShowsNothing()
{
    QFETCH(int, lockedForMs);
    QVERIFY2(connectWithin(5), qPrintable(theConnection.LastError()));
    Shown s;
    QVERIFY(s.show());
    s.fill(false, QStringLiteral("2"), QStringLiteral("second"));
    TableLock lock(*m_db, QStringLiteral("GpsManufacturer"));
    QVERIFY2(lock.held(), qPrintable(lock.error()));
    if (lockedForMs == 0)
        lock.release();
    else
        QTimer::singleShot(lockedForMs, [&] { lock.release(); });

    WaitWatch watch(WaitWatch::Wait, nullptr);
    userClick(s.button(QStringLiteral("add")));
    QCOMPARE(watch.seenAtMs, -1);
    QCOMPARE(shownTexts(), QStringList());
    const QStringList both = {kFirst, QStringLiteral("2|second|")};
    QCOMPARE(storedManufacturers(*m_db), both);
    QCOMPARE(listRows(s.list, u'|'), both);
}

QTEST_MAIN(TestDatabaseWait)
#include "tst_databasewait.moc"
