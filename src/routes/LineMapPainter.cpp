/*
 * Draws one line's stations onto any QPainter in a fixed order: the route polylines, then each
 * station's dot with its highlight, suspicion ring and label, then the legend, scale bar and north
 * arrow on top. A View, a ground centre plus metres per pixel, links ground metres to pixels. Fit
 * derives it from the placed stations, ToScreen and ToGround are exact inverses about the
 * picture's middle, and ZoomedAbout keeps one ground point under the pointer. StationAt reuses
 * ToScreen to pick a dot. SaveImage fits the whole line to the requested size, paints into an
 * in-memory SVG or PNG and only then writes the file.
 */
#include "LineMapPainter.h"

#include "db/SafeFileWriter.h"
#include "model/CsvExport.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QSvgGenerator>

#include <algorithm>
#include <cmath>

namespace LineMapPainter {

namespace {

// Room around the stations for their labels, which run sideways.
constexpr double kMarginX = 110.0;
// Fit subtracts each margin twice: a 1000×640 picture leaves 780×520 pixels for the stations
// themselves.
constexpr double kMarginY = 60.0;
// A line whose stations all lie on one point is shown this wide (metres).
constexpr double kLeastSpan = 400.0;
// Zooming stops at these scales, far beyond any useful picture, so that the
// arithmetic stays finite.
constexpr double kFinestMetresPerPixel = 0.01;
// clampedScale applies both bounds to every scale that Fit and ZoomedAbout produce.
constexpr double kCoarsestMetresPerPixel = 1.0e6;

constexpr double kDotRadius = 4.5;
constexpr double kHighlightRadius = 8.0;
constexpr double kSuspicionRadius = 10.0;
// A dot answers the pointer this far from its centre.
constexpr double kPickRadius = 9.0;

// Shared by the station rings, their labels and the legend sample, so the legend matches the
// picture.
const QColor kSuspicionColour(0xd6, 0x1f, 0x1f);
const QColor kTextColour(0x20, 0x20, 0x20);

// The font is set on the painter inside Paint and restored afterwards, so the legend and label
// metrics are measured in this font.
QFont pictureFont()
{
    // Pixel sizes, so the PNG, the SVG and the screen agree whatever their
    // resolution; the application's family carries the Chinese glyphs.
    QFont font = QGuiApplication::font();
    font.setPixelSize(12);
    return font;
}

// NaN and infinity fail std::isfinite and become the coarsest scale before std::clamp sees them;
// zero or a negative scale clamps to 0.01 metres per pixel.
double clampedScale(double metresPerPixel)
{
    if (!std::isfinite(metresPerPixel))
        return kCoarsestMetresPerPixel;
    return std::clamp(metresPerPixel, kFinestMetresPerPixel, kCoarsestMetresPerPixel);
}

// The route each placed station is drawn in, -1 for none.
QVector<int> routeOfPlaced(const LineGeometry::LineMap& line)
{
    // Stations in no route keep -1. If an index appears in two routes, the later route wins, and
    // indexes outside placed are skipped.
    QVector<int> route(line.placed.size(), -1);
    for (int r = 0; r < line.routes.size(); ++r)
        for (int p : line.routes[r].placed)
            if (p >= 0 && p < route.size())
                route[p] = r;
    return route;
}

QString stationLabel(const RouteStore::StationRecord& row)
{
    // For example, station 人民广场 with number 3 gives "人民广场 (3)"; the same form is used in the
    // findings list.
    return QStringLiteral("%1 (%2)").arg(row.stationName, row.stationNumber);
}

int undrawnCount(const LineGeometry::LineMap& line)
{
    // Counts rows, not findings: a row listed twice among the undrawn findings is counted once.
    // Drawn findings and row indexes outside rows are ignored.
    QVector<bool> seen(line.rows.size(), false);
    int count = 0;
    for (const LineGeometry::Finding& f : line.findings) {
        if (f.drawn || f.row < 0 || f.row >= seen.size() || seen[f.row])
            continue;
        seen[f.row] = true;
        ++count;
    }
    return count;
}

void paintLegend(QPainter& painter, const LineGeometry::LineMap& line)
{
    // Every row is the font height plus 4 pixels, so the box height follows the number of texts.
    const QFontMetricsF metrics(painter.font());
    const double rowHeight = metrics.height() + 4.0;
    QStringList texts;
    for (const LineGeometry::Route& route : line.routes)
        texts << (route.upDown.isEmpty() ? QStringLiteral("（无上下行）") : route.upDown);
    texts << QStringLiteral("可疑站点");
    const int undrawn = undrawnCount(line);
    if (undrawn > 0)
        texts << QStringLiteral("未能画出：%1 个站点").arg(undrawn);

    double textWidth = 0.0;
    for (const QString& t : texts)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(t));
    // Width is 8 of padding, a 28-pixel sample, a 6-pixel gap, the widest text and 8 more. Height
    // is 6 on top, the rows and 2 below.
    const QRectF box(8.0, 8.0, 8.0 + 28.0 + 6.0 + textWidth + 8.0, 6.0 + rowHeight * texts.size() + 2.0);
    painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 1.0));
    painter.setBrush(QColor(255, 255, 255, 230));
    painter.drawRect(box);

    double y = box.top() + 6.0;
    const double sampleLeft = box.left() + 8.0;
    const double textLeft = sampleLeft + 28.0 + 6.0;
    for (int i = 0; i < texts.size(); ++i, y += rowHeight) {
        const double middle = y + rowHeight / 2.0;
        // Rows follow the order of texts: the first routes.size() rows get a coloured line and dot
        // using the same index as Paint. The next row gets the red ring. The optional undrawn
        // count row gets no sample.
        if (i < line.routes.size()) {
            painter.setPen(QPen(RouteColour(i), 2.5));
            painter.drawLine(QPointF(sampleLeft, middle), QPointF(sampleLeft + 28.0, middle));
            painter.setBrush(RouteColour(i));
            painter.drawEllipse(QPointF(sampleLeft + 14.0, middle), kDotRadius, kDotRadius);
        } else if (i == line.routes.size()) {
            painter.setPen(QPen(kSuspicionColour, 2.0));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(QPointF(sampleLeft + 14.0, middle), kSuspicionRadius - 2.0, kSuspicionRadius - 2.0);
        }
        painter.setPen(kTextColour);
        painter.drawText(QRectF(textLeft, y, textWidth + 4.0, rowHeight), Qt::AlignLeft | Qt::AlignVCenter, texts[i]);
    }
}

