#include "PrintJob.h"

#include "Discover.h"
#include "PhotoPages.h"
#include "WebPages.h"

#include "engine/transport/SocketSender.h"
#include "engine/transport/file.h"
#include "engine/job/PrintResult.h"
#include "engine/job/PrinterKind.h"
#include "engine/job/oKarun.h"
#include "platform/core/NotificationCenter.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIImage.h"
#include "render/PageLayout.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tw {

namespace {

const char *const kUsage =
    "usage: printjob --address A [--port P] [--lpr QUEUE [--lpr-user U] [--zero-length] | --usb-sharing]\n"
    "                --kind K [--color] [--paper CODE]\n"
    "                [--copies N] [--resolution DPI] [--param KEY=VALUE ...] (--test-pattern | FILE...)\n"
    "                [--photos | --card TEXT] [--format N] [--orientation 0|1]   FILEs through the page renderer:\n"
    "                --photos in a photo layout (0 to 21, 300, 301; default 0), --card as greeting cards\n"
    "                with the message TEXT (500 to 512; default 500)\n"
    "                [--web URL | --document FILE] [--format 600..611] [--title T] [--zoom 0..3]\n"
    "                [--viewport WxH] [--load-timeout S] [--password-file F]   a web page captured in an\n"
    "                offscreen web view (a 768x1024 screen by default), or a PDF or image file\n"
    "       printjob --bonjour NAME ... prints to the printer service of that name (browsed for 5 s)\n"
    "       printjob --output FILE ... writes the job's bytes into FILE instead of a printer\n"
    "  --port P: the raw port; with --lpr or --usb-sharing, the port of the LPR daemon or of the\n"
    "    USB-sharing device instead of 515 or 10000\n"
    "  --output FILE: not for kind 3, whose library opens its own connection\n"
    "  exits with the job's result code (0 done, -1 cancelled, -2 unreachable, -3 communication failure)\n";

// Pages of image files, each fitted to the content rectangle, or one page of
// a test pattern; drawn in device pixels at the job's resolution.
class PrintJobPages : public oKarunDraw {
public:
    PrintJobPages(const QStringList &files, bool testPattern, CGRect content, int resolution)
        : m_files(files), m_testPattern(testPattern), m_scale(float(resolution) / 300.0f)
    {
        setContentRect(content);
        setDrawImageRectArray(&m_imageRect);
    }

    bool load(QTextStream &err)
    {
        for (const QString &path : m_files) {
            const UIImage image = UIImage::imageWithContentsOfFile(path);
            if (image.uprightImage().isNull()) {
                err << "printjob: cannot read the image " << path << "\n";
                return false;
            }
            m_images.push_back(image.uprightImage());
        }
        return true;
    }

    void beginJob() override { m_page = 0; }
    void beginPage() override
    {
        if (m_testPattern) {
            setDrawImageCount(0);
            return;
        }
        m_imageRect = fittedRect(m_images[size_t(m_page)].size());
        setDrawImageCount(1);
    }
    void endPage() override { ++m_page; }
    bool isEndPage() override { return m_page >= int(pageNumber()); }
    unsigned pageNumber() override { return m_testPattern ? 1 : unsigned(m_images.size()); }

