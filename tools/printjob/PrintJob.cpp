#include "PrintJob.h"

#include "ContentPages.h"
#include "Discover.h"
#include "DocumentPages.h"
#include "JobEnding.h"
#include "OutputFile.h"
#include "PhotoPages.h"
#include "PictureFiles.h"

#include "engine/encoders/cpdl/PrinterCPDLPage.h"
#include "engine/encoders/pdf/PrinterPDF.h"
#include "engine/job/JobCodes.h"
#include "engine/job/oKarun.h"
#include "engine/job/PrinterKind.h"
#include "engine/job/PrintResult.h"
#include "engine/transport/SocketSender.h"
#include "engine/transport/ipp.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/MemoryShort.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIImage.h"
#include "platform/pdf/PDFDocument.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrintJobParameters.h"
#include "render/FormatTable.h"
#include "render/PageLayout.h"
#include "stores/WebFileManager.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QFontDatabase>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace tw {

namespace {

// Blocks up to this size come from the heap, and this much freed memory
// stays there (glibc's malloc; its largest mmap threshold).
constexpr int kReusedBlockBytes = 32 << 20;
constexpr int kKeptFreeBytes = 256 << 20;

const char *const kUsage =
    "usage: printjob --address A [--port P] [--lpr QUEUE [--lpr-user U] [--zero-length] | --usb-sharing]\n"
    "                [--stall-limit MS]\n"
    "                --kind K [--color] [--paper CODE] [--rp PATH] [--media KEYWORD]\n"
    "                [--copies N] [--resolution DPI] [--param KEY=VALUE ...] (--test-pattern | FILE...)\n"
    "                [--photos | --card TEXT] [--format N] [--orientation 0|1]   FILEs through the page renderer:\n"
    "                --photos in a photo layout (0 to 21, 300, 301; default 0), --card as greeting cards\n"
    "                with the message TEXT (500 to 512; default 500)\n"
    "                [--calendar YYYY-MM [--same-month] [--monday] [--saturday-blue]] one month a photo\n"
    "                FILE (400 to 404; default 400), from that month on (or that month on every page)\n"
    "                [--contacts VCF [--address-format 0|1|2]] the cards of a vCard file, no FILEs\n"
    "                (100 list, 101 one a page, 102 labels; default 100)\n"
    "                [--memo FILE [--title T]] a text file as a memo, no FILEs (200 to 205; default 200)\n"
    "                [--web URL | --document FILE] [--format 600..611] [--title T] [--zoom 0..3]\n"
    "                [--viewport WxH] [--load-timeout S] [--password-file F]   a web page captured in an\n"
    "                offscreen web view (a 768x1024 screen by default), or a PDF or image file (read\n"
    "                directly) or another document (captured as a web page)\n"
    "                [--mail EML [--attachment N] [--allow-remote]] a mail's text (700 to 702) or HTML\n"
    "                (703, 704), or its attachment N (705 to 708); remote images only when allowed\n"
    "       printjob --bonjour NAME ... prints to the printer service of that name (browsed for 5 s)\n"
    "       printjob --output FILE ... writes the job's bytes into FILE instead of a printer\n"
    "  --port P: the raw port; with --lpr or --usb-sharing, the port of the LPR daemon or of the\n"
    "    USB-sharing device instead of 515 or 10000; with kind 100 the IPP port instead of 631\n"
    "  --stall-limit MS: how long the printer may take no data, leave a reply unanswered, or keep the\n"
    "    end of the job unconfirmed (unless given 120000, and 15000 for an IPP reply)\n"
    "  --output FILE: not for kind 3, whose library opens its own connection; a new FILE is made\n"
    "    private, an existing one emptied (a device such as /dev/null is written as it is)\n"
    "  --resolution DPI: what pages are drawn at, the kind's own unless given; a kind whose encoder\n"
    "    places its pages at a fixed resolution takes no other (kind 100's pages are in points: 72)\n"
    "  --rp PATH, --media KEYWORD: kind 100 (PDF over IPP): the printer's resource path and the\n"
    "    media keyword of the paper\n"
    "  SOURCE_DATE_EPOCH=S in the environment: kind 12's job identifier carries that time (seconds since\n"
    "    1970) instead of the clock's, so that two runs of a job write the same bytes\n"
    "  exits with the job's result code (0 done, -1 cancelled, -2 unreachable, -3 communication failure,\n"
    "    -4 memory ran short, or a memory limit (address space, data, cgroup) cannot hold the job,\n"
    "    -6 a picture that does not decode whole or an input file changed while it printed, -7 a page with\n"
    "    nothing to print), and says why on stderr\n";

// Pages of image files, each fitted to the content rectangle, or one page of
// a test pattern; drawn in device pixels at the job's resolution.
class PrintJobPages : public oKarunDraw {
public:
    // bandsRunDown: the encoder draws the page in bands from its top down
    // (not in strips across a turned page).
    PrintJobPages(const QStringList &files, bool testPattern, CGRect content, int resolution, bool bandsRunDown)
        : m_files(files), m_testPattern(testPattern), m_bandsRunDown(bandsRunDown), m_scale(float(resolution) / 300.0f)
    {
        setContentRect(content);
        setDrawImageRectArray(&m_imageRect);
    }

