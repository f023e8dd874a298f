#pragma once
// The ink-jet raster library: a procedural module that keeps one job state
// per process, validates a job's attributes, probes and selects the printer,
// opens its own connection to it (LPR receive-job handshake, raw port, or the
// USB-sharing framing) and writes the ESC/P-R command stream of the job:
// remote-mode job header, page start and end, run-length coded raster rows
// and the job trailer.
//
// The library reaches the system only through two tables of operations that
// its client hands over at initialisation (heap, sleep, clocks, a mutex; and
// sockets). Every operation answers an integer: 0 success, a negative error
// (EscprError), or a positive information code.
//
// Threads: the job state belongs to the thread that initialised the library;
// every other operation answers NotInitialised from any other thread. Only
// escprSetCancel, escprCancelRequested and escprCodeBand may be called from
// any thread.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {

namespace EscprError {
inline constexpr int EmptyWrite = -1000;
inline constexpr int Memory = -1001;
inline constexpr int ConnectionFailed = -1003;
inline constexpr int Lpr = -1010;
inline constexpr int Plane3Version = -1013;
inline constexpr int AlreadyInitialised = -1050;
inline constexpr int NotInitialised = -1051;
inline constexpr int NoJobHeader = -1052;
inline constexpr int JobOpen = -1053;
inline constexpr int NoPageOpen = -1054;
inline constexpr int PageOpen = -1055;
inline constexpr int PortWrite = -1100;
inline constexpr int BadMode = -1200;
inline constexpr int NoTable = -1201;
inline constexpr int NoPrinterFound = -1202;
inline constexpr int NoAllocate = -1203;
inline constexpr int NoFree = -1204;
inline constexpr int NoSleep = -1205;
inline constexpr int NoClockOrLock = -1206;
inline constexpr int NoSocket = -1221;
inline constexpr int NoClose = -1222;
inline constexpr int NoConnect = -1223;
inline constexpr int NoShutdown = -1224;
inline constexpr int NoWrite = -1228;
inline constexpr int NoSendTo = -1229;
inline constexpr int NoRecv = -1230;
inline constexpr int NoRecvFrom = -1231;
inline constexpr int NoBroadcast = -1234;
inline constexpr int PrinterNotFound = -1300;
inline constexpr int NoProbe = -1301;
inline constexpr int BadProtocol = -1302;
inline constexpr int BadPrinterId = -1303;
inline constexpr int BadAddress = -1304;
inline constexpr int NoSuchPrinter = -1350;
inline constexpr int NoPrinterSelected = -1351;
inline constexpr int PaperSize = -1400;
inline constexpr int MediaType = -1401;
inline constexpr int Layout = -1402;
inline constexpr int Quality = -1403;
inline constexpr int ColourMode = -1404;
inline constexpr int InputResolution = -1405;
inline constexpr int PrintDirection = -1406;
inline constexpr int ColourPlane = -1407;
inline constexpr int PaletteSize = -1408;
inline constexpr int NoPalette = -1409;
inline constexpr int Brightness = -1410;
inline constexpr int Contrast = -1411;
inline constexpr int Saturation = -1412;
inline constexpr int TopMargin = -1420;
inline constexpr int LeftMargin = -1421;
inline constexpr int BottomMargin = -1422;
inline constexpr int RightMargin = -1423;
inline constexpr int PrintableWidth = -1424;
inline constexpr int PrintableHeight = -1425;
inline constexpr int PaperSource = -1426;
inline constexpr int PhotoCorrection = -1431;
inline constexpr int SharpnessLow = -1432;
inline constexpr int SharpnessValue = -1433;
inline constexpr int DiscInner = -1434;
inline constexpr int DiscOuter = -1435;
inline constexpr int CommandType = -1436;
inline constexpr int NoAttributes = -1450;
inline constexpr int NoBandData = -1600;
inline constexpr int BandWidth = -1601;
inline constexpr int BandRows = -1603;
inline constexpr int JpegBlock = -1610;
} // namespace EscprError

// A band given after the page's printable height is used up (nothing sent).
inline constexpr int EscprBandBeyondPage = 41;

// A result of the printer-found callback that stops the reporting.
inline constexpr int EscprStopReporting = -30;

// Communication modes: the LPR-style port layer, one direction only.
inline constexpr uint32_t EscprProtocolLpr = 0x40;
inline constexpr uint32_t EscprModeUnidirectional = 0x01;
inline constexpr uint32_t EscprModeLpr = EscprProtocolLpr | EscprModeUnidirectional; // 65

enum EscprColourPlane : uint8_t { EscprPlaneRGB = 0, EscprPlanePalette = 1, EscprPlaneJpeg = 2, EscprPlanePassThrough = 3 };

struct EscprJobAttributes {
    uint16_t version = 2;
    uint8_t colourPlane = EscprPlaneRGB;
    uint16_t paletteSize = 0;
    const uint8_t *palette = nullptr; // paletteSize / 3 RGB entries
    uint8_t inputResolution = 0;
    uint32_t paperSize = 0; // a row of the paper table
    uint32_t mediaType = 0;
    uint32_t printLayout = 0; // 0 custom margins, 1 borderless, 2 standard, 4 disc label, 8
    uint32_t printQuality = 2; // 1 draft, 2 normal, 4 high
    uint32_t paperSource = 0; // 0 automatic, 1, 2, 4, 8
    uint8_t printDirection = 0;
    uint8_t colourMode = 0;
    int8_t brightness = 0;
    int8_t contrast = 0;
    int8_t saturation = 0;
    uint8_t photoCorrection = 0;
    uint16_t sharpness = 0;
    uint16_t topMargin = 0, leftMargin = 0, bottomMargin = 0, rightMargin = 0; // 1/360 inch
    uint8_t discInnerDiameter = 0; // mm
    uint8_t discOuterDiameter = 0; // mm
    uint8_t commandType = 0; // pass-through plane
};

