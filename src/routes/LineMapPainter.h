#pragma once

#include "LineGeometry.h"

#include <QColor>
#include <QPointF>
#include <QSize>
#include <QSizeF>

class QPainter;

// Draws a line's picture: the routes in their colours, the stations as dots
// with name and sequence number, suspicious stations marked, a legend and a
// scale bar. One drawing for the window, the PNG and the SVG.
namespace LineMapPainter {

// What part of the ground the picture shows: the ground point at the
// picture's centre and the scale.
struct View
{
    QPointF centre;              // metres east and north of the line's mean point
    double metresPerPixel = 1.0;
};

// The view that shows every placed station with a margin around them.
View Fit(const LineGeometry::LineMap& line, QSizeF size);

QPointF ToScreen(const View& view, QSizeF size, QPointF ground);
QPointF ToGround(const View& view, QSizeF size, QPointF screen);

// Zooms by `factor` (>1 closer) keeping the ground under `screen` in place.
View ZoomedAbout(const View& view, QSizeF size, QPointF screen, double factor);

// The colour of the route at that index in LineMap::routes.
QColor RouteColour(int routeIndex);

// `highlightRow`: a row of LineMap::rows drawn larger, or -1.
void Paint(QPainter& painter, QSizeF size, const LineGeometry::LineMap& line, const View& view,
           int highlightRow = -1);

// The row of the station whose dot is under `screen`, or -1.
int StationAt(const LineGeometry::LineMap& line, const View& view, QSizeF size, QPointF screen);

// Writes the picture of the whole line (Fit) to `path`: SVG or PNG by its
// suffix. False with a Chinese reason in `error` when it cannot be written.
bool SaveImage(const QString& path, const LineGeometry::LineMap& line, QSize size, int highlightRow,
               QString* error);

} // namespace LineMapPainter
