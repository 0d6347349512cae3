// Every speed goal as a ratio: each figure times the program's own path and,
// in the same run on the same data, a floor (the bare Qt walk of the same
// select, a plain std::sort, the sqlite3 or psql pipeline, one bare
// transaction). The machine's noise hits both sides alike, so the ratio is
// what counts. scripts/bench.sh runs it several times and writes
// docs/benchmarks.md.
//
//   bench_ratios prepare SERVER USER PASSWORD lists|exports|accounts-zh
//   bench_ratios run SERVER USER PASSWORD FIGURE...
//   bench_ratios memory SERVER USER PASSWORD vehicle-list|export-KIND
//
// SERVER is a server value as in the settings file (sqlite:PATH,
// postgresql://HOST:PORT/DB or odbc:DRIVER=...;SERVER=...;PORT=...;DATABASE=...,
// the last two prepared through postgresql://). `run` prints one line per figure: name, the
// program's ms, the floor's ms. `memory` prints the peak resident MiB of a
// process that did only that one thing.
#include "BenchSupport.h"
#include "admin/AssignmentStore.h"
#include "admin/VehicleListDialog.h"
#include "admin/VehicleStore.h"
#include "app/MainView.h"
#include "db/DbConnection.h"
#include "journal/Journal.h"
#include "db/DbThread.h"
#include "db/ServerAddress.h"
#include "db/SqlScript.h"
#include "model/Statements.h"
#include "model/CsvExport.h"
#include "ui/DatabaseWaitWindow.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <unistd.h>
#include <QTimer>
#include <QSqlRecord>
#include <QSqlResult>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <vector>

namespace {

// TOLVANE_BENCH_QUICK=1 makes every data set a tenth of its size (for
// trying the runner out; prepare and run must agree on it).
int scaled(int rows)
{
    static const bool quick = qEnvironmentVariableIntValue("TOLVANE_BENCH_QUICK") != 0;
    return quick ? rows / 10 : rows;
}
const int ListVehicles = scaled(100000);
const int ListAccounts = scaled(100000);
const int ClickVehicles = scaled(20000);
const int CommitLinks = scaled(5000);
const int ExportRows = scaled(1000000);
// Accounts whose every text is Chinese (the "accounts-zh" database).
const int ChineseAccounts = scaled(200000);
constexpr int Makers = 50;
const int SortRows = scaled(100000);

struct Target
{
    QString server;
    QString user;
    QString password;
    bool sqlite = true;
};

bool fail(const QString& what)
{
    std::fprintf(stderr, "bench_ratios: %s\n", qPrintable(what));
    return false;
}

bool exec(QSqlQuery& q, const QString& sql)
{
    return q.exec(sql) || fail(q.lastError().text() + QStringLiteral(" in ") + sql.left(80));
}

// Rows 1..n of the same generator on either backend.
QString series(const Target& t, int n)
{
    return t.sqlite ? QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < %1) ").arg(n)
                    : QString();
}
QString from(const Target& t, int n)
{
    return t.sqlite ? QStringLiteral(" from n") : QStringLiteral(" from generate_series(1, %1) as n(i)").arg(n);
}
QString padded(const Target& t, const char* prefix, const char* expr, int width)
{
    // Built by concatenation: the printf pattern holds a '%' that arg() would take.
    const QString w = QString::number(width);
    const QString p = QLatin1String(prefix);
    const QString e = QLatin1String(expr);
    return t.sqlite ? QStringLiteral("printf('") + p + QStringLiteral("%0") + w + QStringLiteral("d', ") + e + QStringLiteral(")")
                    : QStringLiteral("'") + p + QStringLiteral("' || lpad((") + e + QStringLiteral(")::text, ") + w
                          + QStringLiteral(", '0')");
}

// The service's tables, then `accounts` accounts, `vehicles` vehicles of
// 50 makers and `links` links spread over the accounts. The lists database
// adds "fleet0" (sorts first in the main view) holding 20,000 vehicles and
// "fleet1" for the assignment commit.
bool prepareChineseAccounts(QSqlQuery& q, const Target& t);