void paintScaleBar(QPainter& painter, QSizeF size, const View& view)
{
    // The bar is never longer than a quarter of the picture's width. A zero or broken scale yields
    // no usable length, and the bar is left out.
    const LineGeometry::ScaleBar bar = LineGeometry::ChooseScaleBar(view.metresPerPixel, size.width() / 4.0);
    if (!(bar.pixels > 0.0) || !std::isfinite(bar.pixels))
        return;
    const double left = 16.0;
    const double base = size.height() - 16.0;
    painter.setPen(QPen(kTextColour, 2.0));
    painter.drawLine(QPointF(left, base), QPointF(left + bar.pixels, base));
    painter.drawLine(QPointF(left, base), QPointF(left, base - 6.0));
    painter.drawLine(QPointF(left + bar.pixels, base), QPointF(left + bar.pixels, base - 6.0));
    const QFontMetricsF metrics(painter.font());
    // The label sits above the bar, lifted by the descent so that letters with descenders do not
    // touch the line.
    painter.drawText(QPointF(left + 2.0, base - 8.0 - metrics.descent()), bar.label);
}

void paintNorthArrow(QPainter& painter, QSizeF size)
{
    const double x = size.width() - 24.0;
    const double top = 12.0;
    QPolygonF arrow;
    // The tip points to the top of the picture because ToScreen flips the north axis upward.
    arrow << QPointF(x, top) << QPointF(x + 7.0, top + 20.0) << QPointF(x, top + 15.0) << QPointF(x - 7.0, top + 20.0);
    painter.setPen(QPen(kTextColour, 1.0));
    painter.setBrush(kTextColour);
    painter.drawPolygon(arrow);
    const QFontMetricsF metrics(painter.font());
    const QString north = QStringLiteral("北");
    painter.drawText(QPointF(x - metrics.horizontalAdvance(north) / 2.0, top + 22.0 + metrics.ascent()), north);
}

} // namespace

