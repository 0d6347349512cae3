/*
 * Launches the program as a child process with no display or session bus, in a home folder of the
 * test's own, and collects its exit code and output. RunLoggedIn first writes a settings file
 * holding the scratch database's login, then runs the program with --config pointing at that file.
 */
#include "ProgramRuns.h"

#include "TestDatabases.h"
#include "db/IniFile.h"
#include "db/Settings.h"

#include <QDir>

#include <utility>

namespace ProgramRuns {

bool WriteLoginSettings(const QString& path, const TestDb::Scratch& db)
{
    // Keys are written one at a time; the first failed write ends it, leaving only the keys before
    // it in the file.
    for (const auto& [key, value] : {std::pair{"SERVER", db.server()}, std::pair{"USER", db.user()},
                                     std::pair{"PASSWORD", db.password()}, std::pair{"ISCONNECT", QString("FALSE")}}) {
        if (!WriteProfileString(path, Settings::Section(), QLatin1String(key), value))
            return false;
    }
    return true;
}

std::unique_ptr<QProcess> StartHeadless(const QString& program, const QStringList& arguments, const QString& home,
                                        const QProcessEnvironment& extra)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the child cannot reach the tester's display or session bus.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QLatin1String(name));
    env.insert(QStringLiteral("HOME"), home);
    // Inserted last, so `extra` overrides even HOME.
    env.insert(extra);
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setWorkingDirectory(home);
    p->start(program, arguments);
    return p;
}

Run RunHeadless(const QString& program, const QStringList& arguments, const QString& home,
                const QProcessEnvironment& extra)
{
    const std::unique_ptr<QProcess> p = StartHeadless(program, arguments, home, extra);
    Run run;
    // Waits up to 60000 ms; on timeout finished stays false, and destroying the QProcess on return
    // kills the process.
    run.finished = p->waitForFinished(60000);
    run.exitCode = p->exitCode();
    // Both streams are decoded as UTF-8.
    run.out = QString::fromUtf8(p->readAllStandardOutput());
    run.err = QString::fromUtf8(p->readAllStandardError());
    return run;
}

Run RunLoggedIn(const QString& program, const TestDb::Scratch& db, const QStringList& arguments, const QString& home)
{
    const QString config = QDir(home).filePath(QStringLiteral("TLConfig.ini"));
    if (!WriteLoginSettings(config, db))
        return {};
    return RunHeadless(program, QStringList{QStringLiteral("--config"), config} + arguments, home);
}

} // namespace ProgramRuns
