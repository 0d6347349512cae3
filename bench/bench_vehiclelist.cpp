// The vehicle list dialog against a real SQLite database: 100,000 vehicles
// of 50 manufacturers. Prints the time of opening the dialog (its first load)
// and of a reload, the database round trips of each (fixed, whatever the
// number of vehicles) and the peak memory; a plain walk over the same query
// is the floor measured in the same run.
#include "BenchSupport.h"
#include "admin/VehicleListDialog.h"
#include "db/DbConnection.h"
#include "db/DbRecordset.h"
#include "db/SqlScript.h"
#include "model/Statements.h"
#include "ui/MessageBoxes.h"
#include "ui/SortableList.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>

namespace {
constexpr int Vehicles = 100000;
constexpr int Makers = 50;

bool fill(const QString& path)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(path);
        QString error;
        ok = db.open() && RunSqlScript(db, ShippedScript(QStringLiteral("sqlite.sql")), &error);
        db.transaction();
        QSqlQuery q(db);
        for (int m = 1; ok && m <= Makers; ++m)
            ok = q.exec(QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (%1, ' 厂商%1 ')").arg(m));
        q.prepare(QStringLiteral("insert into VehicleInfo (SimId, GpsId, CommType, ManufacturerId, VehicleNuber, LicensePlate) "
                                 "values (?, ?, ?, ?, ?, ?)"));
        for (int i = 0; ok && i < Vehicles; ++i) {
            q.addBindValue(QString::number(13800000000LL + i));
            q.addBindValue(QStringLiteral("GPS%1").arg(i));
            q.addBindValue(i % 5);
            q.addBindValue(1 + i % (Makers + 1)); // every 51st names no maker
            q.addBindValue(QStringLiteral("车%1").arg(i));
            q.addBindValue(QStringLiteral("沪A%1").arg(i % 100000, 5, 10, QLatin1Char('0')));
            ok = q.exec();
        }
        ok = ok && db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return ok;
}
} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    MessageBoxes::setTestMode(true);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    if (!fill(path) || !theConnection.Connect(QStringLiteral("sqlite:") + path, QString(), QString())) {
        std::fprintf(stderr, "cannot prepare the database: %s\n", qPrintable(theConnection.LastError()));
        return 1;
    }

    int status = 0;
    std::printf("%-40s %10s %12s %10s\n", "step", "ms", "round trips", "peak MiB");
    auto step = [&](const char* name, const std::function<void()>& work) {
        const int trips = theConnection.RoundTrips();
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents();
        const qint64 ms = timer.elapsed();
        std::printf("%-40s %10lld %12d %10.1f\n", name, ms, theConnection.RoundTrips() - trips, peakRssMiB());
        return ms;
    };
    {
        // The floor: the same query walked, each row's texts read, nothing shown.
        const qint64 floor = step("floor: walk the vehicle query", [] {
            CDbRecordset rs;
            rs.Open(QLatin1String(Sql::kSelectAllVehicles));
            for (; !rs.IsEOF(); rs.MoveNext()) {
                rs.Text(QStringLiteral("SimId"));
                rs.Text(QStringLiteral("GpsId"));
                rs.Int(QStringLiteral("CommType"));
                rs.Int(QStringLiteral("ManufacturerId"));
                rs.Text(QStringLiteral("VehicleNuber"));
                rs.Text(QStringLiteral("LicensePlate"));
            }
        });
        std::unique_ptr<CVehicleListDialog> dialog;
        const qint64 open = step("open the vehicle list (100,000 rows)", [&] {
            dialog = std::make_unique<CVehicleListDialog>();
            dialog->show();
        });
        const qint64 reload = step("reload (DeleteAllRows + FillVehicleList)", [&] {
            auto* list = dialog->findChild<CSortableList*>(QStringLiteral("vehicles"));
            list->DeleteAllRows();
            dialog->FillVehicleList();
        });
        std::printf("open / floor %.1f, reload / floor %.1f\n", double(open) / double(std::max<qint64>(floor, 1)),
                    double(reload) / double(std::max<qint64>(floor, 1)));
        auto* list = dialog->findChild<CSortableList*>(QStringLiteral("vehicles"));
        if (list->model()->rowCount() != Vehicles + 1) {
            std::fprintf(stderr, "unexpected row count %d\n", list->model()->rowCount());
            status = 1;
        }
    }
    theConnection.Release();
    return status;
}
