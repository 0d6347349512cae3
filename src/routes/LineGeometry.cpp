/*
 * Turns the stored stations of one bus line into a map and a list of findings. Each row's
 * coordinates are read strictly; the rows that read are placed and projected onto a flat ground
 * plane around their mean point. Placed stations far from the median point are flagged. Rows are
 * then grouped by their up/down text, and each group's sequence numbers are checked for
 * non-integers, repeats and gaps before the group becomes a route of placed stations. Findings
 * come out in row order, and those on placed stations also become the station's suspicions. The
 * scale bar and the two single-station warnings stand apart from Build.
 */
#include "LineGeometry.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace LineGeometry {

namespace {
// Distance and projection share this radius, so lengths on the ground plane agree with
// DistanceMetres.
constexpr double kEarthRadiusMetres = 6371008.8; // the mean radius
constexpr double kPi = 3.14159265358979323846;

double radians(double degrees)
{
    return degrees * kPi / 180.0;
}

// A plain decimal as a person types it: digits, at most one point, a sign.
// Exponents, "nan", "inf", full-width digits and thousands separators are
// refused, where QString::toDouble would take some of them.
bool readDecimal(const QString& text, double* value)
{
    // Accepts "12", "+12.", ".5" and "-0.25"; refuses "1e3", "1,000" and text with spaces, so
    // callers trim first.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.[0-9]*)?|\\.[0-9]+)$"));
    if (!decimal.match(text).hasMatch())
        return false;
    bool ok = false;
    const double read = text.toDouble(&ok);
    // The pattern passed, but a value that does not come out finite is still refused.
    if (!ok || !std::isfinite(read))
        return false;
    *value = read;
    return true;
}

Reading readCoordinate(const QString& text, const QString& field, double limit)
{
    Reading r;
    const QString trimmed = text.trimmed();
    // For latitude this reads "（-90～90）".
    const QString range = QStringLiteral("（-%1～%1）").arg(limit);
    if (trimmed.isEmpty()) {
        r.reason = field + QStringLiteral("为空");
        return r;
    }
    double value = 0.0;
    if (!readDecimal(trimmed, &value)) {
        r.reason = field + QStringLiteral("不是数字：") + trimmed;
        return r;
    }
    // The bounds are inclusive: 90 is a latitude, 90.0001 is not.
    if (value < -limit || value > limit) {
        r.reason = field + QStringLiteral("超出范围") + range + QStringLiteral("：") + trimmed;
        return r;
    }
    r.ok = true;
    r.value = value;
    return r;
}

// Sorts its own copy. {3,1,2} gives 2 and {4,1,3,2} gives 2.5; empty gives 0, which medianPoint
// never asks for.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0)
        return 0.0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

QString kilometres(double metres)
{
    return QString::number(metres / 1000.0, 'f', 1);
}

QString wholeText(double value)
{
    return QString::number(value, 'f', 0);
}

// The median point of the placed stations, or false when there is none.
bool medianPoint(const LineMap& line, double* latitude, double* longitude)
{
    QVector<double> lats, lons;
    for (const PlacedStation& p : line.placed) {
        lats << p.latitude;
        lons << p.longitude;
    }
    if (lats.isEmpty())
        return false;
    *latitude = median(lats);
    *longitude = median(lons);
    return true;
}

// One up/down group's stations, and how each one's sequence number reads.
struct Member
{
    // Index into the station rows, not into the placed stations.
    int row = -1;
    bool numbered = false; // the sequence number reads as a number
    double number = 0.0;
};
} // namespace

Reading ReadLatitude(const QString& text)
{
    return readCoordinate(text, QStringLiteral("纬度"), 90.0);
}

Reading ReadLongitude(const QString& text)
{
    return readCoordinate(text, QStringLiteral("经度"), 180.0);
}

double DistanceMetres(double latitude1, double longitude1, double latitude2, double longitude2)
{
    // Haversine: steady for the short distances of one bus line.
    const double dLat = radians(latitude2 - latitude1);
    const double dLon = radians(longitude2 - longitude1);
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(radians(latitude1)) * std::cos(radians(latitude2)) * std::sin(dLon / 2)
                           * std::sin(dLon / 2);
    // Rounding can push sqrt(a) a little above 1, and asin is undefined there.
    return 2.0 * kEarthRadiusMetres * std::asin(std::min(1.0, std::sqrt(a)));
}

QPointF Project(double latitude, double longitude, double originLatitude, double originLongitude,
                double scaleLatitude)
{
    // Flat projection with x shrunk by the cosine of scaleLatitude: at latitude 60 one degree of
    // longitude gives about 55.6 km, against about 111.2 km for a degree of latitude.
    const double x = radians(longitude - originLongitude) * std::cos(radians(scaleLatitude)) * kEarthRadiusMetres;
    const double y = radians(latitude - originLatitude) * kEarthRadiusMetres;
    return QPointF(x, y);
}

