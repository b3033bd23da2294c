#include "gifdecoder.h"

#include "boxdownsampler.h"

#include <QRect>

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
constexpr int kRestoreToBackground = 2;
constexpr int kRestoreToPrevious = 3;

struct GifFailure {
    QString problem;
};

[[noreturn]] void cutShort() {
    throw GifFailure{QStringLiteral("the picture is cut short")};
}

[[noreturn]] void corrupt(const QString& what) {
    throw GifFailure{QStringLiteral("corrupt GIF data (%1)").arg(what)};
}

// A frame's delay, in hundredths of a second, as it is played. Browsers play a delay of 0 or 10 ms as
// 100 ms, and banners are made to look right in browsers; so a delay below 20 ms is played as 100 ms
// here too, and no frame is shown for less than 20 ms.
int playedDelayMs(int hundredths) {
    const int ms = hundredths * 10;
    return ms < 20 ? 100 : ms;
}

[[noreturn]] void noMemory(QSize target) {
    throw GifFailure{noMemoryProblem(target)};
}

// The part of each pixel of the target that the rectangle of the source covers, 0 to 255 in red.
QImage coverage(QSize source, QSize target, QRect rect) {
    BoxDownsampler cover(source, target, BoxDownsampler::RowOrder::TopToBottom);
    if (!cover.isValid())
        noMemory(target);
    rect &= QRect(QPoint(0, 0), source);
    if (rect.isEmpty()) {
        cover.addUniformRows(0, source.height(), 0);
        return cover.result();
    }
    cover.addUniformRows(0, rect.top(), 0);
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        std::fill_n(cover.row(y) + rect.left(), rect.width(), kWhite);
        cover.addRow(y, rect.left(), rect.right() + 1, 0);
    }
    cover.addUniformRows(rect.bottom() + 1, source.height() - rect.bottom() - 1, 0);
    return cover.result();
}

// canvas = over + (1 - cover) * canvas, channel by channel: over is premultiplied by cover.
void composeOnto(QImage& canvas, const QImage& over, const QImage& cover) {
    for (int y = 0; y < canvas.height(); ++y) {
        auto* to = reinterpret_cast<QRgb*>(canvas.scanLine(y));
        const auto* from = reinterpret_cast<const QRgb*>(over.constScanLine(y));
        const auto* covered = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            const int left = 255 - qRed(covered[x]);
            const auto channel = [left](int above, int under) {
                return std::min(255, above + (left * under + 127) / 255);
            };
            to[x] = qRgb(channel(qRed(from[x]), qRed(to[x])), channel(qGreen(from[x]), qGreen(to[x])),
                         channel(qBlue(from[x]), qBlue(to[x])));
        }
    }
}

// The part of the canvas the cover covers goes back to the background, white.
void clearTo(QImage& canvas, const QImage& cover) {
    QImage whiteCovered(canvas.size(), QImage::Format_RGB32);
    for (int y = 0; y < whiteCovered.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(whiteCovered.scanLine(y));
        const auto* covered = reinterpret_cast<const QRgb*>(cover.constScanLine(y));
        for (int x = 0; x < whiteCovered.width(); ++x)
            row[x] = qRgb(qRed(covered[x]), qRed(covered[x]), qRed(covered[x]));
    }
    composeOnto(canvas, whiteCovered, cover);
}

// The bytes giflib reads, from memory. A frame's data sub-blocks are all of it that is shown, so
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
    Animation decodeAnimation(QSize maxSize, qint64 budgetBytes);

private:
    [[noreturn]] void fail(int error) const;
    bool stopped() const { return m_stop && m_stop->load(std::memory_order_relaxed); }
    // Reads up to the next frame's descriptor; false at the trailer after the first frame.
    bool readToFrame(bool first);
    void readGraphicControl();
    void readFrame();
    void decodeFrame(BoxDownsampler& downsampler, BoxDownsampler* cover);
    void emitRow(BoxDownsampler& downsampler, BoxDownsampler* cover, int frameRow);
    QRect frameRect() const;
    void composeFrame(QImage& canvas);

    GifSource m_source;
    const std::atomic<bool>* m_stop;
    GifHandle m_gif;
    int m_transparent = -1;
    QRgb m_transparentColour = kWhite; // what the transparent index is decoded as
    int m_delay = 0;                   // of the frame to come, in hundredths of a second
    int m_disposal = 0;                // what becomes of the frame to come once its delay is over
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
    if (code == kGraphicControl && block && block[0] >= 4) {
        m_transparent = (block[1] & 1) ? block[4] : -1;
        m_disposal = (block[1] >> 2) & 7;
        m_delay = block[2] | block[3] << 8;
    }
    while (block)
        if (DGifGetExtensionNext(m_gif.get(), &block) == GIF_ERROR)
            fail(m_gif->Error);
}

bool GifReader::readToFrame(bool first) {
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
            return true;
        case TERMINATE_RECORD_TYPE:
            if (!first)
                return false;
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
        m_palette[size_t(m_transparent)] = m_transparentColour;

    // A screen of no size is taken to be the first frame's extent, and later frames are laid on it.
    if (m_picture.isEmpty())
        m_picture = QSize(m_gif->SWidth > 0 ? m_gif->SWidth : frame.Left + frame.Width,
                          m_gif->SHeight > 0 ? m_gif->SHeight : frame.Top + frame.Height);
    m_spanFrom = std::min(frame.Left, m_picture.width());
    m_spanTo = std::max(m_spanFrom, std::min(frame.Left + frame.Width, m_picture.width()));
}

