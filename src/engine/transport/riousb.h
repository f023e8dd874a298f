#pragma once
// Printing to a USB printer that a network device shares (port 10000): a
// framed request and reply protocol over one TCP connection. An opening
// frame carries the service's "rp" text, the encoder's stream follows in
// data frames of at most 32,767 bytes, and a closing frame ends the job.
// Every frame is answered by the device with a frame of the same layout.
//
// Frame layout: UsbSharingFrame.h.
#include "engine/transport/SocketSender.h"
#include "engine/transport/UsbSharingFrame.h"

#include <cstdint>
#include <vector>

namespace tw {

class riousb : public SocketSender {
public:
    static constexpr int HeaderSize = usbsharing::HeaderSize;
    static constexpr int BufferSize = 10240;
    static constexpr size_t MaxFramePayload = 32767;
    // How long a reply may keep the job waiting without data (the socket's
    // receive time-out, as long as the writes' stall limit; tests shorten it).
    static constexpr int DefaultReplyTimeoutMs = 120000;

    riousb();

    // The opening frame; false when the device did not answer it.
    bool prologue() override;
    // The closing frame, whose payload repeats its own header; its reply is
    // not awaited after a frame that got none.
    bool epilogue() override;
    // Cuts the bytes into data frames; answers the bytes sent, less than
    // length after a frame that failed.
    long send(const uint8_t *bytes, size_t length) override;
    // One frame and its reply: answers what the payload write answered, or
    // -1 when the device's whole reply did not come (closed, an error, or no
    // data within the reply time-out).
    long sendSub(const uint8_t *bytes, size_t length);

    // The last reply: its header, then as much of its payload as fits.
    const uint8_t *rcvBuff() const { return m_rcvBuff; }
    int serial() const { return m_serial; }

protected:
    // Writes wait for room however long the printer takes, up to the stall
    // limit; cancel reaches this transport only through the encoder.
    bool writesPollCancel() const override { return false; }

private:
    // One frame without its reply: the payload's length, or 0 when the write fell short.
    long writeFrame(const uint8_t *bytes, size_t length);
    bool readReply();

    uint8_t m_header[BufferSize] = {};
    int m_serial = 0;
    uint8_t m_rcvBuff[BufferSize] = {};
    std::vector<uint8_t> m_frame;   // the frame being sent: header, then payload
    bool m_frameFailed = false;     // a frame of this job got no whole reply
};

} // namespace tw
