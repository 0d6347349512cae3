/*
 * Holds the device initialisation logic behind the dialog: the table of predefined commands, the
 * vehicle load, the choice of SIM numbers, and the queuing of one command row per SIM.
 * SendCommands checks its input and hands valid requests to queue, which writes a pending journal
 * entry, inserts each row on its own, settles the journal with the rows that went in and returns a
 * SendOutcome. That outcome's message and details are what the dialog shows.
 */
#include "EquipmentStore.h"

#include "journal/Journal.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/VariantText.h"
#include "model/DateText.h"
#include "model/Lookups.h"
#include "model/Statements.h"

namespace EquipmentStore {

const QList<QPair<QString, QString>>& SystemCommands()
{
    // Label and command text in pairs: the dialog lists the labels, and SendCommands looks a label
    // up to find its command.
    static const QList<QPair<QString, QString>> commands = {
        {QStringLiteral("澄岭GPRS短信息上传打开"), QStringLiteral("*HQ,000,S4,121212,0F,FF#")},
    };
    return commands;
}

bool LoadVehicles(const RowSink& addRow)
{
    // Maker names are read once for the whole load, not once per vehicle.
    const QHash<int, QString> makers = LoadManufacturerNames();
    CDbRecordset rs;
    // A failed open returns false before any row reaches addRow.
    if (!rs.Open(QLatin1String(Sql::kSelectAllVehicles)))
        return false;
    // Column positions are looked up once and reused for every row.
    const int colLicenseplate = rs.ColumnIndex(QStringLiteral("LicensePlate"));
    const int colSimid = rs.ColumnIndex(QStringLiteral("SimId"));
    const int colVehiclenuber = rs.ColumnIndex(QStringLiteral("VehicleNuber"));
    const int colGpsid = rs.ColumnIndex(QStringLiteral("GPSID"));
    const int colManufacturerid = rs.ColumnIndex(QStringLiteral("ManufacturerId"));
    // A maker id with no name in the hash shows as empty text, the default of QHash::value.
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.TextAt(colLicenseplate), rs.TextAt(colSimid),
                rs.TextAt(colVehiclenuber), rs.TextAt(colGpsid),
                makers.value(rs.IntAt(colManufacturerid))});
    return true;
}

QStringList CollectCheckedSims(const QList<ListedVehicle>& rows)
{
    QStringList sims;
    for (const ListedVehicle& row : rows) {
        // Emptiness is tested before trimming: blanks alone still count as a SIM.
        if (row.checked && !row.simText.isEmpty())
            sims << TrimBlanks(row.simText);
    }
    return sims;
}

namespace {
// One line per failed SIM, shared by message and details.
QString failedLine(const QString& sim)
{
    return QStringLiteral("SIMID 为 %1 的操作失败").arg(sim);
}
} // namespace

QString SendOutcome::message() const
{
    switch (kind) {
    case Queued:
        return QStringLiteral("操作成功");
    case NoVehicle:
        return QStringLiteral("请选择车辆");
    case NoLabel:
        return QStringLiteral("请选择命令内容");
    case NoCommandText:
        return QStringLiteral("请输入命令内容");
    case NoType:
        return QStringLiteral("请选择命令的类型!");
    case SomeFailed: {
        // A box as tall as thousands of SIM numbers would leave the screen with
        // its OK button: the first few and the count here, the rest in details().
        QStringList lines;
        for (const QString& sim : failedSims.mid(0, kFailedSimsShown))
            lines << failedLine(sim);
        // The count line is added only when the failed SIMs outnumber the lines shown above it.
        if (failedSims.size() > kFailedSimsShown)
            lines << QStringLiteral("等，共 %1 个SIM卡号的操作失败（全部列在详细信息中）").arg(failedSims.size());
        // Errors are capped at the same count; since queue keeps each distinct error text once,
        // there are often fewer error lines than SIM lines.
        return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
               + errors.mid(0, kFailedSimsShown).join(QLatin1Char('\n'));
    }
    }
    return QString();
}

