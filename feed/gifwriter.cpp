#include "gifwriter.h"

#include <QList>

namespace feed {

namespace {

void put16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Packs codes least significant bit first, as GIF wants them.
class BitPacker {
public:
    void put(int code, int bits) {
        m_buffer |= quint32(code) << m_count;
        m_count += bits;
        while (m_count >= 8) {
            m_bytes.append(char(m_buffer & 0xff));
            m_buffer >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish() {
        if (m_count > 0)
            m_bytes.append(char(m_buffer & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_buffer = 0;
    int m_count = 0;
};

// The signature, a screen of the picture's size with table as its global colour table (2, 4, ... 256
// entries), and the descriptor of one frame covering it, not interlaced, without a table of its own.
QByteArray header(QSize size, const QList<QRgb>& table) {
    int tableBits = 1;
    while ((1 << tableBits) < table.size())
        ++tableBits;
    QByteArray out("GIF89a");
    put16(out, size.width());
    put16(out, size.height());
    out.append(char(0xF0 | (tableBits - 1))); // a global table, 8 bits per primary
    out.append(char(0));                      // background colour index
    out.append(char(0));                      // no aspect ratio
    for (QRgb colour : table) {
        out.append(char(qRed(colour)));
        out.append(char(qGreen(colour)));
        out.append(char(qBlue(colour)));
    }
    out.append(char(0x2C)); // image descriptor
    put16(out, 0);
    put16(out, 0);
    put16(out, size.width());
    put16(out, size.height());
    out.append(char(0));
    return out;
}

// The code size, the LZW data in sub-blocks of at most 255 bytes, the end of the image data and the
// trailer.
void appendImageData(QByteArray& out, int minimumCodeSize, const QByteArray& data) {
    out.append(char(minimumCodeSize));
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const qsizetype length = std::min<qsizetype>(255, data.size() - at);
        out.append(char(length));
        out.append(data.constData() + at, length);
    }
    out.append(char(0));    // end of image data
    out.append(char(0x3B)); // trailer
}

} // namespace

QByteArray encodeGif(const QImage& picture) {
    QImage indexed = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AvoidDither);
    QList<QRgb> table = indexed.colorTable();
    table.resize(256, qRgb(0, 0, 0));
    const int width = indexed.width();
    const int height = indexed.height();

    QByteArray out = header(indexed.size(), table);

    constexpr int minimumCodeSize = 8;
    constexpr int clearCode = 1 << minimumCodeSize;
    constexpr int endCode = clearCode + 1;
    constexpr int codeBits = minimumCodeSize + 1;
    // Each code after the first following a clear adds a table entry; a clear before the 255th
    // keeps every code at 9 bits whatever the decoder's moment of widening.
    constexpr int codesPerClear = 250;

    BitPacker packer;
    int sinceClear = codesPerClear;
    for (int y = 0; y < height; ++y) {
        const uchar* line = indexed.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            if (sinceClear == codesPerClear) {
                packer.put(clearCode, codeBits);
                sinceClear = 0;
            }
            packer.put(line[x], codeBits);
            ++sinceClear;
        }
    }
    packer.put(endCode, codeBits);
    const QByteArray data = packer.finish();

    appendImageData(out, minimumCodeSize, data);
    return out;
}

QByteArray encodeLongRunGif(QSize size) {
    // Two colours, code size 2: clear is 4, end 5, the first new string 6. Each new code is the one
    // being defined, the previous string plus one more pixel of colour 0; once the table is full, its
    // last and longest string is repeated until the frame is covered.
    constexpr int minimumCodeSize = 2;
    constexpr int clearCode = 1 << minimumCodeSize;
    constexpr int endCode = clearCode + 1;
    constexpr int tableSize = 4096;
    const qint64 pixels = qint64(size.width()) * size.height();
    BitPacker packer;
    int codeBits = minimumCodeSize + 1;
    packer.put(clearCode, codeBits);
    packer.put(0, codeBits);
    qint64 written = 1;
    qint64 length = 1;
    int next = endCode + 1;
    while (written < pixels) {
        if (next < tableSize) {
            packer.put(next, codeBits);
            ++length;
            if (++next == (1 << codeBits) && codeBits < 12)
                ++codeBits;
        } else {
            packer.put(tableSize - 1, codeBits);
        }
        written += length;
    }
    packer.put(endCode, codeBits);

    QByteArray out = header(size, {qRgb(0, 0, 0), qRgb(255, 255, 255)});
    appendImageData(out, minimumCodeSize, packer.finish());
    return out;
}

} // namespace feed
