/*
 * Drives the ink-jet library for the tests. Constructing EscprLibrary resets the shared state and
 * initialises the library; selectFake then probes a fake printer, whose description reaches
 * lastFound through the found callback and is selected from there. printPages sends a whole job in
 * bands, and the byte helpers build the sequences to compare with.
 */
#include "EscprTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tw::test {

EscprPrinter EscprLibrary::lastFound;
int EscprLibrary::foundCount = 0;

int fixedLocalTime(EscprLocalTime *time)
{
    *time = EscprLocalTime{2026, 12, 12, 18, 11, 46};
    return 0;
}

int EscprLibrary::found(EscprPrinter printer)
{
    lastFound = printer;
    ++foundCount;
    return 0;
}

EscprLibrary::EscprLibrary()
{
    // These statics and the library's cancel flag and timeouts outlive one object, so they are put
    // back here; otherwise a count or a changed probe port would carry over from an earlier test.
    foundCount = 0;
    lastFound = EscprPrinter();
    escprSetCancel(false);
    escpr::portTimeouts() = escpr::PortTimeouts();
    escprSocketTimeouts() = EscprSocketTimeouts();
    EscprSystemOperations system = escprHostSystemOperations(found);
    system.localTime = fixedLocalTime;
    const EscprPortOperations port = escprHostPortOperations();
    m_init = escprInitialise(EscprModeLpr, &system, &port);
}

EscprLibrary::~EscprLibrary()
{
    escprRelease();
    escprSetCancel(false);
}

int EscprLibrary::selectFake(const FakePrinter &printer)
{
    escpr::portTimeouts().probePort = printer.port();
    EscprProbe probe;
    std::snprintf(probe.address, sizeof probe.address, "%s", printer.address());
    if (int r = escprFindPrinter(&probe))
        return r;
    if (int r = escprSelectPrinter(&lastFound))
        return r;
    return escprSetPortSettings(printer.port(), "lp", "usb/printer");
}

EscprJobAttributes rgbAttributes()
{
    EscprJobAttributes a;
    a.version = 2;
    a.colourPlane = EscprPlaneRGB;
    a.paperSize = 0;
    a.mediaType = 0;
    a.printLayout = 2;
    a.printQuality = 2;
    return a;
}

int printPages(const EscprJobAttributes &attributes, const std::vector<std::vector<uint8_t>> &pages, uint32_t width,
               uint32_t bandRows)
{
    if (int r = escprStartJob(&attributes))
        return r;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        if (int r = escprStartPage())
            return r;
        const std::vector<uint8_t> &page = pages[p];
        // A width of 100 gives a stride of 300, so 75000 bytes make 250 rows, sent with bandRows
        // 128 as bands of 128 and 122. Neither width nor bandRows may be 0: one divides, the other
        // advances the loop.
        const std::size_t stride = std::size_t(width) * 3;
        const uint32_t height = uint32_t(page.size() / stride);
        for (uint32_t row = 0; row < height; row += bandRows) {
            uint32_t rows = std::min(bandRows, height - row);
            const int r = escprPrintBand(page.data() + row * stride, width, &rows);
            // Only a negative answer ends the job here; a positive one lets the next band go.
            if (r < 0)
                return r;
        }
        if (int r = escprEndPage(p + 1 < pages.size()))
            return r;
    }
    return escprEndJob();
}

std::vector<int> &writeSizes()
{
    static std::vector<int> sizes;
    return sizes;
}

void recordWriteSizes()
{
    writeSizes().clear();
    // Notes the length asked for before the write, whatever the write then returns.
    escpr::state().port.write = [](int socket, const uint8_t *bytes, int length, int timeoutMs) {
        writeSizes().push_back(length);
        return escprHostPortOperations().write(socket, bytes, length, timeoutMs);
    };
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (int v : values)
        out += char(v);
    return out;
}

// Lowest byte first: 0x01020304 becomes 04 03 02 01.
QByteArray le32(uint32_t v) { return bytes({int(v & 0xff), int(v >> 8 & 0xff), int(v >> 16 & 0xff), int(v >> 24)}); }
QByteArray be16(uint32_t v) { return bytes({int(v >> 8 & 0xff), int(v & 0xff)}); }
QByteArray be32(uint32_t v) { return be16(v >> 16) + be16(v & 0xffff); }

} // namespace tw::test
