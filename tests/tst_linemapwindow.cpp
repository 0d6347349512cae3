// The line map's window and drawing: opened from both route lists, zoomed,
// panned, hovered and saved as a user would, on SQLite and PostgreSQL.
#include "DialogDriving.h"
#include "SuiteSetup.h"
#include "TestDatabases.h"
#include "routes/LineMapPainter.h"
#include "routes/LineMapWindow.h"
#include "routes/LineStationListDialog.h"
#include "routes/VehicleLineListDialog.h"
#include "ui/MessageBoxes.h"
#include "ui/ModalDialogs.h"
#include "ui/SortableList.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>

using TestDb::Scratch;
using namespace DialogDriving;

namespace {

// A gjstationline row as typed text, so a number column can hold a letter, as 错字站's latitude does.
struct Station
{
    const char* name;
    const char* sim;
    const char* line;
    const char* upDown;
    const char* latitude;
    const char* longitude;
    const char* number;
};

// 71路 runs east along a few streets and back; 苏州站 was typed 1° east (far),
// 错字站 has a letter for a latitude. 72路 must never show on 71路's picture.
const Station kStations[] = {
    {"人民广场", "7101", "71路", "上行", "31.2300", "121.4700", "1"},
    {"南京路", "7102", "71路", "上行", "31.2320", "121.4800", "2"},
    {"外滩", "7103", "71路", "上行", "31.2400", "121.4900", "3"},
    {"错字站", "7104", "71路", "上行", "3l.2410", "121.4950", "4"},
    {"外滩北", "7105", "71路", "下行", "31.2410", "121.4910", "1"},
    {"福州路", "7106", "71路", "下行", "31.2330", "121.4810", "2"},
    {"苏州站", "7107", "71路", "下行", "31.2310", "122.4710", "3"},
    {"虹桥", "7201", "72路", "上行", "31.1900", "121.3300", "1"},
};

// Every station gets the direction 东. Column names are spelled out because the insert gives only
// some of the table's columns.
QStringList fixture()
{
    QStringList sql;
    for (const Station& s : kStations)
        sql << QStringLiteral("insert into gjstationline (stationname, simid, linename, shangxiaxing, latitude, "
                              "longitude, direction, stationnumber) values ('%1', '%2', '%3', '%4', '%5', '%6', "
                              "'东', '%7')")
                   .arg(QString::fromUtf8(s.name), QString::fromUtf8(s.sim), QString::fromUtf8(s.line),
                        QString::fromUtf8(s.upDown), QString::fromUtf8(s.latitude), QString::fromUtf8(s.longitude),
                        QString::fromUtf8(s.number));
    // 71路 has stations and 99路 exists only as a vehicle line, so double-clicking it meets a line
    // with no stations.
    sql << QStringLiteral("insert into gjvehicleline (simid, linename) values ('13900000071', '71路')")
        << QStringLiteral("insert into gjvehicleline (simid, linename) values ('13900000099', '99路')");
    return sql;
}

// The row of LineMap::rows holding the station of `sim`.
int rowOf(const LineGeometry::LineMap& map, const QString& sim)
{
    // This returns -1 when no row carries the SIM, which is also what HighlightRow reports when
    // nothing is marked.
    for (int r = 0; r < map.rows.size(); ++r)
        if (map.rows[r].simId == sim)
            return r;
    return -1;
}

QPointF screenOfRow(const CLineMapView& view, const LineGeometry::LineMap& map, int row)
{
    // Only placed stations have ground points. Asking for an undrawn row ends the run through
    // qFatal instead of returning a made-up point.
    for (const LineGeometry::PlacedStation& p : map.placed)
        if (p.row == row)
            return LineMapPainter::ToScreen(view.CurrentView(), view.PictureSize(), p.ground);
    qFatal("station row %d is not drawn", row);
    return {};
}

// This is a plain Euclidean distance against the bound. Callers pass screen points and ground
// points alike.
bool near(QPointF a, QPointF b, double metres) { return std::hypot(a.x() - b.x(), a.y() - b.y()) <= metres; }

void sendWheel(QWidget* widget, QPointF at, int angle)
{
    // The vertical angle delta is in Qt's eighths of a degree, where 120 is one notch; 240 is two
    // notches.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &wheel);
}

void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // Press and release report the left button as the one that changed, moves report none, and
    // `buttons` is what is held during the event.
    QMouseEvent event(type, at, widget->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The tooltip shown after the pointer rests at `at`.
QString hoverText(QWidget* widget, QPointF at)
{
    // The help event is delivered synchronously. The tooltip's visibility and text are read
    // straight afterwards, so a tooltip left from an earlier call would be read instead.
    QHelpEvent help(QEvent::ToolTip, at.toPoint(), widget->mapToGlobal(at.toPoint()));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Answers the save dialog with `path`, the way the exports' tests do.
void answerSaveDialog(const QString& path)
{
    // The handler assumes the next modal dialog is a file dialog; any other dialog would make
    // dynamic_cast throw std::bad_cast.
    ModalDialogs::SetHandler([path](QDialog& dialog) {
        auto& files = dynamic_cast<QFileDialog&>(dialog);
        files.selectFile(path);
        return int(QDialog::Accepted);
    });
}

// Each row is name, SIM, up/down, latitude, longitude and number. The line name and direction are
// fixed, and the map is built straight from records, with no database involved.
LineGeometry::LineMap smallLine(const QList<QStringList>& rows)
{
    QVector<RouteStore::StationRecord> records;
    for (const QStringList& r : rows)
        records.append({r[0], r[1], QStringLiteral("试验线"), r[2], r[3], r[4], QStringLiteral("东"), r[5]});
    return LineGeometry::Build(QStringLiteral("试验线"), records);
}

} // namespace

// These tests drive the real dialogs and drawing code against the fixture on both backends. The
// suite first moves onto the database thread and leaves it at the end.
class TestLineMapWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { SuiteSetup::runOnDatabaseThread(); }
    void cleanupTestCase() { SuiteSetup::leaveDatabaseThread(); }
    void initTestCase_data() { TestDb::addBackendRows({TestDb::Sqlite, TestDb::PostgreSql}); }
    void init();
    void cleanup();

    void stationListOpensTheSelectedStationsLine();
    void vehicleLineDoubleClickOpensItsLine();
    void zoomKeepsThePointerPanFollowsTheDragFitRestores();
    void hoveringADotShowsItsRow();
    void findingsListTheUndrawnAndTheSuspicious();
    void savingWritesTheChosenFormat_data();
    void savingWritesTheChosenFormat();
    void dotsLieWhereToScreenSays();
    void onePointStillHasAScale();

private:
    std::unique_ptr<Scratch> m_db;
};

void TestLineMapWindow::init()
{
    QString error;
    m_db = SuiteSetup::connectedScratch(fixture(), &error);
    TOLVANE_REQUIRE_SCRATCH(*m_db);
    // The scratch database is checked by TOLVANE_REQUIRE_SCRATCH before any loading error is
    // looked at.
    QVERIFY2(error.isEmpty(), qPrintable(error));
}

void TestLineMapWindow::cleanup()
{
    // The tooltip is hidden so that the next test's hoverText cannot read one left over from this
    // test.
    QToolTip::hideText();
    // Closing the scratch database must report no problems.
    QCOMPARE(SuiteSetup::closeScratch(m_db), QStringList());
}

void TestLineMapWindow::stationListOpensTheSelectedStationsLine()
{
    CLineStationListDialog dialog;
    auto* list = child<CSortableList>(dialog, "stations");

    // With no station selected the button only explains itself, and no map window opens.
    list->clearSelection();
    click(dialog, "lineMap");
    QCOMPARE(shownTexts(), QStringList({"请先选择一个站点，再看它所在线路的线路图！"}));

    QString title;
    QStringList sims;
    QString highlighted;
    // The window is modal. The handler reads its title, rows and highlighted station while it is
    // open, then closes it with Escape.
    ModalDialogs::SetHandler([&](QDialog& opened) {
        auto& window = dynamic_cast<CLineMapWindow&>(opened);
        title = window.windowTitle();
        for (const RouteStore::StationRecord& s : window.Map().rows)
            sims << s.simId;
        const int row = child<CLineMapView>(window, "picture")->HighlightRow();
        highlighted = row >= 0 ? window.Map().rows[row].simId : QString();
        return answerWindow(window, QStringLiteral("escape"));
    });
    // Column 1 holds the SIM in the station list.
    selectRow(list, int(listColumn(list, 1).indexOf(QStringLiteral("7102"))));
    click(dialog, "lineMap");
    QCOMPARE(title, QStringLiteral("线路图 - 71路"));
    sims.sort();
    // Sorted, because the window's row order is not under test. 7104 is listed although its
    // latitude cannot be read; no 72路 station appears.
    QCOMPARE(sims, QStringList({"7101", "7102", "7103", "7104", "7105", "7106", "7107"}));
    // The station chosen in the list is the one marked on the map.
    QCOMPARE(highlighted, QStringLiteral("7102"));
}

void TestLineMapWindow::vehicleLineDoubleClickOpensItsLine()
{
    CVehicleLineListDialog dialog;
    // A double click needs a shown, exposed widget to land on.
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto* list = child<CSortableList>(dialog, "vehicleLines");
    QStringList titles;
    ModalDialogs::SetHandler([&](QDialog& opened) {
        titles << opened.windowTitle();
        return answerWindow(opened, QStringLiteral("close"));
    });

    // Column 1 holds the line name in the vehicle-line list.
    doubleClickRow(list, int(listColumn(list, 1).indexOf(QStringLiteral("71路"))));
    QCOMPARE(titles, QStringList({"线路图 - 71路"}));

    // A line without stations, or stations that cannot be read, is told: no
    // empty picture that looks like a drawing gone wrong.
    doubleClickRow(list, int(listColumn(list, 1).indexOf(QStringLiteral("99路"))));
    QCOMPARE(shownTexts(), QStringList({"线路99路还没有站点！"}));
    // Dropping the table turns the next open into a read failure rather than an empty line.
    QVERIFY(m_db->exec({QStringLiteral("drop table gjstationline")}));
    doubleClickRow(list, int(listColumn(list, 1).indexOf(QStringLiteral("71路"))));
    QCOMPARE(shownTexts(), QStringList({"读取线路71路的站点失败！"}));
    // Neither refusal opened a window; only the first double click did.
    QCOMPARE(titles.size(), 1);
}

void TestLineMapWindow::zoomKeepsThePointerPanFollowsTheDragFitRestores()
{
    // An empty second argument opens the line with no station marked.
    CLineMapWindow window(QStringLiteral("71路"), {});
    QVERIFY(window.Loaded());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = child<CLineMapView>(window, "picture");
    const LineMapPainter::View fitted = view->CurrentView();
    const QSizeF size = view->PictureSize();
    // The window starts fitted: its view has the same centre as Fit computed on the same size.
    QCOMPARE(fitted.centre, LineMapPainter::Fit(window.Map(), size).centre);

    // Two notches in about a point off the centre: that ground point stays.
    const QPointF pointer(size.width() * 0.3, size.height() * 0.7);
    const QPointF ground = LineMapPainter::ToGround(fitted, size, pointer);
    // 240 is two notches. Each notch divides metres per pixel by 1.25, so 10 m/px becomes 8, then
    // 6.4.
    sendWheel(view, pointer, 240);
    QVERIFY(std::abs(view->CurrentView().metresPerPixel - fitted.metresPerPixel / (1.25 * 1.25)) < 1e-9);
    // The zoom is taken about the pointer, so the ground point under it stays put to within 1e-6.
    QVERIFY(near(LineMapPainter::ToGround(view->CurrentView(), size, pointer), ground, 1e-6));

    // A drag moves the ground under the pointer with it.
    const QPointF from(200, 150), to(260, 110);
    const QPointF grabbed = LineMapPainter::ToGround(view->CurrentView(), size, from);
    // Press, two moves and release. After the drag, the ground grabbed at `from` must lie under
    // `to`.
    sendMouse(view, QEvent::MouseButtonPress, from, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(view, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(view, QEvent::MouseButtonRelease, to, Qt::NoButton);
    QVERIFY(near(LineMapPainter::ToGround(view->CurrentView(), size, to), grabbed, 1e-6));

    // The fit button restores the fitted centre and scale exactly, not just approximately.
    click(window, "fit");
    QCOMPARE(view->CurrentView().centre, fitted.centre);
    QCOMPARE(view->CurrentView().metresPerPixel, fitted.metresPerPixel);

    // Escape closes the window as in any desktop program.
    QTest::keyClick(view, Qt::Key_Escape);
    QVERIFY(!window.isVisible());
}

void TestLineMapWindow::hoveringADotShowsItsRow()
{
    CLineMapWindow window(QStringLiteral("71路"), {});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* view = child<CLineMapView>(window, "picture");
    const int row = rowOf(window.Map(), QStringLiteral("7102"));
    // Fitted around 苏州站 too, 7102 lies on its neighbour 7106: the user
    // zooms in on it first.
    sendWheel(view, screenOfRow(*view, window.Map(), row), 120 * 20);
    // The dot's position is read again from the view as it now stands.
    const QPointF dot = screenOfRow(*view, window.Map(), row);

    // Every column under the station list's own header.
    CLineStationListDialog stations;
    auto* list = child<CSortableList>(stations, "stations");
    const int listRowOf7102 = int(listColumn(list, 1).indexOf(QStringLiteral("7102")));
    QStringList expected;
    for (int c = 0; c < list->model()->columnCount(); ++c)
        expected << list->model()->headerData(c, Qt::Horizontal).toString() + QStringLiteral("：")
                        + list->ItemText(listRowOf7102, c);
    // A point 2 px right of and 1 px above the dot still counts as hovering that station.
    QCOMPARE(hoverText(view, dot + QPointF(2, -1)), expected.join(QLatin1Char('\n')));

    // Far from every dot: the tooltip goes.
    const QPointF empty(view->width() - 5, view->height() / 2.0);
    QHelpEvent help(QEvent::ToolTip, empty.toPoint(), view->mapToGlobal(empty.toPoint()));
    QApplication::sendEvent(view, &help);
    // QTRY_VERIFY waits, because the tooltip may close only after further events are processed.
    QTRY_VERIFY(!QToolTip::isVisible());
}

void TestLineMapWindow::findingsListTheUndrawnAndTheSuspicious()
{
    CLineMapWindow window(QStringLiteral("71路"), {});
    // Each finding reads "name (number)", SIM and verdict, and has a fourth column that must not
    // be empty.
    auto* findings = child<QTreeWidget>(window, "findings");
    auto* view = child<CLineMapView>(window, "picture");
    QStringList shown;
    for (int i = 0; i < findings->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = findings->topLevelItem(i);
        shown << QStringLiteral("%1/%2/%3").arg(item->text(0), item->text(1), item->text(2));
    }
    // 7104's latitude "3l.2410" cannot be read, so it is undrawn. 7107 lies 1° east, so it is
    // drawn and flagged with a red circle.
    QVERIFY2(shown.contains(QStringLiteral("错字站 (4)/7104/未画出")), qPrintable(shown.join(u',')));
    QVERIFY2(shown.contains(QStringLiteral("苏州站 (3)/7107/可疑（红圈）")), qPrintable(shown.join(u',')));
    for (int i = 0; i < findings->topLevelItemCount(); ++i)
        QVERIFY(!findings->topLevelItem(i)->text(3).isEmpty());

    // Selecting a drawn finding points at its dot; an undrawn one has none.
    findings->setCurrentItem(findings->topLevelItem(int(shown.indexOf(QStringLiteral("苏州站 (3)/7107/可疑（红圈）")))));
    QCOMPARE(view->HighlightRow(), rowOf(window.Map(), QStringLiteral("7107")));
    findings->setCurrentItem(findings->topLevelItem(int(shown.indexOf(QStringLiteral("错字站 (4)/7104/未画出")))));
    QCOMPARE(view->HighlightRow(), -1);
}

void TestLineMapWindow::savingWritesTheChosenFormat_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("svg") << "71.svg" << "完成导出";
    QTest::newRow("png") << "71.png" << "完成导出";
    // An unsupported suffix is refused with a message instead of being written in some other
    // format.
    QTest::newRow("other suffix") << "71.bmp" << "不支持的图片格式：.bmp。请使用 .svg 或 .png 文件名。";
}

void TestLineMapWindow::savingWritesTheChosenFormat()
{
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Each data row writes into its own temporary folder, so no file from another row can be
    // mistaken for this one.
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    CLineMapWindow window(QStringLiteral("71路"), {});
    // The answer is set before the click, because the save dialog is modal and the click returns
    // only after it is handled.
    answerSaveDialog(path);
    click(window, "save");
    QCOMPARE(shownTexts(), QStringList({message}));

    if (name.endsWith(QLatin1String(".bmp"))) {
        // The refusal leaves no file behind.
        QVERIFY(!QFile::exists(path));
    } else if (name.endsWith(QLatin1String(".svg"))) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString svg = QString::fromUtf8(file.readAll());
        QVERIFY(svg.contains(QLatin1String("<svg")));
        // Each name as text of its own (Qt writes a label's Han and Latin
        // runs as separate text elements).
        for (const LineGeometry::PlacedStation& p : window.Map().placed) {
            const QString name = window.Map().rows[p.row].stationName;
            // Each station's name must appear as the whole content of a text element.
            QVERIFY2(svg.contains(QLatin1Char('>') + name + QLatin1String("</text>")), qPrintable(name));
        }
    } else {
        const QImage image(path);
        // The saved PNG has a fixed size, whatever size the window is.
        QCOMPARE(image.size(), CLineMapWindow::SavedImageSize());
    }
}

void TestLineMapWindow::dotsLieWhereToScreenSays()
{
    // Three stations up, two down, each route in its own colour.
    const LineGeometry::LineMap line = smallLine({
        {"甲", "1", "上行", "30.000", "120.000", "1"},
        {"乙", "2", "上行", "30.010", "120.020", "2"},
        {"丙", "3", "上行", "30.020", "120.010", "3"},
        {"丁", "4", "下行", "30.005", "120.030", "1"},
        {"戊", "5", "下行", "30.015", "120.000", "2"},
    });
    // All five rows have readable coordinates, so all five are placed.
    QCOMPARE(line.placed.size(), 5);
    const QSize size(480, 360);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    const LineMapPainter::View view = LineMapPainter::Fit(line, QSizeF(size));
    {
        // The painter is scoped so that it finishes before any pixel is read back.
        QPainter painter(&image);
        LineMapPainter::Paint(painter, QSizeF(size), line, view);
    }
    for (int r = 0; r < line.routes.size(); ++r) {
        for (int p : line.routes[r].placed) {
            const QPoint at = LineMapPainter::ToScreen(view, QSizeF(size), line.placed[p].ground).toPoint();
            QVERIFY(QRect(QPoint(0, 0), size).contains(at));
            // The pixel at each dot's projected centre carries its route's colour, which shows the
            // dot sits where ToScreen says, above the lines.
            QCOMPARE(image.pixelColor(at).rgb(), LineMapPainter::RouteColour(r).rgb());
        }
    }
    // The two routes must be told apart by colour.
    QVERIFY(LineMapPainter::RouteColour(0) != LineMapPainter::RouteColour(1));
}

void TestLineMapWindow::onePointStillHasAScale()
{
    // One station, or every station on one point, must not make the scale
    // zero or infinite; and the dot stays under the picture's centre.
    for (const LineGeometry::LineMap& line :
         {smallLine({{"甲", "1", "上行", "30.0", "120.0", "1"}}),
          smallLine({{"甲", "1", "上行", "30.0", "120.0", "1"}, {"乙", "2", "上行", "30.0", "120.0", "2"}})}) {
        // Fitting one point gives zero extent, which could make the scale zero or infinite.
        const LineMapPainter::View view = LineMapPainter::Fit(line, QSizeF(400, 300));
        QVERIFY(std::isfinite(view.metresPerPixel) && view.metresPerPixel > 0);
        // The single dot, or both stacked dots, sits at the centre of the 400×300 picture, (200,
        // 150).
        QVERIFY(near(LineMapPainter::ToScreen(view, QSizeF(400, 300), line.placed[0].ground), QPointF(200, 150), 1e-6));
    }
}

QTEST_MAIN(TestLineMapWindow)
#include "tst_linemapwindow.moc"
