/*
 * Produces every answer of the local feed from nothing but the requested address and a moment. A
 * camera still is painted on a fixed 320×240 canvas and scaled to the requested size. Its scene
 * depends on the camera number, and its sky, sun, lit windows and traffic depend on the time, so
 * pictures drawn in different minutes or seconds differ. The weather banner and the forecast page
 * take their temperatures from the same time-of-day curve. answerFor matches the address against
 * the camera sources and the forecast address, and answers anything else with a 404 page.
 */
#include "feedpictures.h"

#include "camera/camerasources.h"

#include "gifwriter.h"

#include <QBuffer>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <cmath>

namespace feed {

namespace {

// The canvas every scene is drawn on; other sizes only scale it.
constexpr int kCameraWidth = 320;
constexpr int kCameraHeight = 240;

QFont sans(int pixels, bool bold = false) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// 0 at midnight, 1 at noon: how much daylight the sky shows.
double daylight(const QDateTime& now) {
    const double hours = now.time().msecsSinceStartOfDay() / 3'600'000.0;
    // The raised cosine gives 0 at 00:00, 0.5 at 06:00, 1 at 12:00 and 0.5 again at 18:00; the
    // clamp only guards against rounding.
    return std::clamp(0.5 - 0.5 * std::cos(hours / 24.0 * 2 * M_PI), 0.0, 1.0);
}

// Linear interpolation of each channel: t 0 gives a, t 1 gives b, and 0.5 gives the midpoint;
// alpha is not carried over.
QColor blend(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

void drawSky(QPainter& painter, const QRect& area, const QDateTime& now, bool sunset) {
    const double light = daylight(now);
    QLinearGradient sky(area.topLeft(), area.bottomLeft());
    sky.setColorAt(0, blend(QColor(8, 12, 40), QColor(70, 130, 210), light));
    // Only the horizon colour changes for the sunset scene; the zenith colour is the same for
    // every camera.
    sky.setColorAt(1, sunset ? blend(QColor(60, 30, 70), QColor(250, 150, 70), light)
                             : blend(QColor(30, 30, 70), QColor(180, 210, 240), light));
    painter.fillRect(area, sky);
    // The sun or the moon crosses the sky with the minutes, so each refresh looks different.
    const double minute = now.time().minute() + now.time().second() / 60.0;
    // The disc moves across the full width once an hour: at minute 30 it is at the centre, 160
    // pixels in on the 320-wide canvas.
    const int x = area.left() + int(area.width() * minute / 60.0);
    // It is 30 pixels down at the hour and 50 at minute 30, because y grows downward.
    const int y = area.top() + 30 + int(20 * std::sin(minute / 60.0 * M_PI));
    painter.setPen(Qt::NoPen);
    // The 0.35 threshold switches the disc from sun yellow to moon white.
    painter.setBrush(light > 0.35 ? QColor(255, 235, 120) : QColor(235, 235, 220));
    painter.drawEllipse(QPoint(x, y), 12, 12);
}

void drawWindows(QPainter& painter, const QRect& building, const QDateTime& now, quint32 seed) {
    // Seeding with the minute keeps the lit pattern the same for every draw within a minute and
    // changes it at the next; the seed argument gives each building its own pattern.
    QRandomGenerator lit(seed ^ quint32(now.time().minute()));
    const double light = daylight(now);
    for (int y = building.top() + 6; y < building.bottom() - 6; y += 9) {
        for (int x = building.left() + 4; x < building.right() - 4; x += 7) {
            // In daylight above 0.5, about 15 windows in 100 are lit; otherwise about 60 are.
            const bool on = lit.bounded(100) < (light > 0.5 ? 15 : 60);
            painter.fillRect(QRect(x, y, 3, 4), on ? QColor(255, 220, 120) : QColor(40, 45, 60));
        }
    }
}

void drawScene(QPainter& painter, int camera, const QDateTime& now) {
    const QRect area(0, 0, kCameraWidth, kCameraHeight);
    // Camera 3, the highway, is the only one with a sunset horizon.
    drawSky(painter, area, now, camera == 3);
    const QColor body = blend(QColor(30, 30, 40), QColor(120, 110, 100), daylight(now));
    painter.setPen(Qt::NoPen);
    switch (camera) {
    case 1: { // a broad green-glass tower block
        const QRect tower(70, 70, 180, 140);
        painter.setBrush(blend(QColor(10, 50, 30), QColor(40, 150, 90), daylight(now)));
        painter.drawRect(tower);
        drawWindows(painter, tower, now, 1);
        painter.setBrush(body);
        painter.drawRect(QRect(20, 130, 50, 80));
        painter.drawRect(QRect(250, 120, 55, 90));
        break;
    }
    case 2: { // a needle tower with its pod
        painter.setBrush(body);
        painter.drawRect(QRect(152, 60, 16, 150));
        painter.drawEllipse(QRect(128, 48, 64, 26));
        painter.drawRect(QRect(158, 18, 4, 32));
        painter.drawRect(QRect(30, 150, 70, 60));
        painter.drawRect(QRect(220, 140, 70, 70));
        drawWindows(painter, QRect(30, 150, 70, 60), now, 2);
        break;
    }
    case 3: { // the curve of the highway at dusk, with moving traffic
        painter.setBrush(QColor(50, 50, 55));
        QPainterPath road;
        road.moveTo(0, 200);
        road.cubicTo(100, 120, 220, 240, 320, 150);
        road.lineTo(320, 185);
        road.cubicTo(220, 270, 100, 150, 0, 235);
        road.closeSubpath();
        painter.drawPath(road);
        // Lights advance 5 canvas units a second, so stills a second apart show moving traffic.
        const int shift = now.time().second() * 5;
        for (int i = 0; i < 8; ++i) {
            // Cars are 40 units apart, wrapped into 0..1; for example, car 2 at second 30 gives
            // (80 + 150) / 320 = 0.71875.
            const qreal t = std::fmod((i * 40 + shift) / 320.0, 1.0);
            // Scaling by 0.45 keeps every light within the first 45 % of the outline's length.
            const QPointF at = road.pointAtPercent(t * 0.45);
            painter.setBrush(i % 2 ? QColor(255, 60, 40) : QColor(255, 250, 200));
            // Moved 14 units down from the outline onto the road surface, alternating tail lights
            // and headlights.
            painter.drawEllipse(at + QPointF(0, 14), 3, 3);
        }
        break;
    }
    // Camera 4 and any number other than 1 to 3 get this scene.
    default: { // a lattice tower before a wide hotel front
        painter.setBrush(body);
        painter.drawRect(QRect(10, 150, 300, 60));
        drawWindows(painter, QRect(10, 150, 300, 60), now, 4);
        QPolygon tower;
        tower << QPoint(130, 210) << QPoint(157, 30) << QPoint(163, 30) << QPoint(190, 210);
        painter.setBrush(QColor(90, 70, 50));
        painter.drawPolygon(tower);
        painter.setBrush(QColor(240, 200, 120));
        painter.drawEllipse(QPoint(160, 28), 3, 3);
        break;
    }
    }
    // The dark band at the foot of every scene carries the caption drawn by cameraPicture.
    painter.fillRect(QRect(0, 210, kCameraWidth, 30), QColor(35, 35, 35));
}

QByteArray jpeg(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // JPEG at quality 80.
    image.save(&buffer, "JPEG", 80);
    return bytes;
}

// A temperature that drifts with the time of day, warmest mid-afternoon.
int temperatureAt(const QDateTime& now) {
    const double hours = now.time().msecsSinceStartOfDay() / 3'600'000.0;
    // The sine peaks at 15:00 (82) and bottoms at 03:00 (54); minute % 3 adds 0 to 2 degrees, so
    // the figure moves from minute to minute.
    return int(std::lround(68 + 14 * std::sin((hours - 9) / 24.0 * 2 * M_PI) + now.time().minute() % 3));
}

} // namespace

QByteArray cameraPicture(int camera, const QDateTime& now) {
    return cameraPicture(camera, now, QSize(kCameraWidth, kCameraHeight));
}

QByteArray cameraPicture(int camera, const QDateTime& now, const QSize& size) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawing stays in 320×240 coordinates; for example, 1280×960 scales both axes by 4, including
    // the caption.
    painter.scale(double(size.width()) / kCameraWidth, double(size.height()) / kCameraHeight);
    drawScene(painter, camera, now);
    painter.setPen(Qt::white);
    painter.setFont(sans(13, true));
    painter.drawText(QRect(6, 214, 308, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8(camera::source((camera - 1) % 4 + 1).place));
    painter.setFont(sans(12));
    painter.drawText(QRect(6, 214, 308, 22), Qt::AlignRight | Qt::AlignVCenter,
                     now.toString(QStringLiteral("d MMM yyyy HH:mm:ss")));
    painter.end();
    return jpeg(image);
}

QByteArray weatherBanner(const QDateTime& now) {
    QImage image(180, 140, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(16, 60, 130));
    painter.fillRect(QRect(0, 0, 180, 24), QColor(250, 200, 40));
    painter.setPen(QColor(16, 40, 90));
    painter.setFont(sans(13, true));
    painter.drawText(QRect(0, 0, 180, 24), Qt::AlignCenter, QStringLiteral("Quendral, NV"));

    // Cloudy at hours 0, 5, 10, 15 and 20; the clouds are drawn over the sun, partly covering it.
    const bool cloudy = now.time().hour() % 5 == 0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 220, 60));
    painter.drawEllipse(QPoint(40, 62), 20, 20);
    if (cloudy) {
        painter.setBrush(QColor(230, 230, 235));
        painter.drawEllipse(QRect(30, 58, 40, 22));
        painter.drawEllipse(QRect(46, 50, 32, 26));
    }
    painter.setPen(Qt::white);
    painter.setFont(sans(30, true));
    painter.drawText(QRect(80, 34, 96, 50), Qt::AlignCenter, QStringLiteral("%1°F").arg(temperatureAt(now)));
    painter.setFont(sans(13, true));
    painter.drawText(QRect(0, 88, 180, 20), Qt::AlignCenter,
                     cloudy ? QStringLiteral("Partly cloudy") : QStringLiteral("Sunny"));
    painter.setFont(sans(11));
    painter.drawText(QRect(0, 112, 180, 20), Qt::AlignCenter,
                     QStringLiteral("Updated ") + now.toString(QStringLiteral("HH:mm:ss")));
    painter.end();
    return encodeGif(image);
}

