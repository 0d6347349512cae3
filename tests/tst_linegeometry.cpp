// The line map's geometry on plain values: where stations land, how typed
// coordinates read, which stations cannot be drawn or look mistyped, and the
// add dialog's warnings.
#include "routes/LineGeometry.h"

#include <QSet>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace LineGeometry;
using RouteStore::StationRecord;

namespace {
// "name|upDown|latitude|longitude|sequence": the fields the geometry reads.
StationRecord station(const QString& compact)
{
    const QStringList f = compact.split(QLatin1Char('|'));
    StationRecord s;
    s.stationName = f.value(0);
    s.simId = QStringLiteral("1380000") + QString::number(qHash(f.value(0)) % 10000);
    s.lineName = QStringLiteral("1路");
    s.upDown = f.value(1);
    s.latitude = f.value(2);
    s.longitude = f.value(3);
    s.stationNumber = f.value(4);
    return s;
}

QVector<StationRecord> stations(const QStringList& compact)
{
    QVector<StationRecord> out;
    for (const QString& c : compact)
        out << station(c);
    return out;
}

// Names of the placed stations, ordered by one ground coordinate.
QStringList orderedBy(const LineMap& map, bool eastward)
{
    QVector<PlacedStation> placed = map.placed;
    std::sort(placed.begin(), placed.end(), [eastward](const PlacedStation& a, const PlacedStation& b) {
        return eastward ? a.ground.x() < b.ground.x() : a.ground.y() < b.ground.y();
    });
    QStringList names;
    for (const PlacedStation& p : placed)
        names << map.rows[p.row].stationName;
    return names;
}

// Each finding as "name drawn|not drawn: reason".
QStringList findingTexts(const LineMap& map)
{
    QStringList out;
    for (const Finding& f : map.findings)
        out << map.rows[f.row].stationName + (f.drawn ? QStringLiteral(" 画出：") : QStringLiteral(" 未画出：")) + f.reason;
    return out;
}

// Each route as "upDown:name,name".
QStringList routeTexts(const LineMap& map)
{
    QStringList out;
    for (const Route& r : map.routes) {
        QStringList names;
        for (int k : r.placed)
            names << map.rows[map.placed[k].row].stationName;
        out << r.upDown + QLatin1Char(':') + names.join(QLatin1Char(','));
    }
    return out;
}

// A stretch of the Yan'an road line in Shanghai, as typed.
const QStringList kShanghai = {
    QStringLiteral("人民广场|上行|31.2335|121.4754|4"),   QStringLiteral("虹桥火车站|上行|31.1942|121.3205|1"),
    QStringLiteral("陆家嘴|上行|31.2397|121.4998|5"),     QStringLiteral("静安寺|上行|31.2235|121.4454|3"),
    QStringLiteral("中山公园|上行|31.2187|121.4166|2"),   QStringLiteral("徐家汇|下行|31.1946|121.4365|1"),
};
} // namespace

class TestLineGeometry : public QObject
{
    Q_OBJECT

private slots:
    void projectionKeepsCompassOrder_data();
    void projectionKeepsCompassOrder();
    void distancesOfKnownPlaces_data();
    void distancesOfKnownPlaces();
    void scaleBarChoosesARoundLength_data();
    void scaleBarChoosesARoundLength();
    void scaleBarMeasuresAKnownDistance();
    void coordinateReadings_data();
    void coordinateReadings();
    void findingsNameTheirReason_data();
    void findingsNameTheirReason();
    void routesGroupAndOrder_data();
    void routesGroupAndOrder();
    void addWarnings_data();
    void addWarnings();
};

