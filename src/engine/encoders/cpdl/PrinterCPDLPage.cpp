/*
 * Wraps an ESC/Page job in a layer of control commands and sends page images as uncompressed
 * bands. printerBeginJob must run first, since it makes the job identifier and resets the page
 * count that printerBeginPage puts into each page's header. printerSendImage packs bands into lane
 * buffers and sends each as a command followed by its bytes. printerEndPage and printerEndJob
 * switch back out of the control layer before they send page or job-language commands.
 */
#include "engine/encoders/cpdl/PrinterCPDLPage.h"

#include "engine/encoders/escpage/EscpageCommands.h"
#include "engine/job/PrintResult.h"
#include "platform/core/CFormat.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cmath>

namespace tw {

using escpage::gs;

namespace {

// The mode switches and the control lead-in, 4 bytes each (0x00 included).
const QByteArray kSwitchA("\x1b\x7a\x00\x80", 4);
const QByteArray kSwitchB("\x1b\x7a\x00\x01", 4);
const QByteArray kSwitchC("\x1b\x7a\xb0\x00", 4);
const QByteArray kLeadIn("\x1b\x7a\xd0\x01", 4);

// Positions and sizes of the band commands: 1/7200 inch, 24 a 300-dpi dot.
constexpr int kUnitsPerDot = 24;

// One paper in its two spellings: setValue for the job-language SET line, with a trailing space
// because more settings follow it, and number for the ESC/Page "psE" command. Both go into the
// same job, so they must name the same size.
struct Paper {
    const char *setValue;
    const char *number;
};

Paper paperOf(unsigned paperCode)
{
    switch (paperCode) {
    case 1:
        return {"PS=LT ", "30"};
    case 2:
        return {"PS=A3 ", "13"};
    case 3:
        return {"PS=A5 ", "15"};
    case 4:
        return {"PS=B4 ", "24"};
    case 5:
        return {"PS=B5 ", "25"};
    case 11:
        return {"PS=PC ", "38"};
    default:
        return {"PS=A4 ", "14"};
    }
}

// The four parts of a dotted IPv4 address as eight hexadecimal digits;
// "00000000" for none.
QByteArray addressDigits(const QString &address)
{
    in_addr parsed{};
    const bool ok = inet_pton(AF_INET, address.toLatin1().constData(), &parsed) == 1;
    return cformat("%08X", ok ? unsigned(ntohl(parsed.s_addr)) : 0u);
}

// The seconds since the first of the year's months began, as the printer
// counts them (31-day months), in four base-94 digits from '!' up.
QByteArray timeDigits(const QDateTime &now)
{
    const QDate d = now.date();
    const QTime t = now.time();
    // The 2678400 taken off is 31 days, which cancels month 1. Days count from 1, so midnight on 1
    // January gives 86400, written as "!*j/". The largest value, 32227199 on 31 December, still
    // fits in four base-94 digits.
    const long seconds = (long(d.month()) * 31 + d.day()) * 86400L + t.hour() * 3600L + t.minute() * 60L + t.second() - 2678400L;
    QByteArray out;
    for (long unit : {830584L, 8836L, 94L, 1L})
        out += char(33 + (seconds / unit) % 94);
    return out;
}

} // namespace

QString PrinterCPDLPage::localWiFiIPAddress()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return QString();
    QString address;
    // The loop ends at the first address found. The text is copied into the QString, so it
    // outlives the list freed below.
    for (const ifaddrs *i = list; i && address.isNull(); i = i->ifa_next) {
        // ifa_addr can be null for an interface without an address, so it is tested before its
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET || !(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto *in = reinterpret_cast<const sockaddr_in *>(i->ifa_addr);
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text))
            address = QString::fromLatin1(text);
    }
    freeifaddrs(list);
    return address;
}

void PrinterCPDLPage::setupInfo()
{
    const QString address = m_addressSource ? m_addressSource() : localWiFiIPAddress();
    // The clock is read once, so the time digits and the milliseconds belong to the same instant.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    m_jobControlData = addressDigits(address) + "00" + timeDigits(now) + cformat("%04X", now.time().msec());
    m_pageID = 1;
}