bool prepare(const Target& t, const QString& kind)
{
    const bool lists = kind == QLatin1String("lists");
    if (t.sqlite) {
        // Connecting never creates a database file.
        QFile file(ParseServerAddress(t.server, QDir::currentPath()).databaseName);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(file.errorString());
    }
    if (!theConnection.Connect(t.server, t.user, t.password))
        return fail(theConnection.LastError());
    QSqlDatabase db = theConnection.Database();
    QString error;
    if (!RunSqlScript(db, ShippedScript(t.sqlite ? QStringLiteral("sqlite.sql") : QStringLiteral("postgresql.sql")), &error))
        return fail(error);
    const int accounts = lists ? ListAccounts : ExportRows;
    const int vehicles = lists ? ListVehicles : ExportRows;
    const QString city = QStringLiteral("substr('北京上海广州深圳杭州南京成都武汉', 1 + (i % 8) * 2, 2)");
    auto q = QSqlQuery(db);
    // Commits, refreshes PostgreSQL's statistics and lets the connection go.
    const auto finish = [&](bool ok) {
        ok = db.commit() && ok;
        if (!t.sqlite)
            ok = ok && exec(q, QStringLiteral("analyze"));
        q = QSqlQuery();
        db = QSqlDatabase();
        theConnection.Release();
        return ok;
    };
    bool ok = db.transaction();
    if (kind == QLatin1String("accounts-zh"))
        return finish(ok && prepareChineseAccounts(q, t));
    ok = ok
        && exec(q, QStringLiteral("insert into UserInfo (UserId, UserNumber, PassWd, CompanyName, ParentCompany, Userlevel, "
                                  "UserState, BeginTime, EndTime, ComAdd, ContactMan, ContactMobPhone) ")
                       + series(t, accounts)
                       + QStringLiteral("select ") + padded(t, "user", "i", 7)
                       + QStringLiteral(", i, 'secret', ") + city
                       + QStringLiteral(" || '市第' || i || '运输有限公司', ") + padded(t, "parent", "i % 50", 2)
                       + QStringLiteral(", i % 8, '正常', '2012-07-26 09:05:00', '2013-07-26 09:05:00', "
                                        "'中山路' || i || '号', '王先生', 13800000000 + i")
                       + from(t, accounts));
    ok = ok
        && exec(q, QStringLiteral("insert into GpsManufacturer (ManufacturerID, ManufacturerName, Remark) ") + series(t, Makers)
                       + QStringLiteral("select i, '厂商' || i || '号', 'remark'") + from(t, Makers));
    ok = ok
        && exec(q, QStringLiteral("insert into VehicleInfo (SimId, IsUse, VehicleNuber, LicensePlate, Chauffeurname1, GpsId, "
                                  "CommType, ManufacturerId, TelState, RegisterDate) ")
                       + series(t, vehicles)
                       + QStringLiteral("select ")
                       + (t.sqlite ? QStringLiteral("cast(13800000000 + i as text)") : QStringLiteral("(13800000000 + i)::text"))
                       + QStringLiteral(", 1, 'V' || i, '沪A' || ") + padded(t, "", "i % 100000", 5)
                       + QStringLiteral(", '张师傅', 'G' || i, i % 5, 1 + i % 50, 0, '2012-07-26 09:05:00'")
                       + from(t, vehicles));
    if (lists) {
        ok = ok
            && exec(q, QStringLiteral("insert into UserInfo (UserId, CompanyName, ParentCompany, Userlevel) values "
                                      "('fleet0', '车队零', '', 0), ('fleet1', '车队一', 'zz', 9)"));
        ok = ok
            && exec(q, QStringLiteral("insert into UserVehicle (UserId, SimId) select 'fleet0', SimId from VehicleInfo where SimId <= '%1'")
                                 .arg(13800000000LL + ClickVehicles));
    } else {
        ok = ok
            && exec(q, QStringLiteral("insert into UserVehicle (UserId, SimId) ") + series(t, ExportRows)
                           + QStringLiteral("select ") + padded(t, "user", "1 + i % 100000", 7) + QStringLiteral(", ")
                           + (t.sqlite ? QStringLiteral("cast(13800000000 + i as text)")
                                       : QStringLiteral("(13800000000 + i)::text"))
                           + from(t, ExportRows));
    }
    return finish(ok);
}

