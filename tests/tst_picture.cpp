// The picture decoder: pictures made here decoded to the size they are shown at, their colours where
// they should be, in small memory however large they are or declare themselves; at full size the same
// pixels as Qt's own decoder; broken, cut-short and hostile pictures refused quickly with a reason.
#include "feed/feedpictures.h"
#include "feed/gifwriter.h"
#include "platform/picture/picture.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QTest>

#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

#include <jpeglib.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

using platform::decodePicture;

namespace {

using Quadrants = QList<QRgb>; // top left, top right, bottom left, bottom right

// The four quadrant colours, in the order that quadrantOf numbers them. Their mean per channel is
// (135, 127.5, 97.5), which gives the one-pixel row's expected colour.
const Quadrants kColours = {qRgb(220, 40, 40), qRgb(40, 180, 60), qRgb(40, 60, 200), qRgb(240, 230, 90)};
const Quadrants kGreys = {qRgb(30, 30, 30), qRgb(100, 100, 100), qRgb(170, 170, 170), qRgb(240, 240, 240)};
const QRgb kWhite = qRgb(255, 255, 255);
// A fixed moment, so the pictures that the feed functions make are the same in every run.
const QDateTime kMoment(QDate(2026, 12, 12), QTime(17, 30, 5));

// Far below what holding any large picture would take: the full 8000x6000 picture is 183 MiB as
// RGB32, the eighth-size one of a 30000x30000 JPEG 54 MiB, the indices of a 100-megapixel GIF 96 MiB.
constexpr qint64 kMemoryBound = 16 * 1024 * 1024;

// Numbers the quadrants 0 to 3 as top left, top right, bottom left, bottom right. For a 320x240
// size, (200, 100) is in quadrant 1.
int quadrantOf(int x, int y, QSize size) {
    return (y >= size.height() / 2 ? 2 : 0) + (x >= size.width() / 2 ? 1 : 0);
}

QImage quadrantImage(QSize size, const Quadrants& colours) {
    QImage picture(size, QImage::Format_RGB32);
    QPainter painter(&picture);
    const int halfWidth = size.width() / 2;
    const int halfHeight = size.height() / 2;
    painter.fillRect(0, 0, halfWidth, halfHeight, QColor(colours[0]));
    // An odd size gives the right and bottom quadrants the extra pixel: at 97 wide, the left ones
    // are 48 pixels wide and the right ones 49.
    painter.fillRect(halfWidth, 0, size.width() - halfWidth, halfHeight, QColor(colours[1]));
    painter.fillRect(0, halfHeight, halfWidth, size.height() - halfHeight, QColor(colours[2]));
    painter.fillRect(halfWidth, halfHeight, size.width() - halfWidth, size.height() - halfHeight,
                     QColor(colours[3]));
    return picture;
}

// Encodes with Qt's JPEG writer at quality 90, optionally as a progressive JPEG.
QByteArray qtJpeg(const QImage& picture, bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    writer.setProgressiveScanWrite(progressive);
    // A picture that cannot be written ends the whole test run, since no row could then be built.
    if (!writer.write(picture))
        qFatal("cannot write a JPEG: %s", qPrintable(writer.errorString()));
    return bytes;
}

// A JPEG written by libjpeg a row at a time, so that a large one never exists as a whole picture;
// four-component pictures are written inverted, as the writers that make them store them.
QByteArray libjpegPicture(QSize size, J_COLOR_SPACE input, J_COLOR_SPACE stored,
                          const std::function<void(int y, JSAMPLE* row)>& fillRow,
                          const std::vector<jpeg_scan_info>& scans = {}, unsigned int restartInterval = 0,
                          bool arithmetic = false) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(size.width());
    info.image_height = JDIMENSION(size.height());
    // One component for grey, four for CMYK, three otherwise. The row buffer below is sized from
    // this count.
    info.input_components = input == JCS_CMYK ? 4 : input == JCS_GRAYSCALE ? 1 : 3;
    // in_color_space must be set before jpeg_set_defaults, which bases its choices on it;
    // jpeg_set_colorspace then picks the colour space that is stored.
    info.in_color_space = input;
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, stored);
    jpeg_set_quality(&info, 90, TRUE);
    info.restart_interval = restartInterval; // in MCUs
    info.arith_code = arithmetic ? TRUE : FALSE;
    if (!scans.empty()) {
        // libjpeg reads the script through this pointer while compressing, so scans must outlive
        // jpeg_finish_compress; as a parameter of this function, it does.
        info.scan_info = scans.data();
        info.num_scans = int(scans.size());
    }
    jpeg_start_compress(&info, TRUE);
    // One row is reused for the whole picture, so memory stays at one row however large the
    // picture is.
    std::vector<JSAMPLE> row(size_t(size.width()) * size_t(info.input_components));
    while (info.next_scanline < info.image_height) {
        // next_scanline advances with each jpeg_write_scanlines, so the loop hands fillRow each
        // row in turn, from 0.
        fillRow(int(info.next_scanline), row.data());
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // The bytes are copied out before the compressor is destroyed, and the buffer that
    // jpeg_mem_dest allocated is freed by this caller.
    QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(outSize));
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

// The JPEG with an Exif block saying how its camera was held (1 to 8, as Exif numbers them).
QByteArray withOrientation(QByteArray jpeg, int orientation) {
    QByteArray exif("Exif\0\0MM\0\x2A\0\0\0\x08", 14);        // big-endian, the first directory next
    exif += QByteArray("\0\x01\x01\x12\0\x03\0\0\0\x01", 10); // one entry: orientation, a short
    exif += char(0);
    exif += char(orientation);
    exif += QByteArray(6, '\0'); // the rest of the value, and no further directory
    QByteArray segment("\xFF\xE1", 2);
    // The length covers its own two bytes and the Exif block: 14 + 10 + 2 + 6 = 32 bytes of Exif
    // give a length of 34.
    segment += char((exif.size() + 2) >> 8);
    segment += char((exif.size() + 2) & 0xFF);
    // Inserted at offset 2, right after the start-of-image marker, so the Exif segment comes
    // before every other segment.
    jpeg.insert(2, segment + exif);
    return jpeg;
}

QByteArray rgbQuadrantsJpeg(QSize size, const Quadrants& colours) {
    // Written as RGB and stored as YCbCr, as ordinary colour JPEGs are.
    return libjpegPicture(size, JCS_RGB, JCS_YCbCr, [&](int y, JSAMPLE* row) {
        for (int x = 0; x < size.width(); ++x, row += 3) {
            const QRgb colour = colours[quadrantOf(x, y, size)];
            row[0] = JSAMPLE(qRed(colour));
            row[1] = JSAMPLE(qGreen(colour));
            row[2] = JSAMPLE(qBlue(colour));
        }
    });
}

QByteArray cmykQuadrantsJpeg(QSize size, const Quadrants& colours, J_COLOR_SPACE stored) {
    return libjpegPicture(size, JCS_CMYK, stored, [&](int y, JSAMPLE* row) {
        for (int x = 0; x < size.width(); ++x, row += 4) {
            // No black ink, cyan, magenta and yellow the complements of red, green and blue;
            // inverted, that is the colour itself and a full 255 for black.
            const QRgb colour = colours[quadrantOf(x, y, size)];
            row[0] = JSAMPLE(qRed(colour));
            row[1] = JSAMPLE(qGreen(colour));
            row[2] = JSAMPLE(qBlue(colour));
            // An inverted black channel of 255 means no black ink.
            row[3] = 255;
        }
    });
}

// A grey progressive JPEG that sends each AC coefficient in a scan of its own, then refines each
// in another: 127 scans.
QByteArray manyScansJpeg(QSize size) {
    std::vector<jpeg_scan_info> scans;
    // jpeg_scan_info is a component count, the component indexes, the first and last coefficient,
    // and the successive-approximation high and low bits. This first scan sends the DC
    // coefficients at full precision.
    scans.push_back({1, {0}, 0, 0, 0, 0});
    for (int coefficient = 1; coefficient < 64; ++coefficient)
        scans.push_back({1, {0}, coefficient, coefficient, 0, 1});
    for (int coefficient = 1; coefficient < 64; ++coefficient)
        scans.push_back({1, {0}, coefficient, coefficient, 1, 0});
    return libjpegPicture(
        size, JCS_GRAYSCALE, JCS_GRAYSCALE,
        [&](int y, JSAMPLE* row) {
            for (int x = 0; x < size.width(); ++x)
                row[x] = JSAMPLE((x * 5 + y * 3) % 256);
        },
        scans);
}