QString SendOutcome::details() const
{
    // Details are empty unless failed SIMs or distinct errors outnumber what message() shows; then
    // they list every failed SIM and every error.
    if (kind != SomeFailed || (failedSims.size() <= kFailedSimsShown && errors.size() <= kFailedSimsShown))
        return QString();
    QStringList lines;
    for (const QString& sim : failedSims)
        lines << failedLine(sim);
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
}

namespace {
SendOutcome queue(const QStringList& sims, const QString& command, const QString& timeLog)
{
    SendOutcome outcome;
    // Each command commits on its own (a refused one does not hold back the
    // rest): the journal's entry is written pending first and settled with
    // the commands that were queued.
    Journal::Recorder journal(Journal::Action::Send, QStringLiteral("EQUIPMENTINITIALIZTION"),
                              sims.size() == 1 ? sims.first() : QStringLiteral("%1 辆车").arg(sims.size()));
    QList<Journal::Change> planned;
    for (const QString& sim : sims)
        planned.append({Journal::Subject::Commands, {sim}, {}, {{sim, command, QStringLiteral("1"), timeLog}}});
    for (const Journal::Change& c : planned)
        journal.Add(c);
    journal.WritePending();
    QList<Journal::Change> queued;
    for (qsizetype i = 0; i < sims.size(); ++i) {
        const QString& sim = sims.at(i);
        // A failed insert does not end the loop: its SIM and error are recorded and the next SIM
        // is tried.
        if (theConnection.Execute(QLatin1String(Sql::kInsertEquipmentCommand),
                                  {sim, command, QStringLiteral("1"), timeLog})) {
            ++outcome.queued;
            queued.append(planned.at(i));
            continue;
        }
        outcome.failedSims << sim;
        const QString error = theConnection.LastError();
        // Each error text is kept once, so a hundred failures with one cause give one error line.
        if (!outcome.errors.contains(error))
            outcome.errors << error;
    }
    // Only the changes whose insert succeeded are settled into the journal.
    journal.Settle(queued);
    // One failure is enough for SomeFailed; queued still counts the rows that went in.
    outcome.kind = outcome.failedSims.isEmpty() ? SendOutcome::Queued : SendOutcome::SomeFailed;
    return outcome;
}

// Only the kind is set: nothing queued and no failures listed.
SendOutcome refused(SendOutcome::Kind kind)
{
    SendOutcome outcome;
    outcome.kind = kind;
    return outcome;
}
} // namespace

SendOutcome SendCommands(CommandType type, const QString& systemLabel, const QString& customText,
                         const QStringList& sims, const QDateTime& now)
{
    // One time text for the whole send, so every queued row and journal change carries the same
    // time.
    const QString timeLog = FormatDateTime(now);
    switch (type) {
    case CommandType::System: {
        // Vehicles are checked before the command, so a send missing both reports NoVehicle.
        if (sims.isEmpty())
            return refused(SendOutcome::NoVehicle);
        if (systemLabel.isEmpty())
            return refused(SendOutcome::NoLabel);
        // The label box takes typed text too: a label the table does not know
        // queues the empty command.
        QString command;
        for (const auto& known : SystemCommands()) {
            if (known.first == systemLabel) {
                command = known.second;
                break;
            }
        }
        return queue(sims, command, timeLog);
    }
    case CommandType::Custom:
        if (sims.isEmpty())
            return refused(SendOutcome::NoVehicle);
        if (customText.isEmpty())
            return refused(SendOutcome::NoCommandText);
        // The custom text is tested before it is trimmed, so text of blanks alone passes and
        // queues an empty command.
        return queue(sims, TrimBlanks(customText), timeLog);
    case CommandType::None:
        return refused(SendOutcome::NoType);
    }
    // Reached only by a type value outside the three enumerators.
    return refused(SendOutcome::NoType);
}

} // namespace EquipmentStore