View Fit(const LineGeometry::LineMap& line, QSizeF size)
{
    View view;
    // Clamped to at least one pixel, so a picture smaller than its margins gives no zero or
    // negative divisor.
    const double usableWidth = std::max(1.0, size.width() - 2.0 * kMarginX);
    const double usableHeight = std::max(1.0, size.height() - 2.0 * kMarginY);
    if (line.placed.isEmpty()) {
        // With nothing placed, the centre stays at the mean point (0, 0), and 400 metres span the
        // shorter usable side: 520 pixels give about 0.77 metres per pixel.
        view.metresPerPixel = clampedScale(kLeastSpan / std::min(usableWidth, usableHeight));
        return view;
    }
    // From the stations themselves, so a single point (a null rectangle to
    // Qt's union) counts too.
    double west = line.placed.first().ground.x(), east = west;
    double south = line.placed.first().ground.y(), north = south;
    for (const LineGeometry::PlacedStation& p : line.placed) {
        west = std::min(west, p.ground.x());
        east = std::max(east, p.ground.x());
        south = std::min(south, p.ground.y());
        north = std::max(north, p.ground.y());
    }
    const QRectF bounds(QPointF(west, south), QPointF(east, north));
    view.centre = bounds.center();
    // The larger ratio makes both sides fit. For example, stations spanning 10000 by 2000 metres
    // in 780×520 pixels give max(12.8, 3.85) = 12.8 metres per pixel.
    double scale = std::max(bounds.width() / usableWidth, bounds.height() / usableHeight);
    // One station, or all on one point: a sensible neighbourhood instead of
    // a division by zero.
    scale = std::max(scale, kLeastSpan / std::min(usableWidth, usableHeight));
    view.metresPerPixel = clampedScale(scale);
    return view;
}

QPointF ToScreen(const View& view, QSizeF size, QPointF ground)
{
    // The view centre maps to the picture's middle. The y term is subtracted because screen y
    // grows downward while ground y grows north. ToGround undoes this exactly.
    return {size.width() / 2.0 + (ground.x() - view.centre.x()) / view.metresPerPixel,
            size.height() / 2.0 - (ground.y() - view.centre.y()) / view.metresPerPixel};
}

QPointF ToGround(const View& view, QSizeF size, QPointF screen)
{
    return {view.centre.x() + (screen.x() - size.width() / 2.0) * view.metresPerPixel,
            view.centre.y() - (screen.y() - size.height() / 2.0) * view.metresPerPixel};
}

View ZoomedAbout(const View& view, QSizeF size, QPointF screen, double factor)
{
    // A zero, negative, NaN or infinite factor leaves the view as it was.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return view;
    const QPointF ground = ToGround(view, size, screen);
    View zoomed;
    // The ground point under the pointer is taken at the old scale. The centre is then solved so
    // that the same point lands on the same pixel at the new scale. Because the solve uses the
    // clamped scale, the point stays put even when clamping shortens the zoom.
    zoomed.metresPerPixel = clampedScale(view.metresPerPixel / factor);
    zoomed.centre = {ground.x() - (screen.x() - size.width() / 2.0) * zoomed.metresPerPixel,
                     ground.y() + (screen.y() - size.height() / 2.0) * zoomed.metresPerPixel};
    return zoomed;
}