// The length counts its own two bytes, so a 65-byte body is written with a length of 67.
void appendSegment(QByteArray& out, quint8 marker, const QByteArray& body) {
    out.append(char(0xFF)).append(char(marker));
    const int length = int(body.size()) + 2;
    out.append(char(length >> 8)).append(char(length & 0xFF)).append(body);
}

// A valid grey JPEG that no decoder can hold whole: every 8x8 block a DC difference of 0 and an
// end of block, each coded in one bit, so a 30000x30000 picture needs 3.4 MB.
QByteArray flatGreyJpeg(QSize size) {
    QByteArray out("\xFF\xD8", 2);
    // The quantisation table: one table with every value 1.
    appendSegment(out, 0xDB, QByteArray(1, '\0') + QByteArray(64, '\1'));
    QByteArray frame;
    frame.append(char(8))
        .append(char(size.height() >> 8))
        .append(char(size.height() & 0xFF))
        .append(char(size.width() >> 8))
        .append(char(size.width() & 0xFF))
        .append(char(1))
        .append("\x01\x11\x00", 3);
    // The frame header, carrying the height and the width as big-endian 16-bit values, which
    // withDeclaredSize also rewrites.
    appendSegment(out, 0xC0, frame);
    // The Huffman table's 16 counts of codes by length, here one code of one bit, followed by that
    // code's symbol, 0.
    QByteArray oneCodeOfOneBit(1, '\1');
    oneCodeOfOneBit.append(QByteArray(15, '\0')).append(char(0));
    appendSegment(out, 0xC4, char(0x00) + oneCodeOfOneBit); // DC: category 0
    appendSegment(out, 0xC4, char(0x10) + oneCodeOfOneBit); // AC: end of block
    appendSegment(out, 0xDA, QByteArray("\x01\x01\x00\x00\x3F\x00", 6));
    // Each 8x8 block needs two one-bit codes. 30000 pixels make 3750 blocks a side, so 14,062,500
    // blocks; 28,125,000 bits round up to 3,515,625 zero bytes of scan data. Every DC difference
    // is 0, so the whole picture decodes to grey 128.
    const qint64 blocks = qint64((size.width() + 7) / 8) * ((size.height() + 7) / 8);
    out.append(QByteArray(qsizetype((blocks * 2 + 7) / 8), '\0'));
    out.append("\xFF\xD9", 2);
    return out;
}

// The JPEG with its frame header rewritten to declare another size over the same data.
QByteArray withDeclaredSize(QByteArray jpeg, QSize size) {
    // Walks the segments from just after the start-of-image marker, jumping by each one's length;
    // it finds the frame header only if every segment before it is well formed.
    qsizetype at = 2;
    while (at + 9 < jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        // 0xC0 to 0xC2 are the baseline, extended and progressive frame headers. Offset 4 holds
        // the sample precision, followed by the height and the width.
        if (marker >= 0xC0 && marker <= 0xC2) {
            jpeg[at + 5] = char(size.height() >> 8);
            jpeg[at + 6] = char(size.height() & 0xFF);
            jpeg[at + 7] = char(size.width() >> 8);
            jpeg[at + 8] = char(size.width() & 0xFF);
            return jpeg;
        }
        // The segment's length counts itself but not its two marker bytes, hence the 2.
        at += 2 + (quint8(jpeg[at + 2]) << 8 | quint8(jpeg[at + 3]));
    }
    // With no frame header, the test run ends, since the row could not be built.
    qFatal("no frame header in the JPEG");
}