// Accounts as a Chinese operator's customers read: the company, its
// address, contact, state and remark all Chinese, numbers only where the
// columns hold numbers. Picked by the row's number from fixed lists, so every
// backend holds the same rows.
bool prepareChineseAccounts(QSqlQuery& q, const Target& t)
{
    // One to four characters from `chars`, chosen by `expr`.
    auto pick = [&](const char* chars, const char* expr, int length) {
        const QString list = QString::fromUtf8(chars);
        return QStringLiteral("substr('%1', 1 + ((%2) %% %3) * %4, %4)")
            .arg(list, QLatin1String(expr))
            .arg(list.size() / length)
            .arg(length)
            .replace(QStringLiteral("%%"), QStringLiteral("%"));
    };
    const QString province = pick("北京上海广东浙江江苏四川湖北河南山东福建", "i", 2);
    const QString city = pick("朝阳浦东天河西湖玄武武侯江汉金水历下鼓楼", "i / 7", 2);
    const QString trade = pick("物流运输货运客运冷链快递仓储汽车租赁", "i / 3", 2);
    const QString word = pick("宏远鑫盛华泰永安长城东方金达恒通顺发兴隆", "i / 11", 2);
    const QString road = pick("中山人民解放建设和平胜利光明幸福", "i / 5", 2);
    const QString surname = pick("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗", "i", 1);
    const QString given = pick("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超霞平刚", "i / 13", 2);
    const QString state = pick("正常暂停欠费注销", "i", 2);
    const QString remark = pick("按月结算季度付款年度合同试用客户重点客户", "i / 17", 4);
    return exec(q, QStringLiteral("insert into UserInfo (UserId, UserNumber, PassWd, CompanyName, ParentCompany, Userlevel, "
                                  "UserState, BeginTime, EndTime, ComAdd, ContactMan, ContactPhone, ContactMobPhone, Remark) ")
                       + series(t, ChineseAccounts) + QStringLiteral("select ") + padded(t, "zh", "i", 7)
                       + QStringLiteral(", i, 'secret', ") + province + QStringLiteral(" || ") + city + QStringLiteral(" || ")
                       + word + QStringLiteral(" || ") + trade + QStringLiteral(" || '有限责任公司', ") + padded(t, "zhp", "i % 50", 2)
                       + QStringLiteral(", i % 8, ") + state + QStringLiteral(", '2012-07-26 09:05:00', '2013-07-26 09:05:00', ")
                       + province + QStringLiteral(" || '省' || ") + city + QStringLiteral(" || '区' || ") + road
                       + QStringLiteral(" || '路' || ") + word + QStringLiteral(" || '大厦', ") + surname + QStringLiteral(" || ")
                       + given + QStringLiteral(", 2160000000 + i, 13800000000 + i, ") + remark + QStringLiteral(" || '，联系人' || ")
                       + surname + QStringLiteral(" || '经理'") + from(t, ChineseAccounts));
}

double msSince(const QElapsedTimer& timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The floor of a list load: Qt's forward-only walk of the same select, the
// same columns kept as strings, timed on the database thread itself (which
// alone may use the connection), so the hand-over is the program's cost.
double bareWalk(const char* sql, const QVariantList& values, const QList<int>& columns)
{
    return DbThread::Call([&] {
        QElapsedTimer timer;
        timer.start();
        std::vector<QString> kept;
        QSqlQuery q(theConnection.Database());
        q.setForwardOnly(true);
        q.prepare(QString::fromLatin1(sql));
        for (const QVariant& v : values)
            q.addBindValue(v);
        if (!q.exec())
            fail(q.lastError().text());
        while (q.next())
            for (int c : columns)
                kept.push_back(q.value(c).toString());
        return msSince(timer);
    });
}

// The manufacturer names both list loads also read, in the floor as well.
double bareMakers()
{
    return bareWalk(Sql::kSelectManufacturerNames, {}, {0, 1});
}

// Every list figure starts with the database's pages in memory, so that
// neither side pays for the first read from disk.
void warm()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* sql : {Sql::kSelectAllVehicles, Sql::kSelectUsersForMainView})
        bareWalk(sql, {}, {0});
    bareWalk(Sql::kSelectVehiclesOfUser, {QStringLiteral("fleet0")}, {0});
}

struct Figure
{
    double ours = 0;
    double floor = 0;
};

Figure vehicleList()
{
    Figure f;
    warm();
    // select * from VehicleInfo: SimId, VehicleNuber, LicensePlate, GpsId, CommType, ManufacturerId.
    f.floor = bareMakers() + bareWalk(Sql::kSelectAllVehicles, {}, {0, 5, 6, 11, 12, 13});
    QElapsedTimer timer;
    timer.start();
    auto* dialog = new CVehicleListDialog;
    QCoreApplication::processEvents();
    f.ours = msSince(timer);
    delete dialog;
    return f;
}

