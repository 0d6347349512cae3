#include "TolvaneApp.h"

#include "MainFrame.h"
#include "SingleInstance.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "ui/DatabaseWaitWindow.h"
#include "db/IniFile.h"
#include "db/Settings.h"
#include "model/DemoDatabase.h"
#include "ui/MessageBoxes.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStandardPaths>
#include <QTranslator>

StartOptions ParseStartOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption config(QStringLiteral("config"), QStringLiteral("settings file"), QStringLiteral("PATH"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("start on the demo database"));
    const QCommandLineOption noPause(QStringLiteral("no-splash-pause"), QStringLiteral("skip the start-up pause"));
    const QCommandLineOption exportTo(QStringLiteral("export"),
                                      QStringLiteral("write one export to FILE and end: %1")
                                          .arg(ExportKindNames().join(QLatin1String(", "))),
                                      QStringLiteral("KIND"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("with --export, --import or --check-database: give up after SECONDS in all"),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption importFrom(QStringLiteral("import"),
                                        QStringLiteral("read KIND (vehicles) from FILE into the database and end"),
                                        QStringLiteral("KIND"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("with --import: check only, write nothing"));
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("with --import: also change vehicles that are already there"));
    const QCommandLineOption rejects(QStringLiteral("rejects"),
                                     QStringLiteral("with --import: write the refused lines and why to FILE"),
                                     QStringLiteral("FILE"));
    const QCommandLineOption check(QStringLiteral("check-database"),
                                   QStringLiteral("check the database without writing to it, then end"));
    const QCommandLineOption journal(QStringLiteral("journal"),
                                     QStringLiteral("print the journal of changes, newest first, then end"));
    const QCommandLineOption since(QStringLiteral("since"), QStringLiteral("with --journal: entries from DATE on"),
                                   QStringLiteral("yyyy-MM-dd"));
    const QCommandLineOption table(QStringLiteral("table"), QStringLiteral("with --journal: entries of that table"),
                                   QStringLiteral("NAME"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("with --journal: entries about that key"),
                                 QStringLiteral("TEXT"));
    const QCommandLineOption restore(QStringLiteral("restore"),
                                     QStringLiteral("take the journal entry ID back (restore or undo), then end"),
                                     QStringLiteral("ID"));
    parser.addOptions({config, demo, noPause, exportTo, timeout, check, importFrom, dryRun, update, rejects, journal,
                       since, table, key, restore});

    StartOptions options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    QStringList positional = parser.positionalArguments();
    if (parser.isSet(exportTo)) {
        const QString kind = parser.value(exportTo);
        if (!ExportKindFromName(kind, &options.exportKind)) {
            options.error = QStringLiteral("unknown export '%1' (one of: %2)")
                                .arg(kind, ExportKindNames().join(QLatin1String(", ")));
            return options;
        }
        if (positional.isEmpty()) {
            options.error = QStringLiteral("--export %1 needs the FILE to write").arg(kind);
            return options;
        }
        options.exporting = true;
        options.exportFile = positional.takeFirst();
    }
    if (parser.isSet(importFrom)) {
        const QString kind = parser.value(importFrom);
        if (options.exporting) {
            options.error = QStringLiteral("--import and --export cannot be used together");
            return options;
        }
        if (kind != QLatin1String("vehicles")) {
            options.error = QStringLiteral("unknown import '%1' (one of: vehicles)").arg(kind);
            return options;
        }
        if (positional.isEmpty()) {
            options.error = QStringLiteral("--import %1 needs the FILE to read").arg(kind);
            return options;
        }
        options.importing = true;
        options.importFile = positional.takeFirst();
        options.dryRun = parser.isSet(dryRun);
        options.importUpdates = parser.isSet(update);
        if (parser.isSet(rejects)) {
            options.rejectsFile = parser.value(rejects);
            if (options.rejectsFile.isEmpty()) {
                options.error = QStringLiteral("--rejects 需要写入拒绝行的文件名");
                return options;
            }
            // The rejects are written before the import: over the file
            // itself they would take the accepted lines with them.
            const QFileInfo in(options.importFile);
            const QFileInfo out(options.rejectsFile);
            if (out.exists() && in.canonicalFilePath() == out.canonicalFilePath()) {
                options.error = QStringLiteral("--rejects 不能写到要导入的文件 %1").arg(options.importFile);
                return options;
            }
        }
    } else if (parser.isSet(dryRun) || parser.isSet(update)) {
        options.error = QStringLiteral("--dry-run and --update belong to --import");
        return options;
    } else if (parser.isSet(rejects)) {
        options.error = QStringLiteral("--rejects 只能与 --import 一起使用");
        return options;
    }
    if (!positional.isEmpty()) {
        options.error = QStringLiteral("unexpected argument: %1").arg(positional.first());
        return options;
    }
    options.checking = parser.isSet(check);
    // Given twice, a filter or an entry number would be a guess at which one was meant.
    for (const QCommandLineOption* once : {&journal, &since, &table, &key, &restore}) {
        const QString name = once->names().constFirst();
        if (parser.optionNames().count(name) > 1) {
            options.error = QStringLiteral("--%1 given more than once").arg(name);
            return options;
        }
    }
    options.listingJournal = parser.isSet(journal);
    if (parser.isSet(since) || parser.isSet(table) || parser.isSet(key)) {
        if (!options.listingJournal) {
            options.error = QStringLiteral("--since, --table and --key belong to --journal");
            return options;
        }
        if (parser.isSet(since)) {
            options.journalSince = QDate::fromString(parser.value(since), QStringLiteral("yyyy-MM-dd"));
            if (!options.journalSince.isValid()) {
                options.error = QStringLiteral("--since needs a date as yyyy-MM-dd, not '%1'").arg(parser.value(since));
                return options;
            }
        }
        options.journalTable = parser.value(table);
        options.journalKey = parser.value(key);
    }
    if (parser.isSet(restore)) {
        bool ok = false;
        options.restoreId = parser.value(restore).toLongLong(&ok);
        if (!ok || options.restoreId < 1) {
            options.restoreId = 0;
            options.error = QStringLiteral("--restore needs the number of a journal entry, not '%1'")
                                .arg(parser.value(restore));
            return options;
        }
    }
    const int commands = int(options.exporting) + int(options.importing) + int(options.checking)
                         + int(options.listingJournal) + int(options.restoreId > 0);
    if (commands > 1 && (options.listingJournal || options.restoreId > 0)) {
        options.error = QStringLiteral("--journal and --restore cannot be used with each other or with --export, "
                                       "--import or --check-database");
        return options;
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        options.timeout = parser.value(timeout).toInt(&ok);
        if (commands == 0) {
            options.error =
                QStringLiteral("--timeout goes with --export, --import, --check-database, --journal or --restore");
            return options;
        }
        if (!ok || options.timeout < 1) {
            options.error = QStringLiteral("--timeout needs a whole number of seconds, not '%1'")
                                .arg(parser.value(timeout));
            return options;
        }
    }
    options.configPath = parser.value(config);
    options.demo = parser.isSet(demo);
    options.pause = !parser.isSet(noPause);
    if (options.checking && options.exporting)
        options.error = QStringLiteral("--check-database and --export cannot be used together");
    if (options.checking && options.importing)
        options.error = QStringLiteral("--check-database and --import cannot be used together");
    if (options.demo && !options.configPath.isEmpty())
        options.error = QStringLiteral("--demo and --config cannot be used together");
    return options;
}

QString DefaultDemoFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("demo"));
}

QString PrepareDemo(const QString& folder, QString* error)
{
    const QDir dir(folder);
    const QString database = dir.filePath(QStringLiteral("demo.db"));
    if (!QFileInfo::exists(database) && !CreateDemoDatabase(database, error))
        return QString();
    const QString settings = dir.filePath(Settings::FileName());
    if (!QFileInfo::exists(settings)) {
        // Relative to the settings file, so the demo folder can move.
        if (!WriteProfileString(settings, Settings::Section(), QStringLiteral("SERVER"), QStringLiteral("sqlite:demo.db"))
            || !WriteProfileString(settings, Settings::Section(), QStringLiteral("USER"), QString())
            || !WriteProfileString(settings, Settings::Section(), QStringLiteral("ISCONNECT"), QStringLiteral("TRUE"))) {
            if (error)
                *error = QStringLiteral("cannot write %1").arg(settings);
            return QString();
        }
    }
    return settings;
}

bool InstallChineseTranslations(QCoreApplication& app, const QString& folder)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    const QString where = folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    // "qt" is the catalogue that pulls in qtbase and its kin.
    auto* translator = new QTranslator(&app);
    if (!translator->load(chinese, QStringLiteral("qt"), QStringLiteral("_"), where)) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool DisplayAvailable(QString* why)
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || !qEnvironmentVariableIsEmpty("DISPLAY")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return true;
    if (why)
        *why = QStringLiteral("Tolvane needs a graphical display, and none is set (DISPLAY and WAYLAND_DISPLAY are empty).");
    return false;
#else
    Q_UNUSED(why);
    return true;
#endif
}