// LZW as GIF wants it: codes least significant bit first, widened as the table grows, a clear code
// when the table is full unless the encoder keeps using the full table.
class LzwEncoder {
public:
    // Starts the code stream with a clear code. Literal codes run below m_clear, m_clear + 1 is
    // the end code, and the first code for a string is m_clear + 2: with a code size of 2 that is
    // clear 4, end 5, first string 6.
    LzwEncoder(int minCodeSize, bool clearWhenFull)
        : m_minCodeSize(minCodeSize), m_clear(1 << minCodeSize), m_clearWhenFull(clearWhenFull),
          m_child(size_t(4096) * 256) {
        // emitCode runs here before resetTable, while m_width is still 0; emitCode then writes the
        // clear code in minCodeSize + 1 bits.
        emitCode(m_clear);
        resetTable();
    }
    // Greedy LZW: extends the current string while the table already holds it. Otherwise it writes
    // the string's code, gives the longer string a new code while codes below 4096 remain, and
    // starts a new string with index.
    void put(int index) {
        // The first index starts the first string; nothing is written for it yet.
        if (m_prefix < 0) {
            m_prefix = index;
            return;
        }
        // Indexes the table by prefix code and next index, so every index must be below 256.
        quint16& child = m_child[size_t(m_prefix) * 256 + size_t(index)];
        if (child != 0) {
            m_prefix = child;
            return;
        }
        emitCode(m_prefix);
        if (m_next < 4096) {
            child = quint16(m_next++);
            // Widens once the next code to be given needs another bit. With a width of 3, giving
            // code 8 leaves m_next at 9 and the width becomes 4, so from then on every code is
            // written in 4 bits, up to the limit of 12.
            if (m_next > (1 << m_width) && m_width < 12)
                ++m_width;
        } else if (m_clearWhenFull) {
            emitCode(m_clear);
            resetTable();
        }
        m_prefix = index;
    }
    // Writes the last string, the end code and any bits left in the last byte. It then splits the
    // stream into sub-blocks of up to 255 bytes, each with its length first, and ends them with an
    // empty block: 600 bytes become blocks of 255, 255 and 90, then 0.
    QByteArray finish() {
        if (m_prefix >= 0)
            emitCode(m_prefix);
        emitCode(m_clear + 1);
        if (m_bitCount > 0)
            m_bytes.append(char(m_bits & 0xFF));
        QByteArray blocks;
        for (qsizetype at = 0; at < m_bytes.size(); at += 255) {
            const qsizetype length = std::min<qsizetype>(255, m_bytes.size() - at);
            blocks.append(char(length)).append(m_bytes.constData() + at, length);
        }
        return blocks.append(char(0));
    }

private:
    // Every entry is zeroed, and the width and next code go back to their start values.
    void resetTable() {
        std::fill(m_child.begin(), m_child.end(), 0);
        m_width = m_minCodeSize + 1;
        m_next = m_clear + 2;
    }
    void emitCode(int code) {
        // Codes are packed least significant bit first. A code of at most 12 bits shifted by at
        // most 7 fits in the 32-bit buffer, since whole bytes are always moved out first.
        m_bits |= quint32(code) << m_bitCount;
        m_bitCount += m_width == 0 ? m_minCodeSize + 1 : m_width;
        while (m_bitCount >= 8) {
            m_bytes.append(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }

    int m_minCodeSize;
    int m_clear;
    bool m_clearWhenFull;
    // A code of 0 cannot be given to a string, since strings start at m_clear + 2, so 0 can mean
    // no entry. The table has 4096 × 256 entries of two bytes, 2 MiB.
    std::vector<quint16> m_child; // the code of prefix followed by index; 0 for none
    int m_width = 0;
    // The code the next new string will take.
    int m_next = 0;
    // The code of the current string, or -1 before the first index.
    int m_prefix = -1;
    QByteArray m_bytes;
    quint32 m_bits = 0;
    // The number of bits waiting in m_bits, always below 8 between calls.
    int m_bitCount = 0;
};

// A frame after the first, with its graphic control.
struct GifFrame {
    QRect rect;
    // Gives the colour index at a point of the frame, with x and y counted from the frame's own
    // corner.
    std::function<int(int x, int y)> index;
    int delay = 0; // hundredths of a second
    // The GIF disposal method: 1 keeps the frame under the next, 2 restores the background, 3
    // restores what was there before the frame.
    int disposal = 0;
    // The transparent index, or -1 for none.
    int transparent = -1;
};

struct GifFixture {
    QSize screen;
    QRect frame; // the first frame; the whole screen when null
    // An empty table writes no global table.
    QList<QRgb> globalTable;
    // Used by the first frame instead of the global table when it is not empty.
    QList<QRgb> localTable;
    std::function<int(int x, int y)> index; // the colour index at a point of the frame
    bool interlaced = false;
    int transparent = -1;
    // Passed to the LZW encoder of the first frame only; later frames always clear when full.
    bool clearWhenFull = true;
    QByteArray version = "GIF89a";
    // Written after the first frame without a graphic control, over the whole screen, with the
    // global table.
    std::function<int(int x, int y)> secondFrameIndex; // a second frame over the whole screen
    int minCodeSize = 0; // the LZW code size of the first frame; 0 for the least its table allows, 2 or more
    int delay = 0;       // of the first frame, in hundredths of a second
    int disposal = 0;    // of the first frame
    QList<GifFrame> laterFrames;
};

// GIF numbers are 16 bits, little-endian.
void put16(QByteArray& out, int value) {
    out.append(char(value & 0xFF)).append(char(value >> 8));
}

// The fewest bits whose power of two holds the table, at least 1: 2 colours give 1, 4 give 2, 5
// give 3, 256 give 8.
int tableBits(const QList<QRgb>& table) {
    int bits = 1;
    while ((1 << bits) < table.size())
        ++bits;
    return bits;
}

void appendTable(QByteArray& out, const QList<QRgb>& table) {
    // A GIF table holds a power of two of colours; the entries past the given ones are written
    // black.
    for (int i = 0; i < (1 << tableBits(table)); ++i) {
        const QRgb colour = i < table.size() ? table[i] : qRgb(0, 0, 0);
        out.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
    }
}

void appendFrame(QByteArray& out, QRect frame, const QList<QRgb>& localTable, bool interlaced,
                 bool clearWhenFull, int tableSize, const std::function<int(int, int)>& index,
                 int minCodeSize = 0) {
    // The image separator, followed by the frame's position and size.
    out.append(char(0x2C));
    put16(out, frame.x());
    put16(out, frame.y());
    put16(out, frame.width());
    put16(out, frame.height());
    out.append(
        char((localTable.isEmpty() ? 0 : 0x80 | (tableBits(localTable) - 1)) | (interlaced ? 0x40 : 0)));
    if (!localTable.isEmpty())
        appendTable(out, localTable);
    // With no code size given, it takes the least that covers the table, but never under 2: 2 or 4
    // colours give 2, 256 give 8.
    if (minCodeSize == 0) {
        minCodeSize = 2;
        while ((1 << minCodeSize) < tableSize)
            ++minCodeSize;
    }
    out.append(char(minCodeSize));
    LzwEncoder encoder(minCodeSize, clearWhenFull);
    const auto putRow = [&](int y) {
        for (int x = 0; x < frame.width(); ++x)
            encoder.put(index(x, y));
    };
    // GIF's four interlace passes write every eighth row from 0, every eighth from 4, every fourth
    // from 2, then every second from 1, so each row is written exactly once.
    if (interlaced) {
        const int starts[] = {0, 4, 2, 1};
        const int steps[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < frame.height(); y += steps[pass])
                putRow(y);
    } else {
        for (int y = 0; y < frame.height(); ++y)
            putRow(y);
    }
    out.append(encoder.finish());
}

// A GIF made row by row, so that a large one never exists as a whole picture.
QByteArray makeGif(const GifFixture& gif) {
    // The header, then the logical screen's width and height.
    QByteArray out = gif.version;
    put16(out, gif.screen.width());
    put16(out, gif.screen.height());
    // 0xF0 marks a global table, together with the colour resolution bits; the low bits hold its
    // size as bits minus one.
    out.append(char(gif.globalTable.isEmpty() ? 0 : 0xF0 | (tableBits(gif.globalTable) - 1)));
    // The background index and the pixel aspect ratio, both 0.
    out.append(char(0)).append(char(0));
    if (!gif.globalTable.isEmpty())
        appendTable(out, gif.globalTable);
    const auto appendGraphicControl = [&out](int transparent, int delay, int disposal) {
        // The graphic control extension: the disposal method in bits 2 to 4 and the transparency
        // flag in bit 0, then the delay in hundredths of a second, the transparent index and the
        // block terminator.
        out.append("\x21\xF9\x04", 3).append(char(disposal << 2 | (transparent >= 0 ? 1 : 0)));
        put16(out, delay);
        out.append(char(std::max(transparent, 0))).append(char(0));
    };
    // The first frame gets a graphic control only when one of its values differs from the default,
    // so a plain fixture gives a GIF without one, as firstFrameDataEnd expects.
    if (gif.transparent >= 0 || gif.delay != 0 || gif.disposal != 0)
        appendGraphicControl(gif.transparent, gif.delay, gif.disposal);
    // A null frame covers the whole screen.
    const QRect frame = gif.frame.isNull() ? QRect(QPoint(0, 0), gif.screen) : gif.frame;
    // The LZW code size follows the table the frame uses, while appendFrame is given only the
    // local table to write.
    const QList<QRgb>& table = gif.localTable.isEmpty() ? gif.globalTable : gif.localTable;
    appendFrame(out, frame, gif.localTable, gif.interlaced, gif.clearWhenFull, int(table.size()), gif.index,
                gif.minCodeSize);
    if (gif.secondFrameIndex)
        appendFrame(out, QRect(QPoint(0, 0), gif.screen), {}, false, true, int(gif.globalTable.size()),
                    gif.secondFrameIndex);
    for (const GifFrame& later : gif.laterFrames) {
        appendGraphicControl(later.transparent, later.delay, later.disposal);
        appendFrame(out, later.rect, {}, false, true, int(gif.globalTable.size()), later.index);
    }
    // The trailer, 0x3B.
    return out.append(char(0x3B));
}

// A GIF whose first frame is one pixel, followed by count frames of one colour over the whole screen,
// each a long run: quick to start, slow to finish.
QByteArray slowLaterFramesGif(QSize size, int count) {
    // Only the header, the screen and the table of encodeLongRunGif's GIF are kept, followed by a
    // 1x1 frame of index 1. Its frame, everything after the table except the trailer, is then
    // repeated count times, so count 12 gives 13 frames.
    const QByteArray longRun = feed::encodeLongRunGif(size);
    constexpr qsizetype kDescriptorAt = 13 + 2 * 3; // after the screen and its table of two colours
    QByteArray out = longRun.first(kDescriptorAt);
    appendFrame(out, QRect(0, 0, 1, 1), {}, false, true, 2, [](int, int) { return 1; });
    const QByteArray frame = longRun.mid(kDescriptorAt).chopped(1);
    for (int n = 0; n < count; ++n)
        out += frame;
    return out.append(char(0x3B));
}

// Each pixel's index is its quadrant's number, which picks that quadrant's colour from kColours.
std::function<int(int, int)> quadrantIndices(QSize size) {
    return [size](int x, int y) { return quadrantOf(x, y, size); };
}

// A GIF of size whose four quadrants show kColours, with no local table, no graphic control and no
// later frames.
GifFixture quadrantGif(QSize size) {
    GifFixture gif;
    gif.screen = size;
    gif.globalTable = kColours;
    gif.index = quadrantIndices(size);
    return gif;
}

// Keeps the first half of the bytes, rounded down.
QByteArray halved(const QByteArray& bytes) {
    return bytes.first(bytes.size() / 2);
}

// A colourful JPEG whose scan has a restart marker after every row of MCUs (16x16 pixels each).
QByteArray restartMarkedJpeg(QSize size) {
    // Varied pixel values, wrapping at 256 through the JSAMPLE cast, so the scan has data in every
    // block.
    return libjpegPicture(
        size, JCS_RGB, JCS_YCbCr,
        [&](int y, JSAMPLE* row) {
            for (int x = 0; x < size.width(); ++x, row += 3) {
                row[0] = JSAMPLE(x * 7 + y);
                row[1] = JSAMPLE(x * y);
                row[2] = JSAMPLE(y * 5);
            }
        },
        {}, unsigned((size.width() + 15) / 16));
}

// The JPEG with the data of its first restart interval cut down to two bytes: the decoder meets the
// first restart marker long before that interval's blocks are decoded.
QByteArray withShortFirstInterval(QByteArray jpeg) {
    const qsizetype scan = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (scan < 0)
        qFatal("no scan in the JPEG");
    // The scan's data start after its marker and its header, whose length counts itself.
    const qsizetype data = scan + 2 + (quint8(jpeg[scan + 2]) << 8 | quint8(jpeg[scan + 3]));
    const qsizetype marker = jpeg.indexOf(QByteArray("\xFF\xD0", 2), data);
    // At least two bytes of data must come before the first restart marker, the ones kept.
    if (marker < data + 2)
        qFatal("no restart marker in the JPEG");
    // Everything from the third byte of the data up to the marker is removed.
    return jpeg.remove(data + 2, marker - data - 2);
}

// Where the first frame's data sub-blocks end (the offset of their terminator) in a GIF made by
// makeGif with a global table of four colours and no graphic control.
qsizetype firstFrameDataEnd(const QByteArray& gif) {
    // For makeGif's layout: 13 bytes of header and screen, 12 of a table of four colours, 10 of
    // frame descriptor and one of LZW code size; from there each sub-block is skipped by its
    // length byte until the zero terminator.
    qsizetype at = 13 + 3 * 4 + 10 + 1; // header, table, frame descriptor, LZW code size
    while (gif[at] != 0)
        at += 1 + quint8(gif[at]);
    return at;
}

// Returns the number on the field's line, such as "VmRSS:   1234 kB", in kilobytes; a missing file
// or field ends the test run.
qint64 statusKilobytes(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        qFatal("cannot read /proc/self/status");
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    qFatal("no %s in /proc/self/status", field.constData());
}

// How far the process's resident memory rose above where it stood while `work` ran, in bytes.
qint64 peakMemoryGrowth(const std::function<void()>& work) {
#ifdef __GLIBC__
    // Gives freed memory back to the system, so the resident size before the work is not inflated
    // by earlier tests.
    malloc_trim(0); // freed memory still resident would hide what the work allocates anew
#endif
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 to clear_refs resets the peak resident size, VmHWM, to the current size, so the
    // peak read afterwards is this work's.
    if (!clearRefs.open(QIODevice::WriteOnly) || clearRefs.write("5") != 1)
        qFatal("cannot reset the peak resident memory: %s", qPrintable(clearRefs.errorString()));
    clearRefs.close();
    const qint64 before = statusKilobytes("VmRSS");
    work();
    // The peak during the work less the resident size before it, in bytes.
    return (statusKilobytes("VmHWM") - before) * 1024;
}

// One decode's picture, its problem text, the growth of resident memory while it ran and the time
// it took.
struct Decoded {
    QImage picture;
    QString problem;
    qint64 memoryGrowth = 0;
    qint64 milliseconds = 0;
};

Decoded decodeMeasured(const QByteArray& bytes, QSize maxSize) {
    Decoded decoded;
    // Starts with a non-empty text, so a decode that sets no problem on success fails the test's
    // check that the problem is empty.
    decoded.problem = QStringLiteral("not set");
    QElapsedTimer timer;
    timer.start();
    decoded.memoryGrowth =
        peakMemoryGrowth([&] { decoded.picture = decodePicture(bytes, maxSize, &decoded.problem); });
    // The time includes the memory measurement around the decode.
    decoded.milliseconds = timer.elapsed();
    return decoded;
}

void verifySmallMemory(const Decoded& decoded) {
    // The decode must have added less than kMemoryBound (16 MiB) to the resident memory.
    QVERIFY2(
        decoded.memoryGrowth < kMemoryBound,
        (QByteArray::number(decoded.memoryGrowth) + " bytes more were resident while decoding").constData());
}

// Generous, for a loaded machine and the sanitizers' unoptimised builds, where a refusal takes a few
// milliseconds; decoding the rows a 65500x65500 header declares takes seconds.
constexpr qint64 kRefusalTime = 500;

// The largest difference of one channel, so (10,20,30) against (12,25,30) gives 5.
int channelDifference(QRgb a, QRgb b) {
    return std::max(
        {std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
}

// Writes the colour's channels as in "135,128,98" for the failure messages.
QByteArray describe(QRgb colour) {
    return QByteArray::number(qRed(colour)) + ',' + QByteArray::number(qGreen(colour)) + ',' +
           QByteArray::number(qBlue(colour));
}

} // namespace

class TestPicture : public QObject {
    Q_OBJECT
private slots:
    void decodesToItsShownSize_data();
    void decodesToItsShownSize();
    void fullSizeMatchesQtsDecoder_data();
    void fullSizeMatchesQtsDecoder();
    void refusesBrokenPictures_data();
    void refusesBrokenPictures();
    void stopsWhenTold_data();
    void stopsWhenTold();
    void acceptsWhatItShowsWhole_data();
    void acceptsWhatItShowsWhole();
    void picturesOfOtherDecodersTests_data();
    void picturesOfOtherDecodersTests();
    void decodesEveryFrame_data();
    void decodesEveryFrame();
    void stopsBetweenFramesWhenTold();
};

void TestPicture::decodesToItsShownSize_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("maxSize");
    QTest::addColumn<QSize>("expectedSize");
    QTest::addColumn<Quadrants>("quadrants");
    QTest::addColumn<int>("tolerance");

    // JPEG rows allow 8 per channel for the lossy coding; GIF rows, which are lossless, allow
    // none.
    const QSize camera(320, 240);
    const QByteArray colourJpeg = qtJpeg(quadrantImage(camera, kColours));
    const QSize wide(640, 480);
    QTest::newRow("JPEG smaller than shown") << colourJpeg << wide << camera << kColours << 8;
    QTest::newRow("JPEG at a quarter, a DCT scale")
        << colourJpeg << QSize(80, 60) << QSize(80, 60) << kColours << 8;
    QTest::newRow("JPEG at an odd size, averaged after the DCT scale")
        << colourJpeg << QSize(77, 51) << QSize(77, 51) << kColours << 8;
    // Each dimension is fitted on its own, not by aspect: 240 high is bounded to 100, while 320
    // wide fits within 1000 and stays 320.
    QTest::newRow("JPEG with each dimension bounded on its own")
        << colourJpeg << QSize(1000, 100) << QSize(320, 100) << kColours << 8;
    const QRgb meanColour = qRgb(135, 128, 98);
    // At one pixel, every quarter point is that one pixel, so all four quadrants expect the mean
    // (135, 128, 98).
    QTest::newRow("JPEG shown at one pixel, the mean of its colours")
        << colourJpeg << QSize(1, 1) << QSize(1, 1) << Quadrants(4, meanColour) << 8;
    QTest::newRow("JPEG grayscale")
        << qtJpeg(quadrantImage(camera, kGreys).convertToFormat(QImage::Format_Grayscale8)) << QSize(100, 100)
        << QSize(100, 100) << kGreys << 8;
    QTest::newRow("JPEG progressive")
        << qtJpeg(quadrantImage(camera, kColours), true) << QSize(123, 45) << QSize(123, 45) << kColours << 8;
    QTest::newRow("JPEG CMYK") << cmykQuadrantsJpeg(camera, kColours, JCS_CMYK) << QSize(160, 120)
                               << QSize(160, 120) << kColours << 8;
    QTest::newRow("JPEG YCCK") << cmykQuadrantsJpeg(camera, kColours, JCS_YCCK) << QSize(50, 50)
                               << QSize(50, 50) << kColours << 8;
    // As the camera was held: TL, TR, BL, BR of the stored picture are red, green, blue, yellow.
    const QRgb red = kColours[0], green = kColours[1], blue = kColours[2], yellow = kColours[3];
    // Exif 6 swaps the stored 320x240 to 240x320 as shown.
    QTest::newRow("JPEG stored turned, Exif 6: a quarter clockwise")
        << withOrientation(colourJpeg, 6) << wide << QSize(240, 320) << Quadrants{blue, red, yellow, green}
        << 8;
    QTest::newRow("JPEG stored turned, Exif 6, bounded as shown")
        << withOrientation(colourJpeg, 6) << QSize(60, 80) << QSize(60, 80)
        << Quadrants{blue, red, yellow, green} << 8;
    QTest::newRow("JPEG stored turned, Exif 8: a quarter anticlockwise")
        << withOrientation(colourJpeg, 8) << wide << QSize(240, 320) << Quadrants{green, yellow, red, blue}
        << 8;
    QTest::newRow("JPEG stored upside down, Exif 3")
        << withOrientation(colourJpeg, 3) << wide << camera << Quadrants{yellow, blue, green, red} << 8;
    QTest::newRow("JPEG stored mirrored, Exif 2")
        << withOrientation(colourJpeg, 2) << wide << camera << Quadrants{green, red, yellow, blue} << 8;
    QTest::newRow("JPEG as stored, Exif 1")
        << withOrientation(colourJpeg, 1) << wide << camera << kColours << 8;
    QTest::newRow("JPEG followed by padding") << colourJpeg + "\r\n\0\0" << wide << camera << kColours << 8;
    QByteArray strayBytes = colourJpeg;
    // Offset 4 holds the length of the first segment after the start-of-image marker; that segment
    // begins at 2, and the length counts its two bytes, so 4 + length is where the next segment
    // starts.
    const qsizetype afterFirstSegment = 4 + (quint8(colourJpeg[4]) << 8 | quint8(colourJpeg[5]));
    strayBytes.insert(afterFirstSegment, "\0\0", 2); // libjpeg warns of them and reads on
    QTest::newRow("JPEG with stray bytes between segments") << strayBytes << wide << camera << kColours << 8;
    QTest::newRow("JPEG 8000x6000 to 361x265") << rgbQuadrantsJpeg(QSize(8000, 6000), kColours)
                                               << QSize(361, 265) << QSize(361, 265) << kColours << 8;
    // flatGreyJpeg's picture is grey 128 throughout, so the tolerance is 0.
    QTest::newRow("JPEG 30000x30000 to 361x265") << flatGreyJpeg(QSize(30000, 30000)) << QSize(361, 265)
                                                 << QSize(361, 265) << Quadrants(4, qRgb(128, 128, 128)) << 0;

    QTest::newRow("GIF smaller than shown")
        << feed::encodeGif(quadrantImage(camera, kColours)) << wide << camera << kColours << 0;
    QTest::newRow("GIF at an odd size") << feed::encodeGif(quadrantImage(camera, kColours)) << QSize(77, 51)
                                        << QSize(77, 51) << kColours << 0;
    GifFixture stripes;
    stripes.screen = QSize(200, 100);
    stripes.globalTable = {qRgb(0, 0, 0), kWhite};
    stripes.index = [](int x, int) { return x % 2; };
    // Black and white average to 127.5, so the row passes only if the decoder rounds that up to
    // 128.
    QTest::newRow("GIF of one-pixel stripes, averaged to grey")
        << makeGif(stripes) << QSize(100, 50) << QSize(100, 50) << Quadrants(4, qRgb(128, 128, 128)) << 0;
    GifFixture interlaced = quadrantGif(QSize(97, 61));
    interlaced.interlaced = true;
    QTest::newRow("GIF interlaced") << makeGif(interlaced) << QSize(40, 30) << QSize(40, 30) << kColours << 0;
    GifFixture local = quadrantGif(camera);
    local.globalTable = {qRgb(0, 0, 0), qRgb(0, 0, 0)};
    local.localTable = kColours;
    QTest::newRow("GIF with a local colour table") << makeGif(local) << wide << camera << kColours << 0;
    GifFixture old = quadrantGif(camera);
    old.version = "GIF87a";
    QTest::newRow("GIF 87a") << makeGif(old) << wide << camera << kColours << 0;
    GifFixture transparent = quadrantGif(camera);
    transparent.transparent = 3;
    // Index 3, yellow, is transparent, so the bottom-right quadrant shows white.
    QTest::newRow("GIF transparent, shown white")
        << makeGif(transparent) << QSize(100, 100) << QSize(100, 100)
        << Quadrants{kColours[0], kColours[1], kColours[2], kWhite} << 0;
    GifFixture inset = quadrantGif(camera);
    // The frame covers only the bottom-right quadrant in index 1, green; the rest of the screen
    // shows white.
    inset.frame = QRect(160, 120, 160, 120);
    inset.index = [](int, int) { return 1; };
    QTest::newRow("GIF whose frame leaves the screen uncovered, shown white")
        << makeGif(inset) << QSize(32, 24) << QSize(32, 24) << Quadrants{kWhite, kWhite, kWhite, kColours[1]}
        << 0;
    GifFixture animated = quadrantGif(camera);
    animated.secondFrameIndex = [](int, int) { return 0; };
    GifFixture corner = quadrantGif(QSize(65535, 65535));
    corner.frame = QRect(0, 0, 40, 30);
    // The 40x30 frame is far below one pixel of the 361x265 picture, so all four quarter points
    // show the screen's white.
    QTest::newRow("GIF frame in a corner of a 65535x65535 screen")
        << makeGif(corner) << QSize(361, 265) << QSize(361, 265) << Quadrants(4, kWhite) << 0;
    QTest::newRow("GIF animated, first frame only") << makeGif(animated) << wide << camera << kColours << 0;
    GifFixture fullTable = quadrantGif(QSize(300, 300));
    fullTable.globalTable = QList<QRgb>(256, kWhite);
    // Indexes 0–63 are red, 64–127 green, 128–191 blue and 192–255 yellow.
    for (int i = 0; i < 256; ++i)
        fullTable.globalTable[i] = kColours[i / 64];
    // Each quadrant in indices of its own colour, mixed so that the strings stay short and the table fills.
    fullTable.index = [](int x, int y) {
        // Right adds 64 and bottom adds 128, so each quadrant draws only on indexes of its own
        // colour; the mixing term then keeps the table filling.
        return (x < 150 ? 0 : 64) + (y < 150 ? 0 : 128) + (x * x * 31 + y * y * 17 + x * y) % 64;
    };
    fullTable.clearWhenFull = false;
    QTest::newRow("GIF using a full LZW table without a clear")
        << makeGif(fullTable) << QSize(1000, 1000) << QSize(300, 300) << kColours << 0;
    // 12000 × 8400 is 100.8 megapixels.
    const QSize hundredMegapixels(12000, 8400);
    QTest::newRow("GIF 12000x8400 to 361x265")
        << makeGif(quadrantGif(hundredMegapixels)) << QSize(361, 265) << QSize(361, 265) << kColours << 0;
    GifFixture largeInterlaced = quadrantGif(hundredMegapixels);
    largeInterlaced.interlaced = true;
    QTest::newRow("GIF 12000x8400 interlaced to 361x265")
        << makeGif(largeInterlaced) << QSize(361, 265) << QSize(361, 265) << kColours << 0;
}

void TestPicture::decodesToItsShownSize() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, maxSize);
    QFETCH(QSize, expectedSize);
    QFETCH(Quadrants, quadrants);
    QFETCH(int, tolerance);

