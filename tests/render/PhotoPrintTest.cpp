// Photos of solid colours printed through the engine as PostScript to a
// loopback raw port; Ghostscript renders what arrived, and every photo's
// colour must fill the rectangle the layout recorded, with white elsewhere.
#include "engine/job/oKarun.h"
#include "platform/core/NotificationCenter.h"
#include "render/DrawContents.h"
#include "render/PageLayout.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace tw;

namespace {

// A raw printer port on 127.0.0.1 that keeps everything one connection
// sends. Raw printing goes to ports 9000 to 9999, so it takes a free one there.
class RawPort {
public:
    RawPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int start = int(::getpid() % 1000);
        for (int i = 0; i < 1000 && m_port == 0; ++i) {
            sockaddr_in addr{};
            addr.sin_family = AF_INET;
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            addr.sin_port = htons(uint16_t(9000 + (start + i) % 1000));
            if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) == 0 && ::listen(m_fd, 1) == 0)
                m_port = ntohs(addr.sin_port);
        }
        if (m_port == 0)
            return;
        m_thread = std::thread([this] {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) != 1)
                return;
            const int conn = ::accept(m_fd, nullptr, nullptr);
            if (conn < 0)
                return;
            char buf[65536];
            for (ssize_t n; (n = ::read(conn, buf, sizeof buf)) > 0;)
                m_bytes.append(buf, int(n));
            ::close(conn);
        });
    }
    ~RawPort()
    {
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
    }
    int port() const { return m_port; }
    // Waits for the sender to close, then answers what it sent.
    QByteArray bytes()
    {
        if (m_thread.joinable())
            m_thread.join();
        return m_bytes;
    }

private:
    int m_fd = -1;
    int m_port = 0;
    std::thread m_thread;
    QByteArray m_bytes;
};

// The renderer, remembering what each page placed where.
class RecordingRenderer : public DrawContents {
public:
    struct PageRecord {
        std::vector<CGRect> rects;
        std::vector<int> positions;   // which picture of `images` each rect shows
    };
    void endPage() override
    {
        PageRecord page;
        for (unsigned k = 0; k < drawImageCount(); ++k)
            page.rects.push_back(drawImageRectArray()[k]);
        pages.push_back(page);
        DrawContents::endPage();
    }
    std::vector<PageRecord> pages;
};

struct Photo {
    QColor color;
    QSize size;
};

const int kMargin = 60;   // where the PostScript encoder puts the content's top left, in dots at 300 dpi

int runJob(DrawContents &renderer, int port)
{
    std::atomic<int> result{1};
    NotificationCenter::Token token = NotificationCenter::defaultCenter().addObserver(
        oKarunCompleteNotification, [&](const Notification &n) { result = n.object.toInt(); });
    oKarun engine;
    const QVariantMap params = {
        {oKarunKey::PrinterAddress, "127.0.0.1"}, {oKarunKey::PrinterPort, 1}, {oKarunKey::Port9100Number, port},
        {oKarunKey::PrinterKind, 4}, {oKarunKey::Color, true}, {oKarunKey::PaperCode, 0},
        {oKarunKey::Orientation, int(renderer.orientation())}, {oKarunKey::Format, int(renderer.format())},
        {"oKarun Resolution", 300},
    };
    renderer.beginJob();   // as the print dialog does before it starts the job
    if (!engine.doPrint(params, &renderer, renderer.callback()))
        return 99;
    for (int i = 0; i < 1200 && result == 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return result;
}

QList<QImage> ghostscript(const QByteArray &postscript)
{
    QTemporaryDir dir;
    QFile ps(dir.filePath("job.ps"));
    ps.open(QIODevice::WriteOnly);
    ps.write(postscript);
    ps.close();
    QByteArray out;
    const int rc = test::run("gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=png16m", "-r300",
                                    "-sOutputFile=" + dir.filePath("page%02d.png"), ps.fileName()},
                             &out);
    EXPECT_EQ(rc, 0) << out.toStdString();
    QList<QImage> pages;
    for (const QString &name : QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name))
        pages << QImage(dir.filePath(name)).convertToFormat(QImage::Format_RGB32);
    return pages;
}

// A content rectangle (y up) as Ghostscript pixels of the page (y down).
QRect onPage(CGRect r, float contentHeight)
{
    const QRectF f(kMargin + r.origin.x, kMargin + contentHeight - r.origin.y - r.size.height, r.size.width,
                   r.size.height);
    return QRect(QPoint(int(std::floor(f.left())), int(std::floor(f.top()))),
                 QPoint(int(std::ceil(f.right())) - 1, int(std::ceil(f.bottom())) - 1));
}

bool close(QRgb a, QColor b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance
        && std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Every pixel of each rect (less 2 pixels on each side) has its photo's
// colour; every pixel outside the rects (and the allowed lines), grown by 2,
// is white.
void checkPage(const QImage &page, const std::vector<std::pair<QRect, QColor>> &photos, const std::vector<QRect> &lines)
{
    QImage mask(page.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const auto &[rect, color] : photos) {
        const QRect inside = rect.adjusted(2, 2, -2, -2).intersected(page.rect());
        int wrong = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x)
                wrong += !close(page.pixel(x, y), color, 12);
        EXPECT_EQ(wrong, 0) << "photo " << color.name().toStdString() << " at " << rect.x() << "," << rect.y();
        const QRect grown = rect.adjusted(-2, -2, 2, 2).intersected(page.rect());
        for (int y = grown.top(); y <= grown.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + grown.left(), grown.width(), 255);
    }
    for (const QRect &line : lines) {
        const QRect grown = line.adjusted(-3, -3, 3, 3).intersected(page.rect());
        for (int y = grown.top(); y <= grown.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + grown.left(), grown.width(), 255);
    }
    int notWhite = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            notWhite += mask.scanLine(y)[x] == 0 && !close(page.pixel(x, y), Qt::white, 6);
    EXPECT_EQ(notWhite, 0);
}