Figure mainAccounts(CMainView& view)
{
    Figure f;
    warm();
    f.floor = bareWalk(Sql::kSelectUsersForMainView, {}, {0, 1, 2, 3});
    view.AccountList()->DeleteAllRows();
    QElapsedTimer timer;
    timer.start();
    view.LoadAllAccounts();
    QCoreApplication::processEvents();
    f.ours = msSince(timer);
    return f;
}

Figure mainClick(CMainView& view)
{
    Figure f;
    warm();
    f.floor = bareMakers() + bareWalk(Sql::kSelectVehiclesOfUser, {QStringLiteral("fleet0")}, {0, 1, 2, 3, 4});
    // Another account first (fleet1 sorts last), so that the click really loads.
    view.AccountList()->selectRow(view.AccountList()->rowCount() - 1);
    view.LoadVehiclesOfAccount();
    QElapsedTimer timer;
    timer.start();
    view.AccountList()->selectRow(0);
    view.LoadVehiclesOfAccount();
    QCoreApplication::processEvents();
    f.ours = msSince(timer);
    if (view.VehicleList()->model()->rowCount() != ClickVehicles)
        fail(QStringLiteral("the click listed %1 vehicles").arg(view.VehicleList()->model()->rowCount()));
    return f;
}

// Holder names and SIM numbers as the vehicle lists show them.
std::vector<QStringList> sortRows()
{
    QRandomGenerator random(20120726);
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐");
    const QString givens = QStringLiteral("伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超秀兰霞平刚桂英");
    std::vector<QStringList> rows;
    rows.reserve(SortRows);
    for (int i = 0; i < SortRows; ++i) {
        QString name = surnames.at(random.bounded(surnames.size()));
        for (int k = 0, n = 1 + random.bounded(2); k < n; ++k)
            name += givens.at(random.bounded(givens.size()));
        rows.push_back({QString::number(13800000000LL + random.bounded(10000000)), name});
    }
    return rows;
}

Figure sortFigure(int column)
{
    static const std::vector<QStringList> rows = sortRows();
    Figure f;
    {
        // The plain way: each value's key once, then std::sort on the keys.
        QElapsedTimer timer;
        timer.start();
        std::vector<int> order(rows.size());
        std::iota(order.begin(), order.end(), 0);
        if (column == 0) {
            std::vector<double> keys;
            keys.reserve(rows.size());
            for (const QStringList& r : rows) {
                const QByteArray digits = r.at(0).toLatin1();
                double v = 0;
                std::from_chars(digits.data(), digits.data() + digits.size(), v);
                keys.push_back(v);
            }
            std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        } else {
            QStringEncoder encoder("GB18030");
            std::vector<QByteArray> keys;
            keys.reserve(rows.size());
            for (const QStringList& r : rows)
                keys.push_back(encoder.encode(r.at(1)));
            std::sort(order.begin(), order.end(), [&](int a, int b) { return keys[size_t(a)] < keys[size_t(b)]; });
        }
        f.floor = msSince(timer);
    }
    CSortableList list;
    list.InsertColumn(0, QStringLiteral("SIM卡号"), 110);
    list.InsertColumn(1, QStringLiteral("车主"), 80);
    list.resize(600, 600);
    list.show();
    for (const QStringList& r : rows)
        list.AddRow(r);
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    list.SortByColumn(column);
    QCoreApplication::processEvents();
    f.ours = msSince(timer);
    return f;
}