    // Checks that every file decodes at the size it is drawn at, and starts
    // decoding the first while the job connects. Each picture is decoded
    // once, the next while a page prints, and let go when its page ends, so
    // that memory stays that of two pages' pictures whatever the files.
    bool load(QTextStream &err)
    {
        for (const QString &path : m_files) {
            if (!checkPicture(path, contentRect().size, false, err))
                return false;
        }
        decodeAhead(0);
        return true;
    }

    void beginJob() override { m_page = 0; }
    void beginPage() override
    {
        m_picture = QSize();
        if (!m_testPattern) {
            m_decoding = m_next && m_nextPage == m_page ? std::move(m_next) : decode(m_page);
            m_picture = m_decoding->size();
            decodeAhead(m_page + 1);
        }
        if (m_picture.isEmpty()) {
            setDrawImageCount(0);
            return;
        }
        // Fitted by the file's own size: a picture decoded smaller keeps its
        // proportions only to a pixel.
        const QSize upright = uprightSizeOf(m_files[m_page]);
        m_imageRect = fittedRect(upright.isEmpty() ? m_picture : upright);
        setDrawImageCount(1);
    }
    // A picture that stopped decoding partway (a file cut short, corrupt
    // data) fails the job even when its top has been drawn.
    bool pageFailed() override
    {
        if (m_testPattern || m_decoding->whole())
            return false;
        qWarning("printjob: %s does not decode whole (cut short or corrupt)", qPrintable(m_files[m_page]));
        return true;
    }
    void endPage() override
    {
        m_picture = QSize();
        m_decoding.reset();
        ++m_page;
    }
    bool isEndPage() override { return m_page >= int(pageNumber()); }
    unsigned pageNumber() override { return m_testPattern ? 1 : unsigned(m_files.size()); }

    void draw(CGContext &c)
    {
        const CGRect content = contentRect();
        c.setFillColor(1, 1);
        c.fillRect(CGRectMake(0, 0, content.size.width, content.size.height));
        if (m_testPattern)
            drawTestPattern(c);
        else if (!m_picture.isEmpty()) {
            const auto [first, end] = rowsRead(c);
            if (end > first)
                m_decoding->withRows(first, end, [&](const QImage &picture) { c.drawImage(m_imageRect, picture); });
        }
    }

private:
    // A file's picture upright, decoding at the size it is drawn.
    std::unique_ptr<DecodingPicture> decode(int page)
    {
        const QString &path = m_files[page];
        return std::make_unique<DecodingPicture>(path, decodeSizeFor(path, contentRect().size, false), m_bandsRunDown,
                                                 &m_ringBlocks);
    }
    void decodeAhead(int page)
    {
        m_next.reset();
        if (m_testPattern || page >= m_files.size())
            return;
        m_nextPage = page;
        m_next = decode(page);
    }

    // The picture's rows, from first up to end, that drawing it into this
    // context reads: the context's device, widened by the smooth filter's
    // reach, seen in user space against the picture's rectangle (its top
    // row at the top).
    std::pair<int, int> rowsRead(const CGContext &c) const
    {
        constexpr float kReach = 2; // device pixels, and rows, a filtered sample reaches
        const CGRect device = CGRectMake(-kReach, -kReach, float(c.width()) + 2 * kReach, float(c.height()) + 2 * kReach);
        const CGRect seen =
            CGRectIntersection(CGRectApplyAffineTransform(device, CGAffineTransformInvert(c.getCTM())), m_imageRect);
        if (CGRectIsEmpty(seen))
            return {0, 0};
        const float rowsPerUnit = float(m_picture.height()) / m_imageRect.size.height;
        const float top = (CGRectGetMaxY(m_imageRect) - CGRectGetMaxY(seen)) * rowsPerUnit - kReach;
        const float bottom = (CGRectGetMaxY(m_imageRect) - CGRectGetMinY(seen)) * rowsPerUnit + kReach;
        return {std::clamp(int(std::floor(top)), 0, m_picture.height()),
                std::clamp(int(std::ceil(bottom)), 0, m_picture.height())};
    }

    CGRect fittedRect(QSize size) const
    {
        const CGSize area = contentRect().size;
        const float scale = std::min(area.width / float(size.width()), area.height / float(size.height()));
        const float w = std::floor(float(size.width()) * scale), h = std::floor(float(size.height()) * scale);
        return CGRectMake(std::floor((area.width - w) / 2), std::floor((area.height - h) / 2), w, h);
    }

