/*
 * Decodes one packed band into interleaved samples, component row by component row, with a small
 * state machine that picks each step from a prefix code. run() checks the band's shape, sizes the
 * buffers and calls decodeRow(), whose step methods write into m_row at m_x and update the State
 * of the current component. The bit position, m_x and the two row buffers are shared members, so
 * calls must follow the order in which the codes lie in the block. Failures travel up as false
 * while m_error keeps the text.
 */
#include "escpage/PredictiveBandDecoder.h"

namespace tw::decoders {

namespace {

constexpr long long maxSamples = 64LL * 1024 * 1024;
// This and the -1000 for a block that ends lie outside -128..127, so no real difference can be
// mistaken for them.
constexpr int endMark = 1000; // what readDifference() answers for the literal end mark

enum class Step { Vertical, Horizontal, Cache, Literal, OneSample, OneSampleRun, Invalid };

class BandDecoder {
public:
    BandDecoder(const uint8_t *data, qsizetype size, const PredictiveBand &band) : m_data(data), m_size(size), m_band(band) {}
    QString run(std::vector<uint8_t> *samples);

private:
    // One per component. The defaults are the state at the start of a band; decodeRow() works on a
    // reference, so changes carry over to the component's next row.
    struct State {
        int s = 2, e = 255, c = 0, r1 = 1, r2 = 1;
    };
    bool fail(const QString &message);
    int bit();
    int bits(int n);
    int ones(int most);
    int readDifference();
    Step readStep(int s);
    bool decodeRow();
    bool readLength(int *length);
    bool fill(int length, int value);
    bool literal(State &st);
    bool oneSample(State &st, bool withR2Run);
    void countRun(State &st, int length);
    int predict() const;

