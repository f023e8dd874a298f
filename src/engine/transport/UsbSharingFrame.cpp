#include "engine/transport/UsbSharingFrame.h"

#include "engine/transport/SocketIo.h"

namespace tw::usbsharing {

void buildFrame(uint8_t *header, uint32_t serial, const uint8_t *payload, size_t length, std::vector<uint8_t> &frame)
{
    socketio::writeBigEndian32(header + Serial, serial);
    socketio::writeBigEndian32(header + Length, uint32_t(length));
    frame.assign(header, header + HeaderSize);
    if (length > 0)
        frame.insert(frame.end(), payload, payload + length);
}

} // namespace tw::usbsharing