void TestLineGeometry::projectionKeepsCompassOrder_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("westToEast");
    QTest::addColumn<QStringList>("southToNorth");
    QTest::newRow("Shanghai") << kShanghai
                              << QStringList{"虹桥火车站", "中山公园", "徐家汇", "静安寺", "人民广场", "陆家嘴"}
                              << QStringList{"虹桥火车站", "徐家汇", "中山公园", "静安寺", "人民广场", "陆家嘴"};
    // South of the equator: the more negative latitude is further south.
    QTest::newRow("Sydney") << QStringList{"Central|上行|-33.8830|151.2063|1", "Circular Quay|上行|-33.8611|151.2112|2",
                                           "Kings Cross|上行|-33.8745|151.2227|3", "Wynyard|上行|-33.8657|151.2055|4",
                                           "Bondi Junction|上行|-33.8914|151.2500|5", "Town Hall|上行|-33.8732|151.2069|6"}
                            << QStringList{"Wynyard", "Central", "Town Hall", "Circular Quay", "Kings Cross", "Bondi Junction"}
                            << QStringList{"Bondi Junction", "Central", "Kings Cross", "Town Hall", "Wynyard", "Circular Quay"};
    // Across the prime meridian: west longitudes are negative.
    QTest::newRow("London") << QStringList{"Stratford|下行|51.5416|-0.0042|1", "Paddington|下行|51.5154|-0.1755|2",
                                           "Woolwich|下行|51.4900|0.0691|3", "Oxford Circus|下行|51.5152|-0.1415|4",
                                           "North Greenwich|下行|51.5005|0.0039|5", "Kings Cross|下行|51.5308|-0.1238|6"}
                            << QStringList{"Paddington", "Oxford Circus", "Kings Cross", "Stratford", "North Greenwich", "Woolwich"}
                            << QStringList{"Woolwich", "North Greenwich", "Oxford Circus", "Paddington", "Kings Cross", "Stratford"};
}

void TestLineGeometry::projectionKeepsCompassOrder()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, westToEast);
    QFETCH(QStringList, southToNorth);
    const LineMap map = Build(QStringLiteral("1路"), stations(rows));
    QCOMPARE(map.placed.size(), rows.size());
    QCOMPARE(orderedBy(map, true), westToEast);
    QCOMPARE(orderedBy(map, false), southToNorth);

    // Distances on the picture are the distances on the ground, within 1%,
    // in every direction; the origin is the stations' mean point.
    QPointF sum;
    for (const PlacedStation& a : map.placed) {
        sum += a.ground;
        QVERIFY(map.groundBounds.adjusted(-0.01, -0.01, 0.01, 0.01).contains(a.ground));
        for (const PlacedStation& b : map.placed) {
            const double onGround = DistanceMetres(a.latitude, a.longitude, b.latitude, b.longitude);
            const QPointF d = a.ground - b.ground;
            QVERIFY(std::abs(std::hypot(d.x(), d.y()) - onGround) <= 0.01 * onGround + 1e-6);
        }
    }
    QVERIFY(std::abs(sum.x()) < 1e-6 && std::abs(sum.y()) < 1e-6);
}

void TestLineGeometry::distancesOfKnownPlaces_data()
{
    QTest::addColumn<double>("lat1");
    QTest::addColumn<double>("lon1");
    QTest::addColumn<double>("lat2");
    QTest::addColumn<double>("lon2");
    QTest::addColumn<double>("metres");
    QTest::newRow("one degree of latitude") << 31.0 << 121.0 << 32.0 << 121.0 << 111195.0;
    QTest::newRow("one degree of longitude on the equator") << 0.0 << 10.0 << 0.0 << 11.0 << 111195.0;
    // Half as long where the cosine of the latitude is one half.
    QTest::newRow("one degree of longitude at 60 north") << 60.0 << 10.0 << 60.0 << 11.0 << 55596.0;
    QTest::newRow("Beijing to Shanghai") << 39.9042 << 116.4074 << 31.2304 << 121.4737 << 1067000.0;
    QTest::newRow("the same place") << 31.2304 << 121.4737 << 31.2304 << 121.4737 << 0.0;
}

