// Replies of a device that shares a USB printer: the transport opens a job
// (the resource path), sends two data frames and closes it over a socket
// pair whose other end answers with the input and then ends. Whatever the
// replies, every step ends in an answer, the transport never reads past what
// a reply announced into its buffer, and the frames it sent stay numbered in
// order.
#include "FuzzSupport.h"
#include "engine/transport/riousb.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class PairedRiousb : public tw::riousb {
public:
    void attach(int fd) { socket().adopt(fd); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Everything must fit the pair's buffer at once: the device's end is written before the job starts.
    if (size > 65536)
        return 0;
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return 0;
    const int room = 1 << 20;
    ::setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
    ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    while (written < size) {
        const ssize_t n = ::write(fds[1], data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    ::shutdown(fds[1], SHUT_WR);

    PairedRiousb t;
    t.setTimeouts(tw::SocketTimeouts{.writeSliceMs = 50, .writeStallMs = 200, .closeDelayMs = 0});
    t.attach(fds[0]);
    t.setrp(QStringLiteral("usb/printer"));
    const bool opened = t.prologue();
    uint8_t payload[40000];
    for (size_t i = 0; i < sizeof payload; ++i)
        payload[i] = uint8_t(i);
    const long sent = opened ? t.send(payload, sizeof payload) : 0;
    tw::fuzz::check(sent <= long(sizeof payload));
    t.epilogue();
    tw::fuzz::check(t.serial() <= 4); // opening, two data frames, closing
    t.close();
    ::close(fds[1]);
    return 0;
}
