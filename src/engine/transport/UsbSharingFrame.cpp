/*
 * Builds outgoing frames from a header the caller keeps between calls, and checks a reply's header
 * against the frame it should answer.
 */
#include "engine/transport/UsbSharingFrame.h"

#include "engine/transport/SocketIo.h"

namespace tw::usbsharing {

void buildFrame(uint8_t *header, uint32_t serial, const uint8_t *payload, size_t length, std::vector<uint8_t> &frame)
{
    socketio::writeBigEndian32(header + Serial, serial);
    socketio::writeBigEndian32(header + Length, uint32_t(length));
    // Both fields must be stored before this copy. Only the first 24 bytes are taken, and assign
    // drops the previous frame.
    frame.assign(header, header + HeaderSize);
    if (length > 0)
        frame.insert(frame.end(), payload, payload + length);
}

bool answersFrame(const uint8_t *replyHeader, uint32_t type, uint32_t serial, uint32_t maxPayload)
{
    using socketio::readBigEndian32;
    return readBigEndian32(replyHeader + Version) == 1 && readBigEndian32(replyHeader + Type) == type &&
        readBigEndian32(replyHeader + Serial) == serial && readBigEndian32(replyHeader + Length) <= maxPayload;
}

} // namespace tw::usbsharing