    const uint8_t *m_data;
    qsizetype m_size;
    PredictiveBand m_band;
    // The next unread bit is bit m_bit of byte m_byte. m_bit stays within 0 to 7, and when it is
    // not 0 that byte has been begun and exists.
    qsizetype m_byte = 0;
    int m_bit = 0;
    QString m_error;
    std::vector<State> m_states;
    std::vector<uint8_t> m_row, m_above; // the current component row and the one above it
    int m_y = 0, m_component = 0, m_x = 0;
};

// Keeps the first message only and answers false, so that callers can return its result directly.
bool BandDecoder::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("row %1, component %2, sample %3: %4").arg(m_y).arg(m_component).arg(m_x).arg(message);
    return false;
}

// The next bit, or -1 past the end of the block.
int BandDecoder::bit()
{
    if (m_byte >= m_size)
        return -1;
    const int b = (m_data[m_byte] >> m_bit) & 1;
    if (++m_bit == 8)
        m_bit = 0, ++m_byte;
    return b;
}

// n bits, the first one lowest; -1 past the end.
int BandDecoder::bits(int n)
{
    int value = 0;
    for (int i = 0; i < n; ++i) {
        const int b = bit();
        if (b < 0)
            return -1;
        value |= b << i;
    }
    return value;
}

// Counts 1 bits up to `most`, reading the 0 that ends them; -1 past the end.
int BandDecoder::ones(int most)
{
    int n = 0;
    while (n < most) {
        const int b = bit();
        if (b < 0)
            return -1;
        if (!b)
            return n;
        ++n;
    }
    return n;
}

// A difference -128..127, endMark for the literal end mark, -1000 past the end.
int BandDecoder::readDifference()
{
    const int first = bit();
    if (first < 0)
        return -1000;
    int c;
    if (first == 0) {
        const int b = bit();
        if (b < 0)
            return -1000;
        c = b ? 2 : 1;
    } else {
        const int second = bit(), third = bit();
        if (second < 0 || third < 0)
            return -1000;
        if (second == 0) {
            c = third ? 0 : 3;
        } else if (third == 0) {
            c = 4;
        } else {
            const int more = ones(4); // 1110 class 5 ... 1111110 class 8, 1111111 end mark
            if (more < 0)
                return -1000;
            if (more == 4)
                return endMark;
            c = 5 + more;
            if (c == 8)
                return -128;
        }
    }
    if (c == 0)
        return 0;
    const int v = bits(c);
    if (v < 0)
        return -1000;
    // The top one of the c bits tells the sign. With c = 3, v = 6 is the difference 6, while v = 2
    // has a clear top bit and gives 2 - 8 + 1 = -5.
    return (v >> (c - 1)) ? v : v - (1 << c) + 1;
}

// The count of leading 1 bits is the index into the table of state s. ones() reads the closing 0
// only when it stops before its limit, so the longest prefix needs further reads in both branches.
Step BandDecoder::readStep(int s)
{
    const int n = ones(s == 4 ? 5 : 4);
    if (n < 0)
        return Step::Invalid;
    static const Step s2[] = {Step::Vertical, Step::Cache, Step::Horizontal, Step::OneSample, Step::Literal};
    static const Step s3[] = {Step::Literal, Step::OneSample, Step::Vertical, Step::Horizontal, Step::Cache};
    static const Step s4[] = {Step::OneSampleRun, Step::OneSample, Step::Vertical, Step::Horizontal, Step::Cache};
    if (s == 4) {
        if (n < 5)
            return s4[n];
        // The literal prefix is the value 31 in the prefix width: five 1
        // bits, then 0 bits up to the width.
        for (int k = 5; k < m_band.literalPrefixBits; ++k) {
            if (bit() != 0)
                return Step::Invalid;
        }
        return Step::Literal;
    }
    if (n == 4) { // four 1 bits were read and the 0 after them is still due
        const int b = bit();
        if (b != 0)
            return Step::Invalid;
    }
    return (s == 2 ? s2 : s3)[n];
}

// Needs the samples left of m_x to be in m_row already. With 12 on the left and 20 above, the
// answer on a later row is 16; halves are rounded down.
int BandDecoder::predict() const
{
    if (m_y == 0)
        return m_x ? m_row[m_x - 1] : 0;
    return m_x ? (m_row[m_x - 1] + m_above[m_x]) >> 1 : m_above[0];
}

bool BandDecoder::readLength(int *length)
{
    long long total = 0;
    for (bool first = true;; first = false) {
        const int d = readDifference();
        if (d == -1000)
            return fail(QStringLiteral("the block ends inside a run length"));
        if (d == endMark)
            return fail(QStringLiteral("literal end mark where a run length is due"));
        // Odd lengths come from d >= 0 and even ones from negative d, so each part from 0 to 255
        // has exactly one code: 22 gives 45, -5 gives 10.
        const int part = d == -128 ? 0 : d >= 0 ? 2 * d + 1 : -2 * d;
        if (part == 0 && first) {
            *length = m_band.width - m_x;
            return true;
        }
        total += part;
        // Tested after each part, so a long chain of 255s stops as soon as it passes the row's
        // end.
        if (total > m_band.width - m_x)
            return fail(
                QStringLiteral("a run of %1 or more samples runs past the row (%2 left)").arg(total).arg(m_band.width - m_x));
        if (part != 255)
            break;
    }
    if (total == 0)
        return fail(QStringLiteral("a run of 0 samples"));
    *length = int(total);
    return true;
}

bool BandDecoder::fill(int length, int value)
{
    if (length > m_band.width - m_x)
        return fail(QStringLiteral("a run of %1 samples runs past the row (%2 left)").arg(length).arg(m_band.width - m_x));
    for (int i = 0; i < length; ++i)
        m_row[m_x++] = uint8_t(value);
    return true;
}

void BandDecoder::countRun(State &st, int length)
{
    // The comparison must come before r1 is overwritten. From r1 = r2 = 1, a first run of 2
    // changes only r1; a second run of 2 then sets r2 to 2.
    if (length == st.r1)
        st.r2 = length;
    st.r1 = length;
}

bool BandDecoder::literal(State &st)
{
    // Starts as the old E, which remains the answer when the samples never change. Samples 10, 20,
    // 20 leave C = 10 and E = 20.
    int changedFrom = st.e, count = 0;
    bool endMarked = false;
    while (m_x < m_band.width) {
        const int d = readDifference();
        if (d == -1000)
            return fail(QStringLiteral("the block ends inside a literal"));
        if (d == endMark) {
            endMarked = true;
            break;
        }
        // The mask wraps the sum in both directions: 3 - 5 gives 254 and 250 + 10 gives 4.
        const int sample = (predict() + d) & 255;
        if (count && sample != m_row[m_x - 1])
            changedFrom = m_row[m_x - 1];
        m_row[m_x++] = uint8_t(sample);
        ++count;
    }
    if (!count)
        return fail(QStringLiteral("a literal without samples"));
    st.c = changedFrom;
    st.e = m_row[m_x - 1];
    st.s = 3;
    // A literal that fills the row stops without reading an end mark, and then no run length
    // follows.
    if (!endMarked)
        return true;
    int length;
    return readLength(&length) && fill(length, st.e) && (countRun(st, length), true);
}

bool BandDecoder::oneSample(State &st, bool withR2Run)
{
    const int d = readDifference();
    if (d == -1000 || d == endMark)
        return fail(d == endMark ? QStringLiteral("literal end mark in a one-sample literal")
                                 : QStringLiteral("the block ends inside a literal"));
    const int sample = (predict() + d) & 255;
    m_row[m_x++] = uint8_t(sample);
    st.c = st.e;
    st.e = sample;
    int length = st.r2;
    if (!withR2Run) {
        // Set before the return at the row's end, so that this component's next row begins in
        // state 4 too.
        st.s = 4;
        if (m_x == m_band.width)
            return true;
        if (!readLength(&length))
            return false;
    }
    if (!fill(length, sample))
        return false;
    countRun(st, length);
    return true;
}

bool BandDecoder::decodeRow()
{
    State &st = m_states[m_component];
    m_x = 0;
    while (m_x < m_band.width) {
        const Step step = readStep(st.s);
        int length = 0;
        switch (step) {
        case Step::Invalid:
            return fail(m_byte >= m_size ? QStringLiteral("the block ends inside a step prefix")
                                         : QStringLiteral("no step has this prefix in state %1").arg(st.s));
        case Step::Vertical: {
            if (m_y == 0)
                return fail(QStringLiteral("a vertical run on the band's first row"));
            if (!readLength(&length))
                return false;
            for (int i = 0; i < length; ++i, ++m_x)
                m_row[m_x] = m_above[m_x];
            // The run has at least one sample here because m_x was below the width. A vertical run
            // leaves s, r1 and r2 alone.
            const int last = m_row[m_x - 1];
            if (last != st.e)
                st.c = st.e;
            st.e = last;
            break;
        }
        case Step::Horizontal:
            if (!readLength(&length) || !fill(length, st.e))
                return false;
            countRun(st, length);
            break;
        case Step::Cache: {
            if (!readLength(&length) || !fill(length, st.c))
                return false;
            // The value just written becomes E and the old E becomes C, so a second cache run
            // switches back: from E = 255 and C = 0, two runs of 2 give 0 0 255 255.
            std::swap(st.c, st.e);
            st.s = 2;
            countRun(st, length);
            break;
        }
        case Step::Literal:
            if (!literal(st))
                return false;
            break;
        case Step::OneSample:
        case Step::OneSampleRun:
            if (!oneSample(st, step == Step::OneSampleRun))
                return false;
            break;
        }
    }
    if (m_bit) {
        // Shifting out the used bits leaves just the padding. A row that ends on a byte boundary
        // has m_bit = 0 and skips this.
        const int padding = m_data[m_byte] >> m_bit;
        if (padding)
            return fail(QStringLiteral("the bits after the row's last code are not 0"));
        m_bit = 0, ++m_byte;
    }
    return true;
}

// A rejected shape leaves samples untouched. When a row fails, samples holds the component rows
// finished before it and zeros elsewhere.
QString BandDecoder::run(std::vector<uint8_t> *samples)
{
    const PredictiveBand &b = m_band;
    if (b.width <= 0 || b.rows <= 0 || b.components <= 0 || b.literalPrefixBits < 5 || b.literalPrefixBits > 8)
        return QStringLiteral("band of %1 x %2 samples in %3 components (literal prefix %4 bits) not understood")
            .arg(b.width)
            .arg(b.rows)
            .arg(b.components)
            .arg(b.literalPrefixBits);
    if ((long long)b.width * b.rows * b.components > maxSamples)
        return QStringLiteral("band of more than %1 samples").arg(maxSamples);
    samples->assign(size_t(b.width) * b.rows * b.components, 0);
    m_states.assign(size_t(b.components), State());
    std::vector<std::vector<uint8_t>> above(size_t(b.components), std::vector<uint8_t>(size_t(b.width)));
    m_row.resize(size_t(b.width));
    for (m_y = 0; m_y < b.rows; ++m_y) {
        for (m_component = 0; m_component < b.components; ++m_component) {
            // Lends this component's previous row to decodeRow() without a copy; the swap after
            // the row hands the new one back. Each component needs its own, since rows of the
            // components alternate.
            m_above.swap(above[m_component]);
            if (!decodeRow())
                return m_error;
            // With width 4 and 3 components, component 1 of row 2 starts at 2 * 4 * 3 + 1 = 25 and
            // goes on in steps of 3.
            uint8_t *out = samples->data() + size_t(m_y) * b.width * b.components + m_component;
            for (int x = 0; x < b.width; ++x)
                out[size_t(x) * b.components] = m_row[x];
            m_above = m_row;
            m_above.swap(above[m_component]);
        }
    }
    if (m_byte != m_size)
        return QStringLiteral("%1 bytes after the band's last row").arg(m_size - m_byte);
    return {};
}

} // namespace

QString decodePredictiveBand(const uint8_t *data, qsizetype size, const PredictiveBand &band, std::vector<uint8_t> *samples)
{
    return BandDecoder(data, size, band).run(samples);
}

} // namespace tw::decoders