// With a cover, the frame is decoded to go over a canvas: the colours of its opaque pixels, black
// elsewhere, and in the cover white where it is opaque, black elsewhere.
void GifReader::emitRow(BoxDownsampler& downsampler, BoxDownsampler* cover, int frameRow) {
    const int y = m_gif->Image.Top + frameRow;
    if (y >= m_picture.height())
        return;
    const QRgb outside = cover ? 0 : kWhite;
    // A span that is not empty starts at the frame's left edge.
    QRgb* row = downsampler.row(y) + m_spanFrom;
    const GifPixelType* indices = m_indices.data();
    for (int x = 0; x < m_spanTo - m_spanFrom; ++x)
        row[x] = m_palette[indices[x]];
    downsampler.addRow(y, m_spanFrom, m_spanTo, outside);
    if (!cover)
        return;
    QRgb* covered = cover->row(y) + m_spanFrom;
    for (int x = 0; x < m_spanTo - m_spanFrom; ++x)
        covered[x] = indices[x] == m_transparent ? 0 : kWhite;
    cover->addRow(y, m_spanFrom, m_spanTo, 0);
}

// Rows are decoded in the order they are stored and given to the downsampler where they belong.
void GifReader::decodeFrame(BoxDownsampler& downsampler, BoxDownsampler* cover) {
    const GifImageDesc& frame = m_gif->Image;
    m_indices.resize(size_t(frame.Width));
    RowSequence rows(frame.Height, frame.Interlace);
    for (int n = 0; n < frame.Height; ++n, rows.advance()) {
        if (stopped())
            throw GifFailure{QStringLiteral("decoding was stopped")};
        if (DGifGetLine(m_gif.get(), m_indices.data(), frame.Width) == GIF_ERROR)
            fail(m_gif->Error);
        emitRow(downsampler, cover, rows.current());
    }
}

// Reads no further than the first frame's data: what follows it is not needed for the first frame.
QImage GifReader::decode(QSize maxSize) {
    int error = 0;
    m_gif.reset(DGifOpen(&m_source, readFromSource, &error));
    if (!m_gif)
        fail(error);
    readToFrame(true);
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
    decodeFrame(downsampler, nullptr);
    downsampler.addUniformRows(frameBottom, m_picture.height() - frameBottom, kWhite);
    return downsampler.result();
}

QRect GifReader::frameRect() const {
    const GifImageDesc& frame = m_gif->Image;
    return QRect(frame.Left, frame.Top, frame.Width, frame.Height) & QRect(QPoint(0, 0), m_picture);
}

// The frame just read, decoded at the canvas's size and laid over it.
void GifReader::composeFrame(QImage& canvas) {
    const auto order =
        m_gif->Image.Interlace ? BoxDownsampler::RowOrder::Any : BoxDownsampler::RowOrder::TopToBottom;
    BoxDownsampler colours(m_picture, canvas.size(), order);
    BoxDownsampler cover(m_picture, canvas.size(), order);
    if (!colours.isValid() || !cover.isValid())
        throw GifFailure{noMemoryProblem(canvas.size())};
    const int frameTop = std::min(m_gif->Image.Top, m_picture.height());
    const int frameBottom = std::min(m_gif->Image.Top + m_gif->Image.Height, m_picture.height());
    for (BoxDownsampler* each : {&colours, &cover})
        each->addUniformRows(0, frameTop, 0);
    decodeFrame(colours, &cover);
    for (BoxDownsampler* each : {&colours, &cover})
        each->addUniformRows(frameBottom, m_picture.height() - frameBottom, 0);
    composeOnto(canvas, colours.result(), cover.result());
}

// Every frame laid over the ones before it on a canvas of the first frame's shown size, white where
// nothing covers it. Frames end at the trailer, or at the last whole frame before one that cannot be
// decoded; frames that would take more than the budget leave the first alone.
Animation GifReader::decodeAnimation(QSize maxSize, qint64 budgetBytes) {
    Animation animation;
    QImage canvas = decode(maxSize);
    QImage previous(canvas.size(), QImage::Format_RGB32); // what was there before the first frame
    previous.fill(kWhite);
    animation.frames.append(canvas);
    animation.delaysMs.append(playedDelayMs(m_delay));
    const qint64 frameBytes = qint64(canvas.width()) * canvas.height() * 4;
    try {
        for (;;) {
            if (stopped())
                throw GifFailure{QStringLiteral("decoding was stopped")};
            // The frame shown goes as it says, before the next is laid on.
            if (m_disposal == kRestoreToBackground)
                clearTo(canvas, coverage(m_picture, canvas.size(), frameRect()));
            else if (m_disposal == kRestoreToPrevious)
                canvas = previous;
            m_transparent = -1;
            m_delay = 0;
            m_disposal = 0;
            if (!readToFrame(false))
                break;
            if ((animation.frames.size() + 1) * frameBytes > budgetBytes) {
                animation.frames.resize(1);
                animation.delaysMs.resize(1);
                break;
            }
            m_transparentColour = 0;
            readFrame();
            if (m_disposal == kRestoreToPrevious)
                previous = canvas;
            composeFrame(canvas);
            animation.frames.append(canvas);
            animation.delaysMs.append(playedDelayMs(m_delay));
        }
    } catch (const GifFailure&) {
        if (stopped())
            throw;
    }
    return animation;
}

} // namespace

Animation decodeGifAnimation(QByteArrayView bytes, QSize maxSize, QString& problem,
                             const std::atomic<bool>* stop, qint64 budgetBytes) {
    try {
        GifReader reader(bytes, stop);
        return reader.decodeAnimation(maxSize, budgetBytes);
    } catch (const GifFailure& failure) {
        problem = failure.problem;
        return {};
    }
}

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
