// Draws the program's pictures: the program icon (32x32 and 16x16, 16 colours each, as one .ico; the
// same design in full colour as icons/quendral-zedi-<size>.png from 16 to 256 px and as
// icons/quendral-zedi.svg), the hand-shaped pointer and the placeholder shown while pictures are
// fetched.
// Usage: makeassets <output folder>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace {

// The sizes of the full-colour icon pictures, as desktops ask for them.
const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// The standard 16-colour palette.
const std::array<QRgb, 16> kPalette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// Picks the palette entry with the smallest squared RGB distance; only a strictly smaller distance
// replaces the best, so a tie keeps the lower index. For example, qRgb(200, 200, 200) lies 3·8² =
// 192 from entry 7 (192, 192, 192) and 3·55² = 9075 from white, so it gives 7.
int nearestColour(QRgb rgb) {
    int best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < 16; ++i) {
        const int dr = qRed(rgb) - qRed(kPalette[i]);
        const int dg = qGreen(rgb) - qGreen(kPalette[i]);
        const int db = qBlue(rgb) - qBlue(kPalette[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Quendral at dusk: a sun over a skyline with lit windows, on a square with a light rim. Positions
// are in units of a 32-unit square; every picture of the icon is drawn from these shapes.
struct Shape {
    // Box is a filled rectangle, Light a one-unit window and Disc the sun; the drawers below treat
    // Light differently at fixed and free sizes.
    enum Kind { Box, Light, Disc } kind;
    QRect units;
    QColor colour;
};
const QColor kRim(192, 192, 192);

QList<Shape> iconShapes() {
    // Shapes are painted in list order, each over the ones before: sky, sun, ground, buildings,
    // then windows. The building at {18, 12} therefore covers the lower edge of the sun, and the
    // windows show on the buildings.
    QList<Shape> shapes = {
        {Shape::Box, {1, 1, 30, 30}, QColor(0, 0, 128)},
        {Shape::Disc, {17, 4, 10, 10}, QColor(255, 255, 0)},
        {Shape::Box, {1, 24, 30, 7}, QColor(128, 0, 0)},
    };
    const QRect buildings[] = {
        {2, 15, 6, 10}, {8, 9, 5, 16}, {13, 18, 5, 7}, {18, 12, 6, 13}, {24, 17, 6, 8}};
    for (const QRect& b : buildings)
        shapes.append({Shape::Box, b, QColor(0, 0, 0)});
    const QPoint windows[] = {{3, 17},  {5, 20},  {9, 11},  {11, 14}, {9, 18},
                              {19, 14}, {21, 17}, {25, 19}, {27, 22}};
    for (const QPoint& w : windows)
        shapes.append({Shape::Light, {w, QSize(1, 1)}, QColor(255, 255, 0)});
    return shapes;
}

// The windows' own icon pictures (32 and 16 px, 16 colours): the units scaled as they are, unsmoothed.
QImage drawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // Scaling the painter lets 32 px draw the units one to one and 16 px draw them at half, with
    // no smoothing, so every pixel keeps a palette colour.
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    for (const Shape& shape : iconShapes()) {
        p.setBrush(shape.colour);
        if (shape.kind == Shape::Disc)
            p.drawEllipse(QRectF(shape.units));
        else
            p.drawRect(shape.units);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kRim, 1));
    // A one-unit pen centred half a unit in covers the outer ring of units that the sky box,
    // starting at unit 1, leaves empty.
    p.drawRect(QRectF(0.5, 0.5, 31, 31));
    return image;
}

// The full-colour pictures at any size: edges of boxes on whole pixels, at least one pixel wide, and
// lights as squares of whole pixels, so every size is sharp; the sun smoothed.
QImage drawIconAt(int size) {
    const double scale = size / 32.0;
    // lround rounds halves away from zero, so at 16 px unit 13 becomes pixel 7.
    const auto pixel = [scale](int units) { return int(std::lround(units * scale)); };
    const auto snapped = [&pixel](const QRect& units) {
        const int left = pixel(units.left());
        const int top = pixel(units.top());
        const int right = std::max(pixel(units.left() + units.width()), left + 1);
        const int bottom = std::max(pixel(units.top() + units.height()), top + 1);
        // The rectangle is built from inclusive corners, hence the minus one. At 48 px (scale
        // 1.5), box {8, 9, 5, 16} gives left 12, top 14, right 20 and bottom 38, covering pixels
        // 12..19 by 14..37.
        return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    };
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setPen(Qt::NoPen);
    for (const Shape& shape : iconShapes()) {
        if (shape.kind == Shape::Disc) {
            // Smoothing is on for the sun alone and turned off again, so the boxes painted after
            // it keep hard edges.
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setBrush(shape.colour);
            p.drawEllipse(QRectF(shape.units.x() * scale, shape.units.y() * scale,
                                 shape.units.width() * scale, shape.units.height() * scale));
            p.setRenderHint(QPainter::Antialiasing, false);
        } else if (shape.kind == Shape::Light) {
            // A light is at least one pixel square even where a unit rounds to nothing.
            const int side = std::max(pixel(1), 1);
            p.fillRect(pixel(shape.units.x()), pixel(shape.units.y()), side, side, shape.colour);
        } else {
            p.fillRect(snapped(shape.units), shape.colour);
        }
    }
    // The rim is painted last as four strips over the edges, one unit thick: 8 px at 256 px, 1 px
    // at 16 px.
    const int rim = std::max(pixel(1), 1);
    p.fillRect(0, 0, size, rim, kRim);
    p.fillRect(0, size - rim, size, rim, kRim);
    p.fillRect(0, 0, rim, size, kRim);
    p.fillRect(size - rim, 0, rim, size, kRim);
    return image;
}

// The same shapes as a scalable picture.
QByteArray iconSvg() {
    QByteArray svg;
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" viewBox=\"0 0 32 32\">\n";
    svg += "  <title>Quendral Zedi</title>\n";
    for (const Shape& shape : iconShapes()) {
        const QRect& u = shape.units;
        // QColor::name() gives the colour as #rrggbb, which SVG accepts as a fill.
        const QByteArray fill = shape.colour.name().toLatin1();
        if (shape.kind == Shape::Disc)
            svg += QStringLiteral("  <circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\"/>\n")
                       .arg(u.x() + u.width() / 2.0)
                       .arg(u.y() + u.height() / 2.0)
                       .arg(u.width() / 2.0)
                       .arg(QString::fromLatin1(fill))
                       .toLatin1();
        else
            svg += QStringLiteral("  <rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" "
                                  "shape-rendering=\"crispEdges\"/>\n")
                       .arg(u.x())
                       .arg(u.y())
                       .arg(u.width())
                       .arg(u.height())
                       .arg(QString::fromLatin1(fill))
                       .toLatin1();
    }
    svg += "  <rect x=\"0.5\" y=\"0.5\" width=\"31\" height=\"31\" fill=\"none\" stroke=\"" +
           kRim.name().toLatin1() + "\" stroke-width=\"1\" shape-rendering=\"crispEdges\"/>\n";
    svg += "</svg>\n";
    return svg;
}

// Icon files store numbers little-endian, low byte first.
void put16(QByteArray& out, quint16 v) {
    out.append(char(v & 0xff)).append(char(v >> 8));
}
void put32(QByteArray& out, quint32 v) {
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// One 4-bit image of an icon file: header, palette, colour rows and transparency mask, bottom-up.
QByteArray iconImage(const QImage& image) {
    const int size = image.width();
    // Rows of a bitmap are padded to whole 4-byte words: at 32 px a colour row of 4-bit pixels is
    // 16 bytes and a mask row 4 bytes; at 16 px they are 8 and 4 bytes.
    const int colourStride = ((size * 4 + 31) / 32) * 4;
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
    // This writes a 40-byte BITMAPINFOHEADER. The height is doubled because the colour rows and
    // the mask rows are counted together. It then gives one plane, 4 bits a pixel, no compression,
    // the size of both pixel blocks (640 bytes at 32 px), no resolution, and 16 palette colours.
    put32(out, 40);
    put32(out, size);
    put32(out, size * 2);
    put16(out, 1);
    put16(out, 4);
    put32(out, 0);
    put32(out, (colourStride + maskStride) * size);
    put32(out, 0);
    put32(out, 0);
    put32(out, 16);
    put32(out, 0);
    // Palette entries are stored as blue, green, red and a zero byte.
    for (QRgb c : kPalette)
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
    // Rows are written bottom-up, as bitmaps store them.
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(colourStride, 0);
        for (int x = 0; x < size; ++x) {
            const QRgb px = image.pixel(x, y);
            // A pixel under half opacity takes index 0 and is hidden by its mask bit.
            const int index = qAlpha(px) < 128 ? 0 : nearestColour(px);
            // Two pixels share a byte, the even one in the high nibble.
            row[x / 2] = char(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        out.append(row);
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskStride, 0);
        for (int x = 0; x < size; ++x)
            if (qAlpha(image.pixel(x, y)) < 128)
                row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
        out.append(row);
    }
    return out;
}

QByteArray iconFile() {
    const QList<QImage> images = {drawIcon(32), drawIcon(16)};
    QByteArray header, body;
    // This is the ICONDIR header: a reserved zero, type 1 for icons, and the count of images.
    put16(header, 0);
    put16(header, 1);
    put16(header, quint16(images.size()));
    // Image data begins after the 6-byte header and one 16-byte entry per image: 38 for two
    // images.
    quint32 offset = 6 + 16 * images.size();
    for (const QImage& image : images) {
        const QByteArray data = iconImage(image);
        // Each entry holds width, height, 16 colours, a reserved byte, one plane, 4 bits, the data
        // size and its offset. The 32 px image is 40 + 64 + 640 = 744 bytes, so the 16 px one
        // starts at 782.
        header.append(char(image.width())).append(char(image.height())).append(char(16)).append(char(0));
        put16(header, 1);
        put16(header, 4);
        put32(header, quint32(data.size()));
        put32(header, offset);
        offset += data.size();
        body.append(data);
    }
    return header + body;
}

// A pointing hand; 'X' outline, 'o' fill. The fingertip, at (5, 0), is the hot spot.
QImage drawHand() {
    static const char* const rows[] = {
        "     XX         ", "    XooX        ", "    XooX        ", "    XooX        ", "    XooX        ",
        "    XooXXX      ", "    XooXooXXX   ", "    XooXooXooXX ", " XX XooXooXooXoX", "XooXXooooooooXoX",
        "XoooXoooooooooX ", " XooXoooooooooX ", "  XoXoooooooooX ", "  XooooooooooX  ", "   XoooooooooX  ",
        "   XooooooooX   ", "    XoooooooX   ", "    XoooooooX   ", "    XXXXXXXXX   ",
    };
    // The 16-column pattern fills the top-left of a 32x32 image; spaces and the rest stay
    // transparent.
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < int(std::size(rows)); ++y)
        for (int x = 0; rows[y][x]; ++x) {
            if (rows[y][x] == 'X')
                image.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (rows[y][x] == 'o')
                image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    return image;
}

QImage drawWorking() {
    // The placeholder is opaque: a grey card with a dial and two hands over the two lines of text.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor(192, 192, 192));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(128, 128, 128), 2));
    p.setBrush(QColor(224, 224, 224));
    p.drawEllipse(QPointF(160, 96), 44, 44);
    p.setPen(QPen(QColor(0, 0, 128), 6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(160, 96), QPointF(160, 66));
    p.drawLine(QPointF(160, 96), QPointF(182, 108));
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(26);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(0, 0, 128));
    p.drawText(QRect(0, 150, 320, 40), Qt::AlignCenter, QStringLiteral("Working..."));
    font.setPixelSize(14);
    font.setBold(false);
    p.setFont(font);
    p.setPen(QColor(64, 64, 64));
    p.drawText(QRect(0, 188, 320, 30), Qt::AlignCenter, QStringLiteral("Fetching the latest picture"));
    return image;
}

bool writeFile(const QString& path, const QByteArray& data) {
    QFile file(path);
    // This succeeds only if the file opens and every byte is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv) {
    // The offscreen platform is set before the application is made, so the tool runs without a
    // display. A QGuiApplication is still needed for QPainter to draw text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeassets <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath makes the output folder and its icons folder together. Each step is joined with &&,
    // so the first failure skips every later write.
    bool ok = QDir(folder).mkpath(QStringLiteral("icons")) &&
              writeFile(folder + "/icons/quendral-zedi.svg", iconSvg());
    for (int size : kIconSizes)
        ok = ok &&
             drawIconAt(size).save(folder + QStringLiteral("/icons/quendral-zedi-%1.png").arg(size), "PNG");
    ok = ok && writeFile(folder + "/quendral.ico", iconFile()) &&
         drawHand().save(folder + "/hand.png", "PNG") &&
         drawWorking().save(folder + "/working.jpg", "JPEG", 85);
    if (!ok) {
        std::fprintf(stderr, "makeassets: cannot write to %s\n", argv[1]);
        // Exit code 1 means a write failed; 2 means the arguments were wrong.
        return 1;
    }
    return 0;
}
