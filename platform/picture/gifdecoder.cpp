/*
 * Decodes the first frame of a GIF with its own LZW decoder, handing each decoded row to a
 * BoxDownsampler sized to the shown size. GifReader::decode reads the screen header and global
 * colour table, skips extensions up to the first image descriptor (keeping the transparent index
 * of a graphic control block), reads that frame's header, fills the rows above and below the frame
 * with white, decodes the frame's rows, then skips every later block up to the trailer. The read
 * position, LZW table and bit buffer are state shared by these steps, so they must run in that
 * order. Every failure throws GifFailure, which decodeGif turns into a problem and a null image.
 */
#include "gifdecoder.h"

#include "boxdownsampler.h"

#include <array>
#include <vector>

namespace platform::picture {

namespace {

// Codes are at most 12 bits wide, so the string table holds 4096 entries.
constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;
// Every pixel of a frame is decoded, whatever size it is shown at, and a few bytes of long LZW codes
// can stand for billions of them: 1.5 MB make a 65535x65535 frame, 14 seconds of work. A frame of up
// to 16384x16384 pixels, about a second, is decoded; a larger one is refused.
constexpr qint64 kMostFramePixels = qint64(16384) * 16384;
// Opaque white, shown where the frame does not cover the picture and for the transparent index.
constexpr QRgb kWhite = 0xFFFFFFFFu;

// Thrown for every failure and caught only in decodeGif.
struct GifFailure {
    QString problem;
};

[[noreturn]] void cutShort() {
    throw GifFailure{QStringLiteral("the picture is cut short")};
}

[[noreturn]] void corrupt(const QString& what) {
    throw GifFailure{QStringLiteral("corrupt GIF data (%1)").arg(what)};
}

struct Frame {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool interlaced = false;
};

// Rows of an interlaced frame come in four passes: every eighth row from row 0, every eighth from
// row 4, every fourth from row 2, every second from row 1.
class RowSequence {
public:
    // For height 10 interlaced, advance gives rows 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; the caller stops
    // after height rows, as the last advance leaves m_row past the end.
    RowSequence(int height, bool interlaced) : m_height(height), m_interlaced(interlaced) {}
    int current() const { return m_row; }
    void advance() {
        static constexpr int kStart[] = {0, 4, 2, 1};
        static constexpr int kStep[] = {8, 8, 4, 2};
        if (!m_interlaced) {
            ++m_row;
            return;
        }
        m_row += kStep[m_pass];
        // Skips passes that hold no row, as for a frame of 3 rows, where row 4 of the second pass
        // does not exist.
        while (m_row >= m_height && m_pass < 3)
            m_row = kStart[++m_pass];
    }

private:
    int m_height;
    bool m_interlaced;
    int m_pass = 0;
    int m_row = 0;
};

class GifReader {
public:
    GifReader(QByteArrayView bytes, const std::atomic<bool>* stop) : m_bytes(bytes), m_stop(stop) {}
    QImage decode(QSize maxSize);

private:
    int byte() {
        if (m_at >= m_bytes.size())
            cutShort();
        return quint8(m_bytes[m_at++]);
    }
    int word() {
        // Read into its own variable so the low byte is always read first; the order of the
        // operands of | is unspecified.
        const int low = byte();
        return low | (byte() << 8);
    }
    void skip(qsizetype count);
    void skipSubBlocks();
    void readColourTable(int flags, std::array<QRgb, 256>& table);
    void readGraphicControl();
    void readToFirstFrame();
    void readFrame();
    void readToTrailer();
    void decodeFrame(BoxDownsampler& downsampler);
    void resetTable();
    int nextCode();
    void emitRow(BoxDownsampler& downsampler, int frameRow);

    QByteArrayView m_bytes;
    const std::atomic<bool>* m_stop;
    qsizetype m_at = 0;
    QSize m_screen;
    std::array<QRgb, 256> m_globalTable{};
    bool m_hasGlobalTable = false;
    int m_transparent = -1;
    Frame m_frame;
    std::array<QRgb, 256> m_palette{};
    QSize m_picture;
    int m_spanFrom = 0; // the columns of the picture the frame covers
    int m_spanTo = 0;
    std::vector<quint8> m_indices;

