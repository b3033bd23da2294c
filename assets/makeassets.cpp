// Draws the program's pictures: the program icon (32x32 and 16x16, 16 colours each, as one .ico),
// the hand-shaped pointer and the placeholder shown while pictures are fetched.
// Usage: makeassets <output folder>
#include <QDataStream>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cstdio>

namespace {

// The standard 16-colour palette.
const std::array<QRgb, 16> kPalette = {
    qRgb(0, 0, 0),       qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),     qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0),   qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),     qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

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

// Quendral at dusk: a sun over a skyline with lit windows, on a rounded square.
QImage drawIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    p.drawRect(1, 1, 30, 30);
    p.setBrush(QColor(255, 255, 0));
    p.drawEllipse(QRectF(17, 4, 10, 10));
    p.setBrush(QColor(128, 0, 0));
    p.drawRect(1, 24, 30, 7);
    p.setBrush(QColor(0, 0, 0));
    const int buildings[][4] = {
        {2, 15, 6, 10}, {8, 9, 5, 16}, {13, 18, 5, 7}, {18, 12, 6, 13}, {24, 17, 6, 8}};
    for (const auto& b : buildings)
        p.drawRect(b[0], b[1], b[2], b[3]);
    p.setBrush(QColor(255, 255, 0));
    const int windows[][2] = {{3, 17},  {5, 20},  {9, 11},  {11, 14}, {9, 18},
                              {19, 14}, {21, 17}, {25, 19}, {27, 22}};
    for (const auto& w : windows)
        p.drawRect(w[0], w[1], 1, 1);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(192, 192, 192), 1));
    p.drawRect(QRectF(0.5, 0.5, 31, 31));
    return image;
}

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
    const int colourStride = ((size * 4 + 31) / 32) * 4;
    const int maskStride = ((size + 31) / 32) * 4;
    QByteArray out;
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
    for (QRgb c : kPalette)
        out.append(char(qBlue(c))).append(char(qGreen(c))).append(char(qRed(c))).append(char(0));
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(colourStride, 0);
        for (int x = 0; x < size; ++x) {
            const QRgb px = image.pixel(x, y);
            const int index = qAlpha(px) < 128 ? 0 : nearestColour(px);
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
    put16(header, 0);
    put16(header, 1);
    put16(header, quint16(images.size()));
    quint32 offset = 6 + 16 * images.size();
    for (const QImage& image : images) {
        const QByteArray data = iconImage(image);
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
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: makeassets <output folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool ok = writeFile(folder + "/quendral.ico", iconFile()) &&
                    drawHand().save(folder + "/hand.png", "PNG") &&
                    drawWorking().save(folder + "/working.jpg", "JPEG", 85);
    if (!ok) {
        std::fprintf(stderr, "makeassets: cannot write to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
