#pragma once

struct StartOptions;

// `tolvane --export KIND FILE`, for scheduled jobs. Connects with the login
// of the settings file (whatever its ISCONNECT says) or to the demo database,
// writes the same file as the dialogs' export, and says one line: on standard
// output "已导出 N 行到 FILE" and 0, or the cause on standard error and 1.
// Runs under a QCoreApplication: no display, no message box, and no claim on
// the single-copy lock, so it works beside a running program.
int RunCommandLineExport(const StartOptions& options);
