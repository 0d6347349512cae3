#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestDb {
class Scratch;
}

// The program run from its command line, as a scheduled job would run it:
// no display, no session bus, a home of the test's own.
namespace ProgramRuns {

struct Run
{
    bool finished = false; // ended within the minute
    int exitCode = -1;
    QString out;
    QString err;
};

// Writes a settings file at `path` that logs in to `db` (auto-connect off).
[[nodiscard]] bool WriteLoginSettings(const QString& path, const TestDb::Scratch& db);

// Starts `program` with `arguments` in `home` (also its working folder) and
// returns at once, for a test that acts while it runs; `extra` adds
// variables to its environment.
std::unique_ptr<QProcess> StartHeadless(const QString& program, const QStringList& arguments, const QString& home,
                                        const QProcessEnvironment& extra = {});

// Runs `program` as StartHeadless does and waits for its end.
Run RunHeadless(const QString& program, const QStringList& arguments, const QString& home,
                const QProcessEnvironment& extra = {});

// Runs `program` logged in to `db`: a settings file for it in `home`, then
// `--config` with that file before `arguments`. Not finished when the
// settings file could not be written.
Run RunLoggedIn(const QString& program, const TestDb::Scratch& db, const QStringList& arguments, const QString& home);

} // namespace ProgramRuns
