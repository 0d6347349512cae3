#pragma once

#include "ui/MessageBoxes.h"

#include <QString>

#include <cstdio>

struct StartOptions;

// What the headless commands share: their lines on the terminal, the words
// of lower layers, and the connection made from the settings file.
namespace CommandLine {

// Writes `text` to `stream` as one line (line breaks inside become spaces)
// and flushes, so that a job's log keeps the order of events.
void SayLine(FILE* stream, const QString& text);

// Says "tolvane: <cause>" on standard error and returns the exit code 1.
int Fail(const QString& cause);

// Says every message a lower layer meant for a box as "caption: text" on
// standard error.
void SayTold(const QList<MessageBoxes::Shown>& told);

// Sends what lower layers would show in a message box to `sink` for the
// lifetime of the object; no box ever opens without a display.
class MessageSink
{
public:
    explicit MessageSink(MessageBoxes::Sink sink) { MessageBoxes::setSink(std::move(sink)); }
    ~MessageSink() { MessageBoxes::setSink({}); }
    MessageSink(const MessageSink&) = delete;
    MessageSink& operator=(const MessageSink&) = delete;
};

// How a command reaches its database.
struct ConnectRules
{
    // Say why a settings file cannot be read (missing, a folder, unreadable)
    // before reading it; otherwise such a file reads as one without a server.
    bool tellSettingsFileProblem = true;
    // TIMEOUT of the settings file bounds connecting.
    bool settingsTimeout = true;
    // Driver options for the server, given the settings file's folder; none when null.
    QString (*driverOptions)(const QString& server, const QString& baseDir) = nullptr;
};

// Finds the settings file (with --demo the demo's, made on the spot), reads
// its login and opens theConnection on it. Returns 0 when connected;
// otherwise says the cause on standard error and returns the exit code 1.
[[nodiscard]] int Connect(const StartOptions& options, const ConnectRules& rules = {});

} // namespace CommandLine
