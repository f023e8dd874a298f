/*
 * Turns a captured ESC/Page-S stream into an EscPageSJob, or into an error text with an offset.
 * run() checks the EJL lead-in and lines, then has command() consume one command after another
 * until the remaining bytes are exactly the trailer. Page starts and bands go on to startPage()
 * and band(), and readPlane() unpacks a band's rows, using decodePredictiveBand() for coded ones.
 * All methods share the read position m_at and the flag m_page, which makes bands and page ends
 * valid only after a page start. The first failure ends the reading and no partial job is
 * returned.
 */
#include "escpage/EscPageSDecoder.h"

#include "escpage/PredictiveBandDecoder.h"

namespace tw::decoders {

namespace {

constexpr int kRows = 64;
constexpr int kTableBytes = 2 * kRows;
const QByteArray kLeadIn("\x1b\x01@EJL \r\n");
// Compared with the whole rest of the stream, so not even one byte may follow it.
const QByteArray kTrailer("\x1b\x01@EJL \r\n@EJL EJ\r\n\x1b\x01");

// The casts to uint8_t keep bytes from 0x80 up from being sign-extended where char is signed. The
// caller must make sure that both bytes exist.
int be16(const QByteArray &b, qsizetype at) { return uint8_t(b[at]) << 8 | uint8_t(b[at + 1]); }
// Widened before the shift, because a high half of 0x8000 or more would not fit an int.
long long be32(const QByteArray &b, qsizetype at) { return (long long)be16(b, at) << 16 | be16(b, at + 2); }

// Good for one run() only, as position and job build up in the members. The error pointer must not
// be null, since fail() writes through it.
class Reader {
public:
    Reader(const QByteArray &s, QString *error) : m_s(s), m_error(error) {}

    std::optional<EscPageSJob> run()
    {
        if (!m_s.startsWith(kLeadIn))
            return fail(QStringLiteral("no EJL lead-in"));
        m_at = kLeadIn.size();
        while (true) {
            const qsizetype end = m_s.indexOf("\r\n", m_at);
            if (end < 0 || !m_s.mid(m_at, 4).startsWith("@EJL"))
                return fail(QStringLiteral("an EJL line expected"));
            const QByteArray line = m_s.mid(m_at, end - m_at);
            m_job.ejl << line;
            m_at = end + 2;
            // Tested after the line was stored, so the EN line is the last entry of the job's EJL
            // lines.
            if (line == "@EJL EN LA=ESC/PAGES03")
                break;
            if (line != "@EJL SJ ID=\"1\"")
                return fail(QStringLiteral("EJL line not understood: ") + QString::fromLatin1(line));
        }
        while (m_at < m_s.size()) {
            // Must come before command(), which accepts nothing but GS while the trailer starts
            // with ESC.
            if (m_s.mid(m_at) == kTrailer)
                return m_page ? fail(QStringLiteral("a page not ended")) : std::optional(m_job);
            if (!command())
                return std::nullopt;
        }
        return fail(QStringLiteral("the stream ends without the EJL trailer"));
    }

private:
    // Reports the current m_at. For a check made after take() that is the end of the bytes taken,
    // not the start of the command. Functions returning bool append ", false" to the call.
    std::nullopt_t fail(const QString &what)
    {
        *m_error = QStringLiteral("offset %1: %2").arg(m_at).arg(what);
        return std::nullopt;
    }

    bool take(qsizetype n, QByteArray *out)
    {
        // Compares with what is left instead of adding n to m_at, so a huge count cannot overflow;
        // on failure neither m_at nor out changes.
        if (n < 0 || n > m_s.size() - m_at)
            return fail(QStringLiteral("%1 bytes promised, %2 left").arg(n).arg(m_s.size() - m_at)), false;
        *out = m_s.mid(m_at, n);
        m_at += n;
        return true;
    }

    bool command()
    {
        if (m_s[m_at] != '\x1d')
            return fail(QStringLiteral("GS expected")), false;
        qsizetype p = m_at + 1;
        long long count = 0;
        // Stops once the count has reached 1000000000, which bounds it below 10^10; digits left
        // over then fail the "eps{I" comparison.
        while (p < m_s.size() && m_s[p] >= '0' && m_s[p] <= '9' && count < 1000000000)
            count = count * 10 + (m_s[p++] - '0');
        if (p == m_at + 1 || m_s.mid(p, 5) != "eps{I" || count < 1)
            return fail(QStringLiteral("not an ESC/Page-S command")), false;
        m_at = p + 5;
        QByteArray body;
        // Only looked at, not consumed, because the count includes the code byte: a start page has
        // count 36, the code and 35 bytes. At the end of the stream the 0 leads to a failing
        // take().
        const char code = m_at < m_s.size() ? m_s[m_at] : 0;
        m_job.codes += code;
        // Bands leave before the general take(): their count is the size plus 16, while the head
        // read is 12 bytes, and flag 0 may be followed by data of its own.
        if (code == 'L')
            return band(count);
        if (!take(count, &body))
            return false;
        const QByteArray rest = body.mid(1);
        switch (uint8_t(code)) {
        case 0x40:
            return expectSize(rest, 67) && (m_job.startDocument = rest, true);
        case 0x42:
            return expectSize(rest, 15) && (m_job.startJob = rest, true);
        case 0x41:
        case 0x43:
        case 0x47:
            if (code == 0x47 && !m_page)
                return fail(QStringLiteral("end page outside a page")), false;
            if (code == 0x47)
                m_page = false;
            return expectSize(rest, 1);
        case 0x46:
            return startPage(rest);
        case 'M':
            if (count < 16)
                return fail(QStringLiteral("short table head")), false;
            // The body still includes the code byte, so the 16 bytes dropped are the code and 15
            // more; a count of 16 stores an empty table.
            m_job.tables << body.mid(16);
            return true;
        default:
            return fail(QStringLiteral("unknown command %1").arg(int(uint8_t(code)))), false;
        }
    }

