#pragma once

struct StartOptions;

// `tolvane --journal`: connects as the other headless commands do, opens the
// journal (its words, if any, on standard error) and prints its entries,
// newest first, one line each with tab-separated fields: number, time,
// operator, action, table, key, the changed fields (labels only, never a
// value, so no password can be printed). --since, --table and --key narrow
// the list as the journal window's filters do. Returns 0, or 1 when there
// is no connection or the journal cannot be read (the cause on standard
// error).
int RunCommandLineJournal(const StartOptions& options);

// `tolvane --restore ID`: takes entry ID back as the journal window's
// button does and prints what came of it. A clash cannot be chosen without
// a window: its fields are printed with their three values (passwords as
// ●●●) and nothing is written. Returns 0 when it was taken back, 1 when it
// was refused, clashed, failed, or the entry could not be read.
int RunCommandLineRestore(const StartOptions& options);