// The command-line pipeline that writes the same query's rows as GB18030 CSV.
double pipelineMs(const Target& t, const char* sql, const QString& file)
{
    QProcess p;
    QStringList env = QProcess::systemEnvironment();
    QString command;
    if (t.sqlite) {
        const ServerAddress a = ParseServerAddress(t.server, QDir::currentPath());
        command = QStringLiteral("sqlite3 -csv '%1' \"$TOLVANE_QUERY\" | iconv -f UTF-8 -t GB18030 > '%2'")
                      .arg(a.databaseName, file);
    } else {
        // Over ODBC the same server as its attributes name (a link's port
        // included), so that the floor travels the same way.
        ServerAddress a = ParseServerAddress(t.server, QDir::currentPath());
        if (a.backend == ServerAddress::Odbc) {
            for (const QString& pair : a.databaseName.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                const QString key = pair.section(QLatin1Char('='), 0, 0).trimmed().toUpper();
                const QString value = pair.section(QLatin1Char('='), 1).trimmed();
                if (key == QLatin1String("SERVER"))
                    a.host = value;
                else if (key == QLatin1String("PORT"))
                    a.port = value.toInt();
                else if (key == QLatin1String("DATABASE"))
                    a.databaseName = value;
            }
        }
        env << QStringLiteral("PGPASSWORD=") + t.password << QStringLiteral("PGHOST=") + a.host
            << QStringLiteral("PGPORT=%1").arg(a.port) << QStringLiteral("PGUSER=") + t.user
            << QStringLiteral("PGDATABASE=") + a.databaseName;
        command = QStringLiteral("psql -X -q -c \"\\copy ($TOLVANE_QUERY) to stdout csv\" | iconv -f UTF-8 -t GB18030 > '%1'")
                      .arg(file);
    }
    env << QStringLiteral("TOLVANE_QUERY=") + QString::fromLatin1(sql);
    p.setEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    p.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("set -o pipefail; ") + command});
    p.waitForFinished(-1);
    const double ms = msSince(timer);
    if (p.exitCode() != 0)
        fail(QStringLiteral("pipeline failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    return ms;
}

// What any program reading the export's rows through the ODBC driver pays:
// Qt runs the query on the program's own connection (its added attributes
// included), then the statement is fetched in blocks of 1,000 rows into
// bound wide-character arrays of the columns the export writes, and nothing
// is done with them. Returns the rows read.
long long bareDriverWalk(ExportKind kind, double* ms)
{
    return DbThread::Call([&]() -> long long {
        constexpr SQLULEN Block = 1000;
        constexpr SQLLEN Width = 257;
        QElapsedTimer timer;
        timer.start();
        const ExportDefinition& d = ExportDefinitionOf(kind);
        QSqlQuery q(theConnection.Database());
        q.setForwardOnly(true);
        if (!q.exec(QString::fromLatin1(d.query)))
            fail(q.lastError().text());
        const QVariant h = q.result()->handle();
        SQLHANDLE statement = h.isValid() ? *static_cast<SQLHANDLE const*>(h.constData()) : nullptr;
        if (!statement)
            fail(QStringLiteral("no statement handle"));
        std::vector<std::vector<SQLWCHAR>> texts;
        std::vector<std::vector<SQLLEN>> lengths;
        SQLULEN fetched = 0;
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_BIND_BY_COLUMN), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(Block), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        const QSqlRecord record = q.record();
        for (const ExportColumn& c : d.columns) {
            const int index = record.indexOf(QString::fromLatin1(c.field));
            if (index < 0)
                fail(QStringLiteral("no column ") + QString::fromLatin1(c.field));
            texts.emplace_back(size_t(Width) * Block);
            lengths.emplace_back(Block);
            SQLBindCol(statement, SQLUSMALLINT(index + 1), SQL_C_WCHAR, texts.back().data(),
                       Width * SQLLEN(sizeof(SQLWCHAR)), lengths.back().data());
        }
        long long rows = 0;
        SQLRETURN r;
        while ((r = SQLFetch(statement)) == SQL_SUCCESS || r == SQL_SUCCESS_WITH_INFO)
            rows += (long long)fetched;
        if (r != SQL_NO_DATA)
            fail(QStringLiteral("the bare walk failed"));
        SQLFreeStmt(statement, SQL_UNBIND);
        SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
        q.finish();
        *ms = msSince(timer);
        return rows;
    });
}

Figure exportFigure(const Target& t, const QString& name, ExportKind kind, const QString& dir, int rows)
{
    Figure f;
    f.floor = pipelineMs(t, ExportDefinitionOf(kind).query, dir + QStringLiteral("/floor.csv"));
    QElapsedTimer timer;
    timer.start();
    // Whole on the database thread, so that the rows stream to the file.
    const ExportResult r = DbThread::Call([&] { return ExportToCsv(kind, dir + QStringLiteral("/ours.csv")); });
    f.ours = msSince(timer);
    if (!r.ok() || r.rows != rows)
        fail(QStringLiteral("export: %1 rows, %2").arg(r.rows).arg(r.error));
    // Over ODBC the driver's own share too: its bare walk against the same
    // floor, and the export against its bare walk.
    if (theConnection.IsOdbc()) {
        double walk = 0;
        if (bareDriverWalk(kind, &walk) != rows)
            fail(QStringLiteral("the bare walk read another number of rows"));
        // Named after the figure: export-accounts-zh gives driver-walk-accounts-zh.
        const QByteArray what = name.mid(int(qstrlen("export-"))).toUtf8();
        std::printf("driver-walk-%s\t%.1f\t%.1f\n", what.constData(), walk, f.floor);
        std::printf("export-%s-over-walk\t%.1f\t%.1f\n", what.constData(), f.ours, walk);
    }
    return f;
}

