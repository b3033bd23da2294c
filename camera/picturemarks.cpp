/*
 * Turns picture times into short texts ("since …", "unchanged since …", "3 minutes ago") and
 * paints two kinds of marked picture. markedNotCurrent draws the last good picture with a red
 * border and a red band reading "NOT CURRENT" and the since text. unavailablePicture draws a
 * crossed-out lens over a caption on a dark ground. Both return the picture together with the
 * words drawn on it, and both paint on a canvas made for the device pixel ratio, in logical
 * coordinates.
 */
#include "picturemarks.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cstdlib>

namespace camera {

namespace {

QImage canvas(QSize size, qreal ratio) {
    // The canvas has size times ratio in device pixels; for example 160×120 at ratio 1.5 gives
    // 240×180. Setting the ratio lets the painting use logical coordinates.
    QImage image(size * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    return image;
}

QFont boldFont(int pixels) {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // 7 pixels is the floor; fitText never shrinks below it either.
    font.setPixelSize(std::max(pixels, 7));
    font.setBold(true);
    return font;
}

// Shrinks the font until the text fits the width.
void fitText(QPainter& painter, const QRect& box, const QString& text, int pixels) {
    QFont font = boldFont(pixels);
    // Shrinks one pixel at a time and leaves a 2-pixel margin at each side. Text still too wide at
    // 7 pixels is drawn at 7 pixels anyway.
    while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > box.width() - 4)
        font.setPixelSize(font.pixelSize() - 1);
    painter.setFont(font);
    painter.drawText(box, Qt::AlignCenter, text);
}

} // namespace

QString sinceText(const QDateTime& since, const QDateTime& now) {
    if (!since.isValid())
        return QStringLiteral("since an unknown time");
    // Dates are compared as given, without conversion to local time. The same day gives the time
    // to the second; any other day gives date, year and minutes.
    if (since.date() == now.date())
        return QStringLiteral("since ") + since.toString(QStringLiteral("HH:mm:ss"));
    return QStringLiteral("since ") + since.toString(QStringLiteral("d MMM yyyy HH:mm"));
}

QString madeText(const QDateTime& made, const QDateTime& now) {
    if (!made.isValid())
        return {};
    const QDateTime local = made.toLocalTime();
    const QDate day = local.date(), today = now.toLocalTime().date();
    if (day == today)
        return local.toString(QStringLiteral("HH:mm"));
    // The year is left out within the same year, or within 300 days either way. For example 20 Dec
    // 2023 seen on 10 Jan 2024 is 21 days back, so it reads "20 Dec" and the time.
    if (day.year() == today.year() || std::abs(day.daysTo(today)) <= 300)
        return local.toString(QStringLiteral("d MMM HH:mm"));
    return local.toString(QStringLiteral("d MMM yyyy HH:mm"));
}

QString agoText(const QDateTime& made, const QDateTime& now) {
    if (!made.isValid())
        return {};
    // A time after now, from a server's clock ahead of this machine's, counts as under a minute.
    const qint64 minutes = made.secsTo(now) / 60;
    constexpr int minutesPerDay = 24 * 60;
    const auto count = [](qint64 n, const char* one, const char* many) {
        return QStringLiteral("%1 %2 ago").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    if (minutes < 1)
        return QStringLiteral("just now");
    if (minutes < 60)
        return count(minutes, "minute", "minutes");
    // Counts truncate: 119 minutes reads "1 hour ago", and 2,880 minutes reads "2 days ago".
    if (minutes < minutesPerDay)
        return count(minutes / 60, "hour", "hours");
    return count(minutes / minutesPerDay, "day", "days");
}

QString unchangedText(const QDateTime& since, const QDateTime& now) {
    if (!since.isValid())
        return {};
    return QStringLiteral("unchanged since ") + madeText(since, now);
}

QString ageDescription(const QDateTime& made, const QDateTime& now) {
    if (!made.isValid())
        return {};
    // For example "picture from 14:05, 3 minutes ago".
    return QStringLiteral("picture from %1, %2").arg(madeText(made, now), agoText(made, now));
}

MarkedPicture markedNotCurrent(const QImage& lastGood, QSize size, qreal devicePixelRatio,
                               const QDateTime& since, const QDateTime& now) {
    MarkedPicture marked{canvas(size, devicePixelRatio),
                         {QStringLiteral("NOT CURRENT"), sinceText(since, now)}};
    QPainter painter(&marked.picture);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(QPoint(0, 0), size);
    painter.drawImage(area, lastGood);

    // A band over the lower part: the picture stays recognisable, the mark cannot be missed.
    const int bandHeight = std::clamp(size.height() / 3, 24, 60);
    const QRect band(0, size.height() - bandHeight, size.width(), bandHeight);
    painter.fillRect(band, QColor(150, 0, 0, 210));
    painter.setPen(QPen(QColor(200, 0, 0), 3));
    painter.setBrush(Qt::NoBrush);
    // The inset keeps the 3-pixel pen inside the picture's edges.
    painter.drawRect(area.adjusted(1, 1, -2, -2));
    painter.setPen(Qt::white);
    // The band is split in halves, with fonts of 3/4 and 2/3 of a half. For a 48-pixel band that
    // is 24-pixel lines with 18- and 16-pixel text.
    const int line = bandHeight / 2;
    fitText(painter, QRect(band.left(), band.top(), band.width(), line), marked.words.at(0), line * 3 / 4);
    fitText(painter, QRect(band.left(), band.top() + line, band.width(), bandHeight - line),
            marked.words.at(1), line * 2 / 3);
    painter.end();
    return marked;
}

MarkedPicture unavailablePicture(QSize size, qreal devicePixelRatio, const QString& what) {
    MarkedPicture marked{canvas(size, devicePixelRatio), {what}};
    QPainter painter(&marked.picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect area(QPoint(0, 0), size);
    painter.fillRect(area, QColor(60, 60, 66));

    // A crossed-out lens above the words.
    const int lens = std::max(8, std::min(size.width(), size.height()) / 4);
    const QPoint centre(size.width() / 2, size.height() * 2 / 5);
    painter.setPen(QPen(QColor(170, 170, 178), std::max(2, lens / 8)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(centre, lens / 2, lens / 2);
    painter.setPen(QPen(QColor(220, 70, 70), std::max(2, lens / 8)));
    painter.drawLine(centre + QPoint(-lens * 3 / 4, -lens * 3 / 4),
                     centre + QPoint(lens * 3 / 4, lens * 3 / 4));

    painter.setPen(QColor(235, 235, 235));
    // The words begin below the slash's lower end, at y 84 in the 192×144 example, with a starting
    // size of max(10, 14) = 14 pixels.
    const int textTop = centre.y() + lens * 3 / 4;
    fitText(painter, QRect(0, textTop, size.width(), size.height() - textTop), marked.words.at(0),
            std::max(10, size.height() / 10));
    painter.end();
    return marked;
}

} // namespace camera
