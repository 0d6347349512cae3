#pragma once

struct StartOptions;

// `tolvane --import vehicles FILE [--dry-run] [--update]`. Connects as the
// command-line export does, checks every line of the file as the import
// dialog's preview does, and prints one line per refused line, then the
// counts, then what was written. Without --update only new vehicles are
// added; --dry-run writes nothing. Exit code 0 when everything accepted was
// written (or, with --dry-run, when the file could be checked), 1 when the
// file, the connection or the write failed (then nothing was written).
int RunCommandLineImport(const StartOptions& options);
