// The main window's lists against a real SQLite database: 100,000 accounts
// into the account list, and an account holding 20,000 vehicles clicked into
// the vehicle list. Prints each load's time, its database round trips (fixed,
// whatever the number of rows) and the peak memory.
#include "BenchSupport.h"
#include "app/MainView.h"
#include "db/DbConnection.h"
#include "db/SqlScript.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>


namespace {
constexpr int Accounts = 100000;
constexpr int Vehicles = 20000;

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
        q.prepare(QStringLiteral("insert into UserInfo (UserId, UserNumber, CompanyName, ParentCompany, Userlevel) "
                                 "values (?, ?, ?, ?, ?)"));
        for (int i = 0; ok && i < Accounts; ++i) {
            q.addBindValue(QStringLiteral("user%1").arg(i, 6, 10, QLatin1Char('0')));
            q.addBindValue(i + 2);
            q.addBindValue(QStringLiteral("上海物流有限公司第%1分公司").arg(i));
            q.addBindValue(QStringLiteral("parent%1").arg(i % 50));
            q.addBindValue(i % 7);
            ok = q.exec();
        }
        for (int m = 1; ok && m <= 20; ++m)
            ok = q.exec(QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName) values (%1, '厂商%1')").arg(m));
        QSqlQuery v(db);
        v.prepare(QStringLiteral("insert into VehicleInfo (SimId, VehicleNuber, LicensePlate, CommType, ManufacturerId) "
                                 "values (?, ?, ?, ?, ?)"));
        QSqlQuery link(db);
        link.prepare(QStringLiteral("insert into UserVehicle (UserId, SimId) values ('user000000', ?)"));
        for (int i = 0; ok && i < Vehicles; ++i) {
            const QString sim = QString::number(13800000000LL + i);
            v.addBindValue(sim);
            v.addBindValue(QStringLiteral("V%1").arg(i));
            v.addBindValue(QStringLiteral("沪A%1").arg(i, 5, 10, QLatin1Char('0')));
            v.addBindValue(i % 5);
            v.addBindValue(i % 21);
            link.addBindValue(sim);
            ok = v.exec() && link.exec();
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
    // The view logs in when first shown: its connection dialog is answered at once.
    ModalDialogs::SetHandler([](QDialog&) { return 0; });

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.db"));
    if (!fill(path) || !theConnection.Connect(QStringLiteral("sqlite:") + path, QString(), QString())) {
        std::fprintf(stderr, "cannot prepare the database: %s\n", qPrintable(theConnection.LastError()));
        return 1;
    }
    g_bConnected = true;

    int status = 0;
    {
        CMainView view(dir.filePath(QStringLiteral("TLConfig.ini")));
        view.OnInitialUpdate();
        view.resize(1200, 800);
        view.show();

        std::printf("%-34s %10s %12s %10s\n", "step", "ms", "round trips", "peak MiB");
        auto step = [&](const char* name, const std::function<void()>& work) {
            const int trips = theConnection.RoundTrips();
            QElapsedTimer timer;
            timer.start();
            work();
            QCoreApplication::processEvents();
            std::printf("%-34s %10lld %12d %10.1f\n", name, timer.elapsed(), theConnection.RoundTrips() - trips,
                        peakRssMiB());
        };
        step("LoadAllAccounts (100,000 rows)", [&] { view.LoadAllAccounts(); });
        step("LoadAllAccounts again", [&] { view.LoadAllAccounts(); });
        // user000000 sorts first: parent0, level 0.
        step("click: vehicles (20,000 rows)", [&] {
            view.AccountList()->selectRow(0);
            view.LoadVehiclesOfAccount();
        });
        if (view.AccountList()->model()->rowCount() != Accounts || view.VehicleList()->model()->rowCount() != Vehicles) {
            std::fprintf(stderr, "unexpected row counts %d, %d\n", view.AccountList()->model()->rowCount(),
                         view.VehicleList()->model()->rowCount());
            status = 1;
        }
    }
    theConnection.Release();
    return status;
}
