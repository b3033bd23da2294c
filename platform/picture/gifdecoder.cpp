#include "gifdecoder.h"

#include "boxdownsampler.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace platform::picture {

namespace {

constexpr int kMaxCodes = 4096;
constexpr int kMaxCodeWidth = 12;
// Every pixel of a frame is decoded, whatever size it is shown at, and a few bytes of long LZW codes
// can stand for billions of them: 1.5 MB make a 65535x65535 frame, 14 seconds of work. A frame of up
// to 16384x16384 pixels, about a second, is decoded; a larger one is refused.
constexpr qint64 kMostFramePixels = qint64(16384) * 16384;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr int kGraphicControl = 0xF9;

struct GifFailure {
    QString problem;
};

[[noreturn]] void cutShort() {
    throw GifFailure{QStringLiteral("the picture is cut short")};
}

[[noreturn]] void corrupt(const QString& what) {
    throw GifFailure{QStringLiteral("corrupt GIF data (%1)").arg(what)};
}

// The bytes giflib reads, from memory. The first frame's data sub-blocks are all that is shown, so
// the sub-block that runs past the end of the bytes, if any, is read as ending where they end, and
// the terminator that the end of the bytes took away is read after it: giflib then needs nothing
// after the frame's last pixel, and a frame whose pixels run past the real bytes still fails, at that
// terminator, with nothing made up.
class GifSource {
public:
    explicit GifSource(QByteArrayView bytes) : m_bytes(bytes), m_size(bytes.size()) {}

    int read(GifByteType* into, int count) {
        int given = 0;
        for (; given < count && m_at < m_size; ++given, ++m_at) {
            if (m_at == m_bytes.size())
                m_readMadeUpEnd = true;
            into[given] = m_at == m_bytes.size() ? 0
                          : m_at == m_patchAt    ? m_patchValue
                                                 : GifByteType(m_bytes[m_at]);
        }
        if (given < count)
            m_ranOut = true;
        return given;
    }

    // Called where the frame's data sub-blocks start.
    void closeFrameData() {
        qsizetype at = m_at;
        while (at < m_bytes.size()) {
            const int length = quint8(m_bytes[at]);
            if (length == 0)
                return;
            if (at + 1 + length > m_bytes.size()) {
                m_patchAt = at;
                m_patchValue = GifByteType(m_bytes.size() - at - 1);
                break;
            }
            at += 1 + length;
        }
        m_size = m_bytes.size() + 1;
    }

