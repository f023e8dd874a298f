// Mail pages drawn into bitmaps: the header block's lines and rule, the page
// number, the attachment name per format, the plain-text windows on several
// papers, and the attachment rectangles, at 150 dpi.
#include "platform/core/LocalizedStrings.h"
#include "render/DrawContents.h"
#include "render/PlainMailLayout.h"
#include "render/WebLayout.h"
#include "stores/WebFileManager.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

const int kR = 150;
const float kPt = kR / 72.0f;

// Lays out and draws one sheet in the order a job does: page, job, page start, callback. endPage
// is left to the caller, so the sheet's items can still be read afterwards.
void drawSheet(DrawContents &dc, unsigned counter, QImage *out = nullptr)
{
    dc.setPage(counter);
    dc.beginJob();
    dc.beginPage();
    // Read after beginJob and beginPage, so that the bitmap gets the size of the page as set up
    // for this job.
    const CGSize size = dc.contentRect().size;
    QImage image(int(size.width), int(size.height), QImage::Format_RGB32);
    // Black on purpose: white found later in the image must have been painted by the page itself.
    image.fill(Qt::black);
    // The context draws straight into the image's own pixels, which is why the image is handed out
    // after the callback has run.
    auto ctx =
        CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
    dc.callback()(*ctx);
    if (out)
        *out = image;
}

// The texts the page laid out at x (points; and of that width when given), by their box's top in points.
std::map<int, QString> textsAt(const DrawContents &dc, float x, float width = -1)
{
    // The key is the top rounded to whole points, so an item at 41.67 pixels is found under 20.
    // Positions may be off by less than half a pixel. Of two texts with the same rounded top the
    // later one replaces the earlier.
    std::map<int, QString> out;
    for (const PageItem &item : dc.pageItems()->items())
        if (item.kind == PageItem::Text && std::abs(item.rect.origin.x - x * kPt) < 0.5f &&
            (width < 0 || std::abs(item.rect.size.width - width * kPt) < 0.5f))
            out[int(std::lround(item.rect.origin.y / kPt))] = item.text;
    return out;
}

// Gives the first line item of the page, or null when it has none. The pointer leads into the item
// list of dc, so a caller has to be done with it before the next sheet is drawn.
const PageItem *rule(const DrawContents &dc)
{
    for (const PageItem &item : dc.pageItems()->items())
        if (item.kind == PageItem::Line)
            return &item;
    return nullptr;
}

MailHeaderPtr header(const QString &subject, bool dated)
{
    MailHeader h;
    h.from = {"Ann <ann@example.org>"};
    h.to = {"a@example.org", "b@example.org", "c@example.org"};
    h.subject = subject;
    // The time is set as local time and stored as UTC, so the block shows 09:05 in whatever time
    // zone the test runs. An undated header keeps a null date.
    if (dated)
        h.date = QDateTime(QDate(2026, 12, 13), QTime(9, 5), Qt::LocalTime).toUTC();
    return std::make_shared<const MailHeader>(h);
}

QString numberedLines(int count, int first = 0)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("Line %1").arg(first + i);
    return lines.join(u'\n');
}

void writePdf(const QString &path, int pages, QColor colour)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    // Declared after the writer and so destroyed before it, which ends the painting and completes
    // the file by the time the function returns.
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        // The writer is already on its first page when painting begins; a newPage() for page 0
        // would put an empty page in front.
        if (i)
            writer.newPage();
        p.fillRect(QRect(0, 0, writer.width(), writer.height()), colour);
    }
}

} // namespace