    // Grey steps and colour patches across the top, thin lines, and text; in
    // y-down page coordinates of 300-dpi units, scaled to the resolution.
    void drawTestPattern(CGContext &c)
    {
        const CGSize area = contentRect().size;
        c.saveGState();
        c.translateCTM(0, area.height);
        c.scaleCTM(m_scale, -m_scale);
        c.setShouldAntialias(false);
        for (int i = 0; i < 6; ++i) {
            c.setFillColor(float(i) / 6.0f, 1);
            c.fillRect(CGRectMake(100 + 200 * float(i), 100, 200, 200));
        }
        const float colours[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
        for (int i = 0; i < 6; ++i) {
            c.setFillColor(colours[i][0], colours[i][1], colours[i][2], 1);
            c.fillRect(CGRectMake(100 + 200 * float(i), 400, 200, 200));
        }
        c.setStrokeColor(0, 1);
        c.setLineWidth(1);
        for (int i = 0; i < 10; ++i) {
            c.beginPath();
            c.moveTo(100, 700.5f + 10 * float(i));
            c.lineTo(1300, 700.5f + 10 * float(i));
            c.strokePath();
        }
        c.setFillColor(0, 1);
        c.setShouldAntialias(true);
        drawAtPoint(c, QStringLiteral("Tidewren test pattern"), CGPointMake(100, 850), UIFont::systemFontOfSize(60));
        c.restoreGState();
    }

    QStringList m_files;
    bool m_testPattern;
    bool m_bandsRunDown;
    float m_scale;
    QSize m_picture; // the size of the current page's picture; empty without one
    CGRect m_imageRect = CGRectZero;
    int m_page = 0;
    RingBlocks m_ringBlocks; // before the pictures, which give their blocks back to it
    std::unique_ptr<DecodingPicture> m_decoding; // the current page's, while it prints
    std::unique_ptr<DecodingPicture> m_next; // the picture of page m_nextPage
    int m_nextPage = 0;
};

QVariant parameterValue(const QString &text)
{
    bool isInt = false;
    const int n = text.toInt(&isInt);
    if (isInt)
        return n;
    if (text == QLatin1StringView("YES") || text == QLatin1StringView("NO"))
        return text == QLatin1StringView("YES");
    return text;
}

// The resolution the encoder of the kind places its pages at, whatever the
// job's (PrinterKind's page resolution); 0 when it takes any, or the kind is
// outside the table.
int placedResolution(int kind)
{
    const PrinterKindRow *row = printerKindRow(kind);
    if (!row || row->pageResolution == TakesAnyResolution)
        return 0;
    return row->pageResolution == 0 ? row->jobResolution : row->pageResolution;
}

// The job is built as the print dialog builds it: from the printer the
// command line describes and the options a user would have chosen; --param
// entries then go over the built dictionary.
struct Options {
    PrinterSettings printer;
    PrintJobOptions job;
    QVariantMap overrides; // --param
    int portOverride = 0; // --port with --lpr or --usb-sharing, or raw outside 9000-9999
    int stallLimitMs = 0; // --stall-limit; 0 keeps the transports' own
    QString output; // --output
    QString bonjourName;
    QString rp; // --rp
    QString media; // --media
    QStringList files;
    bool testPattern = false;
    int kind = KindPostScript;
    int paper = 0;
    int resolution = 0;
    const ContentMode *content = nullptr; // --photos, --card
    QString text; // --card's message, --contacts' or --memo's file, --calendar's month,
                  // --web's address, --document's file
    std::optional<int> addressFormat; // --address-format
    QString title; // --title (a memo's or a web page's)
    bool sameMonth = false, monday = false, saturdayBlue = false;
    WebJobOptions web;
    MailJobOptions mail;
    std::optional<int> format; // none: the content's first format
    int orientation = 0;
};

// The paper as the printer's size list would hold it: its code and, with
// --media, the media keyword the printer takes for it.
void choosePaper(Options &o)
{
    QVariantMap entry{{oKarunKey::PaperCodeCode, o.paper}};
    if (!o.media.isNull())
        entry[oKarunKey::PaperCodeCommand] = o.media;
    o.printer.sizeList = {entry};
    o.job.paper = {QString(), unsigned(o.paper), 0};
}

// Web pages, documents and mails, whose pages are known only once they are
// read or captured.
bool webContent(const Options &o) { return o.content && (o.content->printMode == ModeWeb || o.content->printMode == ModeMail); }

// printjob --document FILE.
bool documentContent(const Options &o)
{
    return o.content && QLatin1StringView(o.content->option) == QLatin1StringView("--document");
}

// A PDF or picture document, which printjob reads itself.
bool documentReadItself(const Options &o) { return documentContent(o) && readsDocumentItself(o.text); }

// What a web view captures: web pages, other documents and mails.
bool capturedContent(const Options &o) { return webContent(o) && !documentReadItself(o); }

// Whether the kind's encoder turns a page that the page source turns.
bool turnsPages(int kind)
{
    const PrinterKindRow *row = printerKindRow(kind);
    return row && row->turnsPages;
}

// Whether the kind's encoder draws an upright page in bands from its top
// down (a kind without a row prints as PostScript, which does).
bool bandsRunDown(const Options &o)
{
    const PrinterKindRow *row = printerKindRow(o.kind);
    return o.orientation == 0 && (!row || row->drawsInBands);
}

bool parse(const QStringList &args, Options &o, QTextStream &err)
{
    bool ok = true;
    auto number = [&](qsizetype &i) {
        bool good = false;
        const int n = args.value(++i).toInt(&good);
        ok = ok && good;
        return n;
    };
    // A number that must lie in [low, high].
    auto numberIn = [&](qsizetype &i, int low, int high) {
        const int n = number(i);
        ok = ok && n >= low && n <= high;
        return n;
    };
    o.printer.printerPort = PortRaw;
    bool address = false;
    int port = 0;
    bool usbSharing = false;
    for (qsizetype i = 0; i < args.size() && ok; ++i) {
        const QString &a = args[i];
        if (a == QLatin1StringView("--address") && i + 1 < args.size()) {
            o.printer.ipAddress = args[++i];
            address = true;
        } else if (a == QLatin1StringView("--output") && i + 1 < args.size())
            o.output = args[++i];
        else if (a == QLatin1StringView("--bonjour") && i + 1 < args.size())
            o.bonjourName = args[++i];
        else if (a == QLatin1StringView("--port"))
            port = numberIn(i, 1, 65535);
        else if (a == QLatin1StringView("--stall-limit"))
            o.stallLimitMs = numberIn(i, 1, std::numeric_limits<int>::max());
        else if (a == QLatin1StringView("--lpr") && i + 1 < args.size()) {
            o.printer.printerPort = PortLpr;
            o.printer.queueName = args[++i];
        } else if (a == QLatin1StringView("--lpr-user") && i + 1 < args.size())
            o.printer.lprUserID = args[++i];
        else if (a == QLatin1StringView("--zero-length"))
            o.printer.lprZeroLength = true;
        else if (a == QLatin1StringView("--usb-sharing"))
            usbSharing = true;
        else if (a == QLatin1StringView("--rp") && i + 1 < args.size())
            o.rp = args[++i];
        else if (a == QLatin1StringView("--media") && i + 1 < args.size())
            o.media = args[++i];
        else if (a == QLatin1StringView("--kind"))
            o.kind = number(i);
        else if (a == QLatin1StringView("--color"))
            o.job.color = true;
        else if (a == QLatin1StringView("--paper"))
            o.paper = number(i);
        else if (a == QLatin1StringView("--copies"))
            o.job.copies = numberIn(i, 1, std::numeric_limits<int>::max());
        else if (a == QLatin1StringView("--resolution"))
            o.resolution = numberIn(i, 1, oKarun::MaxResolution);
        else if (a == QLatin1StringView("--param") && args.value(i + 1).contains(u'=')) {
            const QString kv = args[++i];
            const qsizetype eq = kv.indexOf(u'=');
            o.overrides[kv.left(eq)] = parameterValue(kv.mid(eq + 1));
        } else if (const ContentMode *mode = contentModeForOption(a);
                   mode && !o.content && (!mode->takesText || i + 1 < args.size())) {
            o.content = mode;
            if (mode->takesText)
                o.text = args[++i];
        } else if (a == QLatin1StringView("--format"))
            o.format = number(i);
        else if (a == QLatin1StringView("--orientation"))
            o.orientation = number(i);
        else if (a == QLatin1StringView("--address-format"))
            o.addressFormat = numberIn(i, 0, 2);
        else if (a == QLatin1StringView("--title") && i + 1 < args.size())
            o.title = args[++i];
        else if (a == QLatin1StringView("--same-month"))
            o.sameMonth = true;
        else if (a == QLatin1StringView("--monday"))
            o.monday = true;
        else if (a == QLatin1StringView("--saturday-blue"))
            o.saturdayBlue = true;
        else if (a == QLatin1StringView("--test-pattern"))
            o.testPattern = true;
        else if (takeWebOption(args, i, o.web, ok) || takeMailOption(args, i, o.mail, ok))
            continue;
        else if (!a.startsWith(QLatin1StringView("--")))
            o.files << a;
        else
            ok = false;
    }
    const bool mailContent = o.content && o.content->printMode == ModeMail;
    if (o.content && !o.format)
        o.format = int(mailContent ? defaultMailFormat(o.mail) : o.content->formats.front());
    // A format belongs to a content option and must be one of its layouts.
    const bool formatOk =
        o.content ? *o.format >= 0 && std::ranges::count(o.content->formats, unsigned(*o.format)) > 0 : !o.format;
    const int destinations = int(address) + int(!o.bonjourName.isNull()) + int(!o.output.isNull());
    // Options that belong to one content.
    const unsigned mode = o.content ? unsigned(o.content->printMode) : ~0u; // no content, no mode
    unsigned year = 0, month = 0;
    const bool contentOk = (!o.addressFormat || mode == ModeContacts) &&
        (o.title.isNull() || mode == ModeMemo || mode == ModeWeb) &&
        (!(o.sameMonth || o.monday || o.saturdayBlue) || mode == ModeCalendar) &&
        (mode != ModeCalendar || parseCalendarMonth(o.text, year, month)) &&
        (mailContent ? mailFormatFits(o.mail, unsigned(*o.format)) : !o.mail.used());
    const bool wantsFiles = !o.content || o.content->takesFiles;
    const bool filesOk = wantsFiles ? o.files.isEmpty() == o.testPattern : o.files.isEmpty() && !o.testPattern;
    if (!ok || !formatOk || !contentOk || destinations != 1 || !filesOk || (!o.output.isNull() && o.kind == KindEscPR)) {
        err << kUsage;
        return false;
    }
    const bool lpr = o.printer.printerPort == PortLpr;
    if (usbSharing)
        o.printer.port9100Number = 10000; // the engine's port for the USB-sharing framing
    // The engine chooses the transport by port; a raw port outside its raw
    // range reaches the raw transport through the port override.
    const bool rawRange = port >= 9000 && port <= 9999;
    if (lpr || usbSharing || o.kind == KindPdf || (port != 0 && !rawRange))
        o.portOverride = port;
    else if (port != 0)
        o.printer.port9100Number = port;
    o.printer.kind = o.kind;
    if (o.resolution == 0)
        o.resolution = placedResolution(o.kind) > 0 ? placedResolution(o.kind) : oKarun::defaultResolution(o.kind);
    o.printer.resolution = o.resolution;
    choosePaper(o);
    o.job.mode = !o.content ? ModeContacts : o.mail.attachment ? ModeMailAttachment : o.content->printMode;
    o.job.format = unsigned(o.format.value_or(0));
    o.job.orientation = unsigned(o.orientation);
    // No one answers a stopped printer's alert here: the job goes as the
    // dialog sends it once the user chose to print anyway.
    o.job.connectionCheck = false;
    return true;
}

// The job's parameters: the dialog's dictionary, the --param entries over it.
QVariantMap jobParameters(const Options &o)
{
    QVariantMap params = printJobParameters(o.printer, o.job);
    for (auto it = o.overrides.cbegin(); it != o.overrides.cend(); ++it)
        params[it.key()] = it.value();
    return params;
}

// The printable area of the paper at the resolution, as the page renderer
// lays out a page of the format for the kind (the paper areas of Info.xml).
CGRect contentFor(int paperCode, int kind, int resolution, int orientation = 0, int format = 0)
{
    const PageGeometry page = computePageGeometry(paperAreaForCode(unsigned(paperCode)), unsigned(orientation), unsigned(format),
                                                  kind, resolution, false);
    return CGRectMake(0, 0, std::floor(page.contentRect.size.width), std::floor(page.contentRect.size.height));
}

// The time SOURCE_DATE_EPOCH gives (seconds since 1970, UTC), which the
// encoders that stamp their jobs with the time (the CPDL/Page job
// identifier) take instead of the clock, so that two runs of one job write
// the same bytes; none without it.
std::optional<QDateTime> fixedClock()
{
    bool ok = false;
    const qint64 seconds = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    return ok && seconds >= 0 ? std::optional(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC)) : std::nullopt;
}

// The engine's transports, or the file sink for every one with --output;
// --rp names the resource path of an address given without Bonjour;
// --stall-limit the transports' stall limit and the limit of an IPP reply;
// the encoders' clock stopped at a fixed time when there is one.
class OutputFactory : public PrintFactory {
public:
    OutputFactory(const Options &o, std::optional<QDateTime> clock)
        : m_port(o.portOverride), m_stallLimitMs(o.stallLimitMs), m_output(o.output), m_rp(o.rp), m_clock(std::move(clock))
    {
    }
    std::shared_ptr<Sender> makeTransport(const QString &className) override
    {
        if (!m_output.isNull())
            return std::make_shared<OutputFile>(m_output);
        auto transport = PrintFactory::makeTransport(className);
        if (auto *socket = dynamic_cast<SocketSender *>(transport.get())) {
            socket->setPortOverride(m_port);
            if (m_stallLimitMs > 0) {
                SocketTimeouts timeouts = socket->timeouts();
                timeouts.writeStallMs = m_stallLimitMs;
                if (dynamic_cast<ipp *>(socket))
                    timeouts.receiveTimeoutMs = m_stallLimitMs; // one receive of an IPP reply
                socket->setTimeouts(timeouts);
            }
        }
        return transport;
    }
    std::shared_ptr<Printer> makeEncoder(const QString &className, Sender *sender) override
    {
        if (!m_rp.isNull() && sender)
            sender->setrp(m_rp);
        auto encoder = PrintFactory::makeEncoder(className, sender);
        if (auto *stamped = dynamic_cast<PrinterCPDLPage *>(encoder.get()); stamped && m_clock)
            stamped->setClock([time = *m_clock] { return time; });
        if (auto *pdf = dynamic_cast<PrinterPDF *>(encoder.get()); pdf && m_stallLimitMs > 0)
            pdf->setReplyWaits(IppReplyWaits{.replyLimitMs = m_stallLimitMs});
        return encoder;
    }

private:
    int m_port;
    int m_stallLimitMs;
    QString m_output;
    QString m_rp;
    std::optional<QDateTime> m_clock;
};

// Contacts, memo or calendar settings into the renderer.
bool loadContent(const Options &o, DrawContents &renderer, QTextStream &err)
{
    switch (o.content->printMode) {
    case ModeContacts:
        return loadContacts(renderer, o.text, o.addressFormat.value_or(0),
                            drawOperationForFormat(unsigned(*o.format)).family == DrawOperation::AddressLabel, err);
    case ModeMemo:
        return loadMemo(renderer, o.text, o.title.isNull() ? QFileInfo(o.text).fileName() : o.title, err);
    case ModeCalendar: {
        unsigned year = 0, month = 0;
        parseCalendarMonth(o.text, year, month);
        renderer.setYear(year);
        renderer.setMonth(month);
        renderer.setSince(o.sameMonth ? 1 : 0);
        renderer.setFromMonday(o.monday);
        renderer.setSaturdayIsBlue(o.saturdayBlue);
        return true;
    }
    default:
        return true;
    }
}

} // namespace

