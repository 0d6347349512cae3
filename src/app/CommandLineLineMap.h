#pragma once

struct StartOptions;

// `tolvane --line-map LINE FILE.svg|FILE.png [--sim SIM]`: the line's
// picture as the line map window saves it (the same size), written to FILE
// without a window. Connects as --export does. On standard output one line per
// station that could not be drawn ("未画出") or looks mistyped ("可疑"):
// the word, the station's name, its SIM number and the reason, separated by
// tabs; then "已画出线路“LINE”的 N 个站点到 FILE". Exit codes: 0 written;
// 1 not written (no connection, a line without stations, a file that cannot
// be written); 2 when --sim names no station of the line (nothing written);
// 130 when stopped by Ctrl+C. Needs a QGuiApplication (any platform, the
// offscreen one will do) for the drawing.
int RunCommandLineLineMap(const StartOptions& options);
