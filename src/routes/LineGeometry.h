#pragma once

#include "RouteStore.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

// Where a bus line's stations lie, worked out from the coordinates as they
// were typed, and which stations cannot be drawn or look mistyped. Free of
// widgets and of the database: the picture, the headless drawing and the
// station add dialog all ask here.
namespace LineGeometry {

// A station further than this from the line's median point looks mistyped.
inline constexpr double kFarMetres = 50000.0;

// A typed latitude or longitude read as a number. `reason` names the field
// when it cannot be used ("纬度为空", "经度不是数字", "纬度超出范围（-90～90）").
struct Reading
{
    bool ok = false;
    double value = 0.0;
    QString reason;
};
Reading ReadLatitude(const QString& text);
Reading ReadLongitude(const QString& text);

// Great-circle distance in metres.
double DistanceMetres(double latitude1, double longitude1, double latitude2, double longitude2);

// Metres east (x) and north (y) of the origin: an equirectangular projection
// whose east-west scale is the cosine of `scaleLatitude` (the line's mean).
QPointF Project(double latitude, double longitude, double originLatitude, double originLongitude,
                double scaleLatitude);

// A station that has a place on the picture.
struct PlacedStation
{
    int row = -1;           // index into LineMap::rows
    double latitude = 0.0;  // degrees, as read
    double longitude = 0.0;
    QPointF ground;         // metres east and north of the line's mean point
    QStringList suspicions; // why it looks mistyped; empty when it does not
};

// The stations of one up/down text, joined in sequence order.
struct Route
{
    QString upDown;       // "上行", "下行" or the text as stored
    QVector<int> placed;  // indexes into LineMap::placed, in sequence order
};

// A station the list beside the picture names: not drawn, or drawn but
// suspicious, with the reason.
struct Finding
{
    int row = -1; // index into LineMap::rows
    bool drawn = false;
    QString reason;
};

struct LineMap
{
    QString lineName;
    QVector<RouteStore::StationRecord> rows; // as stored, in the database's order
    QVector<PlacedStation> placed;
    QVector<Route> routes;     // 上行, then 下行, then other texts in order of first appearance
    QVector<Finding> findings; // in row order; a station with two reasons has two findings
    double originLatitude = 0.0;  // the placed stations' mean point
    double originLongitude = 0.0;
    QRectF groundBounds;          // of the placed stations, in metres
};

// Reads every row; never drops one: each is either placed or a finding.
// Not drawn: a latitude or longitude that is empty, no plain decimal
// ("31.2.3", "1e2", "nan", full-width digits) or out of range. Drawn but
// suspicious: further than kFarMetres from the placed stations' median
// point; a sequence number two stations of one up/down group share; the
// station after a gap in a group's numbers (nothing is missing before the
// first: lines start at 0 or 1); a sequence number that is not a whole
// number (empty, text, "1.5"). Groups are the up/down texts without blanks
// around them; the numbers of undrawn stations count in them too. A route
// joins its group's placed stations by number, those without a readable
// number after the rest in row order; a group with no placed station has
// no route.
LineMap Build(const QString& lineName, const QVector<RouteStore::StationRecord>& rows);

// A round length (1, 2 or 5 times a power of ten metres) no longer than
// `maxPixels` at the given scale; its label in 米 or 公里 ("500 米", "2 公里").
struct ScaleBar
{
    double metres = 0.0;
    double pixels = 0.0;
    QString label;
};
ScaleBar ChooseScaleBar(double metresPerPixel, double maxPixels);

// Before a station is added: warnings to ask about, empty when none.
// Swapped: the latitude is out of range but would fit as a longitude and the
// longitude would fit as a latitude. Far: more than kFarMetres from the
// median point of the line's other placed stations.
QString SwappedWarning(const QString& latitude, const QString& longitude);
QString FarWarning(const LineMap& line, double latitude, double longitude);

} // namespace LineGeometry
