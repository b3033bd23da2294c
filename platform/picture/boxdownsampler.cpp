/*
 * Shrinks a picture by box averaging. Each target pixel is the rounded mean of the source pixels
 * in its rectangle, and the bounds of the rectangles come from runStarts. The caller fills row(y)
 * and hands it over with addRow, or passes whole rows of one colour with addUniformRows; after
 * every source row has been added, result() flushes the sums into the image. When isIdentity()
 * holds, rows go straight into the result image. RowOrder::Any keeps sums for every target row.
 * TopToBottom keeps one target row of sums plus per-source-column sums, and flushes that target
 * row when rows move on to the next.
 */
#include "boxdownsampler.h"

#include <algorithm>

namespace platform::picture {

namespace {

// starts[t] is the ceiling of t*source/target, so target t covers [starts[t], starts[t+1]). With
// source 5 and target 2 this gives 0, 3, 5, which are runs of 3 and 2. Because target is at most
// source, every run has at least one pixel. The product is taken in qint64 so that it cannot
// overflow.
std::vector<int> runStarts(int source, int target) {
    std::vector<int> starts(size_t(target) + 1);
    for (int t = 0; t <= target; ++t)
        starts[size_t(t)] = int((qint64(t) * source + target - 1) / target);
    return starts;
}

// Setting the alpha byte makes every filled pixel opaque.
void fill(QRgb* pixels, int count, QRgb colour) {
    std::fill(pixels, pixels + count, colour | 0xFF000000u);
}

// Adds a run of pixels to one target pixel's sums. A run is shorter than 2^17 pixels (a GIF frame
// at the far edge of a screen of no size is the widest picture), so its own sums fit 32 bits.
inline void addRun(const QRgb* begin, const QRgb* end, quint64* sums) {
    quint32 red = 0;
    quint32 green = 0;
    quint32 blue = 0;
    for (const QRgb* pixel = begin; pixel < end; ++pixel) {
        red += quint32(qRed(*pixel));
        green += quint32(qGreen(*pixel));
        blue += quint32(qBlue(*pixel));
    }
    sums[0] += red;
    sums[1] += green;
    sums[2] += blue;
}

} // namespace

// Each dimension is capped on its own, so the aspect ratio is not kept: 800x600 within 400x400
// gives 400x400.
QSize shownSize(QSize picture, QSize maxSize) {
    return picture.boundedTo(maxSize);
}

QString noMemoryProblem(QSize target) {
    return QStringLiteral("not enough memory to show the picture at %1x%2")
        .arg(target.width())
        .arg(target.height());
}

BoxDownsampler::BoxDownsampler(QSize source, QSize target, RowOrder order)
    : m_source(source), m_target(target), m_order(order), m_result(target, QImage::Format_RGB32) {
    Q_ASSERT(target.width() >= 1 && target.height() >= 1);
    Q_ASSERT(target.width() <= source.width() && target.height() <= source.height());
    // The tables below are built only for a real downscale into an image that could be allocated.
    if (m_result.isNull() || isIdentity())
        return;
    m_columnStart = runStarts(source.width(), target.width());
    m_rowStart = runStarts(source.height(), target.height());
    m_columnScale.resize(size_t(target.width()));
    for (int t = 0; t < target.width(); ++t)
        m_columnScale[size_t(t)] = 1.0 / (m_columnStart[size_t(t) + 1] - m_columnStart[size_t(t)]);
    m_row.resize(size_t(source.width()));
    // Rows in any order may land in any target row, so sums for all target rows are kept; in
    // order, one row of sums is enough.
    const qint64 rowsHeld = order == RowOrder::Any ? target.height() : 1;
    m_sums.assign(size_t(rowsHeld * target.width() * 3), 0);
    if (order == RowOrder::TopToBottom)
        m_columnSums.assign(size_t(source.width()) * 3, 0);
}

// The returned buffer is shared by every non-identity row, so each row must go through addRow
// before the next row() is filled.
QRgb* BoxDownsampler::row(int y) {
    if (isIdentity())
        return reinterpret_cast<QRgb*>(m_result.scanLine(y));
    return m_row.data();
}

quint64* BoxDownsampler::sumsFor(int targetRow) {
    if (m_order == RowOrder::Any)
        return m_sums.data() + size_t(targetRow) * size_t(m_target.width()) * 3;
    // Moving to another target row flushes the one before it and zeroes both sum arrays. A target
    // row is therefore complete only when its source rows arrive together.
    if (targetRow != m_sumsRow) {
        if (m_sumsRow >= 0)
            flush(m_sumsRow);
        std::fill(m_sums.begin(), m_sums.end(), 0);
        std::fill(m_columnSums.begin(), m_columnSums.end(), 0);
        m_sumsRow = targetRow;
    }
    return m_sums.data();
}

// Caches, for each target column, how many of its pixels lie outside [from, to), and recomputes
// only when the span changes. For example, run [3,5) with span [4,10) has 1 pixel inside and 1
// outside.
void BoxDownsampler::setOutsideSpan(int from, int to) {
    if (from == m_spanFrom && to == m_spanTo)
        return;
    m_spanFrom = from;
    m_spanTo = to;
    m_outsideCount.resize(size_t(m_target.width()));
    for (int t = 0; t < m_target.width(); ++t) {
        const int begin = m_columnStart[size_t(t)];
        const int end = m_columnStart[size_t(t) + 1];
        const int inside = std::max(0, std::min(end, to) - std::max(begin, from));
        m_outsideCount[size_t(t)] = quint32(end - begin - inside);
    }
}

// A source column takes fewer than 2^17 rows of one target row, so its sums fit 32 bits.
void BoxDownsampler::addToColumns(int from, int to) {
    const size_t width = size_t(m_source.width());
    quint32* __restrict red = m_columnSums.data();
    quint32* __restrict green = red + width;
    quint32* __restrict blue = green + width;
    const QRgb* __restrict pixels = m_row.data();
    for (int x = from; x < to; ++x) {
        const QRgb pixel = pixels[x];
        red[x] += quint32(qRed(pixel));
        green[x] += quint32(qGreen(pixel));
        blue[x] += quint32(qBlue(pixel));
    }
}

// Each run is clipped to [from, to). The end is raised to at least the beginning, so a run that
// lies wholly outside the span adds nothing: run [0,3) with from 4 gives [4,4).
void BoxDownsampler::addToTargetColumns(quint64* sums, int from, int to) {
    const QRgb* pixels = m_row.data();
    for (int t = 0; t < m_target.width(); ++t) {
        const int begin = std::max(m_columnStart[size_t(t)], from);
        const int end = std::max(begin, std::min(m_columnStart[size_t(t) + 1], to));
        addRun(pixels + begin, pixels + end, sums + size_t(t) * 3);
    }
}

// The pixels outside the span count as the given colour, added once per pixel.
void BoxDownsampler::addOutside(quint64* sums, int from, int to, QRgb outside) {
    setOutsideSpan(from, to);
    for (int t = 0; t < m_target.width(); ++t) {
        const quint64 count = m_outsideCount[size_t(t)];
        quint64* sum = sums + size_t(t) * 3;
        sum[0] += count * quint64(qRed(outside));
        sum[1] += count * quint64(qGreen(outside));
        sum[2] += count * quint64(qBlue(outside));
    }
}

void BoxDownsampler::addRow(int y, int from, int to, QRgb outside) {
    Q_ASSERT(0 <= from && from <= to && to <= m_source.width());
    ++m_rowsAdded;
    if (isIdentity()) {
        QRgb* pixels = row(y);
        fill(pixels, from, outside);
        fill(pixels + to, m_source.width() - to, outside);
        return;
    }
    quint64* sums = sumsFor(targetRowOf(y));
    if (m_order == RowOrder::TopToBottom)
        addToColumns(from, to);
    else
        addToTargetColumns(sums, from, to);
    // The outside colour is needed only where the span leaves part of the row uncovered.
    if (from > 0 || to < m_source.width())
        addOutside(sums, from, to, outside);
}

// Splits the rows at target-row boundaries. With row starts 0, 3, 5, y 2 and count 3, one row goes
// to target row 0 and two rows to target row 1.
void BoxDownsampler::addUniformRows(int y, int count, QRgb colour) {
    m_rowsAdded += count;
    if (isIdentity()) {
        for (int line = y; line < y + count; ++line)
            fill(row(line), m_source.width(), colour);
        return;
    }
    while (count > 0) {
        const int targetRow = targetRowOf(y);
        const int rows = std::min(count, m_rowStart[size_t(targetRow) + 1] - y);
        quint64* sums = sumsFor(targetRow);
        for (int t = 0; t < m_target.width(); ++t) {
            const quint64 pixels =
                quint64(m_columnStart[size_t(t) + 1] - m_columnStart[size_t(t)]) * quint64(rows);
            quint64* sum = sums + size_t(t) * 3;
            sum[0] += pixels * quint64(qRed(colour));
            sum[1] += pixels * quint64(qGreen(colour));
            sum[2] += pixels * quint64(qBlue(colour));
        }
        y += rows;
        count -= rows;
    }
}

// The mean is the sum divided by the box's area. For TopToBottom, the column sums of the run are
// first added to the row's sums.
void BoxDownsampler::flush(int targetRow) {
    const quint64* sums = m_order == RowOrder::Any
                              ? m_sums.data() + size_t(targetRow) * size_t(m_target.width()) * 3
                              : m_sums.data();
    const bool byColumn = m_order == RowOrder::TopToBottom;
    const size_t width = size_t(m_source.width());
    // Only rows taken top to bottom keep column sums; in any other order m_columnSums is empty and its
    // data() may be null, which no offset may be added to.
    const quint32* columnRed = nullptr;
    const quint32* columnGreen = nullptr;
    const quint32* columnBlue = nullptr;
    if (byColumn) {
        columnRed = m_columnSums.data();
        columnGreen = columnRed + width;
        columnBlue = columnGreen + width;
    }
    QRgb* out = reinterpret_cast<QRgb*>(m_result.scanLine(targetRow));
    // Together with m_columnScale, this makes scale one over the number of pixels in the box.
    const double rowScale = 1.0 / rowsIn(targetRow);
    for (int t = 0; t < m_target.width(); ++t) {
        const size_t begin = size_t(m_columnStart[size_t(t)]);
        const size_t end = size_t(m_columnStart[size_t(t) + 1]);
        quint64 red = sums[size_t(t) * 3];
        quint64 green = sums[size_t(t) * 3 + 1];
        quint64 blue = sums[size_t(t) * 3 + 2];
        if (byColumn) {
            for (size_t x = begin; x < end; ++x) {
                red += columnRed[x];
                green += columnGreen[x];
                blue += columnBlue[x];
            }
        }
        // Reciprocals instead of three 64-bit divisions a pixel: the means still round to the nearest
        // level. The sums are far below 2^63, so they convert as signed numbers, the cheaper way. The
        // means are never negative, so adding 0.5 and truncating is rounding to the nearest.
        const double scale = m_columnScale[size_t(t)] * rowScale;
        // NOLINTBEGIN(bugprone-incorrect-roundings)
        out[t] = qRgb(int(double(qint64(red)) * scale + 0.5), int(double(qint64(green)) * scale + 0.5),
                      int(double(qint64(blue)) * scale + 0.5));
        // NOLINTEND(bugprone-incorrect-roundings)
    }
}

// Any flushes every target row. TopToBottom flushes the row still open, but only when a row was
// ever started.
QImage BoxDownsampler::result() {
    Q_ASSERT(m_rowsAdded == m_source.height());
    if (!isIdentity()) {
        if (m_order == RowOrder::Any) {
            for (int targetRow = 0; targetRow < m_target.height(); ++targetRow)
                flush(targetRow);
        } else if (m_sumsRow >= 0) {
            flush(m_sumsRow);
        }
    }
    return m_result;
}

} // namespace platform::picture