void TestLineGeometry::distancesOfKnownPlaces()
{
    QFETCH(double, lat1);
    QFETCH(double, lon1);
    QFETCH(double, lat2);
    QFETCH(double, lon2);
    QFETCH(double, metres);
    const double d = DistanceMetres(lat1, lon1, lat2, lon2);
    QVERIFY2(std::abs(d - metres) <= 0.005 * metres, qPrintable(QString::number(d)));
    QCOMPARE(DistanceMetres(lat2, lon2, lat1, lon1), d);
}

void TestLineGeometry::scaleBarChoosesARoundLength_data()
{
    QTest::addColumn<double>("metresPerPixel");
    QTest::addColumn<double>("maxPixels");
    QTest::addColumn<double>("metres");
    QTest::addColumn<QString>("label");
    QTest::newRow("100 m") << 1.0 << 150.0 << 100.0 << "100 米";
    QTest::newRow("200 m") << 3.0 << 100.0 << 200.0 << "200 米";
    QTest::newRow("500 m") << 7.0 << 80.0 << 500.0 << "500 米";
    QTest::newRow("an exact power of ten") << 10.0 << 100.0 << 1000.0 << "1 公里";
    QTest::newRow("2 km") << 20.0 << 120.0 << 2000.0 << "2 公里";
    QTest::newRow("5 km") << 40.0 << 150.0 << 5000.0 << "5 公里";
    QTest::newRow("100 km") << 1000.0 << 120.0 << 100000.0 << "100 公里";
    QTest::newRow("closer than a metre") << 0.004 << 150.0 << 0.5 << "0.5 米";
    QTest::newRow("no scale") << 0.0 << 150.0 << 0.0 << "";
    QTest::newRow("no room") << 5.0 << 0.0 << 0.0 << "";
}

void TestLineGeometry::scaleBarChoosesARoundLength()
{
    QFETCH(double, metresPerPixel);
    QFETCH(double, maxPixels);
    QFETCH(double, metres);
    QFETCH(QString, label);
    const ScaleBar bar = ChooseScaleBar(metresPerPixel, maxPixels);
    QCOMPARE(bar.label, label);
    QVERIFY(std::abs(bar.metres - metres) <= 1e-9 * metres);
    if (metres > 0) {
        QVERIFY(bar.pixels <= maxPixels);
        QVERIFY(bar.pixels > maxPixels / 5.0); // the next round length down would be too short
        QVERIFY(std::abs(bar.pixels * metresPerPixel - bar.metres) <= 1e-9 * bar.metres);
    }
}

// Read off the picture with its scale bar, the way from 人民广场 to 陆家嘴
// is the great-circle distance within 1%, at any zoom.
void TestLineGeometry::scaleBarMeasuresAKnownDistance()
{
    const LineMap map = Build(QStringLiteral("1路"), stations(kShanghai));
    const PlacedStation& from = map.placed[0]; // 人民广场
    const PlacedStation& to = map.placed[2];   // 陆家嘴
    QCOMPARE(map.rows[to.row].stationName, QStringLiteral("陆家嘴"));
    const double known = DistanceMetres(from.latitude, from.longitude, to.latitude, to.longitude);
    QVERIFY(known > 2400 && known < 2600);
    for (const double metresPerPixel : {0.5, 3.7, 12.0, 80.0}) {
        const QPointF d = (to.ground - from.ground) / metresPerPixel;
        const ScaleBar bar = ChooseScaleBar(metresPerPixel, 150.0);
        const double measured = std::hypot(d.x(), d.y()) / bar.pixels * bar.metres;
        QVERIFY2(std::abs(measured - known) <= 0.01 * known, qPrintable(QString::number(measured)));
    }
}

