#include "TolvaneApp.h"

#include "MainFrame.h"
#include "app/BuildInfo.h"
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

#include <algorithm>

namespace {
QString StartHelpText(const QList<QCommandLineOption>& all)
{
    QStringList names;
    int width = 0;
    for (const QCommandLineOption& option : all) {
        QStringList spelled;
        for (const QString& name : option.names())
            spelled << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        QString shown = spelled.join(QLatin1String(", "));
        if (!option.valueName().isEmpty())
            shown += QLatin1Char(' ') + option.valueName();
        width = std::max(width, int(shown.size()));
        names << shown;
    }
    QString text = QStringLiteral(
        "用法：\n"
        "  tolvane [--config PATH | --demo] [--no-splash-pause]\n"
        "  tolvane [--config PATH | --demo] --export KIND FILE [--timeout SECONDS]\n"
        "  tolvane [--config PATH | --demo] --import vehicles FILE [--dry-run] [--update] [--rejects FILE]"
        " [--timeout SECONDS]\n"
        "  tolvane [--config PATH | --demo] --check-database [--timeout SECONDS]\n"
        "  tolvane [--config PATH | --demo] --journal [--since yyyy-MM-dd] [--table NAME] [--key TEXT]"
        " [--timeout SECONDS]\n"
        "  tolvane [--config PATH | --demo] --restore ID [--timeout SECONDS]\n"
        "  tolvane [--config PATH | --demo] --line-map LINE FILE.svg|FILE.png [--sim SIM] [--timeout SECONDS]\n"
        "  tolvane --help | --version\n"
        "\n"
        "车辆定位服务网管程序。不带 --export、--import、--check-database、--journal、--restore、--line-map 时打开窗口。\n"
        "\n"
        "选项：\n");
    for (int i = 0; i < all.size(); ++i)
        text += QStringLiteral("  %1  %2\n").arg(names.at(i).leftJustified(width), all.at(i).description());
    text += QStringLiteral(
        "\n"
        "退出码：0 成功；1 失败（没有写入）；2 命令行有误；3 导入时有行被拒绝或有冲突，其余已写入；"
        "130 被 Ctrl+C 或 SIGTERM 中止。\n"
        "设置文件：--config 指定的文件，否则程序旁的 TLConfig.ini，否则 ~/.config/Tolvane/TLConfig.ini。\n"
        "详见 man tolvane。\n");
    return text;
}
} // namespace

