// Mails printed end to end: through the engine as PostScript, rendered by
// Ghostscript at 300 dpi. Plain text without golden images: tesseract-ocr
// reads each column of numbered lines, every number once and in order, in
// the three type sizes, both orientations, on A4, Letter and A5. The header
// block's labels, values and rule and the page number stand at their point
// positions with white elsewhere. An HTML mail is captured with its script
// not run and its remote image not fetched unless allowed.
#include "platform/core/LocalizedStrings.h"
#include "render/PlainMailLayout.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using test::onPage;

namespace {

const int kR = 300;
// Pixels per point, 4.17 at this resolution; it turns the positions of the header block into
// pixels of the rendered page.
const float kPt = kR / 72.0f;

// The renderer, keeping the boxes each page's text and lines take (y down).
class ItemRecorder : public test::RecordingRenderer {
public:
    // The boxes are read before the base class ends the page, while its items are in place. A page
    // without items still adds an empty entry, so the index in inked is the page's number.
    void endPage() override
    {
        std::vector<CGRect> boxes;
        if (pageItems())
            for (const PageItem &item : pageItems()->items()) {
                CGRect r = item.rect;
                // A text can be wider than the box it was laid out in and has its own height, so
                // the mask uses the larger width and the extent.
                if (item.kind == PageItem::Text)
                    r.size = CGSizeMake(std::max(r.size.width, item.width), item.extent);
                // A rule can have a rectangle without height. It is brought to positive sizes and
                // grown by its line width on each side, so the box covers the stroke.
                if (item.kind == PageItem::Line)
                    r = CGRectInset(CGRectStandardize(r), -item.lineWidth, -item.lineWidth);
                boxes.push_back(r);
            }
        inked.push_back(boxes);
        test::RecordingRenderer::endPage();
    }
    std::vector<std::vector<CGRect>> inked;
};

// A rectangle y down from the content's top as Ghostscript pixels.
QRect onSheet(CGRect yDown, float contentHeight)
{
    return onPage(
        CGRectMake(yDown.origin.x, contentHeight - yDown.origin.y - yDown.size.height, yDown.size.width, yDown.size.height),
        contentHeight);
}

// Faint grey from smoothed glyph edges still counts as white, so only clear marks are counted as
// ink.
bool isWhite(QRgb c) { return test::closeTo(c, Qt::white, 40); }

int inkIn(const QImage &page, QRect r)
{
    int ink = 0;
    // Cut to the page first, because pixels outside the image can't be read. A rectangle entirely
    // outside becomes empty and counts as no ink.
    r = r.intersected(page.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            ink += !isWhite(page.pixel(x, y));
    return ink;
}

QList<QImage> print(DrawContents &renderer)
{
    renderer.setMode(7);
    renderer.setResolution(kR);
    renderer.setPrinterKind(4);
    // The total is known only after setup(), which needs the mode, resolution and printer kind set
    // before it.
    renderer.setup();
    const unsigned sheets = renderer.pageNumberTotal();
    renderer.setStartPage(0);
    // Page numbers start at 0, so the last page is one less than the count.
    renderer.setEndPageNumber(int(sheets) - 1);
    test::RawPort printer;
    // EXPECT and not ASSERT in this helper, since ASSERT returns without a value and can't be used
    // in a function that returns one.
    EXPECT_GT(printer.port(), 0);
    EXPECT_EQ(test::printThroughEngine(renderer, printer.port()), 0);
    return test::renderPostScript(printer.bytes());
}

// The numbers tesseract reads in the parts of the pages, one part below the
// other in their order (one run of tesseract a job).
QStringList ocrNumbers(const std::vector<QImage> &parts)
{
    int width = 0, height = 0;
    for (const QImage &part : parts) {
        width = std::max(width, part.width());
        // The 60 white rows keep the last line of one part from running into the first of the
        // next. The drawing loop below must step by the same amount.
        height += part.height() + 60;
    }
    QImage stack(width, height, QImage::Format_RGB32);
    stack.fill(Qt::white);
    QPainter painter(&stack);
    int y = 0;
    for (const QImage &part : parts) {
        painter.drawImage(0, y, part);
        y += part.height() + 60;
    }
    // Painting has to end before the image is saved.
    painter.end();
    QTemporaryDir dir;
    const QString png = dir.filePath("parts.png");
    EXPECT_TRUE(stack.save(png));
    QByteArray out;
    // Page segmentation mode 4 treats the image as a single column, which the stacked parts are,
    // so the numbers come back from top to bottom.
    EXPECT_EQ(test::run("tesseract", {png, "stdout", "--psm", "4"}, &out), 0) << "tesseract-ocr is needed: " << out.constData();
    QStringList numbers;
    // Only four digits standing alone and starting with 3 are taken. The test's lines carry 3000
    // to 3089, so other text that is read can't add a number.
    static const QRegularExpression re("\\b(3[0-9]{3})\\b");
    for (auto it = re.globalMatch(QString::fromUtf8(out)); it.hasNext();)
        numbers << it.next().captured(1);
    return numbers;
}

MailHeaderPtr header()
{
    // The values are given by position: sender, subject, date, recipients. They must stay in the
    // order of the struct's members.
    return std::make_shared<const MailHeader>(MailHeader{{"Ann Example <ann@example.org>"},
                                                         "Numbered lines",
                                                         QDateTime(QDate(2026, 12, 13), QTime(9, 5), Qt::UTC),
                                                         {"bob@example.org", "cyd@example.org"}});
}

// The parameter is the paper code.
class PlainMailOcr : public testing::TestWithParam<unsigned> {};

} // namespace

TEST_P(PlainMailOcr, EveryNumberOnceInOrder)
{
    QStringList lines, expected;
    for (int i = 0; i < 90; ++i) {
        const int n = 3000 + i;
        expected << QString::number(n);
        // Every ninth line, beginning with 3004, is long enough to wrap. Its number stands near
        // the start and isn't repeated, so even a wrapped line gives its number once.
        lines << (i % 9 == 4 ? QStringLiteral("Line %1 is a longer one, so that it wraps in the narrower columns "
                                              "of the landscape sheets and on the smaller paper")
                                   .arg(n)
                             : QStringLiteral("Line %1 of the mail").arg(n));
    }
    const QString body = lines.join(u'\n');
    for (unsigned format : {700u, 701u, 702u})
        for (unsigned orientation : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << "paper " << GetParam() << " format " << format << " orientation " << orientation);
            DrawContents r;
            r.setPaperCode(GetParam());
            r.setFormat(format);
            r.setOrientation(orientation);
            r.setHeader(header());
            r.setPlainText(body);
            const QList<QImage> pages = print(r);
            // The expected layout is worked out apart from the print, with the content rectangle
            // the job ended up with. Formats 700, 701 and 702 become the forms 1, 2 and 3.
            const PlainMailLayout layout = layoutPlainMail(body, format - 699, orientation, r.contentRect(), kR);
            // The pages are indexed by sheet below, so a wrong count ends the test here.
            ASSERT_EQ(unsigned(pages.size()), layout.sheetCount);
            std::vector<QImage> columns;
            for (unsigned s = 0; s < layout.sheetCount; ++s)
                for (const PlainMailWindow &w : layout.sheetWindows(s))
                    columns.push_back(pages[int(s)].copy(onSheet(CGRectInset(w.box, -6, -6), r.contentRect().size.height)));
            EXPECT_EQ(ocrNumbers(columns), expected);
        }
}