LineMap Build(const QString& lineName, const QVector<RouteStore::StationRecord>& rows)
{
    LineMap map;
    map.lineName = lineName;
    map.rows = rows;

    // Each row's findings, gathered per row so they come out in row order.
    QVector<QVector<Finding>> found(rows.size());
    auto addFinding = [&](int row, bool drawn, const QString& reason) {
        found[row].append(Finding{row, drawn, reason});
    };

    // Row to index in map.placed, or -1 when the row was not placed; the drawn flag of each
    // finding and the routes both rely on it.
    QVector<int> placedOfRow(rows.size(), -1);
    double latSum = 0.0, lonSum = 0.0;
    for (int i = 0; i < rows.size(); ++i) {
        const Reading lat = ReadLatitude(rows[i].latitude);
        const Reading lon = ReadLongitude(rows[i].longitude);
        // Both coordinates are reported before the row is skipped, so a row with two bad values
        // gets two findings.
        if (!lat.ok)
            addFinding(i, false, lat.reason);
        if (!lon.ok)
            addFinding(i, false, lon.reason);
        if (!lat.ok || !lon.ok)
            continue;
        PlacedStation p;
        p.row = i;
        p.latitude = lat.value;
        p.longitude = lon.value;
        placedOfRow[i] = int(map.placed.size());
        map.placed.append(p);
        latSum += lat.value;
        lonSum += lon.value;
    }

    if (!map.placed.isEmpty()) {
        // The mean point is the projection origin, so the placed stations lie around (0, 0) on the
        // ground plane.
        map.originLatitude = latSum / double(map.placed.size());
        map.originLongitude = lonSum / double(map.placed.size());
        double left = 0, right = 0, bottom = 0, top = 0;
        for (int k = 0; k < map.placed.size(); ++k) {
            PlacedStation& p = map.placed[k];
            p.ground = Project(p.latitude, p.longitude, map.originLatitude, map.originLongitude, map.originLatitude);
            // The first station seeds all four edges; y grows northwards, so top is the largest y.
            if (k == 0 || p.ground.x() < left)
                left = p.ground.x();
            if (k == 0 || p.ground.x() > right)
                right = p.ground.x();
            if (k == 0 || p.ground.y() < bottom)
                bottom = p.ground.y();
            if (k == 0 || p.ground.y() > top)
                top = p.ground.y();
        }
        map.groundBounds = QRectF(QPointF(left, bottom), QPointF(right, top));
    }

    // Far from the rest: measured from the median point, which a few
    // mistyped stations cannot drag towards themselves as they would a mean.
    double medianLat = 0.0, medianLon = 0.0;
    if (medianPoint(map, &medianLat, &medianLon)) {
        for (const PlacedStation& p : map.placed) {
            const double d = DistanceMetres(p.latitude, p.longitude, medianLat, medianLon);
            // Only placed stations reach this point, so the finding is always drawn.
            if (d > kFarMetres)
                addFinding(p.row, true,
                           QStringLiteral("离线路中位点 %1 公里（超过 %2 公里）")
                               .arg(kilometres(d), wholeText(kFarMetres / 1000.0)));
        }
    }

    // The up/down groups: 上行, 下行, then the others as they first appear.
    // Blanks around the text are not a group of their own.
    QStringList groupNames;
    QHash<QString, QVector<Member>> groups;
    for (int i = 0; i < rows.size(); ++i) {
        const QString upDown = rows[i].upDown.trimmed();
        // A group's name is its trimmed text; groupNames keeps the order in which each name first
        // appears.
        if (!groups.contains(upDown))
            groupNames << upDown;
        Member m;
        m.row = i;
        m.numbered = readDecimal(rows[i].stationNumber.trimmed(), &m.number);
        groups[upDown].append(m);
    }
    const QString up = QStringLiteral("上行");
    const QString down = QStringLiteral("下行");
    // A stable sort keeps the other groups in order of first appearance behind 上行 and 下行.
    std::stable_sort(groupNames.begin(), groupNames.end(), [&](const QString& a, const QString& b) {
        auto rank = [&](const QString& s) { return s == up ? 0 : s == down ? 1 : 2; };
        return rank(a) < rank(b);
    });

    for (const QString& name : groupNames) {
        QVector<Member> members = groups.value(name);
        // Numbered stations by their number; the rest after them, in row order.
        std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
            if (a.numbered != b.numbered)
                return a.numbered;
            return a.numbered && a.number < b.number;
        });
        const QString& group = name;

        for (int k = 0; k < members.size(); ++k) {
            const Member& m = members[k];
            const QString typed = rows[m.row].stationNumber.trimmed();
            if (!m.numbered) {
                addFinding(m.row, placedOfRow[m.row] >= 0,
                           typed.isEmpty() ? QStringLiteral("站点序号为空")
                                           : QStringLiteral("站点序号不是整数：") + typed);
                continue;
            }
            // A number such as 2.5 reads but is not a whole sequence number.
            if (m.number != std::floor(m.number)) {
                addFinding(m.row, placedOfRow[m.row] >= 0, QStringLiteral("站点序号不是整数：") + typed);
                continue;
            }
            // Equal numbers sit next to each other after sorting, so every station of a run such
            // as 3, 3, 3 is flagged, not only the later ones.
            const bool sameAsPrevious = k > 0 && members[k - 1].numbered && members[k - 1].number == m.number;
            const bool sameAsNext = k + 1 < members.size() && members[k + 1].numbered && members[k + 1].number == m.number;
            if (sameAsPrevious || sameAsNext)
                addFinding(m.row, placedOfRow[m.row] >= 0,
                           group + QStringLiteral("站点序号重复：") + wholeText(m.number));
            // A gap is told at the station after it; a line may start its
            // numbers at 0 or 1, so nothing is missing before the first.
            if (k > 0 && !sameAsPrevious) {
                // The last whole number before this one in the group.
                int before = k - 1;
                // Only numbered members can come before a numbered one, so this walk just steps
                // past non-integers. For numbers 1, 2.5, 5 it stops at 1 and reports "2～4"; for 1,
                // 3 it reports "2".
                while (before >= 0 && members[before].number != std::floor(members[before].number))
                    --before;
                if (before >= 0 && m.number - members[before].number > 1.0) {
                    const double first = members[before].number + 1.0;
                    const double last = m.number - 1.0;
                    const QString missing = first == last ? wholeText(first)
                                                          : wholeText(first) + QStringLiteral("～") + wholeText(last);
                    addFinding(m.row, placedOfRow[m.row] >= 0,
                               group + QStringLiteral("站点序号不连续：缺少 ") + missing);
                }
            }
        }

        // The route follows the sorted member order and leaves out unplaced rows; a group with no
        // placed station gives no route.
        Route route;
        route.upDown = name;
        for (const Member& m : members)
            if (placedOfRow[m.row] >= 0)
                route.placed.append(placedOfRow[m.row]);
        if (!route.placed.isEmpty())
            map.routes.append(route);
    }

    // Within a row, findings keep the order they were found in: coordinates, distance, then
    // numbering. A drawn finding always belongs to a placed row, so the index is never -1.
    for (int i = 0; i < rows.size(); ++i) {
        for (const Finding& f : found[i]) {
            map.findings.append(f);
            if (f.drawn)
                map.placed[placedOfRow[i]].suspicions.append(f.reason);
        }
    }
    return map;
}