QColor RouteColour(int routeIndex)
{
    // Readable on white, told apart from each other and from the red of a
    // suspicious station.
    static const QColor colours[] = {
        QColor(0x1f, 0x5f, 0xc8), // 上行: blue
        QColor(0x1e, 0x8c, 0x3a), // 下行: green
        QColor(0x8e, 0x44, 0xad), // purple
        QColor(0xe0, 0x8a, 0x00), // amber
        QColor(0x00, 0x8b, 0x8b), // teal
        QColor(0x8b, 0x5a, 0x2b), // brown
        QColor(0xc2, 0x18, 0x8a), // magenta
        QColor(0x55, 0x55, 0x55), // grey
    };
    constexpr int count = int(sizeof(colours) / sizeof(colours[0]));
    // The double modulo keeps negative indexes in range: -1 gives ((-1 % 8) + 8) % 8 = 7, grey.
    // Index 8 wraps back to blue, so a ninth route repeats the first colour.
    return colours[((routeIndex % count) + count) % count];
}

void Paint(QPainter& painter, QSizeF size, const LineGeometry::LineMap& line, const View& view, int highlightRow)
{
    // Saved here and restored at the end, so the caller's pen, brush, font and render hints are
    // unchanged afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setFont(pictureFont());
    painter.fillRect(QRectF(QPointF(0.0, 0.0), size), Qt::white);

    // validPlaced keeps a route index outside placed from reaching screenOf.
    const auto screenOf = [&](int placedIndex) { return ToScreen(view, size, line.placed[placedIndex].ground); };
    const auto validPlaced = [&](int p) { return p >= 0 && p < line.placed.size(); };

    // Routes first, so the dots lie on top of them.
    for (int r = 0; r < line.routes.size(); ++r) {
        QPolygonF path;
        for (int p : line.routes[r].placed)
            if (validPlaced(p))
                path << screenOf(p);
        // A route with a single drawable station has no line. Its dot is still drawn in the loop
        // below.
        if (path.size() < 2)
            continue;
        painter.setPen(QPen(RouteColour(r), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(path);
    }

    const QVector<int> route = routeOfPlaced(line);
    const QFontMetricsF metrics(painter.font());
    for (int p = 0; p < line.placed.size(); ++p) {
        const LineGeometry::PlacedStation& station = line.placed[p];
        const QPointF at = screenOf(p);
        const QColor colour = route[p] >= 0 ? RouteColour(route[p]) : QColor(Qt::black);
        // The yellow disc is drawn before the dot and is larger, so it shows as a ring around the
        // dot.
        if (station.row == highlightRow && highlightRow >= 0) {
            painter.setPen(QPen(QColor(0x20, 0x20, 0x20), 2.0));
            painter.setBrush(QColor(0xff, 0xe0, 0x40));
            painter.drawEllipse(at, kHighlightRadius, kHighlightRadius);
        }
        painter.setPen(QPen(Qt::white, 1.0));
        painter.setBrush(colour);
        painter.drawEllipse(at, kDotRadius, kDotRadius);
        if (!station.suspicions.isEmpty()) {
            painter.setPen(QPen(kSuspicionColour, 2.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, kSuspicionRadius, kSuspicionRadius);
        }
        if (station.row >= 0 && station.row < line.rows.size()) {
            // The two directions of a line usually run side by side: the
            // first route's labels go below right, the next one's above
            // left, so that a pair of stops does not write over itself.
            const QString label = stationLabel(line.rows[station.row]);
            // The route index -1 gives -1 % 2 == -1 in C++, not 1. So stations in no route are
            // labelled below right, like the first, third and later odd-numbered routes.
            const bool leftAbove = route[p] % 2 == 1;
            const QPointF offset = leftAbove
                ? QPointF(-kSuspicionRadius - 2.0 - metrics.horizontalAdvance(label), -metrics.descent() - 2.0)
                : QPointF(kSuspicionRadius + 2.0, metrics.ascent() + 1.0);
            painter.setPen(station.suspicions.isEmpty() ? kTextColour : kSuspicionColour);
            painter.drawText(at + offset, label);
        }
    }

    // Drawn over the white background, so an empty line still shows a message, together with the
    // legend and scale bar.
    if (line.placed.isEmpty()) {
        painter.setPen(kTextColour);
        painter.drawText(QRectF(QPointF(0.0, 0.0), size), Qt::AlignCenter, QStringLiteral("没有可画出的站点"));
    }

    // Painted after the stations so that they stay readable where they overlap dots.
    paintLegend(painter, line);
    paintScaleBar(painter, size, view);
    paintNorthArrow(painter, size);
    painter.restore();
}

int StationAt(const LineGeometry::LineMap& line, const View& view, QSizeF size, QPointF screen)
{
    int found = -1;
    // Starts at the pick radius squared (81), so only dots within 9 pixels count. The <=
    // comparison means that of two equally near dots the later placed one wins. The result is a
    // row of rows, not an index of placed.
    double nearest = kPickRadius * kPickRadius;
    for (const LineGeometry::PlacedStation& station : line.placed) {
        const QPointF d = ToScreen(view, size, station.ground) - screen;
        const double squared = d.x() * d.x() + d.y() * d.y();
        if (squared <= nearest) {
            nearest = squared;
            found = station.row;
        }
    }
    return found;
}

bool SaveImage(const QString& path, const LineGeometry::LineMap& line, QSize size, int highlightRow, QString* error)
{
    // Fills error only when the caller gave one, and always returns false so each failure is one
    // return statement.
    const auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (size.width() <= 0 || size.height() <= 0)
        return fail(QStringLiteral("图片大小无效：%1×%2。").arg(size.width()).arg(size.height()));
    // Lowercased so "MAP.SVG" is accepted. A path such as "map" has an empty suffix and falls into
    // the unsupported branch with （无扩展名）.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const View view = Fit(line, QSizeF(size));

    // Drawn whole into memory first, then written in one piece: a failed
    // write leaves the old file as it was.
    QByteArray bytes;
    // The view box equals the pixel size, so the SVG's coordinates are the same pixels Paint uses.
    if (suffix == QLatin1String("svg")) {
        QBuffer buffer(&bytes);
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size);
        svg.setViewBox(QRect(QPoint(0, 0), size));
        svg.setResolution(96);
        svg.setTitle(QStringLiteral("线路图 - %1").arg(line.lineName));
        QPainter painter;
        if (!painter.begin(&svg))
            return fail(QStringLiteral("无法生成SVG图片。"));
        Paint(painter, QSizeF(size), line, view, highlightRow);
        painter.end();
    } else if (suffix == QLatin1String("png")) {
        // A null image means the pixel buffer could not be allocated, typically for an enormous
        // size.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        if (image.isNull())
            return fail(QStringLiteral("图片太大，无法生成：%1×%2。").arg(size.width()).arg(size.height()));
        image.fill(Qt::white);
        {
            // The painter lives in its own block, so painting on the image ends before image.save
            // reads it.
            QPainter painter(&image);
            Paint(painter, QSizeF(size), line, view, highlightRow);
        }
        QBuffer buffer(&bytes);
        if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
            return fail(QStringLiteral("无法生成PNG图片。"));
    } else {
        return fail(QStringLiteral("不支持的图片格式：%1。请使用 .svg 或 .png 文件名。")
                        .arg(suffix.isEmpty() ? QStringLiteral("（无扩展名）") : QStringLiteral(".") + suffix));
    }

    // On failure, the message is built from the path and the operating system's error code.
    const FileWriteResult written = WriteFileWhole(path, bytes);
    if (!written)
        return fail(ExportFileErrorText(path, written.osError));
    return true;
}

} // namespace LineMapPainter
