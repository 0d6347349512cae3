#pragma once

struct StartOptions;

// `tolvane --check-database`: connects with the settings file's login (or to
// the demo database), looks at the database without writing to it, and
// prints one line per finding and a last line with the counts on standard
// output. Returns 0 when the program can work with the database, 1 when it
// cannot, no connection was made or the check was stopped (the cause on
// standard error; see CommandLine::Job for --timeout and Ctrl+C).
// Runs under a QCoreApplication, like the headless export.
int RunCommandLineCheck(const StartOptions& options);