StartOptions ParseStartOptions(const QStringList& arguments)
{
    QCommandLineParser parser;
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("显示本帮助后结束"));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("显示版本号后结束"));
    const QCommandLineOption config(QStringLiteral("config"),
                                    QStringLiteral("只使用此设置文件（不再寻找其他位置的 TLConfig.ini）"),
                                    QStringLiteral("PATH"));
    const QCommandLineOption demo(QStringLiteral("demo"), QStringLiteral("使用演示数据库（首次使用时建立）"));
    const QCommandLineOption noPause(QStringLiteral("no-splash-pause"),
                                     QStringLiteral("启动画面后不暂停（用于测试和脚本）"));
    const QCommandLineOption exportTo(QStringLiteral("export"),
                                      QStringLiteral("把一种导出（%1）写入 FILE 后结束，不开窗口")
                                          .arg(ExportKindNames().join(QStringLiteral("、"))),
                                      QStringLiteral("KIND"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("与 --export、--import、--check-database、--journal、--restore 或 "
                                                    "--line-map 同用：整个任务最多 SECONDS 秒"),
                                     QStringLiteral("SECONDS"));
    const QCommandLineOption importFrom(QStringLiteral("import"),
                                        QStringLiteral("把 FILE 中的 KIND（vehicles）导入数据库后结束"),
                                        QStringLiteral("KIND"));
    const QCommandLineOption dryRun(QStringLiteral("dry-run"), QStringLiteral("与 --import 同用：只检查，不写入"));
    const QCommandLineOption update(QStringLiteral("update"),
                                    QStringLiteral("与 --import 同用：也修改已有的车辆"));
    const QCommandLineOption rejects(QStringLiteral("rejects"),
                                     QStringLiteral("与 --import 同用：把被拒绝的行及原因写入 FILE"),
                                     QStringLiteral("FILE"));
    const QCommandLineOption check(QStringLiteral("check-database"),
                                   QStringLiteral("检查数据库（不写入）后结束"));
    const QCommandLineOption journal(QStringLiteral("journal"),
                                     QStringLiteral("列出操作记录（最新的在前）后结束"));
    const QCommandLineOption since(QStringLiteral("since"), QStringLiteral("与 --journal 同用：从该日起的记录"),
                                   QStringLiteral("yyyy-MM-dd"));
    const QCommandLineOption table(QStringLiteral("table"), QStringLiteral("与 --journal 同用：该表的记录"),
                                   QStringLiteral("NAME"));
    const QCommandLineOption key(QStringLiteral("key"), QStringLiteral("与 --journal 同用：关于该键值的记录"),
                                 QStringLiteral("TEXT"));
    const QCommandLineOption restore(QStringLiteral("restore"),
                                     QStringLiteral("撤回编号为 ID 的操作记录（恢复或撤销）后结束"),
                                     QStringLiteral("ID"));
    const QCommandLineOption lineMap(QStringLiteral("line-map"),
                                     QStringLiteral("把线路 LINE 的线路图写入 FILE（.svg 或 .png）后结束，不开窗口"),
                                     QStringLiteral("LINE"));
    const QCommandLineOption sim(QStringLiteral("sim"),
                                 QStringLiteral("与 --line-map 同用：突出显示该 DTU SIM 卡号的站点"),
                                 QStringLiteral("SIM"));
    // The help is written from this same list, so no option can be left out of it.
    const QList<QCommandLineOption> all{help,    version, config, demo,    noPause, exportTo, timeout, check,
                                        importFrom, dryRun, update, rejects, journal, since,   table,   key,
                                        restore, lineMap, sim};
    parser.addOptions(all);

    StartOptions options;
    if (!parser.parse(arguments)) {
        options.error = parser.errorText();
        return options;
    }
    // Asked for help or the version, nothing else on the line matters.
    if (parser.isSet(help)) {
        options.helpText = StartHelpText(all);
        return options;
    }
    if (parser.isSet(version)) {
        options.showVersion = true;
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
    if (parser.isSet(lineMap)) {
        if (options.exporting || options.importing) {
            options.error = QStringLiteral("--line-map 不能与 --export 或 --import 同用");
            return options;
        }
        options.lineMapLine = parser.value(lineMap);
        if (options.lineMapLine.isEmpty()) {
            options.error = QStringLiteral("--line-map 需要线路名称");
            return options;
        }
        if (positional.isEmpty()) {
            options.error = QStringLiteral("--line-map %1 需要写入的文件名（.svg 或 .png）").arg(options.lineMapLine);
            return options;
        }
        options.lineMapFile = positional.takeFirst();
        // Told before connecting: the picture's kind comes from the name alone.
        const QString suffix = QFileInfo(options.lineMapFile).suffix().toLower();
        if (suffix != QLatin1String("svg") && suffix != QLatin1String("png")) {
            options.error = QStringLiteral("--line-map 只能写 .svg 或 .png 文件，不能写 %1").arg(options.lineMapFile);
            return options;
        }
        options.drawingLineMap = true;
        if (parser.isSet(sim)) {
            options.lineMapSim = parser.value(sim);
            if (options.lineMapSim.trimmed().isEmpty()) {
                options.error = QStringLiteral("--sim 需要站点的 SIM 卡号");
                return options;
            }
        }
    } else if (parser.isSet(sim)) {
        options.error = QStringLiteral("--sim 只能与 --line-map 一起使用");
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
                         + int(options.listingJournal) + int(options.restoreId > 0) + int(options.drawingLineMap);
    if (commands > 1 && (options.listingJournal || options.restoreId > 0)) {
        options.error = QStringLiteral("--journal and --restore cannot be used with each other or with --export, "
                                       "--import or --check-database");
        return options;
    }
    if (commands > 1 && options.drawingLineMap) {
        options.error = QStringLiteral("--line-map 不能与其他无窗口命令同用");
        return options;
    }
    if (parser.isSet(timeout)) {
        bool ok = false;
        options.timeout = parser.value(timeout).toInt(&ok);
        if (commands == 0) {
            options.error =
                QStringLiteral("--timeout goes with --export, --import, --check-database, --journal, --restore or --line-map");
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
    // Lets a Wayland desktop match the window with the menu entry and its icon.
    setDesktopFileName(QStringLiteral(TOLVANE_APP_ID));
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