void TestLineGeometry::coordinateReadings_data()
{
    QTest::addColumn<bool>("latitude");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("reason");
    const auto ok = [](const char* name, bool latitude, const QString& typed, double value) {
        QTest::newRow(name) << latitude << typed << true << value << QString();
    };
    const auto bad = [](const char* name, bool latitude, const QString& typed, const QString& reason) {
        QTest::newRow(name) << latitude << typed << false << 0.0 << reason;
    };
    ok("latitude", true, "31.2304", 31.2304);
    ok("blanks around", false, " \t121.4737 ", 121.4737);
    ok("a sign", true, "+31.5", 31.5);
    ok("negative", false, "-0.1755", -0.1755);
    ok("no whole part", true, "-.5", -0.5);
    ok("a trailing point", true, "5.", 5.0);
    ok("north pole", true, "90", 90.0);
    ok("south pole", true, "-90", -90.0);
    ok("date line east", false, "180", 180.0);
    ok("date line west", false, "-180.0", -180.0);
    bad("empty latitude", true, "", "纬度为空");
    bad("blank longitude", false, "   ", "经度为空");
    bad("two points", true, "31.2.3", "纬度不是数字：31.2.3");
    bad("letters", false, "abc", "经度不是数字：abc");
    bad("full-width digits", true, "１２", "纬度不是数字：１２");
    bad("nan", true, "nan", "纬度不是数字：nan");
    bad("inf", false, "inf", "经度不是数字：inf");
    bad("-inf", false, "-inf", "经度不是数字：-inf");
    bad("an exponent", true, "3e1", "纬度不是数字：3e1");
    bad("a comma for the point", false, "121,47", "经度不是数字：121,47");
    bad("hexadecimal", false, "0x1A", "经度不是数字：0x1A");
    bad("a point alone", true, ".", "纬度不是数字：.");
    bad("a degree sign", true, "31.2°", "纬度不是数字：31.2°");
    bad("a blank inside", false, "121 47", "经度不是数字：121 47");
    bad("past the north pole", true, "90.0001", "纬度超出范围（-90～90）：90.0001");
    bad("past the south pole", true, "-91", "纬度超出范围（-90～90）：-91");
    bad("past the date line", false, "180.5", "经度超出范围（-180～180）：180.5");
    bad("far past it", false, "-99999999999999999999", "经度超出范围（-180～180）：-99999999999999999999");
}

void TestLineGeometry::coordinateReadings()
{
    QFETCH(bool, latitude);
    QFETCH(QString, typed);
    QFETCH(bool, ok);
    QFETCH(double, value);
    QFETCH(QString, reason);
    const Reading r = latitude ? ReadLatitude(typed) : ReadLongitude(typed);
    QCOMPARE(r.reason, reason);
    QCOMPARE(r.ok, ok);
    QCOMPARE(r.value, value);
}