void fitAllocatorToLimits()
{
    if (memoryLimits().addressSpace)
        mallopt(M_ARENA_MAX, 1);
}

bool isPrintJob(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--address")) || arguments.contains(QStringLiteral("--bonjour")) ||
        arguments.contains(QStringLiteral("--output"));
}

bool checkPrintJobArguments(const QStringList &arguments, QTextStream &err)
{
    Options o;
    return parse(arguments, o, err);
}

bool needsCapture(const QStringList &arguments)
{
    Options o;
    QString ignored;
    QTextStream err(&ignored);
    return parse(arguments, o, err) && capturedContent(o);
}

namespace {

// Pages drawn at another resolution than the one the kind's encoder places
// them at would print larger or smaller: refused.
bool checkResolution(const Options &o, QTextStream &err)
{
    const int placed = placedResolution(o.kind);
    if (placed == 0 || o.resolution == placed)
        return true;
    err << "printjob: the encoder of kind " << o.kind << " (" << printerKindRow(o.kind)->languageName << ") places its pages at "
        << placed << " dpi; drawn at " << o.resolution << " dpi they would print "
        << QString::number(double(o.resolution) / placed, 'g', 3) << " times their size\n";
    return false;
}

// What can be checked before the job connects: the resolution, the output
// file, the format on the printer, the contents' files. Every file the job
// reads is checked before any of them is opened; those it reads while it
// prints (pictures, a document printjob reads itself) go into `inputs`. False
// with a message in err.
bool checkJob(const Options &o, InputFiles &inputs, QTextStream &err)
{
    if (!checkResolution(o, err))
        return false;
    QString why;
    if (!o.output.isNull() && !OutputFile::usable(o.output, &why)) {
        err << "printjob: " << why << "\n";
        return false;
    }
    const bool contentFile = o.content &&
        (o.content->printMode == ModeContacts || o.content->printMode == ModeMemo || o.content->printMode == ModeMail);
    if (contentFile && !checkInputFile(o.text, err))
        return false;
    const bool webFile =
        o.content && QLatin1StringView(o.content->option) == QLatin1StringView("--web") && QUrl(o.text).isLocalFile();
    if (webFile && !checkInputFile(QUrl(o.text).toLocalFile(), err))
        return false;
    if (!o.web.passwordFile.isNull() && !checkInputFile(o.web.passwordFile, err))
        return false;
    // A missing document is named by the document's own check; one that is
    // there but no regular file (a device, a FIFO, a folder) is refused here.
    if (documentContent(o) && QFileInfo::exists(o.text) && !checkInputFile(o.text, err))
        return false;
    if (documentReadItself(o) && QFileInfo::exists(o.text) &&
        !inputs.add(o.text, WebFileManager::isImage(o.text) ? UIImage::kMaxFileBytes : PDFDocument::kMaxFileBytes, err))
        return false;
    return std::ranges::all_of(o.files, [&](const QString &file) { return inputs.add(file, UIImage::kMaxFileBytes, err); });
}

// A borderless layout turns the page for a picture wider than tall, which
// the encoders of some kinds cannot do: such a job would print unturned and
// cropped. A web content's pictures are not known before it is read or
// captured, so it is refused on such a printer whatever its pictures.
bool checkTurning(const Options &o, QTextStream &err)
{
    if (!o.format || engineLayoutForFormat(unsigned(*o.format)) == LayoutMargins || turnsPages(o.kind))
        return true;
    const auto wide = [](const QString &file) {
        const QSize upright = uprightSizeOf(file);
        return upright.width() > upright.height();
    };
    if (!webContent(o) && std::ranges::none_of(o.files, wide))
        return true;
    err << "printjob: format " << *o.format << " turns the page for a wide picture, which the encoder of kind " << o.kind
        << " cannot do\n";
    return false;
}

// What a job holds at once besides the program as it stands when the job
// is checked (its font configuration loaded) and what its inputs make it
// hold: the threads' stacks, a page's bands, its recording and a library's
// working memory (Poppler's, which ends the process when an allocation
// fails). Measured as the least address space under which each kind of job
// printed, less the program and its input: a test page 22 MB, PDFs of
// images 29 and 43 MB, a JPEG of 5000 x 5000 pixels 44 MB.
// Lower bounds, so that no job that would print is refused; a job that
// needs more and meets the limit fails with the reason.
constexpr uint64_t kAddressSpaceReserve = uint64_t(64) << 20;
constexpr uint64_t kDataReserve = uint64_t(64) << 20;
constexpr uint64_t kResidentReserve = uint64_t(48) << 20;
// printjob-capture as it stands when it checks its job, before its web
// engine starts: the web engine's libraries are mapped (about 280 MB of
// address space, 60 MB of data).
constexpr MemoryInUse kCaptureProgram{uint64_t(280) << 20, uint64_t(64) << 20};
// The web engine's page process reserves address space for its script
// engine far beyond what it uses: under a limit of 40 GB a page did not
// load ("stopped"), under 48 GB it did.
constexpr uint64_t kWebViewAddressSpace = uint64_t(48) << 30;

// What the job's inputs make it hold at once, at the least, and in words:
// each file it reads whole (a document, a picture as it decodes, the next
// page's picture decoding meanwhile, a mail, a vCard file), a memo's text
// beside its bytes (twice as many bytes, or more, in UTF-16).
struct InputsHeld {
    uint64_t bytes = 0;
    QStringList parts;
    void add(const QString &path, uint64_t times, const char *doing)
    {
        const uint64_t size = uint64_t(std::max<qint64>(0, QFileInfo(path).size())) * times;
        bytes += size;
        parts << QStringLiteral("%1 %2 %3").arg(megabytes(qint64(size)), QLatin1StringView(doing), path);
    }
};

InputsHeld inputsHeld(const Options &o)
{
    InputsHeld held;
    if (documentReadItself(o))
        held.add(o.text, 1, "to hold");
    else if (o.content && o.content->printMode == ModeMemo)
        held.add(o.text, 3, "to hold the text of");
    else if (o.content && (o.content->printMode == ModeMail || o.content->printMode == ModeContacts))
        held.add(o.text, 1, "to hold");
    // The largest two pictures: one prints while the next decodes.
    QStringList pictures = o.files;
    std::ranges::sort(pictures, [](const QString &a, const QString &b) { return QFileInfo(a).size() > QFileInfo(b).size(); });
    for (const QString &picture : pictures.mid(0, 2))
        held.add(picture, 1, "to decode");
    return held;
}

// A limit on the process's memory (its address space, its data, its
// cgroup's memory) that cannot hold what the job needs at the least
// refuses the job before it starts, with the reason: met halfway, it would
// end the job in a library that does not check its allocations, or leave
// it crawling at the limit.
bool checkMemoryLimits(const Options &o, QTextStream &err, const std::optional<MemoryInUse> &program = std::nullopt)
{
    const MemoryLimits limits = memoryLimits();
    if (!limits.addressSpace && !limits.data && !limits.cgroupLeft)
        return true;
    // A web view's page process (the web engine's own limit, not the job's).
    const bool webView = capturedContent(o) &&
        (o.content->printMode == ModeWeb || drawOperationForFormat(unsigned(*o.format)).family == DrawOperation::HtmlMail);
    if (webView && limits.addressSpace && *limits.addressSpace < kWebViewAddressSpace) {
        err << "printjob: the web engine that captures this job's pages needs about " << (kWebViewAddressSpace >> 30)
            << " GB of address space for its page process, more than the " << megabytes(qint64(*limits.addressSpace))
            << " that its address-space limit (RLIMIT_AS) leaves it\n";
        return false;
    }
    const InputsHeld held = inputsHeld(o);
    const MemoryInUse use = program.value_or(memoryInUse());
    const auto refuse = [&](const char *kind, uint64_t program, uint64_t reserve, uint64_t limit, const char *limitName) {
        const uint64_t need = program + reserve + held.bytes;
        if (need <= limit)
            return false;
        QStringList parts;
        if (program > 0)
            parts << megabytes(qint64(program)) + QStringLiteral(" for the program as it stands");
        parts << megabytes(qint64(reserve)) + QStringLiteral(" to draw its pages");
        parts << held.parts;
        err << "printjob: the job needs at least " << megabytes(qint64(need)) << " of " << kind << " ("
            << parts.join(QStringLiteral(", ")) << "), more than the " << megabytes(qint64(limit)) << " that " << limitName
            << " leaves it\n";
        return true;
    };
    return !(limits.addressSpace &&
             refuse("address space", use.addressSpace, kAddressSpaceReserve, *limits.addressSpace,
                    "its address-space limit (RLIMIT_AS)")) &&
        !(limits.data && refuse("data", use.data, kDataReserve, *limits.data, "its data limit (RLIMIT_DATA)")) &&
        !(limits.cgroupLeft && refuse("memory", 0, kResidentReserve, *limits.cgroupLeft, "its cgroup's memory limit"));
}

CaptureRequest captureRequest(const Options &o)
{
    CaptureRequest r;
    r.mail = o.content->printMode == ModeMail;
    r.document = documentContent(o);
    r.address = o.text;
    r.format = unsigned(*o.format);
    r.area = contentFor(o.paper, o.kind, o.resolution, o.orientation, *o.format).size;
    r.cover = engineLayoutForFormat(r.format) != 0;
    r.web = o.web;
    r.web.title = o.title;
    r.mailOptions = o.mail;
    return r;
}

} // namespace