ScaleBar ChooseScaleBar(double metresPerPixel, double maxPixels)
{
    ScaleBar bar;
    // The negated tests also catch NaN; an empty ScaleBar comes back then.
    if (!(metresPerPixel > 0.0) || !(maxPixels > 0.0) || !std::isfinite(metresPerPixel) || !std::isfinite(maxPixels))
        return bar;
    const double maxMetres = metresPerPixel * maxPixels;
    // With 3 metres per pixel and 120 pixels, maxMetres is 360 and power is 100. 500 is too long,
    // so the bar is 200 m over about 66.7 pixels.
    double power = std::pow(10.0, std::floor(std::log10(maxMetres)));
    // log10 may land a hair off at an exact power of ten.
    if (power * 10.0 <= maxMetres)
        power *= 10.0;
    while (power > maxMetres)
        power /= 10.0;
    for (const double step : {5.0, 2.0, 1.0}) {
        if (step * power <= maxMetres) {
            bar.metres = step * power;
            break;
        }
    }
    bar.pixels = bar.metres / metresPerPixel;
    // Precision 'g', 12 prints 2000 m as "2 公里" and 500 m as "500 米", with no trailing zeros.
    bar.label = bar.metres >= 1000.0 ? QString::number(bar.metres / 1000.0, 'g', 12) + QStringLiteral(" 公里")
                                     : QString::number(bar.metres, 'g', 12) + QStringLiteral(" 米");
    return bar;
}

QString SwappedWarning(const QString& latitude, const QString& longitude)
{
    double lat = 0.0, lon = 0.0;
    if (!readDecimal(latitude.trimmed(), &lat) || !readDecimal(longitude.trimmed(), &lon))
        return QString();
    // Warns only when the latitude is out of range but would pass as a longitude and the longitude
    // would pass as a latitude: latitude 116.4 with longitude 39.9 warns. Unreadable text gives an
    // empty string.
    if (std::abs(lat) <= 90.0 || std::abs(lat) > 180.0 || std::abs(lon) > 90.0)
        return QString();
    return QStringLiteral("纬度 %1 超出范围（-90～90），经度 %2 却像是纬度：纬度和经度是否填反了？")
        .arg(latitude.trimmed(), longitude.trimmed());
}

QString FarWarning(const LineMap& line, double latitude, double longitude)
{
    double medianLat = 0.0, medianLon = 0.0;
    if (!medianPoint(line, &medianLat, &medianLon))
        return QString();
    const double d = DistanceMetres(latitude, longitude, medianLat, medianLon);
    // A line with no placed station, or a distance within kFarMetres, gives an empty string.
    if (!(d > kFarMetres))
        return QString();
    return QStringLiteral("该站点离线路“%1”其他站点的中位点 %2 公里（超过 %3 公里），坐标是否有误？")
        .arg(line.lineName, kilometres(d), wholeText(kFarMetres / 1000.0));
}

} // namespace LineGeometry