INSTANTIATE_TEST_SUITE_P(Papers, PlainMailOcr, testing::Values(0u, 1u, 3u), [](const testing::TestParamInfo<unsigned> &info) {
    // Each paper needs a name of its own, since test names must differ; a code other than 0 and 1
    // is called A5 here, so a further paper needs a further case.
    return std::string(info.param == 0 ? "A4" : info.param == 1 ? "Letter" : "A5");
});

TEST(MailPrint, HeaderBlockAndPageNumberAtTheirPoints)
{
    ItemRecorder r;
    r.setFormat(700);
    r.setHeader(header());
    r.setPlainText("short body");
    const QList<QImage> pages = print(r);
    ASSERT_EQ(pages.size(), 1);
    const QImage &page = pages[0];
    const float CW = r.contentRect().size.width, CH = r.contentRect().size.height;
    // Labels right-aligned in their 40-point boxes, values from 65 points, each line 12 points lower.
    for (int i = 0; i < 4; ++i) {
        const float y = (20 + 12 * float(i)) * kPt;
        // Labels end at 60 points, so their ink is looked for in the right half of the box, 40 to
        // 60. The strips left of the box and between label and value must be empty.
        EXPECT_GT(inkIn(page, onSheet(CGRectMake(40 * kPt, y, 20 * kPt, 10 * kPt), CH)), 20) << "label " << i;
        EXPECT_EQ(inkIn(page, onSheet(CGRectMake(0, y, 19 * kPt, 10 * kPt), CH)), 0) << "left of label " << i;
        EXPECT_GT(inkIn(page, onSheet(CGRectMake(65 * kPt, y, 60 * kPt, 10 * kPt), CH)), 20) << "value " << i;
        EXPECT_EQ(inkIn(page, onSheet(CGRectMake(60.5f * kPt, y, 4 * kPt, 10 * kPt), CH)), 0) << "gap " << i;
    }
    // The rule at 70 points from 20 points to 20 points before the right edge, 1 pixel wide.
    const QRect rule = onSheet(CGRectMake(20 * kPt + 2, 70 * kPt - 2, CW - 40 * kPt - 4, 4), CH);
    int dark = 0;
    for (int x = rule.left(); x <= rule.right(); x += 5)
        dark += inkIn(page, QRect(x, rule.top(), 1, rule.height())) > 0;
    // The number of samples taken, rounded up: a width of 11 is sampled at 0, 5 and 10, and (11 +
    // 4) / 5 = 3. Each one must hit ink, so a gap wider than the step fails.
    EXPECT_EQ(dark, (rule.width() + 4) / 5);
    EXPECT_EQ(inkIn(page, onSheet(CGRectMake(CW - 20 * kPt + 3, 70 * kPt - 3, 20 * kPt - 6, 6), CH)), 0);
    // The page number, centred in the last 10 points.
    EXPECT_GT(inkIn(page, onSheet(CGRectMake(CW / 2 - 20 * kPt, CH - 10 * kPt, 40 * kPt, 10 * kPt), CH)), 20);
    // White everywhere else.
    ASSERT_EQ(r.inked.size(), 1u);
    // 255 marks where ink is allowed and 0 where the page must be white. The boxes are widened by
    // 4 pixels for glyphs that reach a little past them.
    QImage mask(page.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const CGRect &box : r.inked[0]) {
        const QRect g = onSheet(CGRectInset(box, -4, -4), CH).intersected(page.rect());
        for (int y = g.top(); y <= g.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + g.left(), g.width(), 255);
    }
    // Counts ink that no recorded item accounts for; a single such pixel fails the test.
    int outside = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            outside += mask.scanLine(y)[x] == 0 && !isWhite(page.pixel(x, y));
    EXPECT_EQ(outside, 0);
}

