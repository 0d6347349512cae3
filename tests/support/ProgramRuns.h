#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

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

// Runs `program` with `arguments` in `home` (also its working folder);
// `extra` adds variables to its environment.
Run RunHeadless(const QString& program, const QStringList& arguments, const QString& home,
                const QProcessEnvironment& extra = {});

// Runs `program` logged in to `db`: a settings file for it in `home`, then
// `--config` with that file before `arguments`. Not finished when the
// settings file could not be written.
Run RunLoggedIn(const QString& program, const TestDb::Scratch& db, const QStringList& arguments, const QString& home);

} // namespace ProgramRuns
