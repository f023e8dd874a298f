// The port layer: the printer probe and list, the selection, and the job's
// connection (LPR receive-job handshake, raw port, or USB-sharing frames)
// written through the socket operations the client handed over.
#include "engine/encoders/escpr/EscprInternal.h"
#include "engine/transport/SocketIo.h"
#include "engine/transport/UsbSharingFrame.h"

#include "platform/core/CFormat.h"

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>

namespace tw {

using namespace escpr;

namespace escpr {

// Hands out a reference to one process-wide object, so a value changed through it applies to the
// next probe, handshake or USB-sharing reply that reads it.
PortTimeouts &portTimeouts()
{
    static PortTimeouts t;
    return t;
}

// Shared by all handshakes in the process, so a resumed job takes its next number from the same
// sequence instead of starting over.
LprJobNumbers &lprJobNumbers()
{
    static LprJobNumbers numbers(1);
    return numbers;
}

} // namespace escpr

namespace {

// Guarded by the system operations' lock; each probe clears it.
bool g_findCancel = false;

constexpr int kWriteTimeoutMs = 180000;
constexpr int kUsbReplyPayloadMax = 65536;
// Also the chunk size in which receiveReply discards bytes nobody wants.
constexpr int kLprReplySize = 512;

// Cuts text that does not fit, ends it with a zero byte, and turns null into an empty string.
void copyText(char *to, std::size_t capacity, const char *from) { std::snprintf(to, capacity, "%s", from ? from : ""); }

// --- probe ------------------------------------------------------------------

// Four decimal numbers up to 255 separated by dots.
bool parseAddress(const char *text)
{
    int parts = 0;
    const char *p = text;
    while (true) {
        int value = 0, digits = 0;
        // Stopping after four digits keeps value at 9999 or less, so a long run of digits cannot
        // overflow; the fourth digit is read only so that the next check rejects it.
        while (*p >= '0' && *p <= '9' && digits < 4) {
            value = value * 10 + (*p++ - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255)
            return false;
        ++parts;
        if (*p == '\0')
            return parts == 4;
        // A dot after the fourth number fails here, so "1.2.3.4." is refused, while "1.2.3" fails
        // the count at the end of the text.
        if (*p != '.' || parts == 4)
            return false;
        ++p;
    }
}

// "P", a hexadecimal protocol number other than 0, "D" and a name,
// separated by "#": the protocol number, or 0 when the text is not one.
unsigned long parsePrinterId(const char *text)
{
    if (std::strncmp(text, "P#", 2) != 0)
        return 0;
    char *end = nullptr;
    const unsigned long protocol = std::strtoul(text + 2, &end, 16);
    // Rejects a text with no hexadecimal digits, a wrong separator or an empty name. "P#0100#D#X"
    // passes and yields 0x100.
    if (end == text + 2 || std::strncmp(end, "#D#", 3) != 0 || end[3] == '\0')
        return 0;
    return protocol;
}

// Takes ownership of entry and may release it, so the caller must not touch it afterwards.
// Location and printer id together identify a printer; link points at the pointer leading to the
// current entry, which lets the head be replaced like any other.
void addToList(State &s, PrinterEntry *entry)
{
    PrinterEntry **link = &s.printers;
    for (; *link; link = &(*link)->next) {
        PrinterEntry *old = *link;
        if (std::strcmp(old->printer.location, entry->printer.location) != 0 ||
            std::strcmp(old->printer.printerId, entry->printer.printerId) != 0)
            continue;
        // The low four bits hold mode bits and are left out of the comparison. The lower remaining
        // protocol value wins, and on a tie the entry already listed stays.
        if ((entry->printer.protocol & ~0xfu) < (old->printer.protocol & ~0xfu)) {
            entry->next = old->next;
            *link = entry;
            release(old);
        } else {
            release(entry);
        }
        return;
    }
    *link = entry;
}

// A successful connect is the whole test: no data is sent, and the socket is closed before the
// entry is built. A later job opens its own connection.
int probeLpr(State &s, const char *address)
{
    const int sock = s.port.socket(1, 1);
    if (sock < 0)
        return EscprError::PortWrite;
    if (s.port.connect(sock, address, portTimeouts().probePort) != 0) {
        s.port.close(sock);
        return EscprError::PrinterNotFound;
    }
    s.port.shutdown(sock, 3);
    s.port.close(sock);
    auto *entry = static_cast<PrinterEntry *>(allocate(sizeof(PrinterEntry)));
    if (!entry)
        return EscprError::Memory;
    // allocate returns raw memory, so the entry has to be constructed before its fields are set.
    new (entry) PrinterEntry();
    EscprPrinter &p = entry->printer;
    p.protocol = EscprProtocolLpr | (s.mode & 0xf);
    p.supportFlags = 3;
    copyText(p.location, sizeof p.location, address);
    std::snprintf(p.printerId, sizeof p.printerId, "P#%04X#D#%s", p.protocol & ~0xfu, p.modelName);
    addToList(s, entry);
    return 0;
}

void reportPrinters(State &s)
{
    for (PrinterEntry *e = s.printers; e; e = e->next) {
        if (e->reported)
            continue;
        // Marked before the callback, so an entry is offered once even when the client stops the
        // reporting there. The loop reads e->next after the callback returns, so the list must
        // stay intact during it.
        e->reported = true;
        if (s.system.printerFound(e->printer) == EscprStopReporting)
            return;
    }
}

// --- LPR handshake ------------------------------------------------------------

int writeAll(State &s, const QByteArray &bytes)
{
    const int n =
        s.port.write(s.record->socket, reinterpret_cast<const uint8_t *>(bytes.constData()), int(bytes.size()), kWriteTimeoutMs);
    // A short write counts as a failure; the rest is not sent again.
    return n == int(bytes.size()) ? 0 : EscprError::PortWrite;
}

// One reply of the daemon: at least one byte, the first 0.
int readAcknowledgement(State &s, bool checked)
{
    uint8_t reply[kLprReplySize];
    // The read happens even for an unchecked command, so that its reply is not mistaken for the
    // answer to the next one.
    const int n = s.port.recv(s.record->socket, reply, sizeof reply, portTimeouts().lprReplyMs);
    if (!checked)
        return 0;
    return n >= 1 && reply[0] == 0 ? 0 : EscprError::PortWrite;
}

// Sends one step and waits for its reply before the next may go out. With checked false only the
// reply is ignored; a failed write still ends the handshake.
int command(State &s, const QByteArray &bytes, bool checked = true)
{
    if (int r = writeAll(s, bytes))
        return r;
    return readAcknowledgement(s, checked);
}

// Runs the LPR steps in protocol order: choose the queue, announce the control file, send it,
// announce the data file. The job's bytes then follow through portWrite on the same socket.
int lprHandshake(State &s)
{
    if (!s.queueValid)
        return EscprError::PortWrite;
    if (int r = command(s, "\x02" + QByteArray(s.queueName) + "\n", false))
        return r;
    const int number = lprJobNumbers().take();
    static const char kHost[] = "escpr-lib";
    const QByteArray dataFile = cformat("dfA%d%s", number, kHost);
    const QByteArray controlFile = cformat("cfA%d%s", number, kHost);
    const QByteArray control =
        cformat("H%s\nP%s\nv%s\nU%s\nN%s\n", kHost, "epson", dataFile.constData(), dataFile.constData(), "epson.prn");
    // The announced size leaves out the closing zero byte sent in the next step. With a one-digit
    // job number the control text is 59 bytes, and 60 go out.
    if (int r = command(s, cformat("\x02%d %s\n", int(control.size()), controlFile.constData())))
        return r;
    if (int r = command(s, control + '\0'))
        return r;
    // The "\x03" literal stands apart because a hexadecimal escape would swallow the digits after
    // it. The count is a constant, not the length of the job, which is not known at this point.
    return command(s, "\x03" + QByteArray("1073741824000") + " " + dataFile + "\n");
}

// --- USB-sharing framing --------------------------------------------------------

// Receives exactly length bytes (into buffer, or dropped when it is null),
// waiting in slices while cancel is clear; false on an error, a closed
// connection, or when the bytes have not all come by the reply's deadline.
bool receiveReply(State &s, uint8_t *buffer, int length, std::chrono::steady_clock::time_point deadline)
{
    uint8_t sink[kLprReplySize];
    const PortTimeouts &t = portTimeouts();
    int got = 0;
    while (got < length) {
        // A cancel also answers true, so true does not prove that the buffer was filled.
        if (escprCancelRequested())
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        uint8_t *into = buffer ? buffer + got : sink;
        // Dropped bytes go through the small sink in pieces: 1300 bytes are read as at most 512,
        // 512 and 276.
        const int want = buffer ? length - got : std::min<int>(length - got, sizeof sink);
        // Each wait is the shorter of the time left and one slice, so a cancel is noticed between
        // slices and the deadline still holds.
        const int n = s.port.recv(s.record->socket, into, want, int(std::min<long long>(left, t.usbReplySliceMs)));
        // -2 ends only this slice, and the loop checks cancel and deadline again; 0 and other
        // negative results end the reply.
        if (n == -2)
            continue;
        if (n <= 0)
            return false;
        got += n;
    }
    return true;
}

// One frame and its reply: answers the payload bytes written, or -1. The
// closing frame's payload is its own header.
int usbFrame(State &s, const uint8_t *payload, int length, bool payloadIsHeader = false)
{
    UsbFraming &u = s.usb;
    uint8_t headerCopy[UsbHeaderSize];
    // Serial and length are filled in before the copy, so that the payload shows the values of the
    // frame that carries it. The copy keeps the payload apart from the header handed to
    // buildFrame.
    if (payloadIsHeader) {
        socketio::writeBigEndian32(u.header + usbsharing::Serial, u.counter);
        socketio::writeBigEndian32(u.header + usbsharing::Length, UsbHeaderSize);
        std::memcpy(headerCopy, u.header, UsbHeaderSize);
        payload = headerCopy;
        length = UsbHeaderSize;
    }
    // The counter moves on even if the write below fails, so a serial is not used twice within a
    // connection.
    usbsharing::buildFrame(u.header, u.counter++, payload, std::size_t(length), u.frame);
    const int frameSize = int(u.frame.size());
    if (s.port.write(s.record->socket, u.frame.data(), frameSize, kWriteTimeoutMs) != frameSize)
        return -1;
    const int written = length;
    if (written != length || escprCancelRequested())
        return written;
    // The reply's deadline counts from the frame, so that a device trickling
    // its answer cannot hold the job beyond it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(portTimeouts().usbReplyLimitMs);
    std::memset(u.reply, 0, sizeof u.reply);
    if (!receiveReply(s, u.reply, UsbHeaderSize, deadline))
        return -1;
    // The reply is matched against the type and serial in the header just sent.
    const uint32_t type = socketio::readBigEndian32(u.header + usbsharing::Type);
    const uint32_t serial = socketio::readBigEndian32(u.header + usbsharing::Serial);
    if (!usbsharing::answersFrame(u.reply, type, serial, kUsbReplyPayloadMax))
        return -1;
    const uint32_t extra = socketio::readBigEndian32(u.reply + usbsharing::Length);
    // The reply's payload is read and dropped so that the next reply starts at its own header.
    if (!receiveReply(s, nullptr, int(extra), deadline))
        return -1;
    return written;
}

// Sends the resource path as the opening frame, then prepares the header for data. On failure the
// staging buffer stays allocated and connectAndGreet releases it.
int usbOpen(State &s)
{
    UsbFraming &u = s.usb;
    u.staging = static_cast<uint8_t *>(allocate(UsbFrameMax));
    if (!u.staging)
        return EscprError::Memory;
    std::memset(u.header, 0, sizeof u.header);
    socketio::writeBigEndian32(u.header + usbsharing::Version, 1);
    socketio::writeBigEndian32(u.header + usbsharing::Type, usbsharing::Opening);
    u.counter = 0;
    u.staged = 0;
    if (!s.rpValid || usbFrame(s, reinterpret_cast<const uint8_t *>(s.rp), s.rpLength) != s.rpLength)
        return EscprError::PortWrite;
    socketio::writeBigEndian32(u.header + usbsharing::Type, usbsharing::Data);
    // The link value from the printer's reply stays in the header, so the later data and closing
    // frames carry it.
    std::memcpy(u.header + usbsharing::Link, u.reply + usbsharing::Link, 4);
    return 0;
}

int usbFlush(State &s)
{
    UsbFraming &u = s.usb;
    if (u.staged == 0)
        return 0;
    const int staged = u.staged;
    // Cleared before sending, so bytes of a failed frame are dropped and usbClose does not send
    // them a second time.
    u.staged = 0;
    return usbFrame(s, u.staging, staged) == staged ? 0 : EscprError::PortWrite;
}

// Gathers small writes into one frame. Bytes that are only staged already count as written, so a
// failure to send them shows up in a later call.
int usbWrite(State &s, const uint8_t *bytes, int length, int *written)
{
    UsbFraming &u = s.usb;
    *written = 0;
    // Staged bytes go out first whenever the new ones do not fit behind them, which keeps the
    // order. A sum of exactly UsbFrameMax still stays staged.
    if (u.staged > 0 && u.staged + length > UsbFrameMax && usbFlush(s) != 0)
        return EscprError::PortWrite;
    if (length <= UsbFrameMax) {
        std::memcpy(u.staging + u.staged, bytes, std::size_t(length));
        u.staged += length;
        *written = length;
        return 0;
    }
    // Nothing is staged at this point, so large data is framed straight from the caller's buffer:
    // 2 * UsbFrameMax + 1 bytes make three frames. After a failure, written holds the bytes of the
    // frames that succeeded.
    for (int offset = 0; offset < length; offset += UsbFrameMax) {
        const int piece = std::min(UsbFrameMax, length - offset);
        if (usbFrame(s, bytes + offset, piece) != piece)
            return EscprError::PortWrite;
        *written = offset + piece;
    }
    return 0;
}

void usbClose(State &s)
{
    UsbFraming &u = s.usb;
    if (!u.staging)
        return;
    // Must come before the type changes, or the remaining data would go out marked as closing.
    // Errors are ignored here because the connection ends either way.
    usbFlush(s);
    socketio::writeBigEndian32(u.header + usbsharing::Type, usbsharing::Closing);
    usbFrame(s, nullptr, 0, true);
    release(u.staging);
    u.staging = nullptr;
}

bool isUsbSharing(const State &s) { return s.portNumber == 10000; }
// Port 10000 falls in this range too, so callers have to test isUsbSharing first. Ports outside
// 9000 to 10000 use the LPR handshake.
bool isRaw(const State &s) { return s.portNumber >= 9000 && s.portNumber <= 10000; }

// Ends the connection, keeping the port record.
void closeConnection(State &s)
{
    PortRecord *r = s.record;
    if (r->socket < 0)
        return;
    // The last data and the closing frame still need the open socket.
    if (isUsbSharing(s))
        usbClose(s);
    s.port.shutdown(r->socket, 1);
    s.port.shutdown(r->socket, 2);
    s.port.shutdown(r->socket, 3);
    s.port.close(r->socket);
    r->socket = -1;
}

// Does not close the socket, so the connection must have ended before this call.
void freeRecord(State &s)
{
    release(s.record);
    s.record = nullptr;
}

int connectAndGreet(State &s)
{
    const int sock = s.port.socket(1, 1);
    if (sock < 0)
        return EscprError::PortWrite;
    if (s.port.connect(sock, s.selected.location, s.portNumber) != 0) {
        s.port.close(sock);
        return EscprError::PortWrite;
    }
    // Stored before the greeting because the write and receive helpers take the socket from the
    // record.
    s.record->socket = sock;
    int r = 0;
    if (isUsbSharing(s))
        r = usbOpen(s);
    else if (!isRaw(s))
        r = lprHandshake(s);
    if (r != 0) {
        // usbOpen can fail after allocating this buffer; it is released directly, without a
        // closing frame on a connection that was not set up.
        if (s.usb.staging) {
            release(s.usb.staging);
            s.usb.staging = nullptr;
        }
        s.port.close(sock);
        s.record->socket = -1;
    }
    return r;
}

} // namespace

namespace escpr {

int portOpen()
{
    State &s = state();
    if (!s.portLayerInstalled)
        return EscprError::PortWrite;
    // An open connection is kept as it is, so calling this twice does not greet the printer again.
    if (s.record && s.record->socket >= 0)
        return 0;
    if (!s.record) {
        s.record = static_cast<PortRecord *>(allocate(sizeof(PortRecord)));
        if (!s.record)
            return EscprError::Memory;
        new (s.record) PortRecord();
    }
    const int r = connectAndGreet(s);
    // This also drops the record when a resume fails, after which portWrite, portPause and
    // portClose answer NoJobHeader.
    if (r != 0)
        freeRecord(s);
    return r == EscprError::Memory ? r : r ? EscprError::PortWrite : 0;
}

int portWrite(const uint8_t *bytes, int length, int *written)
{
    State &s = state();
    *written = 0;
    if (!s.record)
        return EscprError::NoJobHeader;
    // The state of a paused job: the record exists, but its socket is -1.
    if (s.record->socket < 0)
        return EscprError::PortWrite;
    if (isUsbSharing(s))
        return usbWrite(s, bytes, length, written);
    // On raw and LPR connections a short write is a success, and the caller continues from the
    // count in written.
    const int n = s.port.write(s.record->socket, bytes, length, kWriteTimeoutMs);
    if (n < 0)
        return EscprError::PortWrite;
    *written = n;
    return 0;
}

int portClose()
{
    State &s = state();
    if (!s.record)
        return EscprError::NoJobHeader;
    closeConnection(s);
    freeRecord(s);
    return 0;
}

// Closes the connection but keeps the record, which is what separates a paused job from a closed
// one. Resuming connects and greets anew, so an LPR printer sees another job number.
int portPause()
{
    State &s = state();
    if (!s.record)
        return EscprError::NoJobHeader;
    s.record->paused = true;
    closeConnection(s);
    return 0;
}

int portResume()
{
    State &s = state();
    if (!s.record)
        return EscprError::NoJobHeader;
    s.record->paused = false;
    return portOpen();
}

void freePrinterList()
{
    State &s = state();
    while (PrinterEntry *e = s.printers) {
        // The next pointer has to be read before the entry is released.
        s.printers = e->next;
        release(e);
    }
}

} // namespace escpr

int escprFindPrinter(const EscprProbe *probe)
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    State &s = state();
    if (s.jobState != 0)
        return EscprError::JobOpen;
    if (!probe)
        return EscprError::NoProbe;
    // This form only examines the id text; it contacts no printer and leaves the list alone.
    if (probe->protocol == 1) {
        const unsigned long protocol = parsePrinterId(probe->address);
        if (protocol == 0)
            return EscprError::BadPrinterId;
        return (protocol & EscprProtocolLpr) ? EscprError::Lpr : EscprError::BadPrinterId;
    }
    if (probe->protocol != 2)
        return EscprError::BadProtocol;
    // Every bit of 0xff0 set in the probe must also be set in the library's mode: 0x110 against a
    // mode of 0x100 leaves 0x010 and fails.
    if ((probe->probeMode & 0xff0) & ~s.mode)
        return EscprError::BadMode;
    if (s.system.lock && s.system.unlock) {
        s.system.lock();
        g_findCancel = false;
        s.system.unlock();
    }
    // Happens before the address check, so a bad address also leaves the list empty.
    freePrinterList();
    // One byte longer than the field, so the copy ends in a zero byte even when the field is full.
    char address[sizeof probe->address + 1] = {};
    std::memcpy(address, probe->address, sizeof probe->address);
    if (!parseAddress(address))
        return EscprError::BadAddress;
    int result = (probe->probeMode & EscprProtocolLpr) ? probeLpr(s, address) : EscprError::PrinterNotFound;
    reportPrinters(s);
    if (s.printers)
        return result == EscprError::PrinterNotFound ? 0 : result;
    return result == 0 ? EscprError::PrinterNotFound : result;
}

int escprSelectPrinter(const EscprPrinter *printer)
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    State &s = state();
    if (s.jobState != 0)
        return EscprError::JobOpen;
    if (!printer)
        return EscprError::NoSuchPrinter;
    PrinterEntry *e = s.printers;
    while (
        e &&
        (std::strcmp(e->printer.printerId, printer->printerId) != 0 || std::strcmp(e->printer.location, printer->location) != 0))
        e = e->next;
    if (!e)
        return EscprError::NoSuchPrinter;
    // Set before the copy below, so that the selected printer carries it as well.
    e->printer.jobDataLimit = INT_MAX;
    if (!(e->printer.protocol & EscprProtocolLpr))
        return EscprError::EmptyWrite;
    // A copy, so the selection outlives the list when a later probe frees it.
    s.selected = e->printer;
    s.printerSelected = true;
    s.portLayerInstalled = true;
    return 0;
}