QStringList commitSims()
{
    QStringList sims;
    for (int i = 1; i <= CommitLinks; ++i)
        sims << QString::number(13800000000LL + ListVehicles - CommitLinks + i);
    return sims;
}

Figure commitFigure()
{
    static const QStringList sims = commitSims();
    const QString user = QStringLiteral("fleet1");
    Figure f;
    DbThread::Run([&] {
        QElapsedTimer timer;
        timer.start();
        QSqlDatabase db = theConnection.Database();
        QSqlQuery q(db);
        bool ok = db.transaction();
        ok = ok && q.prepare(QLatin1String(Sql::kDeleteUserVehiclesOfUser));
        q.addBindValue(user);
        ok = ok && q.exec();
        ok = ok && q.prepare(QLatin1String(Sql::kInsertUserVehicle));
        for (const QString& sim : sims) {
            q.bindValue(0, user);
            q.bindValue(1, sim);
            ok = ok && q.exec();
        }
        ok = db.commit() && ok;
        f.floor = msSince(timer);
        if (!ok)
            fail(QStringLiteral("floor commit failed"));
    });
    // One link fewer than the floor wrote, so that the commit changes
    // something and the journal records every link before and after.
    DbThread::Run([&] {
        QSqlQuery q(theConnection.Database());
        if (!q.prepare(QStringLiteral("delete from UserVehicle where UserId = ? and SimId = ?")))
            fail(QStringLiteral("cannot drop a link"));
        q.addBindValue(user);
        q.addBindValue(sims.first());
        if (!q.exec())
            fail(QStringLiteral("cannot drop a link"));
    });
    const QStringList stored = sims.mid(1);
    QElapsedTimer timer;
    timer.start();
    // Loaded as stored: nothing changed elsewhere, nothing to ask.
    const bool ok = AssignmentStore::CommitAssignment(user, stored, sims).outcome
        == AssignmentStore::AssignmentCommit::Committed;
    f.ours = msSince(timer);
    if (!ok)
        fail(QStringLiteral("CommitAssignment failed"));
    return f;
}

// An editor's save, 200 times over one vehicle: the merged save (begin, the
// locked read, the merge, the update, commit) against the same statements
// with plain Qt calls and the same values. That the merge costs one round
// trip over a plain save, the two-operator tests count.
Figure saveFigure()
{
    constexpr int Saves = 200;
    const QString sim = QString::number(13800000001LL);
    VehicleRecord loaded;
    if (!LoadVehicle(sim, loaded))
        fail(QStringLiteral("no vehicle %1").arg(sim));
    Figure f;
    const char* lockedRead =
        theConnection.LocksRowsWhenRead() ? Sql::kSelectVehicleForUpdate : Sql::kSelectVehicleBySim;
    DbThread::Run([&] {
        // The same statements with plain Qt calls, each prepared for its save
        // (a save is an operator's one-off action); on SQLite a plain begin,
        // as Qt's own.
        QSqlDatabase db = theConnection.Database();
        bool ok = true;
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < Saves && ok; ++i) {
            VehicleRecord typed = loaded;
            typed.licensePlate = QStringLiteral("沪F%1").arg(i);
            const QStringList values = VehicleFields(typed);
            ok = db.transaction();
            QSqlQuery read(db);
            read.setForwardOnly(true);
            ok = ok && read.prepare(QLatin1String(lockedRead));
            read.addBindValue(sim);
            ok = ok && read.exec() && read.next();
            read.finish();
            QSqlQuery q(db);
            ok = ok && q.prepare(QLatin1String(Sql::kUpdateVehicle));
            for (int v = 0; v < values.size(); ++v)
                q.bindValue(v, values[v]);
            q.bindValue(int(values.size()), sim);
            ok = ok && q.exec();
            ok = db.commit() && ok;
        }
        f.floor = msSince(timer);
        if (!ok)
            fail(QStringLiteral("floor save failed"));
    });
    LoadVehicle(sim, loaded);
    QElapsedTimer timer;
    timer.start();
    bool ok = true;
    for (int i = 0; i < Saves && ok; ++i) {
        VehicleRecord typed = loaded;
        typed.licensePlate = QStringLiteral("沪G%1").arg(i);
        ok = SaveVehicleMerged(loaded, typed).outcome == MergedSave::Saved;
        loaded = typed;
    }
    f.ours = msSince(timer);
    if (!ok)
        fail(QStringLiteral("SaveVehicleMerged failed"));
    return f;
}