TEST(MailPageHeader, LinesOfTheBlock)
{
    struct Case {
        const char *name;
        MailHeaderPtr header;
        // Expected values by their top in points. A field without a value has no entry, as 44 in
        // the undated case, although its label is still expected.
        std::map<int, QString> values;
    };
    const Case cases[] = {
        {"everything",
         header("Lunch", true),
         {{20, "Ann <ann@example.org>"},
          {32, "Lunch"},
          {44, "26/12/13 09:05"},
          {56, "a@example.org,b@example.org,c@example.org"}}},
        {"no subject, no date",
         header(QString(), false),
         {{20, "Ann <ann@example.org>"},
          {32, localizedString("< No Sbject >")},
          {56, "a@example.org,b@example.org,c@example.org"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DrawContents dc;
        dc.setResolution(kR);
        dc.setFormat(700);
        dc.setHeader(c.header);
        // Long enough to need several sheets, so that the total in the page number is more than 1.
        dc.setPlainText(numberedLines(150));
        drawSheet(dc, 0);
        // Values and labels are told apart by the left edge and width of their boxes: 65 and 480
        // points against 20 and 40. The maps must match exactly, so an extra text in either column
        // fails as well.
        EXPECT_EQ(textsAt(dc, 65, 480), c.values);
        EXPECT_EQ(textsAt(dc, 20, 40),
                  (std::map<int, QString>{{20, localizedString("From:")},
                                          {32, localizedString("Subject:")},
                                          {44, localizedString("Date:")},
                                          {56, localizedString("To:")}}));
        // The page number: 1 of the sheets, centred at the foot.
        const unsigned sheets = dc.memoPageCount();
        EXPECT_GE(sheets, 3u);
        // No width is given, so this collects whatever starts at the left edge; the page number
        // must be the only such text.
        const std::map<int, QString> foot = textsAt(dc, 0);
        ASSERT_EQ(foot.size(), 1u);
        EXPECT_EQ(foot.begin()->second, QStringLiteral("1 / %1").arg(sheets));
        // The box starts 10 points above the bottom. The tolerance of one point is needed because
        // the map's keys are rounded to whole points.
        EXPECT_NEAR(foot.begin()->first * kPt, dc.contentRect().size.height - 10 * kPt, kPt);
    }
    // The lookup key and the text it gives differ by a letter, so the key has to be passed exactly
    // as it is spelled here.
    EXPECT_EQ(localizedString("< No Sbject >"), "< No Subject >");
}

TEST(MailPageHeader, RuleLengthByFormatAndOrientation)
{
    // The stored web pages are shared by the whole program, so they are cleared before and after:
    // leftovers of another test would change what the HTML formats 703 and 704 draw.
    WebFileManager::deleteWebFiles();
    QImage page(300, 400, QImage::Format_RGB32);
    page.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    page.save(&buffer, "PNG");
    ASSERT_GT(WebFileManager::appendWebFiles(png, "png"), 0);
    struct Case {
        unsigned format, orientation;
        // The sign selects the meaning: 20 stands for an end at the content width less 41.7
        // pixels, -380 for an end at x = 380 points, 791.7 pixels, whatever the width.
        float endFromRight; // points from the right edge; negative: x in points
    };
    for (const Case c :
         {Case{700, 0, 20}, Case{700, 1, -380}, Case{703, 0, 20}, Case{703, 1, 20}, Case{704, 1, -380}, Case{704, 0, 20}}) {
        SCOPED_TRACE(testing::Message() << c.format << " orientation " << c.orientation);
        DrawContents dc;
        dc.setResolution(kR);
        dc.setFormat(c.format);
        dc.setOrientation(c.orientation);
        dc.setHeader(header("s", true));
        drawSheet(dc, 0);
        const PageItem *r = rule(dc);
        ASSERT_NE(r, nullptr);
        const float CW = dc.contentRect().size.width;
        EXPECT_FLOAT_EQ(r->rect.origin.x, 20 * kPt);
        // The rule lies at 70 points, below the last header line, whose top is at 56.
        EXPECT_FLOAT_EQ(r->rect.origin.y, 70 * kPt);
        EXPECT_FLOAT_EQ(CGRectGetMaxX(r->rect), c.endFromRight > 0 ? CW - c.endFromRight * kPt : -c.endFromRight * kPt);
        // A 300th of an inch, half a pixel at this resolution.
        EXPECT_FLOAT_EQ(r->lineWidth, kR / 300.0f);
        // Later sheets have no header block.
        drawSheet(dc, 1);
        EXPECT_EQ(rule(dc), nullptr);
    }
    WebFileManager::deleteWebFiles();
}

TEST(MailAttachment, NameOnlyOnTheFirstFormatOfEachPair)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("report.pdf");
    writePdf(pdf, 3, Qt::red);
    // 705 and 706 are one pair, 707 and 708 the other; the name is expected on the first of each.
    for (const auto &[format, named] : {std::pair{705u, true}, {706u, false}, {707u, true}, {708u, false}}) {
        SCOPED_TRACE(format);
        DrawContents dc;
        dc.setResolution(kR);
        dc.setFormat(format);
        dc.setTmpFileMode(true);
        dc.setUrl(pdf);
        dc.setAttachmentName("report.pdf");
        drawSheet(dc, 0);
        // The name starts 24 points from the left with its top at 6 points, so it stands in the
        // margin above the attachment's pages.
        const std::map<int, QString> texts = textsAt(dc, 24);
        EXPECT_EQ(texts.size(), named ? 1u : 0u);
        if (named) {
            EXPECT_EQ(texts.at(6), "report.pdf");
        }
    }
}

TEST(MailAttachment, PdfRectanglesByFormatAndOrientation)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("red.pdf");
    writePdf(pdf, 2, Qt::red);
    struct Case {
        unsigned format, orientation;
        float margin; // points
        bool raised; // the bottom edge 9.6 points higher
    };
    // 705 and 706 place one page on a sheet, 707 and 708 two. The first of each pair keeps a
    // margin of 24 points, and 705 alone raises the bottom edge.
    for (const Case c : {Case{705, 0, 24, true}, Case{705, 1, 24, true}, Case{706, 0, 0, false}, Case{707, 0, 24, false},
                         Case{707, 1, 24, false}, Case{708, 0, 0, false}, Case{708, 1, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.format << " orientation " << c.orientation);
        DrawContents dc;
        dc.setResolution(kR);
        dc.setFormat(c.format);
        dc.setOrientation(c.orientation);
        dc.setTmpFileMode(true);
        dc.setUrl(pdf);
        // Both pages must have been read, since the formats with two pages on a sheet are checked
        // for each of them.
        ASSERT_EQ(dc.readWebData(), 2u);
        QImage sheet;
        drawSheet(dc, 0, &sheet);
        CGRect area = CGRectInset(dc.contentRect(), c.margin * kPt, c.margin * kPt);
        if (c.raised) {
            // These rectangles have y pointing up, so moving the origin raises the bottom edge.
            // Taking the same 20 pixels off the height leaves the top where it was.
            area.origin.y += 9.6f * kPt;
            area.size.height -= 9.6f * kPt;
        }
        std::vector<CGRect> pages{area};
        if (c.format >= 707) {
            const float x = area.origin.x, y = area.origin.y, w = area.size.width, h = area.size.height;
            // Landscape puts the pages side by side from the left. Portrait stacks them, and with
            // y pointing up the first page's upper half begins at y + h / 2.
            pages = c.orientation ? std::vector<CGRect>{CGRectMake(x, y, w / 2, h), CGRectMake(x + w / 2, y, w / 2, h)}
                                  : std::vector<CGRect>{CGRectMake(x, y + h / 2, w, h / 2), CGRectMake(x, y, w, h / 2)};
        }
        for (const CGRect &r : pages) {
            // An A4 page seldom has the proportions of its area, so the expected edges come from
            // the rectangle fitted into it and not from the area itself.
            const CGRect fitted = webFitRect({595, 842}, r);
            // Image rows count from the top while the rectangle counts from the bottom, so the row
            // is mirrored.
            const int row = sheet.height() - 1 - int(CGRectGetMidY(fitted));
            int first = -1;
            // Looks for the first red pixel no further left than 2 pixels before the expected
            // edge. Without that bound the search for the right-hand page in landscape would stop
            // at the left-hand one.
            for (int x = 0; x < sheet.width() && first < 0; ++x)
                if (sheet.pixelColor(x, row).red() > 200 && sheet.pixelColor(x, row).green() < 60 &&
                    x >= int(fitted.origin.x) - 2)
                    first = x;
            EXPECT_NEAR(first, fitted.origin.x, 2);
            const QColor mid = sheet.pixelColor(int(CGRectGetMidX(fitted)), row);
            EXPECT_TRUE(mid.red() > 200 && mid.green() < 60);
        }
        // White outside the pages.
        if (c.margin > 0) {
            // Column 2 is well inside the 50-pixel margin. As the bitmap started black, white here
            // also shows that the page painted its background.
            EXPECT_EQ(sheet.pixelColor(2, sheet.height() / 2), QColor(Qt::white));
        }
    }
}

TEST(MailAttachment, PdfToPdfOverIppKeepsResolutionAndContentRect)
{
    QTemporaryDir dir;
    const QString pdf = dir.filePath("red.pdf");
    writePdf(pdf, 1, Qt::red);
    DrawContents dc;
    dc.setPrinterKind(100);
    dc.setResolution(72);
    dc.setFormat(705);
    dc.setTmpFileMode(true);
    dc.setUrl(pdf);
    dc.setAttachmentName("red.pdf");
    ASSERT_EQ(dc.readWebData(), 1u);
    // Printed twice with the same object, so a resolution or rectangle left over from the first
    // copy would show up in the second.
    for (int copy = 0; copy < 2; ++copy) {
        SCOPED_TRACE(copy);
        dc.setPage(0);
        dc.beginJob();
        const CGRect job = dc.contentRect();
        EXPECT_EQ(dc.resolution(), 72);
        // The PDF-over-IPP encoder draws at 200 dpi into a rectangle scaled to it, then puts its own back.
        const CGRect scaled = CGRectMake(0, 0, std::floor(job.size.width * 200 / 72), std::floor(job.size.height * 200 / 72));
        // Set between beginJob and beginPage, so the page starts with the enlarged rectangle.
        dc.setContentRect(scaled);
        dc.beginPage();
        QImage image(int(scaled.size.width), int(scaled.size.height), QImage::Format_RGB32);
        auto ctx =
            CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
        dc.callback()(*ctx);
        // The job's rectangle goes back before endPage, and the checks after it make sure that the
        // page's end leaves it and the resolution alone.
        dc.setContentRect(job);
        dc.endPage();
        EXPECT_EQ(dc.resolution(), 72);
        EXPECT_EQ(dc.contentRect(), job);
        // 24 points at 200 dpi is 67 pixels: white before it, the page after it.
        const int y = image.height() / 2;
        // A margin still counted at 72 dpi would be only 24 pixels wide, and column 60 would lie
        // past it.
        EXPECT_EQ(image.pixelColor(60, y), QColor(Qt::white));
        EXPECT_GT(image.pixelColor(120, y).red(), 200);
        EXPECT_LT(image.pixelColor(120, y).green(), 60);
    }
}

TEST(PlainMailLayout, EveryLineOnceInOrderOnEveryPaper)
{
    // A4, Letter, A5 content at 150 dpi.
    const CGSize papers[] = {{1180, 1694}, {1230, 1587}, {835, 1197}};
    QStringList lines;
    // Every seventh line is long enough to wrap in a narrow column, so the result can have more
    // lines than the text.
    for (int i = 0; i < 300; ++i)
        lines << (i % 7 == 3 ? QStringLiteral("Line %1 is a long line that wraps in a narrow column of text, "
                                              "and goes on a little further to be sure")
                                   .arg(i)
                             : QStringLiteral("Line %1").arg(i));
    const QString text = lines.join(u'\n');
    for (const CGSize paper : papers)
        for (unsigned form : {1u, 2u, 3u})
            for (unsigned orientation : {0u, 1u}) {
                SCOPED_TRACE(testing::Message() << paper.width << " form " << form << " orientation " << orientation);
                const CGRect content =
                    orientation ? CGRectMake(0, 0, paper.height, paper.width) : CGRectMake(0, 0, paper.width, paper.height);
                const PlainMailLayout m = layoutPlainMail(text, form, orientation, content, kR);
                // Runs on through all sheets. Windows cover lines from first up to but not
                // including last, so each must start exactly where the previous one ended; a gap
                // or an overlap means lost or repeated lines.
                size_t next = 0;
                for (unsigned s = 0; s < m.sheetCount; ++s) {
                    const std::vector<PlainMailWindow> windows = m.sheetWindows(s);
                    ASSERT_FALSE(windows.empty());
                    for (const PlainMailWindow &w : windows) {
                        EXPECT_EQ(w.first, next);
                        next = w.last;
                        // Whole lines inside the box, the box inside the page.
                        EXPECT_LE(float(w.last - w.first) * m.lineHeight, w.box.size.height + 0.01f);
                        EXPECT_GE(w.box.origin.x, 0);
                        EXPECT_LE(CGRectGetMaxX(w.box), content.size.width);
                        // The last 20 points of the page stay free of body text, since the page
                        // number is printed there.
                        EXPECT_LE(CGRectGetMaxY(w.box), content.size.height - 20 * kPt + 0.01f);
                        // Below the header block on the first sheet where the block reaches.
                        if (s == 0 && w.box.origin.x < 380 * kPt) {
                            EXPECT_GE(w.box.origin.y, 80 * kPt - 0.01f);
                        }
                    }
                }
                // Together with the running check this proves that the windows cover all laid-out
                // lines.
                EXPECT_EQ(next, m.lines.size());
                EXPECT_GE(m.lines.size(), lines.size());
                // Landscape shows two windows on a sheet and rounds up: 3 windows need (3 + 1) / 2
                // = 2 sheets. Portrait has one window a sheet.
                EXPECT_EQ(m.sheetCount, orientation ? (m.windows.size() + 1) / 2 : m.windows.size());
            }
}

TEST(PlainMailPages, ShortTwoColumnAndEmptyMails)
{
    // Exactly two column pages in landscape: one sheet, the right column going on where the left stops.
    const PlainMailLayout probe = layoutPlainMail("x", 1, 1, CGRectMake(0, 0, 1694, 1180), kR);
    // The small addition keeps an exact fit from being cut to one line less when the quotient
    // comes out just below a whole number.
    const size_t left = size_t((probe.windows[0].box.size.height + 1e-3f) / probe.lineHeight);
    // The right column has no header block above it: it starts 20 points from the top and ends
    // level with the left one, so it holds more lines.
    const size_t right = size_t((CGRectGetMaxY(probe.windows[0].box) - 20 * kPt + 1e-3f) / probe.lineHeight);
    const PlainMailLayout two = layoutPlainMail(numberedLines(int(left + right)), 1, 1, CGRectMake(0, 0, 1694, 1180), kR);
    EXPECT_EQ(two.sheetCount, 1u);
    ASSERT_EQ(two.windows.size(), 2u);
    EXPECT_EQ(two.windows[1].first, two.windows[0].last);
    // Numbering starts at 0, so the left column ends with line left - 1 and the right one opens
    // with line left.
    EXPECT_EQ(two.lines[two.windows[1].first], QStringLiteral("Line %1").arg(left));
    EXPECT_GT(two.windows[1].box.origin.x, two.windows[0].box.origin.x + two.windows[0].box.size.width);
    // One line more than fits must open a second sheet, which shows that the sheet above was
    // really full.
    EXPECT_EQ(layoutPlainMail(numberedLines(int(left + right) + 1), 1, 1, CGRectMake(0, 0, 1694, 1180), kR).sheetCount, 2u);

    struct Case {
        const char *name;
        QString body;
        unsigned orientation;
        QStringList texts;
    };
    const Case cases[] = {
        {"short, portrait", "Hello\nworld", 0, {"Hello", "world", "1 / 1"}},
        {"short, landscape", "Hello", 1, {"Hello", "1 / 1"}},
        {"empty", QString(), 0, {"1 / 1"}},
        {"empty, landscape", QString(), 1, {"1 / 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DrawContents dc;
        dc.setResolution(kR);
        dc.setFormat(702);
        dc.setOrientation(c.orientation);
        dc.setPlainText(c.body);
        // First and last page are both 0, the single sheet expected; they are set before setup()
        // works out the total.
        dc.setStartPage(0);
        dc.setEndPageNumber(0);
        dc.setup();
        EXPECT_EQ(dc.pageNumberTotal(), 1u);
        drawSheet(dc, 0);
        QStringList texts;
        // No header was given, so the block shows just its labels and the text for a missing
        // subject. Leaving those out keeps the body lines and the page number, in drawing order.
        for (const PageItem &item : dc.pageItems()->items())
            if (item.kind == PageItem::Text && !item.text.endsWith(u':') && item.text != localizedString("< No Sbject >"))
                texts << item.text;
        EXPECT_EQ(texts, c.texts);
        EXPECT_NE(rule(dc), nullptr); // the header block
        // drawSheet leaves the page open, so it is ended here; after the only sheet the job must
        // report that it is finished.
        dc.endPage();
        EXPECT_TRUE(dc.isEndPage());
    }
}