void TestLineGeometry::findingsNameTheirReason_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("findings");
    QTest::addColumn<int>("placed");

    QTest::newRow("clean line") << kShanghai << QStringList() << 6;
    QTest::newRow("undrawable, one finding per field")
        << QStringList{"甲|上行|31.2|121.4|1", "乙|上行||121.4|2", "丙|上行|abc|xyz|3", "丁|上行|95|200|4",
                       "戊|上行|121.4|31.2|5"}
        << QStringList{"乙 未画出：纬度为空", "丙 未画出：纬度不是数字：abc", "丙 未画出：经度不是数字：xyz",
                       "丁 未画出：纬度超出范围（-90～90）：95", "丁 未画出：经度超出范围（-180～180）：200",
                       "戊 未画出：纬度超出范围（-90～90）：121.4"}
        << 1;
    // 0.6 degrees north of four stations at one place: 66.7 km from their
    // median point; 0.36 degrees (40 km) is near enough.
    QTest::newRow("far from the median point")
        << QStringList{"甲|上行|31.2|121.4|1", "乙|上行|31.2|121.4|2", "丙|上行|31.8|121.4|3", "丁|上行|31.2|121.4|4",
                       "戊|上行|31.56|121.4|5", "己|上行|31.2|121.4|6"}
        << QStringList{"丙 画出：离线路中位点 66.7 公里（超过 50 公里）"} << 6;
    QTest::newRow("the same number twice in one group, not across groups")
        << QStringList{"甲|上行|31.2|121.4|1", "乙|上行|31.2|121.4|2", "丙|上行|31.2|121.4|02", "丁|上行|31.2|121.4|3",
                       "戊|下行|31.2|121.4|2", "己|下行|31.2|121.4|1"}
        << QStringList{"乙 画出：上行站点序号重复：2", "丙 画出：上行站点序号重复：2"} << 6;
    // A line may number from 0 or from 1: nothing is missing before the first.
    QTest::newRow("gaps, told at the station after them")
        << QStringList{"甲|上行|31.2|121.4|1", "乙|上行|31.2|121.4|2", "丙|上行|31.2|121.4|5", "丁|下行|31.2|121.4|3",
                       "戊|下行|31.2|121.4|5", "己|环线|31.2|121.4|0", "庚|环线|31.2|121.4|1"}
        << QStringList{"丙 画出：上行站点序号不连续：缺少 3～4", "戊 画出：下行站点序号不连续：缺少 4"} << 7;
    QTest::newRow("a sequence number that is not a whole number")
        << QStringList{"甲|上行|31.2|121.4|1", "乙|上行|31.2|121.4|1.5", "丙|上行|31.2|121.4|二", "丁|上行|31.2|121.4|",
                       "戊|上行|31.2|121.4|2", "己|上行|31.2|121.4|3.0"}
        << QStringList{"乙 画出：站点序号不是整数：1.5", "丙 画出：站点序号不是整数：二", "丁 画出：站点序号为空"} << 6;
    // An undrawn station still holds its number: no gap where it stands,
    // and its own clash is listed with it.
    QTest::newRow("an undrawn station's number counts")
        << QStringList{"甲|上行|31.2|121.4|1", "乙|上行||121.4|2", "丙|上行|31.2|121.4|3", "丁|上行|x|121.4|3"}
        << QStringList{"乙 未画出：纬度为空", "丙 画出：上行站点序号重复：3", "丁 未画出：纬度不是数字：x",
                       "丁 未画出：上行站点序号重复：3"}
        << 2;
    QTest::newRow("no stations") << QStringList() << QStringList() << 0;
}

void TestLineGeometry::findingsNameTheirReason()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, findings);
    QFETCH(int, placed);
    const LineMap map = Build(QStringLiteral("1路"), stations(rows));
    QCOMPARE(map.lineName, QStringLiteral("1路"));
    QCOMPARE(map.rows.size(), rows.size());
    QCOMPARE(findingTexts(map), findings);
    QCOMPARE(map.placed.size(), placed);

    // No row is dropped: each is placed, or listed as not drawn.
    QSet<int> placedRows;
    for (const PlacedStation& p : map.placed)
        placedRows << p.row;
    QSet<int> accounted = placedRows;
    for (const Finding& f : map.findings) {
        QCOMPARE(placedRows.contains(f.row), f.drawn);
        accounted << f.row;
    }
    QCOMPARE(accounted.size(), rows.size());
    // A drawn station carries its suspicions for the picture.
    for (const PlacedStation& p : map.placed) {
        QStringList own;
        for (const Finding& f : map.findings)
            if (f.row == p.row)
                own << f.reason;
        QCOMPARE(p.suspicions, own);
    }
}

