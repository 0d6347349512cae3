#include "EquipmentStore.h"

#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/VariantText.h"
#include "model/DateText.h"
#include "model/Lookups.h"
#include "model/Statements.h"

namespace EquipmentStore {

const QList<QPair<QString, QString>>& SystemCommands()
{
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
    if (!rs.Open(QLatin1String(Sql::kSelectAllVehicles)))
        return false;
    for (; !rs.IsEOF(); rs.MoveNext())
        addRow({rs.Text(QStringLiteral("LicensePlate")), rs.Text(QStringLiteral("SimId")),
                rs.Text(QStringLiteral("VehicleNuber")), rs.Text(QStringLiteral("GPSID")),
                makers.value(rs.Int(QStringLiteral("ManufacturerId")))});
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
        QStringList lines;
        for (const QString& sim : failedSims)
            lines << QStringLiteral("SIMID 为 %1 的操作失败").arg(sim);
        return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + errors.join(QLatin1Char('\n'));
    }
    }
    return QString();
}

namespace {
SendOutcome queue(const QStringList& sims, const QString& command, const QString& timeLog)
{
    SendOutcome outcome;
    for (const QString& sim : sims) {
        if (theConnection.Execute(QLatin1String(Sql::kInsertEquipmentCommand),
                                  {sim, command, QStringLiteral("1"), timeLog})) {
            ++outcome.queued;
            continue;
        }
        outcome.failedSims << sim;
        const QString error = theConnection.LastError();
        if (!outcome.errors.contains(error))
            outcome.errors << error;
    }
    outcome.kind = outcome.failedSims.isEmpty() ? SendOutcome::Queued : SendOutcome::SomeFailed;
    return outcome;
}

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
    const QString timeLog = FormatDateTime(now);
    switch (type) {
    case CommandType::System: {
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
        return queue(sims, TrimBlanks(customText), timeLog);
    case CommandType::None:
        return refused(SendOutcome::NoType);
    }
    return refused(SendOutcome::NoType);
}

} // namespace EquipmentStore
