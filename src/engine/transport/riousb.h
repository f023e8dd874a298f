#pragma once
// Printing to a USB printer that a network device shares (port 10000): a
// framed request and reply protocol over one TCP connection. An opening
// frame carries the service's "rp" text, the encoder's stream follows in
// data frames of at most 32,767 bytes, and a closing frame ends the job.
// Every frame is answered by the device with a frame of the same layout:
// version 1, the frame's own type and serial, and a payload of at most
// MaxFramePayload bytes, all of it within the writes' stall limit counted
// from the frame's sending. Any other answer, or none in time, fails the job.
//
// Frame layout: UsbSharingFrame.h.
#include "engine/transport/SocketSender.h"
#include "engine/transport/UsbSharingFrame.h"

#include <chrono>
#include <cstdint>
#include <vector>

namespace tw {

class riousb : public SocketSender {
public:
    static constexpr int HeaderSize = usbsharing::HeaderSize;
    static constexpr int BufferSize = 10240;
    static constexpr size_t MaxFramePayload = 32767;

    // The opening frame; false when the device did not answer it.
    bool prologue() override;
    // The closing frame, whose payload repeats its own header; its reply is
    // not awaited after a frame that got none.
    bool epilogue() override;
    // Cuts the bytes into data frames; answers the bytes sent, less than
    // length after a frame that failed.
    long send(const uint8_t *bytes, size_t length) override;
    // One frame and its reply: answers the payload's length, 0 when the
    // frame could not be written, or -1 when the device's whole reply did not come in time (closed, an
    // error, the stall limit) or does not answer the frame.
    long sendSub(const uint8_t *bytes, size_t length);

    // The last reply: its header, then as much of its payload as fits.
    const uint8_t *rcvBuff() const { return m_rcvBuff; }
    int serial() const { return m_serial; }

protected:
    // Writes wait for room however long the printer takes, up to the stall
    // limit; cancel reaches this transport only through the encoder.
    bool writesPollCancel() const override { return false; }
    QString peerNoun() const override { return QStringLiteral("the USB-sharing device"); }

private:
    // One frame without its reply: false when the write fell short.
    bool writeFrame(const uint8_t *bytes, size_t length);
    // The reply to the frame of that type and serial, whole before the
    // deadline; false (with the reason kept) for any other.
    bool readReply(uint32_t type, uint32_t serial, std::chrono::steady_clock::time_point deadline);

    uint8_t m_header[BufferSize] = {};
    int m_serial = 0;
    uint8_t m_rcvBuff[BufferSize] = {};
    std::vector<uint8_t> m_frame; // the frame being sent: header, then payload
    bool m_frameFailed = false; // a frame of this job got no whole reply
};

} // namespace tw