// The four sides of a rectangle as thin rectangles.
std::vector<QRect> outline(QRect r)
{
    return {QRect(r.left(), r.top(), r.width(), 1), QRect(r.left(), r.bottom(), r.width(), 1),
            QRect(r.left(), r.top(), 1, r.height()), QRect(r.right(), r.top(), 1, r.height())};
}

void printAndCheck(unsigned format, const std::vector<Photo> &photos, size_t expectedPages)
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    QStringList keys;
    for (const Photo &p : photos) {
        QImage img(p.size, QImage::Format_RGB32);
        img.fill(p.color);
        keys << store->addImage(UIImage(img), UIImage());
    }
    RecordingRenderer renderer;
    renderer.setTmpFile(store);
    renderer.setImages(keys);
    renderer.setFormat(format);
    renderer.setPaperCode(0);
    renderer.setResolution(300);
    renderer.setPrinterKind(4);
    renderer.setColor(true);

    RawPort printer;
    ASSERT_GT(printer.port(), 0);
    ASSERT_EQ(runJob(renderer, printer.port()), 0);
    const QList<QImage> pages = ghostscript(printer.bytes());
    ASSERT_EQ(size_t(pages.size()), expectedPages);
    ASSERT_EQ(renderer.pages.size(), expectedPages);

    const float ch = renderer.contentRect().size.height;
    const QRect content = onPage(renderer.contentRect(), ch);
    size_t next = 0;   // photos go onto the pages in order
    for (size_t p = 0; p < expectedPages; ++p) {
        SCOPED_TRACE(testing::Message() << "format " << format << " page " << p);
        std::vector<std::pair<QRect, QColor>> expected;
        std::vector<QRect> lines;
        for (const CGRect &r : renderer.pages[p].rects)
            expected.emplace_back(onPage(r, ch).intersected(content), photos[next++].color);
        if (format == 1) {   // the index sheet's frame and boxes
            const IndexSheet sheet = indexSheetGeometry(renderer.pageRect(), 0, 300);
            for (QRect l : outline(onPage(renderer.pageRect(), ch)))
                lines.push_back(l);
            for (size_t i = p * 12; i < std::min(photos.size(), p * 12 + 12); ++i)
                for (QRect l : outline(onPage(indexBoxRect(sheet, renderer.pageRect(), int(i)), ch)))
                    lines.push_back(l);
        }
        checkPage(pages[int(p)], expected, lines);
    }
    EXPECT_EQ(next, photos.size());
}

const QColor kRed(220, 30, 30), kGreen(30, 160, 60), kBlue(40, 60, 200), kOrange(240, 150, 20);

} // namespace

TEST(PhotoPrint, OnePhotoAPageThroughGhostscript)
{
    printAndCheck(0, {{kRed, {300, 400}}, {kBlue, {400, 300}}}, 2);
}

TEST(PhotoPrint, IndexSheetThroughGhostscript)
{
    printAndCheck(1, {{kRed, {300, 400}}, {kGreen, {400, 300}}, {kBlue, {300, 300}}, {kOrange, {400, 200}}}, 1);
}

TEST(PhotoPrint, TwoUpThroughGhostscript)
{
    printAndCheck(21, {{kRed, {300, 400}}, {kGreen, {400, 300}}, {kBlue, {400, 300}}}, 2);
}

TEST(PhotoPrint, BorderlessThroughGhostscript)
{
    printAndCheck(300, {{kOrange, {300, 400}}}, 1);
}

TEST(PhotoPrint, PrintjobPrintsPhotoLayouts)
{
    QTemporaryDir dir;
    QStringList files;
    for (const QColor &c : {kRed, kGreen, kBlue}) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(c);
        files << dir.filePath(c.name().mid(1) + ".jpg");
        ASSERT_TRUE(img.save(files.last(), "JPEG", 100));
    }
    RawPort printer;
    ASSERT_GT(printer.port(), 0);
    QByteArray out;
    const int rc = test::run(test::buildDir() + "/tools/printjob/printjob",
                             QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind",
                                         "4", "--color", "--photos", "--format", "21"}
                                 + files,
                             &out);
    ASSERT_EQ(rc, 0) << out.toStdString();
    const QList<QImage> pages = ghostscript(printer.bytes());
    ASSERT_EQ(pages.size(), 2);
    // Two a page on A4: the halves' centres, 60 dots in from the paper's top left.
    const QPoint upper(kMargin + 2360 / 2, kMargin + 3388 / 4), lower(kMargin + 2360 / 2, kMargin + 3 * 3388 / 4);
    EXPECT_TRUE(close(pages[0].pixel(upper), kRed, 12));
    EXPECT_TRUE(close(pages[0].pixel(lower), kGreen, 12));
    EXPECT_TRUE(close(pages[1].pixel(upper), kBlue, 12));
    EXPECT_TRUE(close(pages[1].pixel(lower), Qt::white, 6));
}
