#include "CommandLineJournal.h"

#include "CommandLineSession.h"
#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "journal/Journal.h"
#include "journal/JournalRestore.h"

#include <QTime>

namespace {
// One field of a tab-separated line: a stored tab or line break would
// split it.
QString field(QString text)
{
    for (const QChar c : {QChar('\t'), QChar('\n'), QChar('\r')})
        text.replace(c, QLatin1Char(' '));
    return text;
}

QString entryLine(const Journal::Entry& e)
{
    return QStringList{QString::number(e.id),
                       Journal::TimeText(e.time),
                       field(Journal::OperatorText(e)),
                       Journal::ActionText(e.action),
                       field(Journal::TableLabel(e.table)),
                       field(e.key),
                       Journal::ChangedColumns(e).join(QStringLiteral("、"))}
        .join(QLatin1Char('\t'));
}

// Connects and opens the journal; 0, or the exit code of a failure.
int connectWithJournal(const StartOptions& options)
{
    if (const int code = CommandLine::Connect(options))
        return code;
    const QString told = Journal::Open();
    if (!told.isEmpty())
        CommandLine::SayLine(stderr, QStringLiteral("tolvane: ") + told);
    return 0;
}

// Whether a clash's field holds a password of the entry's rows.
bool secretField(const Journal::Entry& e, const FieldClash& clash)
{
    QStringList tables{e.table};
    for (const Journal::Change& c : e.changes)
        tables << Journal::TableOf(c.subject);
    for (const QString& table : tables)
        for (const QString& column : Journal::ColumnsOf(table))
            if (Journal::IsSecretColumn(table, column) && Journal::ColumnLabel(table, column) == clash.label)
                return true;
    return clash.label.contains(QStringLiteral("密码"));
}
} // namespace

int RunCommandLineJournal(const StartOptions& options)
{
    const CommandLine::MessageSink sink([](const MessageBoxes::Shown& shown) {
        CommandLine::SayLine(stderr, shown.caption + QStringLiteral(": ") + shown.text);
    });
    const CommandLine::Job job(options.timeout,
                               {QStringLiteral("读取操作记录超过 %1 秒未完成，已停止。").arg(options.timeout),
                                QStringLiteral("读取操作记录已取消。")});
    if (const int code = connectWithJournal(options))
        return code;

    // --since is a day as the operator's clock reads it.
    const QDateTime since = options.journalSince.isValid()
                                ? QDateTime(options.journalSince, QTime(0, 0)).toUTC()
                                : QDateTime();
    QList<Journal::Entry> entries;
    QString error;
    const bool read = Journal::LoadEntries(since, entries, &error);
    theConnection.Close();
    if (!read) {
        if (const int cut = CommandLine::TellCut())
            return cut;
        return CommandLine::Fail(QStringLiteral("无法读取操作记录：%1").arg(error));
    }
    for (const Journal::Entry& e : entries)
        if (Journal::Matches(e, options.journalTable, options.journalKey))
            CommandLine::SayLine(stdout, entryLine(e));
    return 0;
}

int RunCommandLineRestore(const StartOptions& options)
{
    QList<MessageBoxes::Shown> told;
    const CommandLine::MessageSink sink([&told](const MessageBoxes::Shown& shown) { told.append(shown); });
    const CommandLine::Job job(options.timeout,
                               {QStringLiteral("恢复操作记录超过 %1 秒未完成，已停止，没有写入。").arg(options.timeout),
                                QStringLiteral("恢复操作记录已取消，没有写入。")});
    if (const int code = connectWithJournal(options))
        return code;

    Journal::Entry entry;
    QString error;
    if (!Journal::LoadEntry(options.restoreId, entry, &error)) {
        theConnection.Close();
        if (const int cut = CommandLine::TellCut())
            return cut;
        return CommandLine::Fail(QStringLiteral("无法读取操作记录：%1").arg(error));
    }
    const Journal::RestoreResult result = DbThread::Call([&] { return Journal::Restore(entry); });
    theConnection.Close();
    int code = 1;
    switch (result.outcome) {
    case Journal::RestoreResult::Done:
        CommandLine::SayLine(stdout, result.message);
        code = 0;
        break;
    case Journal::RestoreResult::Clashed: {
        // The choice the conflict window offers needs an operator.
        CommandLine::SayLine(stdout, result.message);
        const QString hidden = QStringLiteral("●●●");
        for (const FieldClash& clash : result.clashes) {
            const bool secret = secretField(entry, clash);
            CommandLine::SayLine(stdout, QStringLiteral("冲突 %1：原来“%2”，他人修改为“%3”，恢复为“%4”")
                                             .arg(clash.label, secret ? hidden : clash.original,
                                                  secret ? hidden : clash.theirs, secret ? hidden : clash.mine));
        }
        CommandLine::SayLine(stdout, QStringLiteral("没有写入"));
        break;
    }
    case Journal::RestoreResult::Refused:
        CommandLine::SayLine(stdout, result.message);
        break;
    case Journal::RestoreResult::Failed:
        if (const int cut = CommandLine::TellCut()) {
            code = cut;
            break;
        }
        CommandLine::Fail(QStringLiteral("没有写入：%1").arg(result.message));
        break;
    }
    CommandLine::SayTold(told);
    return code;
}
