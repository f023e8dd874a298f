#pragma once
// One frame of the USB-sharing protocol (port 10000): a 24-byte header of
// big-endian unsigned 32-bit fields, then the payload. Every frame is laid
// out whole so that it goes out in one write: a header and a payload written
// apart before a reply each wait for the device's delayed acknowledgement.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw::usbsharing {

inline constexpr int HeaderSize = 24;
// The header's fields: version (1), frame type, serial (0 for the first
// frame, then one more per frame), payload length, reserved (0), link
// identifier (0 in the opening frame, then the one the device's first reply
// carries).
enum Offset { Version = 0, Type = 4, Serial = 8, Length = 12, Reserved = 16, Link = 20 };
enum FrameType : uint32_t { Opening = 1, Closing = 2, Data = 4 };

// Stores serial and the payload length in header, then lays header and
// payload out in frame.
void buildFrame(uint8_t *header, uint32_t serial, const uint8_t *payload, size_t length, std::vector<uint8_t> &frame);

// Whether a reply's header answers the frame sent: version 1, the frame's
// type and serial, and a payload of at most maxPayload bytes. A device that
// answers anything else has not taken the frame.
bool answersFrame(const uint8_t *replyHeader, uint32_t type, uint32_t serial, uint32_t maxPayload);

} // namespace tw::usbsharing