    const Decoded decoded = decodeMeasured(bytes, maxSize);
    const QImage& picture = decoded.picture;
    // A null picture fails with the decoder's reason as the message.
    QVERIFY2(!picture.isNull(), qPrintable(decoded.problem));
    QVERIFY2(decoded.problem.isEmpty(), qPrintable(decoded.problem));
    QCOMPARE(picture.size(), expectedSize);
    QCOMPARE(picture.format(), QImage::Format_RGB32);
    // At 361x265 these points are (90,66), (270,66), (90,198) and (270,198), one in the middle of
    // each quadrant.
    const QPoint centres[] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}}; // in quarters of the picture
    for (int i = 0; i < 4; ++i) {
        const QPoint at(centres[i].x() * picture.width() / 4, centres[i].y() * picture.height() / 4);
        const QRgb seen = picture.pixel(at);
        QVERIFY2(channelDifference(seen, quadrants[i]) <= tolerance,
                 ("at " + QByteArray::number(at.x()) + ',' + QByteArray::number(at.y()) + ": " +
                  describe(seen) + " instead of " + describe(quadrants[i]))
                     .constData());
    }
    // Checked last, so a wrong picture is reported before a memory overrun.
    verifySmallMemory(decoded);
}

void TestPicture::fullSizeMatchesQtsDecoder_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tolerance");
    const QSize camera(320, 240);
    QTest::newRow("camera still") << feed::cameraPicture(1, kMoment) << 0;
    QTest::newRow("JPEG grayscale")
        << qtJpeg(quadrantImage(camera, kGreys).convertToFormat(QImage::Format_Grayscale8)) << 0;
    // A still re-encoded as a progressive JPEG, so the same pixels travel through progressive
    // scans.
    QTest::newRow("JPEG progressive") << qtJpeg(QImage::fromData(feed::cameraPicture(2, kMoment)), true) << 0;
    // Qt truncates where the decoder rounds.
    QTest::newRow("JPEG CMYK") << cmykQuadrantsJpeg(QSize(64, 48), kColours, JCS_CMYK) << 1;
    QTest::newRow("weather banner") << feed::weatherBanner(kMoment) << 0;
    GifFixture interlaced = quadrantGif(QSize(97, 61));
    interlaced.interlaced = true;
    interlaced.index = [](int x, int y) { return (x * 3 + y * 5) % 4; };
    QTest::newRow("GIF interlaced") << makeGif(interlaced) << 0;
    GifFixture fullTable = quadrantGif(QSize(300, 200));
    fullTable.globalTable = QList<QRgb>(256, 0);
    for (int i = 0; i < 256; ++i)
        fullTable.globalTable[i] = qRgb(i, 255 - i, i * 7 % 256);
    fullTable.index = [](int x, int y) { return (x * x + y * 3) % 256; };
    fullTable.clearWhenFull = false;
    // Compared pixel by pixel with Qt, the encoder's own GIF is checked as well as the decoder.
    QTest::newRow("GIF using a full LZW table without a clear") << makeGif(fullTable) << 0;
    fullTable.clearWhenFull = true;
    fullTable.localTable = fullTable.globalTable;
    fullTable.globalTable = {};
    QTest::newRow("GIF with a local table, cleared when full") << makeGif(fullTable) << 0;
}

