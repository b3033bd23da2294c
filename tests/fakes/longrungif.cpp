#include "longrungif.h"

namespace {

// Codes of growing width, packed from the least significant bit on, as GIF's LZW data is.
class CodeWriter {
public:
    void put(int code, int width) {
        m_bits |= quint64(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            m_bytes.append(char(m_bits & 0xFF));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    QByteArray finish() {
        if (m_count > 0)
            m_bytes.append(char(m_bits & 0xFF));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint64 m_bits = 0;
    int m_count = 0;
};

void appendWord(QByteArray& out, int value) {
    out.append(char(value & 0xFF));
    out.append(char(value >> 8));
}

} // namespace

QByteArray longRunGif(QSize size) {
    // Two colours, code size 2: clear is 4, end 5, the first new string 6. Each new code is the one
    // being defined, the previous string plus one more pixel of colour 0; once the table is full, its
    // last and longest string is repeated until the frame is covered.
    constexpr int kClear = 4;
    constexpr int kEnd = 5;
    const qint64 pixels = qint64(size.width()) * size.height();
    CodeWriter codes;
    int width = 3;
    codes.put(kClear, width);
    codes.put(0, width);
    qint64 written = 1;
    qint64 length = 1;
    int next = kEnd + 1;
    while (written < pixels) {
        if (next < 4096) {
            codes.put(next, width);
            ++length;
            if (++next == (1 << width) && width < 12)
                ++width;
        } else {
            codes.put(4095, width);
        }
        written += length;
    }
    codes.put(kEnd, width);
    const QByteArray data = codes.finish();

    QByteArray gif("GIF89a");
    appendWord(gif, size.width());
    appendWord(gif, size.height());
    gif.append("\x80\x00\x00", 3);             // a global table of two colours
    gif.append("\x00\x00\x00\xFF\xFF\xFF", 6); // black, white
    gif.append(',');
    appendWord(gif, 0);
    appendWord(gif, 0);
    appendWord(gif, size.width());
    appendWord(gif, size.height());
    gif.append('\x00');
    gif.append('\x02'); // LZW code size
    for (qsizetype at = 0; at < data.size(); at += 255) {
        const QByteArray block = data.mid(at, 255);
        gif.append(char(block.size()));
        gif.append(block);
    }
    gif.append("\x00;", 2);
    return gif;
}