// How long the window stands still while `work` runs on its thread, the
// repaint after it included; the floor is the same timer over as long a
// time with nothing to do (what the machine and the timer give anyway).
Figure standStill(const std::function<void()>& work)
{
    constexpr int AfterMs = 200;
    // What earlier figures wrote (the journal's file among it) reaches the
    // disk first: this machine stands still for a moment when the kernel
    // writes it back, some seconds later, whatever the process is doing.
    ::sync();
    Figure f;
    LoopGaps gaps;
    QElapsedTimer timer;
    timer.start();
    gaps.start();
    work();
    const qint64 workedMs = timer.elapsed();
    f.ours = gaps.stopAfter(AfterMs);
    gaps.start();
    f.floor = gaps.stopAfter(int(workedMs) + AfterMs);
    return f;
}

// 100,000 accounts loaded again into the shown main view.
Figure gapLoad(CMainView& view)
{
    warm();
    return standStill([&] {
        view.LoadAllAccounts();
        if (view.AccountList()->rowCount() < ListAccounts)
            fail(QStringLiteral("the main view listed %1 accounts").arg(view.AccountList()->rowCount()));
    });
}

// Another operator's transaction holds the vehicles for 10 s while a
// vehicle's save waits for it (QUERYTIMEOUT is well above that): the wait
// window comes up after half a second and goes when the save is through.
Figure gapLock(const Target& t)
{
    constexpr int HeldMs = 10000;
    const QString holderName = QStringLiteral("benchLockHolder");
    Figure f;
    const QString sim = QString::number(13800000002LL);
    VehicleRecord loaded;
    if (!LoadVehicle(sim, loaded)) {
        fail(QStringLiteral("no vehicle %1").arg(sim));
        return f;
    }
    {
        const ServerAddress a = ParseServerAddress(t.server, QDir::currentPath());
        QSqlDatabase holder = QSqlDatabase::addDatabase(a.driver, holderName);
        if (a.backend == ServerAddress::Odbc) {
            // Qt's ODBC driver would put user and password in unquoted.
            holder.setDatabaseName(a.databaseName + QStringLiteral(";UID=") + OdbcQuoted(t.user)
                                   + QStringLiteral(";PWD=") + OdbcQuoted(t.password));
        } else {
            holder.setDatabaseName(a.databaseName);
            holder.setHostName(a.host);
            if (a.port > 0)
                holder.setPort(a.port);
            holder.setUserName(t.user);
            holder.setPassword(t.password);
        }
        QSqlQuery q(holder);
        const bool held = holder.open()
            && (t.sqlite ? exec(q, QStringLiteral("begin exclusive"))
                         : holder.transaction() && exec(q, QStringLiteral("lock table VehicleInfo in access exclusive mode")));
        QObject releaser; // the release goes with this scope, whenever the save ends
        QTimer::singleShot(HeldMs, &releaser, [&] {
            if (t.sqlite)
                QSqlQuery(holder).exec(QStringLiteral("rollback"));
            else
                holder.rollback();
        });
        qint64 savedAfterMs = 0;
        MergedSave::Outcome outcome = MergedSave::Failed;
        f = standStill([&] {
            QElapsedTimer timer;
            timer.start();
            VehicleRecord typed = loaded;
            typed.licensePlate = QStringLiteral("沪H%1").arg(QRandomGenerator::global()->bounded(100000));
            outcome = SaveVehicleMerged(loaded, typed).outcome;
            savedAfterMs = timer.elapsed();
        });
        if (!held)
            fail(QStringLiteral("no lock: ") + holder.lastError().text());
        else if (outcome != MergedSave::Saved || savedAfterMs < HeldMs - 500)
            fail(QStringLiteral("the save behind the lock: outcome %1 after %2 ms, %3")
                     .arg(int(outcome))
                     .arg(savedAfterMs)
                     .arg(theConnection.LastError()));
        q = QSqlQuery();
        holder.close();
    }
    QSqlDatabase::removeDatabase(holderName);
    return f;
}

