/*
 * Walks a stream of ESC commands and form feeds, leaving the meaning of each to the callbacks of
 * the decoder built on it. m_start marks where the current command began; fail() quotes the bytes
 * from there, and the first error stays until finish() hands it out.
 */
#include "common/CommandDecoder.h"

#include <algorithm>

namespace tw::decoders {

bool CommandDecoder::fail(const QString &message)
{
    if (m_error.isEmpty())
        m_error = errorAt(m_start, m_r.since(m_start), message);
    return false;
}

bool CommandDecoder::need(qsizetype bytes)
{
    const qsizetype left = m_r.remaining();
    if (left >= bytes)
        return true;
    // Consumes up to 40 of the bytes left so that fail() can quote them.
    m_r.take(std::min<qsizetype>(left, 40));
    return fail(QStringLiteral("truncated: %1 more bytes needed, %2 left").arg(bytes).arg(left));
}

int CommandDecoder::word()
{
    const auto *p = reinterpret_cast<const uint8_t *>(m_r.take(2));
    // Bytes 0x34 0x12 give 0x1234, since the shift binds tighter than the |.
    return p[0] | p[1] << 8;
}

bool CommandDecoder::readEscapeCommands(const std::function<bool()> &escape, const std::function<bool()> &formFeed,
                                        const std::function<bool()> &pageOpen)
{
    bool ok = true;
    while (ok && !m_r.atEnd()) {
        m_start = m_r.pos();
        const uint8_t b = m_r.get();
        if (b == 0x1b)
            ok = need(1) && escape();
        else if (b == 0x0c)
            ok = formFeed();
        else
            m_error = unexpectedByte(m_start, b), ok = false;
    }
    // Moved to the end, so an open-page error quotes no command bytes.
    m_start = m_r.pos();
    return ok && (!pageOpen() || fail(QStringLiteral("the stream ends with a page that got dots but no FF")));
}

bool CommandDecoder::finish(QString *error)
{
    if (error)
        *error = m_error;
    return m_error.isEmpty();
}

} // namespace tw::decoders
