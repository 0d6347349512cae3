// The vehicle assignment's commit against a real database: an account
// given 5,000 vehicles, committed in one transaction (the account's row and
// links read locked, one delete, one insert prepared once and run per link). Prints the commit's time and round trips
// beside a floor measured in the same run (the same rows inserted with plain
// Qt calls in one transaction), and the dialog's whole "<<" and "确定".
#include "BenchSupport.h"
#include "admin/AssignmentStore.h"
#include "admin/VehicleAssignDialog.h"
#include "db/DbConnection.h"
#include "db/SqlScript.h"
#include "ui/MessageBoxes.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {
constexpr int Links = 5000;
const QString kUser = QStringLiteral("fleet");

QString simOf(int i)
{
    return QString::number(13800000000LL + i);
}

// The tables, one account and its 5,000 vehicles, on an open database.
bool fill(QSqlDatabase db, const QString& script)
{
    QString error;
    bool ok = RunSqlScript(db, ShippedScript(script), &error) && db.transaction();
    QSqlQuery q(db);
    ok = ok && q.exec(QStringLiteral("insert into UserInfo (UserId, CompanyName) values ('fleet', '车队')"));
    q.prepare(QStringLiteral("insert into VehicleInfo (SimId, LicensePlate, GpsId) values (?, ?, ?)"));
    for (int i = 0; ok && i < Links; ++i) {
        q.addBindValue(simOf(i));
        q.addBindValue(QStringLiteral("沪A%1").arg(i, 5, 10, QLatin1Char('0')));
        q.addBindValue(QStringLiteral("G%1").arg(i));
        ok = q.exec();
    }
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(error.isEmpty() ? q.lastError().text() : error));
    return db.commit() && ok;
}

int linkCount()
{
    QSqlQuery q(theConnection.Database());
    return q.exec(QStringLiteral("select count(*) from UserVehicle where UserId = 'fleet'")) && q.next()
        ? q.value(0).toInt()
        : -1;
}
} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    MessageBoxes::setTestMode(true);

    // SQLite by default; `bench_assignment postgresql://HOST:PORT/DB USER PASSWORD`
    // measures an empty PostgreSQL database instead.
    QTemporaryDir dir;
    const bool sqlite = argc < 4;
    const QString server = sqlite ? QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("bench.db"))
                                  : QString::fromLocal8Bit(argv[1]);
    if (sqlite) {
        QFile created(dir.filePath(QStringLiteral("bench.db")));
        (void)created.open(QIODevice::WriteOnly);
    }
    if (!theConnection.Connect(server, sqlite ? QString() : QString::fromLocal8Bit(argv[2]),
                               sqlite ? QString() : QString::fromLocal8Bit(argv[3]))
        || !fill(theConnection.Database(), sqlite ? QStringLiteral("sqlite.sql") : QStringLiteral("postgresql.sql"))) {
        std::fprintf(stderr, "cannot prepare the database: %s\n", qPrintable(theConnection.LastError()));
        return 1;
    }
    std::printf("%s\n", sqlite ? "SQLite" : "PostgreSQL");
    QStringList sims;
    for (int i = 0; i < Links; ++i)
        sims << simOf(i);

    int status = 0;
    std::printf("%-44s %10s %12s %8s\n", "step", "ms", "round trips", "links");
    double floorMs = 0;
    auto step = [&](const char* name, const std::function<bool()>& work) {
        const int trips = theConnection.RoundTrips();
        QElapsedTimer timer;
        timer.start();
        const bool ok = work();
        const double ms = timer.nsecsElapsed() / 1e6;
        const int links = linkCount();
        std::printf("%-44s %10.1f %12d %8d", name, ms, theConnection.RoundTrips() - trips, links);
        if (floorMs > 0)
            std::printf("   %.2f x floor", ms / floorMs);
        std::printf("\n");
        if (!ok || links != Links)
            status = 1;
        return ms;
    };

    floorMs = step("floor: Qt prepared inserts, one transaction", [] {
        QSqlDatabase db = theConnection.Database();
        QSqlQuery q(db);
        bool ok = db.transaction() && q.exec(QStringLiteral("delete from UserVehicle where UserId = 'fleet'"));
        q.prepare(QStringLiteral("insert into UserVehicle (UserId, SimId) values (?, ?)"));
        for (int i = 0; ok && i < Links; ++i) {
            q.bindValue(0, kUser);
            q.bindValue(1, simOf(i));
            ok = q.exec();
        }
        return db.commit() && ok;
    });
    // Each commit loaded what the one before it left, so nothing is asked.
    const auto committed = [&] {
        return AssignmentStore::CommitAssignment(kUser, sims, sims).outcome
            == AssignmentStore::AssignmentCommit::Committed;
    };
    step("CommitAssignment: 5,000 links for 5,000", committed);
    step("CommitAssignment: the same again", committed);
    {
        CVehicleAssignDialog dialog;
        dialog.show();
        auto* accounts = dialog.findChild<QListWidget*>(QStringLiteral("accounts"));
        step("dialog: select, \"<<\" and \"确定\"", [&] {
            accounts->setCurrentRow(0);
            dialog.findChild<QPushButton*>(QStringLiteral("putAll"))->click();
            dialog.findChild<QPushButton*>(QStringLiteral("commit"))->click();
            return MessageBoxes::takeShown().value(0).text == QStringLiteral("分配完成！");
        });
    }
    std::printf("peak MiB %.1f\n", peakRssMiB());
    theConnection.Release();
    return status;
}