int PrinterCPDLPage::printerBeginJob()
{
    setupInfo();
    const Paper paper = paperOf(paperCode());
    const bool landscape = orientation() != 0;
    QByteArray set("@EJL SET  EC=ON ZO=OFF CP=OFF PU=AU ");
    set += paper.setValue;
    set += landscape ? "OR=LA " : "OR=PO ";
    set += "##RZ=ON ";
    if (duplex())
        set += landscape ? "##DC=DUPUP " : "##DC=DUPON ";
    else
        set += "##DC=OFF ";
    set += color() ? "##CM=NML " : "##CM=OFF ";
    set += "##SN=ON ##LE=ON ##CN=ON2 ##EP=ON ##EPT=0 ##FP=VF ##FL=HF\n";
    // The order matters: control commands, then job-language lines up to the one that enters
    // ESC/PAGE, then page commands, with kSwitchB after a control stretch when page or
    // job-language bytes follow. The last item stays in the control layer, where printerBeginPage
    // carries on.
    return sendEach({kSwitchA, kLeadIn + "Ii*Ie*Ip16*oKarun(iOS)     Il0,0*", kSwitchB, "\x1b\x01@EJL \n@EJL SE LA=ESC/PAGE\n",
                     set, "@EJL EN LA=ESC/PAGE\n", gs("rhE") + kLeadIn + "Ga,2*" + kSwitchB,
                     gs("0;0.24muE") + gs("0;300;300drE") + gs("2;300;300drE") + gs("1tsE") + gs("1cmE") + gs("0alfP") +
                         gs("0affP") + gs("0;0;1clfP") + gs("1coO"),
                     gs(landscape ? "1poE" : "0poE"), gs(paper.number) + "psE", kLeadIn + "Ch,0,0*Co,0,0*Cn,0,0,0*"});
}

int PrinterCPDLPage::printerBeginPage()
{
    // Taken and advanced in one step, so the first page after setupInfo ends in "-00001000001" and
    // the second in "-00001000002".
    const int32_t page = m_pageID++;
    return sendEach({kLeadIn, "Ie32,21*e-" + m_jobControlData + "-00001" + cformat("%06d", page)});
}

int PrinterCPDLPage::printerEndPage() { return sendEach({kSwitchB, "\f"}); }

int PrinterCPDLPage::printerEndJob()
{
    return sendEach({kLeadIn + "Im*Ip0*Ij*", kSwitchB, gs("rhE"), "\x1b\x01@EJL \n\x1b\x01@EJL \n", kSwitchC});
}

int PrinterCPDLPage::printerSendImage(oKarunDraw *source, const DrawCallback &callback)
{
    const bool colour = color();
    if (colour)
        takeImageRects(*source);
    BandGeometry page = bandGeometry(*source, bandRows(), colour ? PixelFormat::RGB32 : PixelFormat::Gray8);
    page.skipsWhiteBands = true;
    // Without fixed margins the image moves up 60 dots. A content origin of 150 gives top 90, and
    // the band starting at row 128 is placed at (90 + 128) * 24 = 5232 units.
    const int top = int(std::trunc(source->contentRect().origin.y)) - (fixedMargins() ? 0 : 60);
    const int w = page.width, h = page.bandSize;
    // The size of a whole band, three bytes a pixel in colour and one in grey. A short last band
    // is sent at this size and with h rows too, so the packing has to fill the whole buffer.
    const size_t bandBytes = size_t(w) * size_t(h) * (colour ? 3 : 1);
    BandSteps steps;
    steps.lanes = bandLanes();
    if (!reserveLaneOutputs(steps.lanes, bandBytes))
        return PrintResult::OutOfMemory;
    const bool sepia = colour && Printer::sepia();
    steps.packsGrey = !colour;
    // The packed band stays in its lane's buffer until emit sends it, so a lane must not take
    // another band before then.
    steps.convert = [&](const Band &band) {
        uint8_t *output = laneOutput(band.lane);
        return colour ? packRgbBand(*source, band, w, h, sepia, output) : packGreyBand(band, w, h, true, output);
    };
    steps.emit = [&](const Band &band) -> int {
        // The command announces bandBytes, so the data sent after it must be exactly that long.
        const QByteArray command = cformat("%s%zu,0,0,%d,%d,%d,%d,%d*", colour ? "Ck" : "Cq", bandBytes,
                                           (top + band.first) * kUnitsPerDot, w * kUnitsPerDot, h * kUnitsPerDot, w, h);
        if (int r = sendText(command))
            return r;
        if (printCancel())
            return PrintResult::Cancelled;
        return sendBytes(laneOutput(band.lane), bandBytes);
    };
    return withFullProgressOnCancel(runBands(source, callback, page, steps));
}

} // namespace tw
