#include "jpegdecoder.h"

#include "boxdownsampler.h"

#include <QtGlobal>

#include <csetjmp>
#include <cstdio> // jpeglib.h uses FILE and size_t without including their headers
#include <optional>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

namespace platform::picture {

namespace {

// A progressive or multi-scan JPEG keeps every DCT coefficient of the picture until its last scan,
// two bytes for each sample whatever the scale it is shown at: 144 MiB for an 8000x6000 picture
// with 4:2:0 chroma. Beyond this the picture is refused instead of taking the memory.
constexpr long kWholePictureBudget = 256L * 1024 * 1024;
// A progressive picture carries about ten scans; hundreds would only make the decoder go over every
// coefficient of the picture again and again.
constexpr int kMaxScans = 100;

enum class Failure { None, CutShort, TooLarge, NoMemory, TooManyScans, Unsupported, Corrupt, Stopped };

struct ErrorManager {
    jpeg_error_mgr manager; // first, so libjpeg's pointer to it is a pointer to the whole
    std::jmp_buf jump;
    Failure failure = Failure::None;
    char message[JMSG_LENGTH_MAX] = {};
    const std::atomic<bool>* stop = nullptr; // looked at whenever libjpeg reports progress
    bool readingRows = false; // in the one scan of a Huffman-coded picture, as its rows are read
};

ErrorManager& errorsOf(j_common_ptr info) {
    return *reinterpret_cast<ErrorManager*>(info->err);
}

[[noreturn]] void fail(j_common_ptr info, Failure failure) {
    ErrorManager& errors = errorsOf(info);
    errors.failure = failure;
    (*info->err->format_message)(info, errors.message);
    std::longjmp(errors.jump, 1);
}

// Replaces libjpeg's default, which ends the program.
[[noreturn]] void onError(j_common_ptr info) {
    switch (info->err->msg_code) {
    case JERR_NO_BACKING_STORE:
    case JERR_OUT_OF_MEMORY:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        fail(info, Failure::TooLarge);
    case JERR_CONVERSION_NOTIMPL:
    case JERR_BAD_PRECISION:
    case JERR_NOTIMPL:
        fail(info, Failure::Unsupported);
    default:
        fail(info, Failure::Corrupt);
    }
}

// libjpeg carries on where a scan's data stop short with made-up zeros, for however many rows the
// header declares; the picture is given up at once instead, as soon as a block needs bits that are
// not there. Where a restart marker stopped them, one interval's data are short while the scan goes
// on: the data are corrupt. Where the end of the data (libjpeg then reads an end-of-image marker of its
// own), the end marker or the next scan's markers stopped them, the scan is cut short.
// The end of the data itself is harmless in the rows of a Huffman-coded picture of one scan: the
// decoder reads ahead of the bits the last blocks need, and the end marker may be missing after them;
// blocks that need more say so as above. Met anywhere else (in the header, between the scans of a
// progressive picture, whose end marker is all that says its last scan came, or in arithmetic-coded
// data, which libjpeg fills with zeros without a word) it means the picture is cut short.
// Other warnings (extraneous bytes between markers, say) leave a picture that is whole.
void onMessage(j_common_ptr info, int level) {
    if (level >= 0)
        return;
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF && !errorsOf(info).readingRows)
        fail(info, Failure::CutShort);
    if (code == JWRN_HIT_MARKER) {
        const int marker = reinterpret_cast<j_decompress_ptr>(info)->unread_marker;
        const bool restart = marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7;
        fail(info, restart ? Failure::Corrupt : Failure::CutShort);
    }
    ++info->err->num_warnings;
}

// Called for every scanline read, and for every row of blocks taken in while the scans of a
// progressive picture are gathered.
void onProgress(j_common_ptr info) {
    if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > kMaxScans)
        fail(info, Failure::TooManyScans);
    if (const std::atomic<bool>* stop = errorsOf(info).stop; stop && stop->load(std::memory_order_relaxed))
        fail(info, Failure::Stopped);
}

// 0xAARRGGBB in memory order, as Format_RGB32 holds it; libjpeg sets the alpha byte to 0xFF.
constexpr J_COLOR_SPACE kRgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRA : JCS_EXT_ARGB;

// Four-component JPEGs are stored inverted (0 is full ink), as the writers that make them do; YCCK
// is turned back into that by libjpeg.
void invertedCmykToRgb(const JSAMPLE* cmyk, QRgb* out, int width) {
    for (int x = 0; x < width; ++x, cmyk += 4) {
        const int k = cmyk[3];
        out[x] = qRgb((cmyk[0] * k + 127) / 255, (cmyk[1] * k + 127) / 255, (cmyk[2] * k + 127) / 255);
    }
}

// Every C++ object that lives across a libjpeg call is a member, so the longjmp out of a failing
// call skips no destructor.
class JpegReader {
public:
    JpegReader(QByteArrayView bytes, const std::atomic<bool>* stop) : m_bytes(bytes) {
        m_info.err = jpeg_std_error(&m_errors.manager);
        m_errors.stop = stop;
        m_errors.manager.error_exit = onError;
        m_errors.manager.emit_message = onMessage;
        m_progress.progress_monitor = onProgress;
    }
    ~JpegReader() { jpeg_destroy_decompress(&m_info); }
    Q_DISABLE_COPY_MOVE(JpegReader)

