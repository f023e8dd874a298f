#include "engine/transport/riousb.h"

#include "engine/transport/SocketIo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tw {

using namespace usbsharing;
using socketio::readBigEndian32;
using socketio::writeBigEndian32;

bool riousb::prologue()
{
    std::memset(m_header, 0, HeaderSize);
    writeBigEndian32(m_header + Version, 1);
    writeBigEndian32(m_header + Type, Opening);
    m_serial = 0;
    m_frameFailed = false;
    // An absent rp goes out as an empty payload.
    const QByteArray &text = rp();
    const auto *bytes = reinterpret_cast<const uint8_t *>(text.constData());
    const long sent = text.isEmpty() ? sendSub(bytes, 0) : send(bytes, size_t(text.size()));
    writeBigEndian32(m_header + Type, Data);
    std::memcpy(m_header + Link, m_rcvBuff + Link, 4);
    return sent == text.size();
}

bool riousb::epilogue()
{
    if (fd() < 0)
        return true;
    writeBigEndian32(m_header + Type, Closing);
    // sendSub fills in the serial and the length (24) before the header goes
    // out, so the payload taken from the header afterwards repeats it.
    uint8_t closing[HeaderSize];
    writeBigEndian32(m_header + Serial, uint32_t(m_serial));
    writeBigEndian32(m_header + Length, HeaderSize);
    std::memcpy(closing, m_header, HeaderSize);
    // A device that stopped answering gets the closing frame, but no second
    // reply time-out is spent waiting for an answer that will not come.
    if (m_frameFailed)
        writeFrame(closing, HeaderSize);
    else
        sendSub(closing, HeaderSize);
    return true;
}

long riousb::send(const uint8_t *bytes, size_t length)
{
    size_t sent = 0;
    while (sent < length) {
        const size_t piece = std::min(length - sent, MaxFramePayload);
        const long n = sendSub(bytes + sent, piece);
        if (n < long(piece))
            return long(sent) + std::max(n, 0L);
        sent += piece;
    }
    return long(length);
}

bool riousb::writeFrame(const uint8_t *bytes, size_t length)
{
    buildFrame(m_header, uint32_t(m_serial++), bytes, length, m_frame);
    return writeData(m_frame.data(), m_frame.size()) == long(m_frame.size());
}

long riousb::sendSub(const uint8_t *bytes, size_t length)
{
    // The reply's deadline counts from the request, so that a device that
    // trickles its answer cannot hold the job beyond it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts().writeStallMs);
    const uint32_t type = readBigEndian32(m_header + Type), serial = uint32_t(m_serial);
    if (!writeFrame(bytes, length)) {
        m_frameFailed = true;
        return 0;
    }
    if (!readReply(type, serial, deadline)) {
        m_frameFailed = true;
        return -1;
    }
    return long(length);
}

bool riousb::readReply(uint32_t type, uint32_t serial, std::chrono::steady_clock::time_point deadline)
{
    const QString frame = QStringLiteral("frame ") + QString::number(serial);
    const auto failed = [&] {
        return fail(socket().lastError() == ETIMEDOUT
                        ? peerName() + QStringLiteral(" did not answer ") + frame + QStringLiteral(" within ") +
                            duration(timeouts().writeStallMs)
                        : peerName() + QStringLiteral(" did not answer ") + frame + QStringLiteral(": ") + socketError());
    };
    if (!socket().readExactly(m_rcvBuff, HeaderSize, deadline))
        return failed();
    const uint32_t version = readBigEndian32(m_rcvBuff + Version), replyType = readBigEndian32(m_rcvBuff + Type);
    const uint32_t replySerial = readBigEndian32(m_rcvBuff + Serial), length = readBigEndian32(m_rcvBuff + Length);
    if (!answersFrame(m_rcvBuff, type, serial, MaxFramePayload))
        return fail(peerName() + QStringLiteral(" answered ") + frame + QStringLiteral(" (type ") + QString::number(type) +
                    QStringLiteral(") with a reply of version ") + QString::number(version) + QStringLiteral(", type ") +
                    QString::number(replyType) + QStringLiteral(", serial ") + QString::number(replySerial) +
                    QStringLiteral(" and ") + QString::number(length) + QStringLiteral(" bytes"));
    // Whatever does not fit after the header is read and dropped in
    // buffer-sized pieces; the last piece stays in the buffer.
    size_t remaining = length;
    const size_t room = BufferSize - HeaderSize;
    while (remaining > 0) {
        const size_t piece = std::min(remaining, room);
        if (!socket().readExactly(m_rcvBuff + HeaderSize, piece, deadline))
            return failed();
        remaining -= piece;
    }
    return true;
}

} // namespace tw
