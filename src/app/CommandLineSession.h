#pragma once

#include "ui/MessageBoxes.h"

#include <QString>

#include <cstdio>
#include <memory>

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
    // TIMEOUT of the settings file bounds connecting.
    bool settingsTimeout = true;
    // Driver options for the server, given the settings file's folder; none when null.
    QString (*driverOptions)(const QString& server, const QString& baseDir) = nullptr;
};

// Finds the settings file (with --demo the demo's, made on the spot), says
// why it cannot be read when it cannot (SettingsFileProblem: missing, a
// folder, unreadable, no regular file, over 1 MiB), says what a read limit
// cut from its values (SettingsCutNotice), reads its login and its
// statement bound (QUERYTIMEOUT) and opens theConnection on it. Returns 0 when connected; otherwise says the cause on standard
// error and returns the exit code 1 (or the code of a job cut short, below).
[[nodiscard]] int Connect(const StartOptions& options, const ConnectRules& rules = {});

// Qt's ODBC driver warns of every statement that failed on standard error;
// a command tells each failure in a line of its own, so those go unsaid.
// So does Qt's word about a missing runtime folder (XDG_RUNTIME_DIR), which
// the platform the line map draws on asks for and a scheduled job often
// lacks: it changes nothing the command does. Call before the application
// object is made, so its own start is quiet too.
void QuietDriverWarnings();

// The exit code of a command stopped by Ctrl+C or SIGTERM, as shells count it.
constexpr int kInterruptedExit = 130;

// Ctrl+C and SIGTERM: the first cancels the database work under way, on the
// server (DbThread::RequestInterrupt), and refuses every statement after it;
// a second ends the process at once.
void InstallInterruptHandlers();

// What a command says when it is cut short, each a sentence of its own.
struct CutWords
{
    QString timedOut;  // --timeout ran out
    QString cancelled; // Ctrl+C or SIGTERM
};

// One command's whole job, bounded by --timeout and stopped by Ctrl+C.
// When `seconds` (0: no limit) run out, the statement under way is
// cancelled on the server and every later one refused, so the work ends
// with a failure; the command then asks TellCut(). Should the work still run
// a few seconds later (a connect, which no cancel cuts short), the timed-out
// sentence is said from here and the process ends with 1.
class Job
{
public:
    Job(int seconds, const CutWords& words);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

private:
    struct Deadline;
    std::unique_ptr<Deadline> m_deadline;
};

// After work that did not end well: when the job was cut short, says why
// on standard error (once) and returns 1 (--timeout) or kInterruptedExit
// (Ctrl+C); 0 when it was not, and the caller tells its own failure.
[[nodiscard]] int TellCut();

} // namespace CommandLine
