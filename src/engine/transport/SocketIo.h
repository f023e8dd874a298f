#pragma once
// The socket steps every connection to a printer shares: the transports, the
// SNMP client and the ink-jet library's host operations. Waits use poll(),
// so any descriptor number works; writes wait for room in slices and give up
// after a stall, and big-endian fields are read and written in one place.
// A step that fails leaves errno saying why: ETIMEDOUT after its limit,
// ECANCELED on cancel, EINVAL for an address that is not a dotted IPv4 one,
// else the system's own (ECONNREFUSED, EPIPE, ECONNRESET ...).
#include <cstddef>
#include <cstdint>
#include <functional>

namespace tw::socketio {

// 1 when fd is ready for the events (or has an error or hang-up to report),
// 0 when timeoutMs passed first, -1 when the wait itself failed. An
// interrupted wait is waited again.
int waitFor(int fd, short events, int timeoutMs);
bool setBlocking(int fd, bool blocking);

// How long one wait lasts, and how long a connection may go without
// progress: the last wait is cut to what is left, so that none ends later
// than the limit.
struct StallLimit {
    int sliceMs;
    int stallMs;
};
// Polled between slices; empty: never cancelled.
using CancelCheck = std::function<bool()>;

// Connects fd to the IPv4 address (dotted) and port without blocking, waiting
// in slices of sliceMs; false when the address is not one, the peer refuses,
// no connection is made within limitMs, or on cancel. The descriptor is left
// blocking.
bool connectWithLimit(int fd, const char *address, int port, StallLimit limit, const CancelCheck &cancelled);

// Writes every byte with the descriptor made non-blocking for the time of the
// write. False on an error, after stallMs without room to write, or when
// cancel is set while waiting; true when every byte went out, or when cancel
// was found with room to write (the caller then finds its own flag). With
// written, adds the bytes the connection took.
bool writeAll(int fd, const void *bytes, size_t length, StallLimit limit, const CancelCheck &cancelled,
              size_t *written = nullptr);
// Waits in slices for data to read: false after stallMs without any, on an
// error of the wait, or on cancel.
bool waitReadable(int fd, StallLimit limit, const CancelCheck &cancelled);

// How the peer answered the end of what this end sent.
enum class PeerEnd {
    Closed, // it ended its side after ours, having acknowledged every byte and our end
    Answered, // it sent a byte (only when asked to stop at one)
    EndedFirst, // it had ended its side before it had every byte and our end
    Stalled, // stallMs passed without it acknowledging more, answering or closing
    Failed, // an error (errno): a reset
    Cancelled,
};
// Shuts the sending side down, so that the peer reads the end of the data,
// then waits for the peer to end its side or, with stopAtAnswer, to send a
// byte (kept in answer). Without stopAtAnswer, what the peer sends is read
// and dropped (a printer's status on its back channel) and does not hold the
// wait open: only the peer acknowledging more of what was sent does.
//
// That the kernel acknowledged the bytes says only that they lie in the
// peer's buffers, so a peer that never reads them, or never ends its side,
// ends Stalled. Its end shows that it read them only when it came once the
// peer had every byte and our end, as a peer's does that read the data to
// its end (one that closes with data unread resets the connection instead).
// An end that came before (a half-close) ends EndedFirst at once: the peer
// ended its side without having seen where the data ends, and once both
// sides are ended nothing it does, reading or closing, can be seen.
PeerEnd endSending(int fd, bool stopAtAnswer, uint8_t &answer, StallLimit limit, const CancelCheck &cancelled);

inline uint16_t readBigEndian16(const uint8_t *p) { return uint16_t(p[0] << 8 | p[1]); }
inline uint32_t readBigEndian32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
inline void writeBigEndian16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void writeBigEndian32(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

} // namespace tw::socketio