TEST(MailPrint, HtmlMailRunsNoScriptAndLoadsRemoteImagesOnlyWhenAllowed)
{
    QTemporaryDir site;
    QImage pixel(40, 40, QImage::Format_RGB32);
    pixel.fill(Qt::darkBlue);
    // A path of this test's own: the peer's log (with each request's time) tells its requests apart.
    ASSERT_TRUE(QDir().mkpath(site.filePath("mail-print")));
    ASSERT_TRUE(pixel.save(site.filePath("mail-print/pixel.png")));
    test::Peer server("http-files.sh", {site.path()});
    ASSERT_TRUE(server.started()) << server.error().toStdString();
    // The peer reports its port on its first line and the path of its request log on the second.
    const QString image = QStringLiteral("http://127.0.0.1:%1/mail-print/pixel.png").arg(server.lines().value(0));
    QTemporaryDir dir;
    const QString eml = dir.filePath("mail.eml");
    {
        QFile f(eml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script would replace the whole body, so the page tells which happened: ALPHA stays
        // if it did not run, and OMEGA appears if it did.
        f.write("From: ann@example.org\r\nTo: bob@example.org\r\nSubject: Html\r\nMIME-Version: 1.0\r\n"
                "Content-Type: text/html; charset=utf-8\r\n\r\n"
                "<html><body><h1 style=\"font-size:60px\">UNSCRIPTED ALPHA</h1>"
                "<script>document.body.innerHTML = '<h1 style=\"font-size:60px\">SCRIPTED OMEGA</h1>';</script>"
                "<img src=\"" +
                image.toUtf8() + "\"></body></html>\r\n");
    }
    QFile log(server.lines().value(1));
    // The blocked run has to come first. The log isn't emptied between the runs, so a request from
    // an allowed run would be counted against a blocked one after it.
    for (const bool allow : {false, true}) {
        SCOPED_TRACE(allow);
        const QString ps = dir.filePath(allow ? "allowed.ps" : "blocked.ps");
        QStringList args{"--output", ps, "--kind", "4", "--mail", eml, "--format", "703"};
        if (allow)
            args << "--allow-remote";
        QByteArray out;
        ASSERT_EQ(test::run(test::builtProgram(PRINTJOB_BINARY), args, &out), 0) << out.toStdString();
        QFile job(ps);
        ASSERT_TRUE(job.open(QIODevice::ReadOnly));
        const QList<QImage> pages = test::renderPostScript(job.readAll());
        ASSERT_EQ(pages.size(), 1);
        QTemporaryDir ocr;
        ASSERT_TRUE(pages[0].save(ocr.filePath("page.png")));
        QByteArray text;
        ASSERT_EQ(test::run("tesseract", {ocr.filePath("page.png"), "stdout", "--psm", "3"}, &text), 0);
        EXPECT_TRUE(text.contains("ALPHA")) << text.toStdString();
        EXPECT_FALSE(text.contains("OMEGA")) << text.toStdString();
        // Opened anew in each round and read once the program has ended, so it holds the requests
        // made so far.
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        const QByteArray requests = log.readAll();
        log.close();
        EXPECT_EQ(requests.count("GET /mail-print/pixel.png "), allow ? 1 : 0) << requests.toStdString();
        // The log has one line a request, so this also rules out requests for anything other than
        // the image.
        EXPECT_EQ(requests.count('\n'), allow ? 1 : 0) << requests.toStdString();
    }
}

TEST(MailPrint, PrintjobRefusesWhatDoesNotFitBeforeAnyConnection)
{
    QTemporaryDir dir;
    const QString eml = dir.filePath("mail.eml");
    {
        QFile f(eml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A mail with a plain body and a single zip attachment: enough for the attachment number,
        // the attachment's type and the missing HTML body to be refused.
        f.write("Subject: s\nContent-Type: multipart/mixed; boundary=b\n\n--b\n\nbody\n--b\n"
                "Content-Type: application/zip; name=a.zip\nContent-Transfer-Encoding: base64\n\nUEsDBA==\n--b--\n");
    }
    // Attachments count from 1, so 0 is a usage error while 2 is refused only after the mail was
    // read and found to have one. Format 705 needs an attachment and 703 doesn't go with one.
    const std::pair<QStringList, const char *> cases[] = {
        {{"--mail", eml, "--format", "705"}, "usage"},
        {{"--mail", eml, "--attachment", "1", "--format", "703"}, "usage"},
        {{"--mail", eml, "--attachment", "0"}, "usage"},
        {{"--memo", eml, "--attachment", "1"}, "usage"},
        {{"--mail", eml, "--attachment", "2"}, "has 1 attachments"},
        {{"--mail", eml, "--attachment", "1"}, "cannot be printed"},
        {{"--mail", eml, "--format", "703"}, "no HTML body"},
        {{"--mail", dir.filePath("missing.eml")}, "cannot read"},
    };
    for (const auto &[args, message] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        QByteArray out;
        // All cases end with status 2, so the message is what tells one refusal from another. The
        // printer address is valid in form, so the refusal can't be due to a missing one.
        EXPECT_EQ(test::run(test::builtProgram(PRINTJOB_BINARY),
                            QStringList{"--address", "127.0.0.1", "--port", "1", "--kind", "4"} + args, &out),
                  2);
        EXPECT_TRUE(out.contains(message)) << out.toStdString();
    }
}