int escprSetPortSettings(int port, const char *queueName, const char *rp)
{
    if (!onOwnerThread())
        return EscprError::NotInitialised;
    State &s = state();
    // Also consulted on every write and on close, so it has to stay the same while a connection is
    // open.
    s.portNumber = port;
    // A queue name goes into an LPR command line: printable, without blanks.
    const std::size_t queueLength = queueName ? std::strlen(queueName) : 0;
    // A bad queue name or path is only recorded here and the call still returns 0; opening the
    // connection fails later if its protocol needs that setting. Null counts as a valid empty
    // text.
    s.queueValid = queueLength <= std::size_t(QueueNameMax);
    // A line feed would end the LPR command early. Bytes from 0x80 upwards are accepted.
    for (std::size_t i = 0; i < queueLength && s.queueValid; ++i)
        s.queueValid = uint8_t(queueName[i]) > 0x20 && uint8_t(queueName[i]) != 0x7f;
    copyText(s.queueName, sizeof s.queueName, s.queueValid ? queueName : "");
    // The resource path travels in a length-delimited frame: any bytes, bounded.
    const std::size_t rpLength = rp ? std::strlen(rp) : 0;
    s.rpValid = rpLength <= std::size_t(RpMax);
    copyText(s.rp, sizeof s.rp, s.rpValid ? rp : "");
    s.rpLength = int(std::strlen(s.rp));
    return 0;
}

} // namespace tw