    QImage decode(QSize maxSize, QString& problem);

private:
    void run(QSize maxSize);
    void decodeRows(QSize maxSize);
    void chooseScale(QSize target);
    QString explain(Failure failure) const;

    QByteArrayView m_bytes;
    jpeg_decompress_struct m_info{};
    ErrorManager m_errors;
    jpeg_progress_mgr m_progress{};
    bool m_cmyk = false;
    std::vector<JSAMPLE> m_cmykRow;
    std::optional<BoxDownsampler> m_downsampler;
};

QImage JpegReader::decode(QSize maxSize, QString& problem) {
    run(maxSize);
    if (m_errors.failure != Failure::None) {
        problem = explain(m_errors.failure);
        return {};
    }
    return m_downsampler->result();
}

// Leaves the outcome in m_errors.failure, whether libjpeg jumped out or not.
void JpegReader::run(QSize maxSize) {
    if (setjmp(m_errors.jump))
        return;
    jpeg_create_decompress(&m_info);
    m_info.progress = &m_progress;
    decodeRows(maxSize);
}

void JpegReader::decodeRows(QSize maxSize) {
    jpeg_mem_src(&m_info, reinterpret_cast<const unsigned char*>(m_bytes.data()),
                 static_cast<unsigned long>(m_bytes.size()));
    jpeg_read_header(&m_info, TRUE);
    m_cmyk = m_info.jpeg_color_space == JCS_CMYK || m_info.jpeg_color_space == JCS_YCCK;
    m_info.out_color_space = m_cmyk ? JCS_CMYK : kRgb32Space;
    const QSize target = shownSize(QSize(int(m_info.image_width), int(m_info.image_height)), maxSize);
    chooseScale(target);
    m_info.mem->max_memory_to_use = kWholePictureBudget;
    jpeg_start_decompress(&m_info);

    const int width = int(m_info.output_width);
    m_downsampler.emplace(QSize(width, int(m_info.output_height)), target,
                          BoxDownsampler::RowOrder::TopToBottom);
    if (!m_downsampler->isValid()) {
        m_errors.failure = Failure::NoMemory;
        return;
    }
    if (m_cmyk)
        m_cmykRow.resize(size_t(width) * 4);
    // A picture of several scans has been read whole by jpeg_start_decompress.
    m_errors.readingRows = !m_info.arith_code;
    while (m_info.output_scanline < m_info.output_height) {
        const int y = int(m_info.output_scanline);
        QRgb* row = m_downsampler->row(y);
        JSAMPROW into = m_cmyk ? m_cmykRow.data() : reinterpret_cast<JSAMPROW>(row);
        if (jpeg_read_scanlines(&m_info, &into, 1) != 1) {
            m_errors.failure = Failure::CutShort;
            return;
        }
        if (m_cmyk)
            invertedCmykToRgb(m_cmykRow.data(), row, width);
        m_downsampler->addRow(y);
    }
    // Every row is decoded from the picture's own data: what follows them (the end-of-image marker,
    // padding, anything) is never shown, so it is not read.
}

// The smallest of libjpeg's scales 1/8, 1/4, 1/2 and 1 that still gives at least the target in both
// dimensions: these four are the ones its inverse transforms compute fast; the box averaging makes up
// the rest.
void JpegReader::chooseScale(QSize target) {
    m_info.scale_denom = 8;
    for (unsigned int eighths : {1u, 2u, 4u, 8u}) {
        m_info.scale_num = eighths;
        jpeg_calc_output_dimensions(&m_info);
        if (int(m_info.output_width) >= target.width() && int(m_info.output_height) >= target.height())
            return;
    }
}

QString JpegReader::explain(Failure failure) const {
    QString detail = QString::fromLatin1(m_errors.message);
    const QLatin1String corruptPrefix("Corrupt JPEG data: "); // libjpeg's warnings of bad data say it first
    if (detail.startsWith(corruptPrefix))
        detail.remove(0, corruptPrefix.size());
    switch (failure) {
    case Failure::None:
        break;
    case Failure::CutShort:
        return QStringLiteral("the picture is cut short");
    case Failure::Stopped:
        return QStringLiteral("decoding was stopped");
    case Failure::TooLarge:
        return QStringLiteral("the JPEG picture is too large to decode (%1x%2 pixels)")
            .arg(m_info.image_width)
            .arg(m_info.image_height);
    case Failure::NoMemory:
        return noMemoryProblem(m_downsampler->target());
    case Failure::TooManyScans:
        return QStringLiteral("corrupt JPEG data (more than %1 scans)").arg(kMaxScans);
    case Failure::Unsupported:
        return QStringLiteral("unsupported JPEG picture (%1)").arg(detail);
    case Failure::Corrupt:
        return QStringLiteral("corrupt JPEG data (%1)").arg(detail);
    }
    return {};
}

} // namespace

QImage decodeJpeg(QByteArrayView bytes, QSize maxSize, QString& problem, const std::atomic<bool>* stop) {
    JpegReader reader(bytes, stop);
    return reader.decode(maxSize, problem);
}

} // namespace platform::picture