namespace {

int runJob(const QStringList &arguments, QTextStream &out, QTextStream &err, const CapturedPagesMaker &capture)
{
    Options o;
    InputFiles inputs;
    if (!parse(arguments, o, err) || !checkJob(o, inputs, err) || !checkTurning(o, err))
        return 2;
    // Under a memory limit the font configuration is loaded first, while
    // the inputs take nothing yet: fontconfig does not check its
    // allocations, and met by a limit it ends the process (a job that
    // draws no text loads it all the same then, some milliseconds).
    if (const MemoryLimits limits = memoryLimits(); limits.addressSpace || limits.data || limits.cgroupLeft)
        QFontDatabase::families();
    if (!checkMemoryLimits(o, err))
        return PrintResult::OutOfMemory;
    // A job takes and lets go of the same large blocks page after page (a
    // page's pictures, its recording): kept in the heap, each page reuses
    // the memory of the one before instead of fresh pages that the kernel
    // clears (memory the job holds at its peak anyway).
    mallopt(M_MMAP_THRESHOLD, kReusedBlockBytes);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
    // Every run keeps what it stores (pictures, captures, settings) in a home
    // of its own, so that it never touches a running application's, unless
    // TIDEWREN_HOME names one; the contents read from one file (contacts,
    // memos, web pages, documents, mails) have one of their own in any case.
    QTemporaryDir privateHome;
    const PrivateHomeShown shown(privateHome.path());
    if (qEnvironmentVariableIsEmpty("TIDEWREN_HOME") || (o.content && !o.content->takesFiles))
        qputenv("TIDEWREN_HOME", privateHome.path().toUtf8());
    PrintJobPages pages(o.files, o.testPattern, contentFor(o.paper, o.kind, o.resolution), o.resolution, bandsRunDown(o));
    PhotoPages photos;
    std::unique_ptr<CapturedPages> captured;
    if (documentReadItself(o)) {
        captured = std::make_unique<DocumentPages>(captureRequest(o));
        if (!captured->prepare(err))
            return 2;
    } else if (capturedContent(o)) {
        if (!capture) {
            err << "printjob: web pages, documents and mails print through printjob-capture\n";
            return 2;
        }
        captured = capture(captureRequest(o));
        // An empty page or document has nothing to print, as a page that draws nothing.
        if (!captured->prepare(err))
            return captured->renderer().webShowsNothing() ? PrintResult::NothingDrawn : 2;
    } else if (o.content ? !photos.load(o.files, contentFor(o.paper, o.kind, o.resolution, o.orientation, *o.format).size,
                                        engineLayoutForFormat(unsigned(*o.format)) != 0, err)
                         : !pages.load(err)) {
        return 2;
    }
    if (o.content && !captured) {
        // Cancel stops a contacts import at its next card.
        const CancelOnSignal stopImport([] { AddressBook::stopImports(); });
        if (!loadContent(o, photos.renderer(), err))
            return 2;
    }
    if (!o.bonjourName.isNull()) {
        const QVariantMap service = findBonjourService(o.bonjourName);
        if (service.isEmpty()) {
            err << "printjob: no printer service named " << o.bonjourName << "\n";
            return PrintResult::Unreachable;
        }
        o.printer.bonjourMode = true;
        o.printer.bonjourDict = service;
        o.job.printerName = o.bonjourName;
    }
    o.job.isPDF = captured && WebFileManager::isPDF(captured->renderer().url());
    const QVariantMap params = jobParameters(o);
    if (captured)
        captured->configure(params);
    else if (o.content)
        photos.configure(params, o.content->printMode == ModeCard ? o.text : QString());
    DrawContents *renderer = captured ? &captured->renderer() : o.content ? &photos.renderer() : nullptr;
    oKarunDraw *source = renderer ? static_cast<oKarunDraw *>(renderer) : &pages;
    const DrawCallback callback = renderer ? renderer->callback() : DrawCallback([&pages](CGContext &c) { pages.draw(c); });

    oKarun engine;
    const std::optional<QDateTime> clock = fixedClock();
    if (o.portOverride > 0 || o.stallLimitMs > 0 || !o.output.isNull() || !o.rp.isNull() || clock)
        engine.setFactory(std::make_shared<OutputFactory>(o, clock));
    int result = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification,
        [&result](const Notification &n) {
            const int code = n.object.toInt();
            dispatchToMain(QCoreApplication::instance(), [&result, code] {
                result = code;
                QCoreApplication::exit(0);
            });
        },
        &engine);
    // A job whose input changes under it stops at the next look and fails.
    QString changedInput;
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        if (changedInput.isEmpty()) {
            changedInput = inputs.changed();
            if (!changedInput.isEmpty())
                engine.printCancel();
        }
        if (engine.pageProgress() < 0)
            out << "Connecting...\n";
        else
            out << "page " << engine.printPageNumber() << " (" << int(engine.pageProgress() * 100) << "%), band "
                << int(std::max(0.0f, engine.jobProgress()) * 100) << "%\n";
        out.flush();
    });
    if (!engine.doPrint(params, source, callback)) {
        err << "printjob: a job is already running\n";
        return 1;
    }
    const CancelOnSignal cancelOnSignal([&engine] { engine.printCancel(); });
    progress.start(500);
    QCoreApplication::exec();
    // Also when it changed after the last look: what was sent is not the
    // file. A job that failed while its input changed failed for that
    // change (a document cut short has fewer pages, or none, to print).
    if (changedInput.isEmpty() && result != PrintResult::Cancelled)
        changedInput = inputs.changed();
    if (!changedInput.isEmpty())
        result = PrintResult::PageNotWhole;
    // A page that failed because memory ran short says so (runPrintJob).
    else if (result != PrintResult::Completed && result != PrintResult::Cancelled && !memoryShort().isEmpty())
        result = PrintResult::OutOfMemory;
    out << "result " << result << "\n";
    if (!changedInput.isEmpty())
        err << "printjob: " << changedInput << " changed while the job printed it\n";
    else if (result != PrintResult::Completed)
        err << "printjob: " << engine.failureReason() << "\n";
    return result;
}

} // namespace

bool checkCaptureMemory(const QStringList &arguments, QTextStream &err)
{
    Options o;
    QString ignored;
    QTextStream quiet(&ignored);
    return !parse(arguments, o, quiet) || checkMemoryLimits(o, err, kCaptureProgram);
}

int runPrintJob(const QStringList &arguments, QTextStream &out, QTextStream &err, const CapturedPagesMaker &capture)
{
    // What the job says is held until it ends: when memory ran short (an
    // allocation that failed, in proportion to an input), that is said
    // instead of what the failure looked like further on ("cannot open the
    // document"), with the status of its own. The job's private home is
    // removed as the job returns, however it returns.
    takeMemoryShort();
    QString said;
    int status = 2;
    {
        QTextStream held(&said);
        try {
            status = runJob(arguments, out, held, capture);
        } catch (const std::bad_alloc &) {
            noteMemoryShort(QStringLiteral("preparing the job"));
        }
    }
    const QString memory = takeMemoryShort();
    if (memory.isEmpty() || status == PrintResult::Completed || status == PrintResult::Cancelled) {
        err << said;
        return status;
    }
    err << "printjob: " << memory << "\n";
    return PrintResult::OutOfMemory;
}

} // namespace tw
