#pragma once
// The library's one job state and the port layer's operations, shared by the
// command stream and the port layer (and open to the library's own tests).
#include "engine/encoders/escpr/Escpr.h"
#include "engine/transport/LprJobNumbers.h"

#include <cstddef>
#include <thread>
#include <vector>

namespace tw::escpr {

// One row of the paper table, lengths in 1/360 inch.
struct Paper {
    uint32_t size;
    int32_t width, height;
    int32_t printableWidth, printableHeight; // standard border
    int32_t borderlessLeft, borderlessTop; // offsets, negative
    int32_t borderlessWidth, borderlessHeight;
};
// The row of a paper size number; null when the table has none.
const Paper *findPaper(uint32_t size);

// The port layer's connection of one job.
struct PortRecord {
    int socket = -1;
    int secondSocket = -1; // stays -1
    bool reset = false;
    bool paused = false;
};

inline constexpr int UsbFrameMax = 32767;
inline constexpr int UsbHeaderSize = 24;

struct UsbFraming {
    uint8_t *staging = nullptr; // UsbFrameMax bytes
    int staged = 0;
    uint8_t header[UsbHeaderSize] = {};
    uint8_t reply[UsbHeaderSize] = {}; // the last reply's header
    uint32_t counter = 0;
    std::vector<uint8_t> frame; // the frame being sent: header, then payload
};

struct PrinterEntry {
    EscprPrinter printer;
    bool reported = false;
    PrinterEntry *next = nullptr;
};

inline constexpr int QueueNameMax = 255;
inline constexpr int RpMax = 1023;

struct State {
    bool initialised = false;
    uint32_t mode = 0;
    EscprSystemOperations system;
    EscprPortOperations port;

    // The job.
    int jobState = 0; // 0 none, 1 started, 2 header sent
    int pageState = 0; // 0 closed, 1 open, 3 band sent
    bool connectionUsable = false;
    EscprJobAttributes attributes;
    int32_t paperWidth = 0, paperHeight = 0;
    int32_t topOffset = 0, leftOffset = 0;
    int borderMode = 0; // 0 standard, 1 custom margins, 2 borderless
    int32_t printableWidth = 0, printableHeight = 0;
    int32_t xShift = 0, yShift = 0;
    int bytesPerPixel = 3;
    uint8_t whiteValue = 255;
    int32_t currentRow = 0;
    uint8_t *rowBuffer = nullptr; // one raster command: its header, then the row coded or raw
    std::size_t rowBufferSize = 0;
    std::vector<uint64_t> pairBits; // the row coder's: which pixels equal the next
    uint8_t hdValue = 4;

    // The printer.
    bool printerSelected = false;
    EscprPrinter selected;
    PrinterEntry *printers = nullptr;

    // The port layer.
    int portNumber = 515;
    char queueName[QueueNameMax + 1] = {};
    bool queueValid = true; // the queue name holds no control or blank character and fits
    char rp[RpMax + 1] = {};
    int rpLength = 0;
    bool rpValid = true; // the resource path fits
    bool portLayerInstalled = false;
    PortRecord *record = nullptr;
    UsbFraming usb;
};

State &state();
// The library is initialised and this is the thread that initialised it.
bool onOwnerThread();

// Waits of the port layer that tests shorten.
struct PortTimeouts {
    int lprReplyMs = 5000; // each reply of the LPR handshake
    int usbReplySliceMs = 1000; // one wait for a USB-sharing reply (cancel polled between)
    int usbReplyLimitMs = 120000; // a reply not whole this long after its frame ends the job
    int probePort = 515; // the printer's LPR port probed before a job
};
PortTimeouts &portTimeouts();

// The LPR job numbers of the library's jobs (the first job gets 1).
LprJobNumbers &lprJobNumbers();

// Port layer, as the command stream uses it; each answers 0 or an error
// (NoJobHeader when no port record exists).
int portOpen();
int portWrite(const uint8_t *bytes, int length, int *written);
int portClose();
int portPause();
int portResume();
void freePrinterList();

// Run-length codes a row of pixels of bpp bytes into out: a run of 2 to 129
// equal pixels as 1 - n and one pixel, other pixels as literal groups of
// n - 1 and the n pixels; a group never takes in the row's last pixel, nor a
// pixel that starts a run. Answers the coded length, or -1 once it would
// exceed limit bytes; out holds limit + kCoderSlack bytes (the coder copies
// whole blocks of bytes).
inline constexpr int kCoderSlack = 128;
// pairBits: the caller's scratch, so that any thread may code.
int runLengthCode(const uint8_t *row, int pixels, int bpp, uint8_t *out, int limit, std::vector<uint64_t> &pairBits);

// The system operations.
void *allocate(std::size_t bytes);
void release(void *memory);

} // namespace tw::escpr