    // LZW: every string is a shorter one (prefix) plus one index (suffix).
    int m_minCodeSize = 0;
    int m_clear = 0;
    int m_end = 0;
    int m_next = 0;
    int m_width = 0;
    int m_old = -1;
    std::array<quint16, kMaxCodes> m_prefix{};
    std::array<quint8, kMaxCodes> m_suffix{};
    std::array<quint8, kMaxCodes> m_firstOf{};
    std::array<quint8, kMaxCodes> m_stack{};
    quint32 m_bits = 0;
    int m_bitCount = 0;
    int m_blockLeft = 0;
    bool m_dataEnded = false;
};

void GifReader::skip(qsizetype count) {
    // Compared against what is left rather than adding to m_at, so a huge count cannot overflow.
    if (count > m_bytes.size() - m_at)
        cutShort();
    m_at += count;
}

void GifReader::skipSubBlocks() {
    // Each sub-block is a length byte and that many bytes; a zero length ends the chain.
    while (const int length = byte())
        skip(length);
}

void GifReader::readColourTable(int flags, std::array<QRgb, 256>& table) {
    // A table has 2^(n+1) entries: n = 7 gives 256, n = 0 gives 2.
    const int entries = 2 << (flags & 7);
    table.fill(qRgb(0, 0, 0)); // indices past a short table show black
    for (int i = 0; i < entries; ++i) {
        const int red = byte();
        const int green = byte();
        table[size_t(i)] = qRgb(red, green, byte());
    }
}

void GifReader::readGraphicControl() {
    // A block shorter than four bytes is skipped whole and leaves the transparent index as it was.
    int length = byte();
    if (length >= 4) {
        const int flags = byte();
        skip(2); // delay
        const int index = byte();
        // Kept until readFrame, so the last graphic control block before the frame is the one that
        // counts.
        m_transparent = (flags & 1) ? index : -1;
        length -= 4;
    }
    skip(length);
    skipSubBlocks();
}

void GifReader::readToFirstFrame() {
    for (;;) {
        // 0x21 starts an extension, 0x2C an image descriptor, 0x3B the trailer.
        switch (const int introducer = byte()) {
        case 0x21:
            if (byte() == 0xF9)
                readGraphicControl();
            else
                skipSubBlocks();
            break;
        case 0x2C:
            return;
        case 0x3B:
            throw GifFailure{QStringLiteral("the GIF holds no picture")};
        default:
            corrupt(QStringLiteral("a block of unknown kind 0x%1").arg(introducer, 2, 16, QLatin1Char('0')));
        }
    }
}

void GifReader::readFrame() {
    m_frame.left = word();
    m_frame.top = word();
    m_frame.width = word();
    m_frame.height = word();
    const int flags = byte();
    m_frame.interlaced = flags & 0x40;
    if (m_frame.width == 0 || m_frame.height == 0)
        corrupt(QStringLiteral("a frame of no size"));
    if (qint64(m_frame.width) * m_frame.height > kMostFramePixels)
        throw GifFailure{QStringLiteral("the GIF picture is too large to decode (%1x%2 pixels)")
                             .arg(m_frame.width)
                             .arg(m_frame.height)};
    if (flags & 0x80)
        readColourTable(flags, m_palette);
    else if (m_hasGlobalTable)
        m_palette = m_globalTable;
    else
        corrupt(QStringLiteral("no colour table"));
    // The index is one byte, so it is always inside the palette.
    if (m_transparent >= 0)
        m_palette[size_t(m_transparent)] = kWhite;

    // A screen of no size is taken to be the frame's extent.
    m_picture = QSize(m_screen.width() > 0 ? m_screen.width() : m_frame.left + m_frame.width,
                      m_screen.height() > 0 ? m_screen.height() : m_frame.top + m_frame.height);
    // For left 300, width 100 and a picture 350 wide the span is 300 to 350; with left 400 it is
    // empty at 350.
    m_spanFrom = std::min(m_frame.left, m_picture.width());
    m_spanTo = std::max(m_spanFrom, std::min(m_frame.left + m_frame.width, m_picture.width()));

    m_minCodeSize = byte();
    if (m_minCodeSize < 2 || m_minCodeSize > 8)
        corrupt(QStringLiteral("LZW code size %1").arg(m_minCodeSize));
    // A code of n bits stands for at most 2^n pixels, and n is at most 12: data too short for the
    // frame's pixels at that rate are cut short, whatever its header says.
    const qint64 mostPixels = qint64(m_bytes.size() - m_at) * 8 * kMaxCodes / kMaxCodeWidth;
    if (qint64(m_frame.width) * m_frame.height > mostPixels)
        cutShort();
}

void GifReader::resetTable() {
    // m_old of -1 means the next code has no previous string and defines no entry.
    m_width = m_minCodeSize + 1;
    m_next = m_end + 1;
    m_old = -1;
}

// The next code, or -1 when the frame's data sub-blocks end.
int GifReader::nextCode() {
    // Codes are packed least significant bit first across sub-blocks; at most width - 1 + 8 = 19
    // bits are ever held.
    while (m_bitCount < m_width) {
        if (m_blockLeft == 0) {
            m_blockLeft = byte();
            if (m_blockLeft == 0) {
                m_dataEnded = true;
                return -1;
            }
        }
        m_bits |= quint32(byte()) << m_bitCount;
        m_bitCount += 8;
        --m_blockLeft;
    }
    const int code = int(m_bits & ((1u << m_width) - 1));
    m_bits >>= m_width;
    m_bitCount -= m_width;
    return code;
}

void GifReader::emitRow(BoxDownsampler& downsampler, int frameRow) {
    // The stop flag is looked at once for each row.
    if (m_stop && m_stop->load(std::memory_order_relaxed))
        throw GifFailure{QStringLiteral("decoding was stopped")};
    const int y = m_frame.top + frameRow;
    if (y >= m_picture.height())
        return;
    // A span that is not empty starts at the frame's left edge.
    QRgb* row = downsampler.row(y) + m_spanFrom;
    const quint8* indices = m_indices.data();
    for (int x = 0; x < m_spanTo - m_spanFrom; ++x)
        row[x] = m_palette[indices[x]];
    downsampler.addRow(y, m_spanFrom, m_spanTo, kWhite);
}

void GifReader::decodeFrame(BoxDownsampler& downsampler) {
    // With a minimum size of 8 the clear code is 256, the end code 257 and the first new string
    // 258.
    m_clear = 1 << m_minCodeSize;
    m_end = m_clear + 1;
    for (int i = 0; i < m_clear; ++i)
        m_firstOf[size_t(i)] = quint8(i);
    resetTable();
    m_indices.resize(size_t(m_frame.width));
    RowSequence rows(m_frame.height, m_frame.interlaced);
    int rowsLeft = m_frame.height;
    int x = 0;
    for (;;) {
        const int code = nextCode();
        // The loop returns only after the last row, so an end code or the end of the data before
        // it means the frame is cut short.
        if (code < 0 || code == m_end)
            cutShort();
        if (code == m_clear) {
            resetTable();
            continue;
        }
        int depth = 0;
        // Clear and end were handled above, so a first code passing this check is a single index.
        if (m_old < 0) {
            if (code > m_end)
                corrupt(QStringLiteral("a string code before any string"));
            m_stack[depth++] = quint8(code);
        } else {
            if (code > m_next)
                corrupt(QStringLiteral("an LZW code past the table"));
            // Once the table is full no more strings are defined and the width stays at 12 bits.
            if (m_next < kMaxCodes) {
                // code == m_next is the string being defined: the previous one plus its own first index.
                m_prefix[size_t(m_next)] = quint16(m_old);
                m_firstOf[size_t(m_next)] = m_firstOf[size_t(m_old)];
                m_suffix[size_t(m_next)] = m_firstOf[size_t(code == m_next ? m_old : code)];
                ++m_next;
                // With a minimum size of 2 codes start at 3 bits and widen to 4 when m_next
                // reaches 8.
                if (m_next == (1 << m_width) && m_width < kMaxCodeWidth)
                    ++m_width;
            }
            int string = code;
            // The chain is walked from the last index back, so the stack holds the string
            // reversed; it is never deeper than the table.
            while (string > m_end) {
                m_stack[size_t(depth++)] = m_suffix[size_t(string)];
                string = m_prefix[size_t(string)];
            }
            m_stack[size_t(depth++)] = quint8(string);
        }
        m_old = code;
        // A string may run across rows: each full row is handed on and filling starts again at
        // column 0.
        while (depth > 0) {
            m_indices[size_t(x++)] = m_stack[size_t(--depth)];
            if (x == m_frame.width) {
                emitRow(downsampler, rows.current());
                // Returns as soon as the last row is given; the rest of the data is skipped by
                // decode.
                if (--rowsLeft == 0)
                    return;
                rows.advance();
                x = 0;
            }
        }
    }
}

// Later extensions and frames are skipped without being decoded, so a whole first frame is shown
// even when later ones are broken, as long as their blocks reach the trailer.
void GifReader::readToTrailer() {
    for (;;) {
        switch (const int introducer = byte()) {
        case 0x3B:
            return;
        case 0x21:
            byte();
            skipSubBlocks();
            break;
        case 0x2C: {
            // Position and size, then the flags, the local table, the LZW code size byte and the
            // data sub-blocks.
            skip(8);
            const int flags = byte();
            if (flags & 0x80)
                skip(qsizetype(3) * (2 << (flags & 7)));
            byte();
            skipSubBlocks();
            break;
        }
        default:
            corrupt(QStringLiteral("a block of unknown kind 0x%1").arg(introducer, 2, 16, QLatin1Char('0')));
        }
    }
}

QImage GifReader::decode(QSize maxSize) {
    skip(6); // GIF87a or GIF89a
    const int screenWidth = word();
    m_screen = QSize(screenWidth, word());
    const int flags = byte();
    skip(2); // background colour and aspect ratio
    if (flags & 0x80) {
        readColourTable(flags, m_globalTable);
        m_hasGlobalTable = true;
    }
    readToFirstFrame();
    readFrame();

    const QSize target = shownSize(m_picture, maxSize);
    BoxDownsampler downsampler(m_picture, target,
                               m_frame.interlaced ? BoxDownsampler::RowOrder::Any
                                                  : BoxDownsampler::RowOrder::TopToBottom);
    if (!downsampler.isValid())
        throw GifFailure{noMemoryProblem(target)};
    // Clamped so a frame below the picture gives no rows and the uniform rows never run past its
    // height.
    const int frameTop = std::min(m_frame.top, m_picture.height());
    const int frameBottom = std::min(m_frame.top + m_frame.height, m_picture.height());
    // Above, the frame, below: this order gives the rows top to bottom, which a non-interlaced
    // downsampler needs.
    downsampler.addUniformRows(0, frameTop, kWhite);
    decodeFrame(downsampler);
    downsampler.addUniformRows(frameBottom, m_picture.height() - frameBottom, kWhite);

    // Decoding stops at the last pixel, so the rest of the current sub-block and those after it
    // are skipped here.
    if (!m_dataEnded) {
        skip(m_blockLeft);
        skipSubBlocks();
    }
    readToTrailer();
    return downsampler.result();
}

} // namespace

// problem is set only on failure; a success leaves it untouched.
QImage decodeGif(QByteArrayView bytes, QSize maxSize, QString& problem, const std::atomic<bool>* stop) {
    try {
        GifReader reader(bytes, stop);
        return reader.decode(maxSize);
    } catch (const GifFailure& failure) {
        problem = failure.problem;
        return {};
    }
}

} // namespace platform::picture