// A printer as the probe reports it.
struct EscprPrinter {
    uint32_t protocol = 0; // protocol flags: the LPR bit joined with the mode's low four bits
    uint32_t supportFlags = 0;
    char location[64] = {}; // dotted IPv4 address
    char printerId[128] = {}; // "P#%04X#D#%s"
    char modelName[64] = {};
    char friendlyName[64] = {};
    int32_t jobDataLimit = 0;
};

struct EscprLocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0; // month 1-12
};

struct EscprSystemOperations {
    uint32_t version = 1;
    int (*printerFound)(EscprPrinter printer) = nullptr;
    void *reserved = nullptr;
    void *(*allocate)(std::size_t bytes) = nullptr;
    void (*release)(void *memory) = nullptr;
    void (*sleepMicroseconds)(uint32_t microseconds) = nullptr;
    uint32_t (*milliseconds)() = nullptr;
    int (*localTime)(EscprLocalTime *time) = nullptr;
    void (*lock)() = nullptr;
    void (*unlock)() = nullptr;
};

// Socket operations; each answers -1 on failure unless said otherwise.
struct EscprPortOperations {
    uint32_t version = 1;
    int (*socket)(int kind, int protocol) = nullptr; // kind 1 stream, 2 datagram; protocol 1 TCP, 2 UDP
    int (*close)(int socket) = nullptr;
    int (*connect)(int socket, const char *address, int port) = nullptr; // 0 or PrinterNotFound
    int (*shutdown)(int socket, int how) = nullptr; // 1 sending, 2 receiving, 3 both
    void *reserved1 = nullptr;
    void *reserved2 = nullptr;
    void *reserved3 = nullptr;
    // Bytes written (the whole length, also when cancel cut it short), or -1.
    int (*write)(int socket, const uint8_t *bytes, int length, int timeoutMs) = nullptr;
    int (*sendto)(int socket, const uint8_t *bytes, int length, const char *address, int port, int timeoutMs) = nullptr;
    // Bytes received, -2 on a time-out, -1 on an error.
    int (*recv)(int socket, uint8_t *buffer, int size, int timeoutMs) = nullptr;
    int (*recvfrom)(int socket, uint8_t *buffer, int size, char *address, int addressSize, int *port, int timeoutMs) = nullptr;
    void *reserved4 = nullptr;
    int (*setMulticastTtl)(int socket, int ttl) = nullptr;
    int (*enableBroadcast)(int socket) = nullptr;
};

// What to probe: protocol 2 (network) with an address, or 1 with a printer's
// identification text.
struct EscprProbe {
    uint32_t protocol = 2;
    uint32_t probeMode = EscprProtocolLpr;
    uint32_t timeoutMs = 10000;
    char address[124] = {};
};

int escprInitialise(uint32_t mode, const EscprSystemOperations *system, const EscprPortOperations *port);
int escprRelease();
int escprFindPrinter(const EscprProbe *probe);
int escprSelectPrinter(const EscprPrinter *printer);
// Where the job goes: the TCP port (515 and others: LPR; 9000 to 9999:
// raw; 10000: USB-sharing framing), the LPR queue and the USB-sharing
// resource path. The texts are copied; null means none.
int escprSetPortSettings(int port, const char *queueName, const char *rp);
int escprStartJob(const EscprJobAttributes *attributes);
int escprStartPage();
// Rows of width pixels (3 bytes each, 1 for a palette plane); *rows in: the
// band's rows, out: the rows consumed.
int escprPrintBand(const uint8_t *data, uint32_t width, uint32_t *rows);
int escprEndPage(bool nextPageFollows);
int escprEndJob();

// What a raster job's rows are coded with, fixed from the job's start to its
// end, so that bands can be coded away from the owner thread.
struct EscprRowCoding {
    int32_t xShift = 0;
    int32_t printableWidth = 0;
    int bytesPerPixel = 3;
    uint8_t whiteValue = 255;
    bool operator==(const EscprRowCoding &) const = default;
};

// A raster band's rows coded in the caller's buffers (kept from band to band
// so that their memory is had once): each row's whole raster command, one
// after another, as escprPrintBand would write it, except its y, which is set
// as the band is sent. White rows, and every row when the band lies right of
// the printable width, have no command.
struct EscprCodedBand {
    EscprRowCoding coding; // what the rows were coded with
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> rowEnds; // band row i's command: bytes rowEnds[i - 1] (0 for row 0) to rowEnds[i]
    std::vector<uint64_t> pairBits; // the row coder's scratch
};

// The row coding of the raster job in hand: NoJobHeader without a job,
// ColourPlane for a JPEG or pass-through job.
int escprRowCoding(EscprRowCoding *coding);
// Any thread: codes rows rows of width pixels (as escprPrintBand takes them)
// into band. Answers 0, NoBandData, BandRows, BandWidth, or Memory.
int escprCodeBand(const EscprRowCoding *coding, const uint8_t *data, uint32_t width, uint32_t rows, EscprCodedBand *band);
// Sends a coded band as escprPrintBand sends the band it was coded from, with
// the same checks, results and effects, one write a row; *rows out: the rows
// consumed. A band coded for another job's geometry is NoBandData.
int escprSendCodedBand(EscprCodedBand *band, uint32_t *rows);

// The cancel flag that the socket layer's writes poll; any thread.
void escprSetCancel(bool cancel);
bool escprCancelRequested();

} // namespace tw