    bool expectSize(const QByteArray &rest, int n)
    {
        if (rest.size() != n)
            return fail(QStringLiteral("command of %1 bytes, %2 expected").arg(rest.size()).arg(n)), false;
        return true;
    }

    bool startPage(const QByteArray &rest)
    {
        if (!expectSize(rest, 35))
            return false;
        if (m_page)
            return fail(QStringLiteral("start page inside a page")), false;
        EscPageSPage page;
        page.start = rest;
        page.dummy = rest[2] == 0;
        if (!page.dummy) {
            page.lineLength = be16(rest, 3);
            page.lines = be16(rest, 13);
            // A multiple of 8 lets a packed row fill width / 8 whole bytes.
            if (page.lineLength % 8 || be16(rest, 15) != page.lineLength)
                return fail(QStringLiteral("line lengths disagree")), false;
        }
        m_job.pages.push_back(page);
        m_page = true;
        return true;
    }

    bool band(long long count)
    {
        QByteArray head;
        if (!take(12, &head))
            return false;
        // m_page is set only after a page was pushed, so back() is valid once the first test has
        // passed.
        if (!m_page || m_job.pages.back().dummy)
            return fail(QStringLiteral("a band outside a page")), false;
        EscPageSPage &page = m_job.pages.back();
        EscPageSBand b;
        b.plane = uint8_t(head[3]);
        b.band = be16(head, 4);
        const int flag = uint8_t(head[2]);
        const long long size = be32(head, 8);
        if (count != size + 16 || head[1] != 0 || head[6] != 0 || head[7] != 0 || flag > 1)
            return fail(QStringLiteral("band head disagrees with its count")), false;
        // With flag 0 only the next byte tells whether data follows: GS or ESC means that a
        // command or the trailer comes next and the band stays a Dummy without samples.
        const bool data = flag == 1 || (m_at < m_s.size() && m_s[m_at] != '\x1d' && m_s[m_at] != '\x1b');
        if (data) {
            QByteArray table, rows;
            if (!take(kTableBytes, &table))
                return false;
            qsizetype total = 0;
            // Sums the padded row lengths; a length of 13 counts as 16. For flag 1, 64 rows of 8
            // bytes give 512, so the size must be 640 with the table and the command's count 656.
            for (int r = 0; r < kRows; ++r)
                total += (be16(table, 2 * r) + 7) / 8 * 8;
            if ((flag == 1 && total + kTableBytes != size) || !take(total, &rows))
                return flag == 1 ? fail(QStringLiteral("band size disagrees with its table")), false : false;
            if (!readPlane(page, flag == 1, table, rows, &b))
                return false;
        }
        page.bands.push_back(std::move(b));
        return true;
    }

    bool readPlane(const EscPageSPage &page, bool coded, const QByteArray &table, const QByteArray &rows, EscPageSBand *b)
    {
        const int width = page.lineLength;
        QByteArray block;
        qsizetype at = 0;
        for (int r = 0; r < kRows; ++r) {
            const int length = be16(table, 2 * r);
            if (!coded && length != width && length != width / 8)
                return fail(QStringLiteral("row %1 of %2 bytes in a plane of %3").arg(r).arg(length).arg(width)), false;
            // Copies the row without its padding, so the block is contiguous for the decoder,
            // while the read position below advances by the padded length.
            block += rows.mid(at, length);
            at += (length + 7) / 8 * 8;
        }
        if (coded) {
            b->kind = EscPageSBand::Kind::Coded;
            const QString e = decodePredictiveBand(reinterpret_cast<const uint8_t *>(block.constData()), block.size(),
                                                   {width, kRows, 1, 6}, &b->samples);
            if (!e.isEmpty())
                return fail(e), false;
            return true;
        }
        if (be16(table, 0) == width) {
            b->kind = EscPageSBand::Kind::Raw;
            b->samples.assign(block.begin(), block.end());
            return true;
        }
        b->kind = EscPageSBand::Kind::Packed;
        // Most significant bit first: 0xA0 becomes 1, 0, 1, 0, 0, 0, 0, 0.
        for (char byte : block)
            for (int bit = 7; bit >= 0; --bit)
                b->samples.push_back(uint8_t(byte) >> bit & 1);
        return true;
    }

    // A reference, so the caller's stream has to outlive the Reader.
    const QByteArray &m_s;
    QString *m_error;
    qsizetype m_at = 0;
    EscPageSJob m_job;
    bool m_page = false;
};

} // namespace

std::optional<EscPageSJob> decodeEscPageS(const QByteArray &stream, QString *error) { return Reader(stream, error).run(); }

} // namespace tw::decoders