void TestPicture::fullSizeMatchesQtsDecoder() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, tolerance);
    // Qt's decoder gives the expected pixels, converted to the same RGB32 format that
    // decodePicture returns.
    const QImage expected = QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32);
    QVERIFY(!expected.isNull());
    QString problem;
    // 4000x4000 is larger than every picture here, so each is decoded at its full size.
    const QImage picture = decodePicture(bytes, QSize(4000, 4000), &problem);
    QVERIFY2(!picture.isNull(), qPrintable(problem));
    QCOMPARE(picture.size(), expected.size());
    // Fails at the first pixel that differs by more than the tolerance, naming it and both
    // colours.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (channelDifference(picture.pixel(x, y), expected.pixel(x, y)) > tolerance)
                QFAIL(("at " + QByteArray::number(x) + ',' + QByteArray::number(y) + ": " +
                       describe(picture.pixel(x, y)) + " instead of " + describe(expected.pixel(x, y)))
                          .constData());
}

void TestPicture::refusesBrokenPictures_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("maxSize");
    // Compared with startsWith, so a row may give only the start of a problem text that goes on
    // with details.
    QTest::addColumn<QString>("problem"); // how the problem text starts

    const QSize shown(361, 265);
    const QString cutShort = QStringLiteral("the picture is cut short");
    const QString notAPicture = QStringLiteral("not a JPEG or GIF picture");
    const QByteArray camera = feed::cameraPicture(1, kMoment);
    const QByteArray progressive = qtJpeg(QImage::fromData(camera), true);
    const QByteArray banner = feed::weatherBanner(kMoment);

    QTest::newRow("empty") << QByteArray() << shown << QStringLiteral("the picture is empty");
    QTest::newRow("garbage") << QByteArray("\x13\x37 no picture at all") << shown << notAPicture;
    QTest::newRow("HTML error page")
        << QByteArray("<html><head><title>404 Not Found</title></head><body>Not here</body></html>") << shown
        << notAPicture;
    // A zero dimension leaves no room to show the picture, whatever it holds.
    QTest::newRow("no room to show it")
        << camera << QSize(0, 10) << QStringLiteral("no room to show the picture");

    QTest::newRow("JPEG halved") << halved(camera) << shown << cutShort;
    QTest::newRow("JPEG cut in its last row of blocks") << camera.chopped(12) << shown << cutShort;
    // Nothing in a progressive JPEG but its end marker says that its last scan came.
    QTest::newRow("JPEG progressive without its end marker") << progressive.chopped(2) << shown << cutShort;
    QTest::newRow("JPEG whose first restart interval stops short of its marker")
        << withShortFirstInterval(restartMarkedJpeg(QSize(320, 240))) << shown
        << QStringLiteral("corrupt JPEG data (premature end of data segment)");
    const QByteArray arithmetic = libjpegPicture(
        QSize(320, 240), JCS_RGB, JCS_YCbCr,
        [](int y, JSAMPLE* row) {
            for (int x = 0; x < 320 * 3; ++x)
                row[x] = JSAMPLE(x * y);
        },
        {}, 0, true);
    QTest::newRow("JPEG arithmetic-coded, halved") << halved(arithmetic) << shown << cutShort;
    QTest::newRow("JPEG arithmetic-coded, without its end marker")
        << arithmetic.chopped(2) << shown << cutShort;
    QByteArray scanCut = camera;
    // Removes 198 bytes ending two bytes before the end, so the scan loses its last data but keeps
    // the end marker.
    scanCut.remove(camera.size() - 200, 198); // the end marker kept
    QTest::newRow("JPEG whose scan stops short of its end marker") << scanCut << shown << cutShort;
    QTest::newRow("JPEG header only") << camera.first(100) << shown << cutShort;
    QTest::newRow("JPEG progressive, halved") << halved(progressive) << shown << cutShort;
    QTest::newRow("JPEG declaring 30000x30000 over a camera still's data")
        << withDeclaredSize(camera, QSize(30000, 30000)) << shown << cutShort;
    // A larger shown size must still be refused as cut short, not decoded at greater cost.
    QTest::newRow("JPEG declaring 30000x30000 over a camera still's data, shown at 2500x2500")
        << withDeclaredSize(camera, QSize(30000, 30000)) << QSize(2500, 2500) << cutShort;
    QTest::newRow("JPEG declaring 65500x65500 over a camera still's data")
        << withDeclaredSize(camera, QSize(65500, 65500)) << shown << cutShort;
    // Unlike the baseline rows, a progressive JPEG of this declared size is refused for its size,
    // and the message gives the size.
    QTest::newRow("JPEG progressive declaring 30000x30000")
        << withDeclaredSize(progressive, QSize(30000, 30000)) << shown
        << QStringLiteral("the JPEG picture is too large to decode (30000x30000 pixels)");
    QByteArray badTable = camera;
    // replace changes every Huffman-table marker, so each table gets a short extra Huffman-table
    // segment in front of it.
    badTable.replace(QByteArray("\xFF\xC4", 2), QByteArray("\xFF\xC4\x00\x03\x00\xFF\xC4", 7));
    QTest::newRow("JPEG progressive in 127 scans")
        << manyScansJpeg(QSize(64, 64)) << shown << QStringLiteral("corrupt JPEG data (more than 100 scans)");
    QTest::newRow("JPEG with a broken Huffman table")
        << badTable << shown << QStringLiteral("corrupt JPEG data (");

    QTest::newRow("GIF halved") << halved(banner) << shown << cutShort;
    QTest::newRow("GIF header only") << banner.first(13) << shown << cutShort;
    // 13 bytes of header and screen, then 768 bytes, which hold 256 colours of three bytes each,
    // so the trailer comes where the first frame would begin.
    QTest::newRow("GIF with no frame")
        << banner.first(13 + 768) + ';' << shown << QStringLiteral("the GIF holds no picture");
    QByteArray wrongVersion = banner;
    // Changes the version's fifth byte, so the header names a version that is neither 87a nor 89a.
    wrongVersion[4] = '8';
    QTest::newRow("GIF of an unknown version") << wrongVersion << shown << notAPicture;

    GifFixture small = quadrantGif(QSize(40, 30));
    const QByteArray gif = makeGif(small);
    const qsizetype frameAt = 13 + 3 * 4; // after the header and a table of four colours
    // Checks that the frame's image separator sits where the offsets below assume.
    QCOMPARE(gif[frameAt], char(0x2C));
    QTest::newRow("GIF cut a few bytes before its frame's last pixel") << gif.chopped(6) << shown << cutShort;
    QByteArray noSize = gif;
    // The descriptor's width follows the separator and its x and y; here it is set to 0.
    noSize[frameAt + 5] = 0;
    noSize[frameAt + 6] = 0;
    QTest::newRow("GIF frame of no size")
        << noSize << shown << QStringLiteral("corrupt GIF data (a frame of no size)");
    QByteArray hugeFrame = gif; // 16384x16384, the largest frame decoded: refused only as cut short
    // Offsets 6 and 8 are the screen's width and height, and frameAt + 5 and frameAt + 7 the
    // frame's. Writing 0x00 then 0x40 stores 16384 in little-endian order.
    for (const qsizetype at : {qsizetype(6), qsizetype(8), frameAt + 5, frameAt + 7}) {
        hugeFrame[at] = 0;
        hugeFrame[at + 1] = 0x40;
    }
    QTest::newRow("GIF declaring 16384x16384 over a few bytes") << hugeFrame << shown << cutShort;
    QTest::newRow("GIF declaring 16384x16384 over a few bytes, shown at full size")
        << hugeFrame << QSize(16384, 16384) << cutShort;
    const QString tooLarge = QStringLiteral("the GIF picture is too large to decode");
    QTest::newRow("GIF of 65535x65535 pixels in 1.5 MB of long codes")
        << feed::encodeLongRunGif(QSize(65535, 65535)) << shown << tooLarge;
    QTest::newRow("GIF of 16385x16384 pixels")
        << feed::encodeLongRunGif(QSize(16385, 16384)) << shown << tooLarge;
    QByteArray wideCodes = gif;
    // The LZW code size byte follows the 10-byte descriptor.
    wideCodes[frameAt + 10] = 12;
    QTest::newRow("GIF with 12-bit literal codes")
        << wideCodes << shown << QStringLiteral("corrupt GIF data (LZW code size 12)");
    QByteArray earlyEnd = gif;
    // frameAt + 11 is the first sub-block's length, so frameAt + 12 is its first data byte. Its
    // low three bits hold code 4 (clear) and the next three code 5 (end).
    earlyEnd[frameAt + 12] = char(4 | 5 << 3); // 3-bit codes: clear, then at once the end
    QTest::newRow("GIF whose LZW data end before the frame") << earlyEnd << shown << cutShort;
    QByteArray stringFirst = gif;
    stringFirst[frameAt + 12] = char(4 | 6 << 3); // clear, then the code of a string not yet defined
    const QString defective = QStringLiteral("corrupt GIF data (Image is defective");
    QTest::newRow("GIF with a string code first") << stringFirst << shown << defective;
    QByteArray pastTable = gif;
    // Clear, literal 1, then code 7 while 6 is the next to be defined: 100 001 111 in 3-bit codes.
    pastTable[frameAt + 12] = char((4 | 1 << 3 | 7 << 6) & 0xFF);
    pastTable[frameAt + 13] = char(pastTable[frameAt + 13] | 1);
    QTest::newRow("GIF with a code past the LZW table") << pastTable << shown << defective;
}

