#include "CommandLineLineMap.h"

#include "CommandLineSession.h"
#include "TolvaneApp.h"
#include "db/DbConnection.h"
#include "db/DbThread.h"
#include "routes/LineGeometry.h"
#include "routes/LineMapPainter.h"
#include "routes/LineMapWindow.h"
#include "routes/RouteStore.h"

#include <QSet>

namespace {

// A field of a tab-separated line: a tab inside would start a new field.
QString field(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return out;
}
} // namespace

int RunCommandLineLineMap(const StartOptions& options)
{
    // Lower layers report through message boxes; here the lines below say
    // what happened, so their words are only kept.
    QList<MessageBoxes::Shown> told;
    const CommandLine::MessageSink sink([&told](const MessageBoxes::Shown& shown) { told.append(shown); });

    const QString& line = options.lineMapLine;
    const QString& file = options.lineMapFile;
    const CommandLine::Job job(options.timeout,
                               {QStringLiteral("画线路图超过 %1 秒未完成，已停止，%2 未改动。").arg(options.timeout).arg(file),
                                QStringLiteral("画线路图已取消，%1 未改动。").arg(file)});

    if (const int code = CommandLine::Connect(options))
        return code;

    QVector<RouteStore::StationRecord> rows;
    QString databaseError;
    const bool loaded = DbThread::Call([&] {
        const bool ok = RouteStore::LoadLineStations(line, &rows);
        if (!ok)
            databaseError = theConnection.LastError();
        return ok;
    });
    theConnection.Close();
    if (!loaded) {
        if (const int cut = CommandLine::TellCut())
            return cut;
        CommandLine::SayTold(told);
        return CommandLine::Fail(QStringLiteral("无法读取线路“%1”的站点，%2 未改动：%3").arg(line, file, databaseError));
    }
    if (rows.isEmpty())
        return CommandLine::Fail(QStringLiteral("线路“%1”没有站点，%2 未改动。").arg(line, file));

    // The station of that SIM number is drawn larger, as the window draws
    // the selected row; a line may hold the number more than once (rows
    // written by other programs), then its first row.
    int highlightRow = -1;
    if (!options.lineMapSim.isEmpty()) {
        const QString sim = options.lineMapSim.trimmed();
        for (int i = 0; i < rows.size() && highlightRow < 0; ++i)
            if (rows[i].simId.trimmed() == sim)
                highlightRow = i;
        if (highlightRow < 0) {
            CommandLine::SayLine(stderr, QStringLiteral("tolvane: 线路“%1”没有 SIM 卡号为 %2 的站点，%3 未改动。")
                                             .arg(line, sim, file));
            return 2;
        }
    }

    const LineGeometry::LineMap map = LineGeometry::Build(line, rows);
    QString error;
    if (!LineMapPainter::SaveImage(file, map, CLineMapWindow::SavedImageSize(), highlightRow, &error))
        return CommandLine::Fail(error);

    QSet<int> undrawnRows;
    for (const LineGeometry::Finding& f : map.findings) {
        const RouteStore::StationRecord& s = map.rows[f.row];
        CommandLine::SayLine(stdout, QStringList{f.drawn ? QStringLiteral("可疑") : QStringLiteral("未画出"),
                                                 field(s.stationName), field(s.simId), field(f.reason)}
                                         .join(QLatin1Char('\t')));
        if (!f.drawn)
            undrawnRows.insert(f.row);
    }
    CommandLine::SayTold(told);
    QString done = QStringLiteral("已画出线路“%1”的 %2 个站点到 %3").arg(line).arg(map.placed.size()).arg(file);
    if (!undrawnRows.isEmpty())
        done += QStringLiteral("，%1 个站点无法画出").arg(undrawnRows.size());
    CommandLine::SayLine(stdout, done);
    return 0;
}