    qsizetype left() const { return m_size - m_at; }
    int lastByte() const { return m_at > 0 ? quint8(m_bytes[m_at - 1]) : -1; }
    // Whether giflib asked for bytes past the end, real or closing the frame's data.
    bool wentPastEnd() const { return m_ranOut || m_readMadeUpEnd; }

private:
    QByteArrayView m_bytes;
    qsizetype m_size; // what is given: the bytes, and a closing terminator once the frame is cut
    qsizetype m_at = 0;
    qsizetype m_patchAt = -1;
    GifByteType m_patchValue = 0;
    bool m_ranOut = false;
    bool m_readMadeUpEnd = false;
};

int readFromSource(GifFileType* gif, GifByteType* into, int count) {
    return static_cast<GifSource*>(gif->UserData)->read(into, count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const {
        int error = 0;
        DGifCloseFile(gif, &error);
    }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

// Rows of an interlaced frame come in four passes: every eighth row from row 0, every eighth from
// row 4, every fourth from row 2, every second from row 1.
class RowSequence {
public:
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
    GifReader(QByteArrayView bytes, const std::atomic<bool>* stop) : m_source(bytes), m_stop(stop) {}
    QImage decode(QSize maxSize);

private:
    [[noreturn]] void fail(int error) const;
    void readToFirstFrame();
    void readGraphicControl();
    void readFrame();
    void decodeFrame(BoxDownsampler& downsampler);
    void emitRow(BoxDownsampler& downsampler, int frameRow);

    GifSource m_source;
    const std::atomic<bool>* m_stop;
    GifHandle m_gif;
    int m_transparent = -1;
    std::array<QRgb, 256> m_palette{};
    QSize m_picture;
    int m_spanFrom = 0; // the columns of the picture the frame covers
    int m_spanTo = 0;
    std::vector<GifPixelType> m_indices;
};

// giflib's error, as the reason the picture is refused.
void GifReader::fail(int error) const {
    // An LZW end code before the frame's last pixel leaves rows missing, as running out of bytes does.
    if (m_source.wentPastEnd() || error == D_GIF_ERR_EOF_TOO_SOON)
        cutShort();
    if (error == D_GIF_ERR_NOT_ENOUGH_MEM)
        throw GifFailure{QStringLiteral("not enough memory to decode the GIF picture")};
    const char* text = GifErrorString(error);
    corrupt(text ? QString::fromLatin1(text) : QStringLiteral("error %1").arg(error));
}

void GifReader::readGraphicControl() {
    GifByteType* block = nullptr;
    int code = 0;
    if (DGifGetExtension(m_gif.get(), &code, &block) == GIF_ERROR)
        fail(m_gif->Error);
    // The first sub-block: its length, flags, two bytes of delay, the transparent index.
    if (code == kGraphicControl && block && block[0] >= 4)
        m_transparent = (block[1] & 1) ? block[4] : -1;
    while (block)
        if (DGifGetExtensionNext(m_gif.get(), &block) == GIF_ERROR)
            fail(m_gif->Error);
}

void GifReader::readToFirstFrame() {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(m_gif.get(), &type) == GIF_ERROR) {
            if (m_gif->Error == D_GIF_ERR_WRONG_RECORD)
                corrupt(QStringLiteral("a block of unknown kind 0x%1")
                            .arg(m_source.lastByte(), 2, 16, QLatin1Char('0')));
            fail(m_gif->Error);
        }
        switch (type) {
        case EXTENSION_RECORD_TYPE:
            readGraphicControl();
            break;
        case IMAGE_DESC_RECORD_TYPE:
            return;
        case TERMINATE_RECORD_TYPE:
            throw GifFailure{QStringLiteral("the GIF holds no picture")};
        default:
            fail(m_gif->Error);
        }
    }
}

void GifReader::readFrame() {
    if (DGifGetImageDesc(m_gif.get()) == GIF_ERROR) {
        // giflib refuses a code size past 8 as a failed read, though the byte was there.
        if (!m_source.wentPastEnd() && m_gif->Error == D_GIF_ERR_READ_FAILED)
            corrupt(QStringLiteral("LZW code size %1").arg(m_source.lastByte()));
        fail(m_gif->Error);
    }
    m_source.closeFrameData();
    const GifImageDesc& frame = m_gif->Image;
    if (frame.Width == 0 || frame.Height == 0)
        corrupt(QStringLiteral("a frame of no size"));
    if (qint64(frame.Width) * frame.Height > kMostFramePixels)
        throw GifFailure{QStringLiteral("the GIF picture is too large to decode (%1x%2 pixels)")
                             .arg(frame.Width)
                             .arg(frame.Height)};
    // A code of n bits stands for at most 2^n pixels, and n is at most 12: data too short for the
    // frame's pixels at that rate are cut short, whatever its header says, before the picture to
    // show is allocated.
    const qint64 mostPixels = qint64(m_source.left()) * 8 * kMaxCodes / kMaxCodeWidth;
    if (qint64(frame.Width) * frame.Height > mostPixels)
        cutShort();

    const ColorMapObject* table = frame.ColorMap ? frame.ColorMap : m_gif->SColorMap;
    if (!table)
        corrupt(QStringLiteral("no colour table"));
    m_palette.fill(qRgb(0, 0, 0)); // indices past a short table show black
    for (int i = 0; i < std::min(table->ColorCount, 256); ++i) {
        const GifColorType& colour = table->Colors[i];
        m_palette[size_t(i)] = qRgb(colour.Red, colour.Green, colour.Blue);
    }
    if (m_transparent >= 0)
        m_palette[size_t(m_transparent)] = kWhite;

    // A screen of no size is taken to be the frame's extent.
    m_picture = QSize(m_gif->SWidth > 0 ? m_gif->SWidth : frame.Left + frame.Width,
                      m_gif->SHeight > 0 ? m_gif->SHeight : frame.Top + frame.Height);
    m_spanFrom = std::min(frame.Left, m_picture.width());
    m_spanTo = std::max(m_spanFrom, std::min(frame.Left + frame.Width, m_picture.width()));
}

void GifReader::emitRow(BoxDownsampler& downsampler, int frameRow) {
    const int y = m_gif->Image.Top + frameRow;
    if (y >= m_picture.height())
        return;
    // A span that is not empty starts at the frame's left edge.
    QRgb* row = downsampler.row(y) + m_spanFrom;
    const GifPixelType* indices = m_indices.data();
    for (int x = 0; x < m_spanTo - m_spanFrom; ++x)
        row[x] = m_palette[indices[x]];
    downsampler.addRow(y, m_spanFrom, m_spanTo, kWhite);
}

// Rows are decoded in the order they are stored and given to the downsampler where they belong.
void GifReader::decodeFrame(BoxDownsampler& downsampler) {
    const GifImageDesc& frame = m_gif->Image;
    m_indices.resize(size_t(frame.Width));
    RowSequence rows(frame.Height, frame.Interlace);
    for (int n = 0; n < frame.Height; ++n, rows.advance()) {
        if (m_stop && m_stop->load(std::memory_order_relaxed))
            throw GifFailure{QStringLiteral("decoding was stopped")};
        if (DGifGetLine(m_gif.get(), m_indices.data(), frame.Width) == GIF_ERROR)
            fail(m_gif->Error);
        emitRow(downsampler, rows.current());
    }
}

// Reads no further than the first frame's data: what follows it is never shown.
QImage GifReader::decode(QSize maxSize) {
    int error = 0;
    m_gif.reset(DGifOpen(&m_source, readFromSource, &error));
    if (!m_gif)
        fail(error);
    readToFirstFrame();
    readFrame();

    const QSize target = shownSize(m_picture, maxSize);
    const bool interlaced = m_gif->Image.Interlace;
    BoxDownsampler downsampler(m_picture, target,
                               interlaced ? BoxDownsampler::RowOrder::Any
                                          : BoxDownsampler::RowOrder::TopToBottom);
    if (!downsampler.isValid())
        throw GifFailure{noMemoryProblem(target)};
    const int frameTop = std::min(m_gif->Image.Top, m_picture.height());
    const int frameBottom = std::min(m_gif->Image.Top + m_gif->Image.Height, m_picture.height());
    downsampler.addUniformRows(0, frameTop, kWhite);
    decodeFrame(downsampler);
    downsampler.addUniformRows(frameBottom, m_picture.height() - frameBottom, kWhite);
    return downsampler.result();
}

} // namespace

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