void TestPicture::refusesBrokenPictures() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, maxSize);
    QFETCH(QString, problem);

    const Decoded decoded = decodeMeasured(bytes, maxSize);
    QVERIFY(decoded.picture.isNull());
    QVERIFY2(decoded.problem.startsWith(problem), qPrintable(decoded.problem));
    verifySmallMemory(decoded);
    // A refusal must come quickly, within kRefusalTime, as well as in small memory.
    QVERIFY2(decoded.milliseconds < kRefusalTime,
             (QByteArray::number(decoded.milliseconds) + " ms to refuse it").constData());
}

void TestPicture::stopsWhenTold_data() {
    QTest::addColumn<QByteArray>("bytes");
    const QSize large(4000, 3000);
    // Pictures large enough that the decode runs long, in each format and way the decoder reads
    // them.
    QTest::newRow("GIF") << feed::encodeLongRunGif(large);
    QTest::newRow("JPEG") << rgbQuadrantsJpeg(large, kColours);
    QTest::newRow("JPEG progressive, while its scans are gathered")
        << qtJpeg(quadrantImage(QSize(2000, 1500), kColours), true);
}

// A decode told to stop ends at once without a picture; one whose flag stays clear is not disturbed.
void TestPicture::stopsWhenTold() {
    QFETCH(QByteArray, bytes);
    std::atomic<bool> stop = false;
    QString problem;
    // The same bytes decode while the flag is clear, so the null result below comes from the flag
    // alone.
    QVERIFY2(!decodePicture(bytes, QSize(361, 265), &problem, &stop).isNull(), qPrintable(problem));
    // Set before the call starts, so the decode must check the flag and give no picture.
    stop = true;
    QVERIFY(decodePicture(bytes, QSize(361, 265), &problem, &stop).isNull());
    QCOMPARE(problem, QStringLiteral("decoding was stopped"));
}