QByteArray forecastPage(const QDateTime& now) {
    QString rows;
    for (int day = 0; day < 5; ++day) {
        // Rows start with today, for five days.
        const QDateTime at = now.addDays(day);
        rows += QStringLiteral("<tr><td>%1</td><td>%2&deg;F</td><td>%3&deg;F</td><td>%4</td></tr>\n")
                    .arg(at.toString(QStringLiteral("dddd d MMM")))
                    .arg(temperatureAt(at.addSecs(6 * 3600)) + 6)
                    .arg(temperatureAt(at.addSecs(-9 * 3600)) - 12)
                    .arg(day % 3 == 2 ? QStringLiteral("Partly cloudy") : QStringLiteral("Sunny"));
    }
    const QString page =
        QStringLiteral(
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Quendral, NV "
            "forecast</title></head>\n"
            "<body><h1>Quendral, NV: local forecast</h1>\n<p>Issued %1</p>\n"
            "<table border=\"1\"><tr><th>Day</th><th>High</th><th>Low</th><th>Sky</th></tr>\n%2</table>\n"
            "</body></html>\n")
            .arg(now.toString(QStringLiteral("d MMM yyyy HH:mm")), rows);
    return page.toUtf8();
}

FeedAnswer answerFor(const QString& url, const QDateTime& now) {
    for (int number = 1; number <= camera::SourceCount; ++number) {
        if (url != QLatin1String(camera::source(number).address))
            continue;
        // The last source is the weather banner, served as a GIF; every earlier number is a camera
        // JPEG.
        if (number == camera::SourceCount)
            return {200, "image/gif", weatherBanner(now)};
        return {200, "image/jpeg", cameraPicture(number, now)};
    }
    // The forecast page, whatever its query asks.
    const QString forecast = QString::fromLatin1(camera::kForecastURL).section(QLatin1Char('?'), 0, 0);
    if (url == forecast || url.startsWith(forecast + QLatin1Char('?')))
        return {200, "text/html; charset=utf-8", forecastPage(now)};
    // An unmatched address gets a fixed body that depends on neither the moment nor the address.
    return {404, "text/html", "<html><body><h1>404 Not Found</h1></body></html>\n"};
}

} // namespace feed