    void draw(CGContext &c)
    {
        const CGRect content = contentRect();
        c.setFillColor(1, 1);
        c.fillRect(CGRectMake(0, 0, content.size.width, content.size.height));
        if (m_testPattern)
            drawTestPattern(c);
        else
            c.drawImage(m_imageRect, m_images[size_t(m_page)]);
    }

private:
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
    float m_scale;
    std::vector<QImage> m_images;
    CGRect m_imageRect = CGRectZero;
    int m_page = 0;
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

struct Options {
    QVariantMap params;
    int portOverride = 0;   // --port with --lpr or --usb-sharing, or raw outside 9000-9999
    QString output;         // --output
    QString bonjourName;
    QStringList files;
    bool testPattern = false;
    int kind = KindPostScript;
    int paper = 0;
    int resolution = 0;
    const ContentMode *content = nullptr;   // --photos, --card
    QString text;                           // --card's message, --web's address, --document's file
    WebJobOptions web;
    std::optional<int> format;              // none: the content's first format
    int orientation = 0;
};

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
    o.params[oKarunKey::PrinterPort] = 1;
    o.params[oKarunKey::Port9100Number] = 9100;
    int port = 0;
    bool usbSharing = false;
    for (qsizetype i = 0; i < args.size() && ok; ++i) {
        const QString &a = args[i];
        if (a == QLatin1StringView("--address") && i + 1 < args.size())
            o.params[oKarunKey::PrinterAddress] = args[++i];
        else if (a == QLatin1StringView("--output") && i + 1 < args.size())
            o.output = args[++i];
        else if (a == QLatin1StringView("--bonjour") && i + 1 < args.size())
            o.bonjourName = args[++i];
        else if (a == QLatin1StringView("--port"))
            port = numberIn(i, 1, 65535);
        else if (a == QLatin1StringView("--lpr") && i + 1 < args.size()) {
            o.params[oKarunKey::PrinterPort] = 0;
            o.params[oKarunKey::QueueName] = args[++i];
        } else if (a == QLatin1StringView("--lpr-user") && i + 1 < args.size())
            o.params[oKarunKey::LPRUserID] = args[++i];
        else if (a == QLatin1StringView("--zero-length"))
            o.params[oKarunKey::LPRZeroLength] = true;
        else if (a == QLatin1StringView("--usb-sharing"))
            usbSharing = true;
        else if (a == QLatin1StringView("--kind"))
            o.kind = number(i);
        else if (a == QLatin1StringView("--color"))
            o.params[oKarunKey::Color] = true;
        else if (a == QLatin1StringView("--paper"))
            o.paper = number(i);
        else if (a == QLatin1StringView("--copies"))
            o.params[oKarunKey::InformationCopies] = numberIn(i, 1, std::numeric_limits<int>::max());
        else if (a == QLatin1StringView("--resolution"))
            o.resolution = numberIn(i, 1, oKarun::MaxResolution);
        else if (a == QLatin1StringView("--param") && args.value(i + 1).contains(u'=')) {
            const QString kv = args[++i];
            const qsizetype eq = kv.indexOf(u'=');
            o.params[kv.left(eq)] = parameterValue(kv.mid(eq + 1));
        } else if (const ContentMode *mode = contentModeForOption(a); mode && !o.content
                   && (!mode->takesText || i + 1 < args.size())) {
            o.content = mode;
            if (mode->takesText)
                o.text = args[++i];
        } else if (a == QLatin1StringView("--format"))
            o.format = number(i);
        else if (a == QLatin1StringView("--orientation"))
            o.orientation = number(i);
        else if (a == QLatin1StringView("--test-pattern"))
            o.testPattern = true;
        else if (takeWebOption(args, i, o.web, ok))
            continue;
        else if (!a.startsWith(QLatin1StringView("--")))
            o.files << a;
        else
            ok = false;
    }
    if (o.content && !o.format)
        o.format = int(o.content->formats.front());
    // A format belongs to a content option and must be one of its layouts.
    const bool formatOk = o.content ? *o.format >= 0 && std::ranges::count(o.content->formats, unsigned(*o.format)) > 0
                                    : !o.format;
    const int destinations = int(o.params.contains(oKarunKey::PrinterAddress)) + int(!o.bonjourName.isNull())
                             + int(!o.output.isNull());
    const bool filesOk = !o.content || o.content->takesFiles ? o.files.isEmpty() == o.testPattern
                                                             : o.files.isEmpty() && !o.testPattern;
    if (!ok || !formatOk || destinations != 1 || !filesOk
        || (!o.output.isNull() && o.kind == KindEscPR)) {
        err << kUsage;
        return false;
    }
    const bool lpr = o.params.value(oKarunKey::PrinterPort).toInt() == 0;
    if (usbSharing)
        o.params[oKarunKey::Port9100Number] = 10000;   // the engine's port for the USB-sharing framing
    // The engine chooses the transport by port; a raw port outside its raw
    // range reaches the raw transport through the port override.
    const bool rawRange = port >= 9000 && port <= 9999;
    if (lpr || usbSharing || (port != 0 && !rawRange))
        o.portOverride = port;
    else if (port != 0)
        o.params[oKarunKey::Port9100Number] = port;
    o.params[oKarunKey::PrinterKind] = o.kind;
    o.params[oKarunKey::PaperCode] = o.paper;
    if (o.resolution == 0)
        o.resolution = oKarun::defaultResolution(o.kind);
    o.params[oKarunKey::Resolution] = o.resolution;
    return true;
}

// The printable area of the paper at the resolution, as the page renderer
// lays out a portrait page for the kind (the paper areas of Info.xml).
CGRect contentFor(int paperCode, int kind, int resolution)
{
    const PageGeometry page = computePageGeometry(paperAreaForCode(unsigned(paperCode)), 0, 0, kind, resolution, false);
    return CGRectMake(0, 0, std::floor(page.contentRect.size.width), std::floor(page.contentRect.size.height));
}

// The engine's transports, or the file sink for every one with --output.
class OutputFactory : public PrintFactory {
public:
    OutputFactory(int portOverride, const QString &output) : m_port(portOverride), m_output(output) {}
    std::shared_ptr<Sender> makeTransport(const QString &className) override
    {
        if (!m_output.isNull())
            return std::make_shared<file>(m_output);
        auto transport = PrintFactory::makeTransport(className);
        if (auto *socket = dynamic_cast<SocketSender *>(transport.get()))
            socket->setPortOverride(m_port);
        return transport;
    }

private:
    int m_port;
    QString m_output;
};

} // namespace