void TestPicture::acceptsWhatItShowsWhole_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("whole"); // the same picture as it was made

    GifFixture varied = quadrantGif(QSize(40, 30));
    // Varied indexes, so the LZW data carry many strings and differ throughout.
    varied.index = [](int x, int y) { return (x * 3 + y * 5 + x * y) % 4; };
    const QByteArray gif = makeGif(varied);
    QCOMPARE(gif.back(), ';');
    QTest::newRow("GIF without its trailer") << gif.chopped(1) << gif;
    // Also drops the zero terminator of the frame's sub-blocks, after the end code.
    QTest::newRow("GIF without its trailer or its frame data's terminator") << gif.chopped(2) << gif;
    const qsizetype dataEnd = firstFrameDataEnd(gif);
    QByteArray extraBlock = gif;
    // An 11-byte sub-block, length 10, inserted after the frame's last data block; the cut below
    // falls four bytes into its contents.
    extraBlock.insert(dataEnd, QByteArray("\x0Aten bytes", 11)); // after the end code: never decoded
    QTest::newRow("GIF cut inside a data sub-block that follows its frame's last pixel")
        << extraBlock.first(dataEnd + 5) << gif;
    QTest::newRow("GIF with a block of unknown kind after its frame") << gif.chopped(1) + "\x99junk" << gif;
    GifFixture animated = varied;
    animated.secondFrameIndex = [](int, int) { return 0; };
    const QByteArray twoFrames = makeGif(animated);
    // The first frame's bytes, up to its terminator, match the one-frame GIF's, so any
    // second-frame cut leaves the first frame whole.
    QCOMPARE(twoFrames.first(dataEnd + 1), gif.first(dataEnd + 1));
    QTest::newRow("GIF whose second frame is cut short") << twoFrames.first(dataEnd + 20) << gif;
    // dataEnd + 4 cuts inside the second frame's image descriptor.
    QTest::newRow("GIF whose second frame's descriptor is cut short") << twoFrames.first(dataEnd + 4) << gif;
    GifFixture twoColours;
    twoColours.screen = QSize(37, 23);
    twoColours.globalTable = {qRgb(10, 20, 30), qRgb(200, 150, 100)};
    twoColours.index = [](int x, int y) { return (x * x + y) % 3 == 0 ? 1 : 0; };
    const QByteArray codeSizeTwo = makeGif(twoColours);
    // With a code size of 1 given, the frame is encoded with that code size; the picture must
    // equal the default code size's.
    twoColours.minCodeSize = 1;
    QTest::newRow("GIF with LZW code size 1") << makeGif(twoColours) << codeSizeTwo;
    const QByteArray banner = feed::weatherBanner(kMoment);
    QTest::newRow("weather banner without its trailer") << banner.chopped(1) << banner;

    const QByteArray camera = feed::cameraPicture(1, kMoment);
    QCOMPARE(camera.right(2), QByteArray("\xFF\xD9", 2));
    QTest::newRow("JPEG without its end marker") << camera.chopped(2) << camera;
    QTest::newRow("JPEG whose end marker gave way to padding")
        << camera.chopped(2) + QByteArray(64, '\0') << camera;
    const QByteArray restartMarked = restartMarkedJpeg(QSize(320, 240));
    QTest::newRow("JPEG with restart markers, without its end marker")
        << restartMarked.chopped(2) << restartMarked;
}

// A picture whose shown part is all there is taken, whatever is missing or broken after it, and shows
// the same pixels as the picture as it was made.
void TestPicture::acceptsWhatItShowsWhole() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, whole);
    const QSize shown(4000, 4000);
    QString problem;
    // The whole picture is decoded with the same call, so each row compares like with like.
    const QImage expected = decodePicture(whole, shown, &problem);
    QVERIFY2(!expected.isNull(), qPrintable(problem));
    const QImage picture = decodePicture(bytes, shown, &problem);
    QVERIFY2(!picture.isNull(), qPrintable(problem));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // Every pixel of the cut or padded picture must equal the whole one's.
    QVERIFY(picture == expected);
}

// Files of another decoder's test suite (tests/pictures/README.md says whence): what is shown whole is
// taken, whatever follows it; what is cut short is refused as such.
void TestPicture::picturesOfOtherDecodersTests_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("problem"); // empty: taken
    QTest::addColumn<int>("frames");
    const QString cutShort = QStringLiteral("the picture is cut short");
    QTest::newRow("JPEG") << "peacock.default.jpeg" << QString() << 1;
    QTest::newRow("JPEG cut short") << "peacock.default.truncated.jpeg" << cutShort << 0;
    QTest::newRow("GIF interlaced") << "hippopotamus.interlaced.gif" << QString() << 1;
    QTest::newRow("GIF interlaced, cut short") << "hippopotamus.interlaced.truncated.gif" << cutShort << 0;
    QTest::newRow("GIF with fewer pixels than its frame") << "pixel-data-not-enough.gif" << cutShort << 0;
    QTest::newRow("GIF with more pixels than its frame")
        << "pixel-data-too-much-good-lzw.gif" << QString() << 1;
    QTest::newRow("GIF with a bad code after its last pixel")
        << "pixel-data-too-much-bad-lzw.gif" << QString() << 1;
    QTest::newRow("GIF animated") << "animated-red-blue.gif" << QString() << 4;
}

void TestPicture::picturesOfOtherDecodersTests() {
    QFETCH(QString, file);
    QFETCH(QString, problem);
    QFETCH(int, frames);
    // QUENDRAL_TEST_PICTURES is a directory path given as a string literal, joined to the file
    // name at compile time.
    QFile picture(QStringLiteral(QUENDRAL_TEST_PICTURES "/") + file);
    QVERIFY2(picture.open(QIODevice::ReadOnly), qPrintable(picture.fileName()));
    const QByteArray bytes = picture.readAll();
    QString why;
    const QImage decoded = platform::decodePicture(bytes, QSize(64, 48), &why);
    // An exact comparison, so a picture that is taken must come with an empty problem text.
    QCOMPARE(why, problem);
    QCOMPARE(decoded.isNull(), !problem.isEmpty());
    // An animation's frame count must match the decoder's verdict: none for a refused picture,
    // every frame for an animated one.
    const platform::Animation animation = platform::decodeAnimation(bytes, QSize(64, 48), &why);
    QCOMPARE(animation.frames.size(), frames);
    if (frames > 0)
        QCOMPARE(animation.frames.first(), decoded);
}

