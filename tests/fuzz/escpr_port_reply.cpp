// Replies of a printer to the ink-jet library's own port layer: the first
// byte picks the job's road (LPR's handshake with its acknowledgements, the
// USB-sharing framing with a reply to every frame, or the raw port), the rest
// is what the printer answers, in pieces (see recv). A whole
// job runs against it; every answer ends in a result code, never a crash, a
// hang or a read past the reply.
#include "FuzzSupport.h"
#include "engine/encoders/escpr/Escpr.h"
#include "engine/encoders/escpr/EscprInternal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

const uint8_t *g_reply = nullptr;
size_t g_left = 0;
size_t g_piece = 0; // bytes of the current piece not yet received
uint32_t g_clock = 0;
tw::EscprPrinter g_found;
bool g_haveFound = false;

int found(tw::EscprPrinter printer)
{
    g_found = printer;
    g_haveFound = true;
    return 0;
}

void *allocate(std::size_t bytes) { return std::malloc(bytes); }
void release(void *memory) { std::free(memory); }
void sleepMicroseconds(uint32_t microseconds) { g_clock += microseconds / 1000 + 1; }
uint32_t milliseconds() { return g_clock += 1; }
int localTime(tw::EscprLocalTime *time)
{
    *time = tw::EscprLocalTime{2026, 12, 12, 18, 11, 46};
    return 0;
}

int openSocket(int, int) { return 3; }
int closeSocket(int) { return 0; }
int connectSocket(int, const char *, int) { return 0; }
int shutdownSocket(int, int) { return 0; }
int write(int, const uint8_t *, int length, int) { return length; }
int sendTo(int, const uint8_t *, int length, const char *, int, int) { return length; }
// The reply comes in pieces, each a length byte and that many bytes (as far
// as the input holds them); a piece of length 0 is a wait that timed out, as
// is the end of the input.
int recv(int, uint8_t *buffer, int size, int)
{
    if (g_piece == 0) {
        if (g_left == 0 || size <= 0)
            return -2;
        g_piece = std::min<size_t>(*g_reply++, --g_left);
        if (g_piece == 0)
            return -2;
    }
    const size_t n = std::min(g_piece, size_t(size));
    std::memcpy(buffer, g_reply, n);
    g_reply += n;
    g_left -= n;
    g_piece -= n;
    return int(n);
}
int recvFrom(int, uint8_t *, int, char *, int, int *, int) { return -2; }
int setTtl(int, int) { return 0; }
int enable(int) { return 0; }

int printJob()
{
    tw::EscprJobAttributes attributes;
    attributes.printLayout = 2;
    if (int r = tw::escprStartJob(&attributes))
        return r;
    if (int r = tw::escprStartPage())
        return r;
    const uint32_t width = 64;
    uint8_t band[width * 3 * 4];
    for (size_t i = 0; i < sizeof band; ++i)
        band[i] = uint8_t(i * 37);
    uint32_t rows = 4;
    if (int r = tw::escprPrintBand(band, width, &rows); r < 0)
        return r;
    if (int r = tw::escprEndPage(false))
        return r;
    return tw::escprEndJob();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    static const int kPorts[] = {515, 10000, 9100};
    const int port = kPorts[data[0] % 3];
    g_reply = data + 1;
    g_left = size - 1;
    g_piece = 0;
    g_haveFound = false;

    tw::EscprSystemOperations system;
    system.printerFound = found;
    system.allocate = allocate;
    system.release = release;
    system.sleepMicroseconds = sleepMicroseconds;
    system.milliseconds = milliseconds;
    system.localTime = localTime;
    tw::EscprPortOperations ops;
    ops.socket = openSocket;
    ops.close = closeSocket;
    ops.connect = connectSocket;
    ops.shutdown = shutdownSocket;
    ops.write = write;
    ops.sendto = sendTo;
    ops.recv = recv;
    ops.recvfrom = recvFrom;
    ops.setMulticastTtl = setTtl;
    ops.enableBroadcast = enable;
    tw::escprSetCancel(false);
    // recv answers a wait at once, so a reply that never comes whole would
    // spin until the real two-minute limit: the limit is a few milliseconds.
    tw::escpr::portTimeouts().usbReplyLimitMs = 5;
    tw::fuzz::check(tw::escprInitialise(tw::EscprModeLpr, &system, &ops) == 0);
    tw::EscprProbe probe;
    std::strcpy(probe.address, "192.0.2.7");
    if (tw::escprFindPrinter(&probe) == 0 && g_haveFound && tw::escprSelectPrinter(&g_found) == 0 &&
        tw::escprSetPortSettings(port, "lp", "usb/printer") == 0)
        (void)printJob();
    tw::escprRelease();
    return 0;
}