void TestLineGeometry::routesGroupAndOrder_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("routes");
    QTest::newRow("up, down, then others as they first appear")
        << QStringList{"甲|环线|31.2|121.4|1", "乙|下行|31.2|121.4|1", "丙|夜班|31.2|121.4|1", "丁|上行|31.2|121.4|1",
                       "戊|环线|31.2|121.4|2"}
        << QStringList{"上行:丁", "下行:乙", "环线:甲,戊", "夜班:丙"};
    QTest::newRow("numbers in numeric order, not text order")
        << QStringList{"十|上行|31.2|121.4|10", "九|上行|31.2|121.4|9", "一|上行|31.2|121.4|1", "二|上行|31.2|121.4|02"}
        << QStringList{"上行:一,二,九,十"};
    QTest::newRow("blanks around the up/down text")
        << QStringList{"甲|上行|31.2|121.4|1", "乙| 上行 |31.2|121.4|2"} << QStringList{"上行:甲,乙"};
    QTest::newRow("undrawn stations are passed over")
        << QStringList{"甲|上行|31.2|121.4|1", "乙|上行||121.4|2", "丙|上行|31.2|121.4|3", "丁|下行|x|121.4|1"}
        << QStringList{"上行:甲,丙"};
    QTest::newRow("unnumbered stations after the numbered, in row order")
        << QStringList{"甲|上行|31.2|121.4|", "乙|上行|31.2|121.4|2", "丙|上行|31.2|121.4|x", "丁|上行|31.2|121.4|1.5"}
        << QStringList{"上行:丁,乙,甲,丙"};
    QTest::newRow("an empty up/down text is a group too")
        << QStringList{"甲||31.2|121.4|1", "乙|下行|31.2|121.4|1"} << QStringList{"下行:乙", ":甲"};
}

void TestLineGeometry::routesGroupAndOrder()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, routes);
    QCOMPARE(routeTexts(Build(QStringLiteral("1路"), stations(rows))), routes);
}

void TestLineGeometry::addWarnings_data()
{
    QTest::addColumn<QString>("latitude");
    QTest::addColumn<QString>("longitude");
    QTest::addColumn<QString>("swapped");
    QTest::addColumn<QString>("far");
    const QString swapped = QStringLiteral("纬度 121.4737 超出范围（-90～90），经度 31.2304 却像是纬度：纬度和经度是否填反了？");
    QTest::newRow("in place") << "31.2304" << "121.4737" << "" << "";
    QTest::newRow("swapped") << "121.4737" << " 31.2304" << swapped << "";
    QTest::newRow("swapped, west and south") << "-121.4737" << "-31.2304"
                                             << "纬度 -121.4737 超出范围（-90～90），经度 -31.2304 却像是纬度：纬度和经度是否填反了？"
                                             << "";
    QTest::newRow("the longitude would not fit as a latitude") << "121.4" << "131.2" << "" << "";
    QTest::newRow("the latitude would not fit as a longitude") << "200" << "31.2" << "" << "";
    QTest::newRow("not numbers") << "abc" << "31.2" << "" << "";
    QTest::newRow("Beijing on a Shanghai line")
        << "39.9042" << "116.4074" << ""
        << "该站点离线路“1路”其他站点的中位点 1067.0 公里（超过 50 公里），坐标是否有误？";
    QTest::newRow("45 km out") << "31.6235" << "121.4454" << "" << "";
}

void TestLineGeometry::addWarnings()
{
    QFETCH(QString, latitude);
    QFETCH(QString, longitude);
    QFETCH(QString, swapped);
    QFETCH(QString, far);
    QCOMPARE(SwappedWarning(latitude, longitude), swapped);
    const Reading lat = ReadLatitude(latitude);
    const Reading lon = ReadLongitude(longitude);
    if (lat.ok && lon.ok) {
        const LineMap line = Build(QStringLiteral("1路"), stations(kShanghai));
        QCOMPARE(FarWarning(line, lat.value, lon.value), far);
        // A line without drawn stations has nothing to be far from.
        QCOMPARE(FarWarning(Build(QStringLiteral("1路"), stations({"甲|上行||121.4|1"})), lat.value, lon.value),
                 QString());
    }
}

QTEST_APPLESS_MAIN(TestLineGeometry)
#include "tst_linegeometry.moc"