void TestPicture::decodesEveryFrame_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("maxSize");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QList<Quadrants>>("frames");
    QTest::addColumn<QList<int>>("delays");

    const QSize screen(40, 30);
    const QSize whole(4000, 4000);
    // A budget large enough for every row's frames.
    const qint64 plenty = platform::kAnimationBudgetBytes;
    const QRgb red = kColours[0], green = kColours[1], blue = kColours[2], yellow = kColours[3];
    const QRect topLeft(0, 0, 20, 15), bottomRight(20, 15, 20, 15);
    // Gives an index function that returns the same index at every point.
    const auto all = [](int index) { return [index](int, int) { return index; }; };

    GifFixture two = quadrantGif(screen);
    two.delay = 50;
    two.laterFrames = {{QRect(QPoint(0, 0), screen), all(0), 30}};
    const QByteArray twoFrames = makeGif(two);
    const QList<Quadrants> twoShown = {kColours, Quadrants(4, red)};
    // Delays are given in hundredths of a second and returned in milliseconds: 50 becomes 500 and
    // 30 becomes 300.
    QTest::newRow("two frames") << twoFrames << whole << plenty << twoShown << QList<int>{500, 300};
    QTest::newRow("two frames shown smaller")
        << twoFrames << QSize(10, 6) << plenty << twoShown << QList<int>{500, 300};
    // Two 40x30 frames at 4 bytes a pixel: 9600 bytes.
    const qint64 twoFullFrames = qint64(screen.width()) * screen.height() * 4 * 2;
    QTest::newRow("two frames within their budget")
        << twoFrames << whole << twoFullFrames << twoShown << QList<int>{500, 300};
    // A budget one byte under two frames keeps only the first.
    QTest::newRow("two frames over their budget, the first alone")
        << twoFrames << whole << twoFullFrames - 1 << QList<Quadrants>{kColours} << QList<int>{500};

    // Not disposed of, a frame stays under the next; a transparent pixel shows what is under it.
    GifFixture kept = quadrantGif(screen);
    kept.delay = 10;
    kept.disposal = 1;
    kept.laterFrames = {{topLeft, all(3), 20, 1},
                        {QRect(QPoint(0, 0), screen), [](int x, int) { return x < 20 ? 0 : 1; }, 40, 0, 0}};
    const QByteArray threeFrames = makeGif(kept);
    QTest::newRow("three frames, each over the one before")
        << threeFrames << whole << plenty
        << QList<Quadrants>{kColours, {yellow, green, blue, yellow}, {yellow, green, blue, green}}
        << QList<int>{100, 200, 400};
    // Cutting 12 bytes ends the data of the third frame early, so only two frames are kept.
    QTest::newRow("three frames, the third cut short, two")
        << threeFrames.first(threeFrames.size() - 12) << whole << plenty
        << QList<Quadrants>{kColours, {yellow, green, blue, yellow}} << QList<int>{100, 200};
    QTest::newRow("three frames, a block of unknown kind after the second, two")
        << threeFrames.first(threeFrames.lastIndexOf("\x21\xF9")) + "\x99junk" << whole << plenty
        << QList<Quadrants>{kColours, {yellow, green, blue, yellow}} << QList<int>{100, 200};

    GifFixture cleared = quadrantGif(screen);
    cleared.delay = 10;
    cleared.disposal = 2;
    // Each frame is cleared to white after it is shown, so the second shows only its green
    // top-left and the third only its red bottom-right.
    cleared.laterFrames = {{topLeft, all(1), 10, 2}, {bottomRight, all(0), 10, 2}};
    QTest::newRow("restored to the background, white")
        << makeGif(cleared) << whole << plenty
        << QList<Quadrants>{kColours, {green, kWhite, kWhite, kWhite}, {kWhite, kWhite, kWhite, red}}
        << QList<int>{100, 100, 100};

    GifFixture restored = quadrantGif(screen);
    restored.delay = 10;
    // The second frame is restored to what was before it, the quadrants, before the third draws
    // red over the bottom right.
    restored.laterFrames = {{topLeft, all(3), 10, 3}, {bottomRight, all(0), 10}};
    QTest::newRow("restored to the frame before")
        << makeGif(restored) << whole << plenty
        << QList<Quadrants>{kColours, {yellow, green, blue, yellow}, {red, green, blue, red}}
        << QList<int>{100, 100, 100};

    GifFixture quick = quadrantGif(screen);
    quick.laterFrames = {{topLeft, all(1), 1}, {topLeft, all(2), 2}, {topLeft, all(3), 3}};
    // Delays of 0 and 10 ms are played as 100 ms, while 20 and 30 ms are kept, so 20 ms is the
    // shortest kept.
    QTest::newRow("delays under 20 ms played as 100 ms") << makeGif(quick) << whole << plenty
                                                         << QList<Quadrants>{kColours,
                                                                             {green, green, blue, yellow},
                                                                             {blue, green, blue, yellow},
                                                                             {yellow, green, blue, yellow}}
                                                         << QList<int>{100, 100, 20, 30};

    // A screen of no size is the first frame's extent, whatever the later frames cover.
    GifFixture noScreen = quadrantGif(QSize(0, 0));
    noScreen.frame = QRect(QPoint(0, 0), screen);
    noScreen.index = quadrantIndices(screen);
    // This frame runs past the 40x30 extent and is clipped to it, so the right half turns red.
    noScreen.laterFrames = {{topLeft, all(3), 10}, {QRect(QPoint(20, 0), QSize(40, 30)), all(0), 10}};
    QTest::newRow("a screen of no size")
        << makeGif(noScreen) << whole << plenty
        << QList<Quadrants>{kColours, {yellow, green, blue, yellow}, {yellow, red, blue, red}}
        << QList<int>{100, 100, 100};

    QTest::newRow("one frame") << makeGif(quadrantGif(screen)) << whole << plenty
                               << QList<Quadrants>{kColours} << QList<int>{100};
}

// Each frame is what the frames so far show at the first frame's shown size, for as long as its delay
// says; the first is the picture decodePicture gives.
void TestPicture::decodesEveryFrame() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, maxSize);
    QFETCH(qint64, budget);
    QFETCH(QList<Quadrants>, frames);
    QFETCH(QList<int>, delays);

    QString problem = QStringLiteral("not set");
    // A null stop flag; the budget comes from the row.
    const platform::Animation animation =
        platform::decodeAnimation(bytes, maxSize, &problem, nullptr, budget);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(animation.delaysMs, delays);
    QCOMPARE(animation.frames.size(), frames.size());
    // The first frame must equal decodePicture's picture at the same size.
    QVERIFY(animation.frames.first() == decodePicture(bytes, maxSize));
    const QPoint centres[] = {{1, 1}, {3, 1}, {1, 3}, {3, 3}}; // in quarters of the picture
    for (qsizetype n = 0; n < frames.size(); ++n) {
        const QImage& frame = animation.frames[n];
        // Every frame has the size of the first.
        QCOMPARE(frame.size(), animation.frames.first().size());
        for (int i = 0; i < 4; ++i) {
            const QPoint at(centres[i].x() * frame.width() / 4, centres[i].y() * frame.height() / 4);
            QVERIFY2(channelDifference(frame.pixel(at), frames[n][i]) <= 2,
                     ("frame " + QByteArray::number(n) + " at " + QByteArray::number(at.x()) + ',' +
                      QByteArray::number(at.y()) + ": " + describe(frame.pixel(at)) + " instead of " +
                      describe(frames[n][i]))
                         .constData());
        }
    }
}

// A decode stopped while the later frames of an animation are decoded ends without a picture.
void TestPicture::stopsBetweenFramesWhenTold() {
    // One quick 1x1 first frame, then 12 slow long-run frames: 13 in all.
    const QByteArray bytes = slowLaterFramesGif(QSize(4000, 3000), 12);
    const QSize shown(200, 150);
    QString problem;
    QElapsedTimer timer;
    timer.start();
    // The time of a full decode sets when the stop comes.
    QCOMPARE(platform::decodeAnimation(bytes, shown, &problem).frames.size(), 13);
    const qint64 wholeMs = timer.elapsed();
    std::atomic<bool> stop = false;
    std::thread stopper([&] {
        // The stop comes a quarter of the way into a full decode's time; the first frame is quick,
        // so it lands while later frames are being decoded.
        std::this_thread::sleep_for(std::chrono::milliseconds(wholeMs / 4));
        stop = true;
    });
    const platform::Animation stopped = platform::decodeAnimation(bytes, shown, &problem, &stop);
    stopper.join();
    // A stopped animation keeps no frames, not even those already decoded.
    QVERIFY(stopped.frames.isEmpty());
    QCOMPARE(problem, QStringLiteral("decoding was stopped"));
}

QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
