#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <vector>

namespace platform::picture {

// The size a picture is shown at: at most maxSize in each dimension, never larger than the picture.
QSize shownSize(QSize picture, QSize maxSize);

// The problem when the picture to be shown cannot be allocated.
QString noMemoryProblem(QSize target);

// Shrinks a picture given one row at a time to a target no larger than it in either dimension. Each
// target pixel is the mean of one box of source pixels: the columns, and the rows, are split into as
// many runs as the target has, their lengths differing by one at most. A picture given top to bottom
// needs the sums of one target row, kept for each source column until the row is done; one given in
// any row order (an interlaced GIF) needs the sums of every target row, 24 bytes for each target pixel.
// Rows of the target's own size are written straight into the result.
class BoxDownsampler {
public:
    enum class RowOrder { TopToBottom, Any };

    BoxDownsampler(QSize source, QSize target, RowOrder order);
    Q_DISABLE_COPY_MOVE(BoxDownsampler)

    // False when the result picture could not be allocated.
    bool isValid() const { return !m_result.isNull(); }
    QSize target() const { return m_target; }

    // Where source row y is to be written, source width pixels of qRgb; valid until addRow(y).
    QRgb* row(int y);
    // Takes source row y, written at row(y) from column from up to column to; its other pixels are
    // `outside`. Each source row is given once; top to bottom if so constructed.
    void addRow(int y, int from, int to, QRgb outside);
    void addRow(int y) { addRow(y, 0, m_source.width(), 0); }
    // Takes count source rows from y on, every pixel of them `colour`.
    void addUniformRows(int y, int count, QRgb colour);
    // The target picture, once every source row has been given.
    QImage result();

private:
    bool isIdentity() const { return m_source == m_target; }
    int targetRowOf(int y) const { return int(qint64(y) * m_target.height() / m_source.height()); }
    int rowsIn(int targetRow) const { return m_rowStart[targetRow + 1] - m_rowStart[targetRow]; }
    quint64* sumsFor(int targetRow);
    void setOutsideSpan(int from, int to);
    void addToColumns(int from, int to);
    void addToTargetColumns(quint64* sums, int from, int to);
    void addOutside(quint64* sums, int from, int to, QRgb outside);
    void flush(int targetRow);

    QSize m_source;
    QSize m_target;
    RowOrder m_order;
    QImage m_result;
    std::vector<int> m_columnStart;    // target column t takes source columns [start[t], start[t+1])
    std::vector<int> m_rowStart;       // the same for rows
    std::vector<double> m_columnScale; // 1 / the number of source columns of each target column
    std::vector<QRgb> m_row;
    std::vector<quint64> m_sums;       // red, green, blue for each target pixel held
    std::vector<quint32> m_columnSums; // top to bottom: reds, then greens, then blues of each source column
    int m_sumsRow = -1;                // the target row m_sums holds, top to bottom
    int m_spanFrom = -1;
    int m_spanTo = -1;
    std::vector<quint32> m_outsideCount; // source columns of each target column outside the span
    qint64 m_rowsAdded = 0;
};

} // namespace platform::picture