bool run(const Target& t, const QStringList& figures)
{
    // As the program starts: the database thread first, then the connection;
    // QUERYTIMEOUT well above the lock gap-lock waits for.
    theConnection.SetQueryTimeout(60);
    DbThread::Start();
    DatabaseWaitWindow::Install();
    if (!theConnection.Connect(t.server, t.user, t.password)) {
        fail(theConnection.LastError());
        DbThread::Stop();
        return false;
    }
    g_bConnected = true;
    // As the login does: the journal opened (and a crash's entries settled)
    // before the first write.
    Journal::Open();
    QTemporaryDir dir;
    // The view logs in when first shown: its connection dialog is answered at once.
    ModalDialogs::SetHandler([](QDialog&) { return 0; });
    std::unique_ptr<CMainView> view;
    auto mainView = [&]() -> CMainView& {
        if (!view) {
            view = std::make_unique<CMainView>(dir.filePath(QStringLiteral("TLConfig.ini")));
            view->OnInitialUpdate();
            view->resize(1200, 800);
            view->show();
            QCoreApplication::processEvents();
            view->LoadAllAccounts();
        }
        return *view;
    };
    bool ok = true;
    for (const QString& name : figures) {
        Figure f;
        if (name == QLatin1String("vehicle-list"))
            f = vehicleList();
        else if (name == QLatin1String("main-accounts"))
            f = mainAccounts(mainView());
        else if (name == QLatin1String("main-click"))
            f = mainClick(mainView());
        else if (name == QLatin1String("sort-text"))
            f = sortFigure(1);
        else if (name == QLatin1String("sort-number"))
            f = sortFigure(0);
        else if (name == QLatin1String("export-accounts"))
            f = exportFigure(t, name, ExportKind::Accounts, dir.path(), ExportRows);
        else if (name == QLatin1String("export-vehicles"))
            f = exportFigure(t, name, ExportKind::Vehicles, dir.path(), ExportRows);
        else if (name == QLatin1String("export-assignments"))
            f = exportFigure(t, name, ExportKind::Assignments, dir.path(), ExportRows);
        else if (name == QLatin1String("export-accounts-zh"))
            f = exportFigure(t, name, ExportKind::Accounts, dir.path(), ChineseAccounts);
        else if (name == QLatin1String("commit"))
            f = commitFigure();
        else if (name == QLatin1String("save"))
            f = saveFigure();
        else if (name == QLatin1String("gap-lock"))
            f = gapLock(t);
        else if (name == QLatin1String("gap-load"))
            f = gapLoad(mainView());
        else
            ok = fail(QStringLiteral("no figure named ") + name);
        if (f.floor > 0)
            std::printf("%s\t%.1f\t%.1f\n", qPrintable(name), f.ours, f.floor);
        std::fflush(stdout);
    }
    MessageBoxes::takeShown();
    view.reset();
    DbThread::Stop();
    return ok;
}

bool memory(const Target& t, const QString& what)
{
    DbThread::Start();
    if (!theConnection.Connect(t.server, t.user, t.password)) {
        fail(theConnection.LastError());
        DbThread::Stop();
        return false;
    }
    QTemporaryDir dir;
    bool ok = true;
    if (what == QLatin1String("vehicle-list")) {
        CVehicleListDialog dialog;
        dialog.show();
        QCoreApplication::processEvents();
        ok = dialog.findChild<CSortableList*>()->rowCount() > ListVehicles;
    } else {
        ExportKind kind;
        ok = ExportKindFromName(what.mid(7).section(QLatin1Char('-'), 0, 0), &kind)
            && DbThread::Call([&] { return ExportToCsv(kind, dir.filePath(QStringLiteral("memory.csv"))).ok(); });
    }
    std::printf("%s\t%.1f\n", qPrintable(what), peakRssMiB());
    DbThread::Stop();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    useOffscreenByDefault();
    QApplication app(argc, argv);
    MessageBoxes::setTestMode(true);
    const QStringList args = app.arguments();
    if (args.size() < 6) {
        std::fprintf(stderr, "usage: bench_ratios prepare|run|memory SERVER USER PASSWORD WHAT...\n");
        return 2;
    }
    Target t{args.at(2), args.at(3), args.at(4), args.at(2).startsWith(QLatin1String("sqlite:"))};
    const QString command = args.at(1);
    bool ok = false;
    if (command == QLatin1String("prepare"))
        ok = prepare(t, args.at(5));
    else if (command == QLatin1String("run"))
        ok = run(t, args.mid(5));
    else if (command == QLatin1String("memory"))
        ok = memory(t, args.at(5));
    return ok ? 0 : 1;
}