CTolvaneApp::CTolvaneApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Tolvane"));
    // No display name: Qt would add " — Tolvane" to every window title.
    InstallChineseTranslations(*this);
}

CTolvaneApp::~CTolvaneApp()
{
    ExitInstance();
}

bool CTolvaneApp::InitInstance(const StartOptions& options)
{
    m_guard = std::make_unique<SingleInstanceGuard>();
    if (!m_guard->TryAcquire()) {
        MessageBoxes::showResult(nullptr, AlreadyRunningMessage());
        return false;
    }

    QString settingsFile;
    if (options.demo) {
        QString error;
        settingsFile = PrepareDemo(DefaultDemoFolder(), &error);
        if (settingsFile.isEmpty()) {
            MessageBoxes::showResult(nullptr, QStringLiteral("无法建立演示数据库：%1").arg(error));
            return false;
        }
    } else {
        settingsFile = LocateSettingsFile(options.configPath);
    }
    theConnection.SetBaseDirectory(QFileInfo(settingsFile).absolutePath());
    // Database work runs off the window's thread from the first login on.
    DbThread::Start();
    DatabaseWaitWindow::Install();

    m_frame = std::make_unique<CMainFrame>(settingsFile);
    m_frame->Create(options.pause);
    m_frame->setWindowTitle(CMainFrame::Caption());
    // Without a window manager "maximised" means nothing; fill the screen anyway.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_frame->setGeometry(screen->availableGeometry());
    m_frame->showMaximized();
    m_frame->repaint();
    return true;
}

void CTolvaneApp::ExitInstance()
{
    m_frame.reset();
    DbThread::Stop();
    theConnection.Release();
}