bool isPrintJob(const QStringList &arguments)
{
    return arguments.contains(QStringLiteral("--address")) || arguments.contains(QStringLiteral("--bonjour"))
           || arguments.contains(QStringLiteral("--output"));
}

int runPrintJob(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    Options o;
    if (!parse(arguments, o, err))
        return 2;
    PrintJobPages pages(o.files, o.testPattern, contentFor(o.paper, o.kind, o.resolution), o.resolution);
    PhotoPages photos;
    WebJobPages web;
    const bool webContent = o.content && o.content->printMode == 6;
    if (webContent ? !web.prepare(QLatin1StringView(o.content->option) == QLatin1StringView("--document"), o.text, o.web, err)
                   : o.content ? !photos.load(o.files, err) : !pages.load(err))
        return 2;
    if (!o.bonjourName.isNull()) {
        const QVariantMap service = findBonjourService(o.bonjourName);
        if (service.isEmpty()) {
            err << "printjob: no printer service named " << o.bonjourName << "\n";
            return PrintResult::Unreachable;
        }
        o.params[oKarunKey::BonjourMode] = true;
        o.params[oKarunKey::BonjourInformation] = service;
    }
    if (webContent)
        web.configure(o.params, unsigned(*o.format), unsigned(o.orientation));
    else if (o.content)
        photos.configure(o.params, *o.content, unsigned(*o.format), unsigned(o.orientation), o.text);
    DrawContents *renderer = webContent ? &web.renderer() : o.content ? &photos.renderer() : nullptr;
    oKarunDraw *source = renderer ? static_cast<oKarunDraw *>(renderer) : &pages;
    const DrawCallback callback =
        renderer ? renderer->callback() : DrawCallback([&pages](CGContext &c) { pages.draw(c); });

    oKarun engine;
    if (o.portOverride > 0 || !o.output.isNull())
        engine.setFactory(std::make_shared<OutputFactory>(o.portOverride, o.output));
    int result = 0;
    auto token = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification,
        [&result](const Notification &n) {
            const int code = n.object.toInt();
            dispatchToMain([&result, code] {
                result = code;
                QCoreApplication::exit(0);
            });
        },
        &engine);
    QTimer progress;
    QObject::connect(&progress, &QTimer::timeout, [&] {
        if (engine.pageProgress() < 0)
            out << "Connecting...\n";
        else
            out << "page " << engine.printPageNumber() << " (" << int(engine.pageProgress() * 100) << "%), band "
                << int(std::max(0.0f, engine.jobProgress()) * 100) << "%\n";
        out.flush();
    });
    if (!engine.doPrint(o.params, source, callback)) {
        err << "printjob: a job is already running\n";
        return 1;
    }
    progress.start(500);
    QCoreApplication::exec();
    out << "result " << result << "\n";
    return result;
}

} // namespace tw
