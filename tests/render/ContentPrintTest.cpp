// Memos, contact lists, single contacts and calendars printed through the
// engine as PostScript to a loopback raw port and rendered by Ghostscript at
// 300 dpi. Text is checked without golden images: ink only inside the boxes
// the layout reports, and tesseract-ocr reading numbered lines, every
// number once and in order over the pages. Calendars: the photograph fills
// its rectangle and the memo area's rules lie where they are computed.
// Contact pages that draw nothing print white, on PostScript and on PCL.
#include "pcl/PclDecoder.h"
#include "platform/contacts/AddressBook.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using test::closeTo;
using test::onPage;

namespace {

// The renderer, keeping what each page laid out (y up, content coordinates).
class TextRecorder : public test::RecordingRenderer {
public:
    // The boxes are collected before the base class ends the page, while pageItems still describes
    // the page just drawn. Items count y downwards, the boxes upwards: with a content height of
    // 3000, an item at y 100 and 40 high gets the box origin 2860.
    void endPage() override
    {
        std::vector<CGRect> boxes;
        const float h = contentRect().size.height;
        if (pageItems())
            for (const PageItem &item : pageItems()->items()) {
                CGRect r = item.rect;
                // A text can be taller or wider than the rectangle it was given, so the box takes
                // the laid-out extent as its height and the larger of the two widths.
                if (item.kind == PageItem::Text) {
                    r.size.height = item.extent;
                    r.size.width = std::max(r.size.width, item.width);
                }
                // The rectangle of a straight line has no width or no height. It is grown by the
                // line's width on all sides so that the stroke lies inside the box.
                if (item.kind == PageItem::Line)
                    r = CGRectInset(CGRectStandardize(r), -item.lineWidth, -item.lineWidth);
                boxes.push_back(CGRectMake(r.origin.x, h - r.origin.y - r.size.height, r.size.width, r.size.height));
            }
        // A page without items adds an empty entry, which keeps the index equal to the page
        // number.
        inked.push_back(boxes);
        test::RecordingRenderer::endPage();
    }
    std::vector<std::vector<CGRect>> inked;
};

// Runs one whole job: the engine sends PostScript to a listening local port, and the bytes
// received are rendered to one image a page. The checks here are non-fatal, so callers test the
// number of pages before they index the result.
QList<QImage> print(DrawContents &renderer)
{
    test::RawPort printer;
    EXPECT_GT(printer.port(), 0);
    EXPECT_EQ(test::printThroughEngine(renderer, printer.port()), 0);
    return test::renderPostScript(printer.bytes());
}

// The tolerance lets the faint grey at smoothed edges pass as white.
bool isWhite(QRgb c) { return closeTo(c, Qt::white, 40); }

// Non-white pixels of the page outside the boxes (content coordinates, grown by `by`).
int inkOutside(const QImage &page, const std::vector<CGRect> &boxes, float contentHeight, float by = 4)
{
    // The mask has one byte a pixel, 255 where ink is allowed. Clipping each box to the page keeps
    // the writes inside the mask's rows, and a box wholly off the page marks nothing.
    QImage mask(page.size(), QImage::Format_Grayscale8);
    mask.fill(0);
    for (const CGRect &r : boxes) {
        const QRect g = onPage(CGRectInset(r, -by, -by), contentHeight).intersected(page.rect());
        for (int y = g.top(); y <= g.bottom(); ++y)
            std::fill_n(mask.scanLine(y) + g.left(), g.width(), 255);
    }
    int outside = 0;
    QRect where;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (mask.scanLine(y)[x] == 0 && !isWhite(page.pixel(x, y))) {
                ++outside;
                where |= QRect(x, y, 1, 1);
            }
    // Stray ink fails the test here already, with the rectangle that encloses it, since the
    // returned count alone wouldn't show where to look.
    if (outside)
        ADD_FAILURE() << "ink outside the boxes within " << where.x() << "," << where.y() << " " << where.width() << "x"
                      << where.height();
    return outside;
}

// The numbers tesseract reads on the page, in reading order.
QStringList ocrNumbers(const QImage &page, const QString &pattern)
{
    // The directory and the image in it are deleted on return, so tesseract has to finish within
    // this function.
    QTemporaryDir dir;
    const QString png = dir.filePath("page.png");
    EXPECT_TRUE(page.save(png));
    QByteArray out;
    // Page segmentation mode 4 treats the page as a single column of text of varying sizes, which
    // keeps the lines in order from top to bottom.
    EXPECT_EQ(test::run("tesseract", {png, "stdout", "--psm", "4"}, &out), 0) << "tesseract-ocr is needed: " << out.constData();
    QStringList numbers;
    // The pattern must contain one capturing group, because group 1 is what gets collected.
    const QRegularExpression re(pattern);
    for (auto it = re.globalMatch(QString::fromUtf8(out)); it.hasNext();)
        numbers << it.next().captured(1);
    return numbers;
}

// Strings, not integers, so that the list can be compared directly with what was read. Comparing
// whole lists finds a number that is missing, doubled or out of place.
QStringList expectedNumbers(int first, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QString::number(first + i);
    return out;
}

void expectInkInsideBoxes(const TextRecorder &r, const QList<QImage> &pages)
{
    // The sizes must agree before both lists are indexed by page. A fatal check in a helper leaves
    // the helper alone; the calling test carries on.
    ASSERT_EQ(size_t(pages.size()), r.inked.size());
    for (qsizetype p = 0; p < pages.size(); ++p)
        EXPECT_EQ(inkOutside(pages[p], r.inked[size_t(p)], r.contentRect().size.height), 0) << "page " << p;
}

} // namespace

TEST(ContentPrint, MemoLinesAllPrintOnceInOrder)
{
    // Ninety lines are more than one page holds, so the numbering has to continue across a page
    // break.
    QStringList lines;
    for (int i = 0; i < 90; ++i)
        lines << QStringLiteral("Line %1 of the memo").arg(5000 + i);
    TextRecorder r;
    r.setFormat(201);
    r.setMode(3);
    r.setResolution(300);
    r.setPrinterKind(4);
    r.setMemo(lines.join(u'\n'));
    r.setMemoTitle("Numbered");
    const QList<QImage> pages = print(r);
    ASSERT_EQ(pages.size(), 2);
    EXPECT_EQ(r.memoPageCount(), 2u);
    expectInkInsideBoxes(r, pages);
    QStringList read;
    // The pattern accepts 5000 to 5099, which covers the numbers used, 5000 to 5089. The word
    // boundaries reject digits that belong to a longer number.
    for (const QImage &page : pages)
        read << ocrNumbers(page, "\\b(50[0-9]{2})\\b");
    EXPECT_EQ(read, expectedNumbers(5000, 90));
}

TEST(ContentPrint, ContactListNamesAllPrintOnceInOrder)
{
    // Names carry the numbers 7000 to 7029. The address, telephone number and mail address contain
    // nothing that the pattern below could match, so each number read stands for a name.
    QByteArray cards;
    for (int i = 0; i < 30; ++i)
        cards += "BEGIN:VCARD\nN:;Entry " + QByteArray::number(7000 + i) +
            ";;;\nADR;TYPE=HOME:;;High Street;Town;;;\nTEL;TYPE=CELL:555\nEMAIL:x@y.z\nEND:VCARD\n";
    const AddressBook::ImportResult imported = AddressBook::importData(cards);
    ASSERT_TRUE(imported.ok);
    QVariantList ids;
    for (int id : imported.added)
        ids << id;
    TextRecorder r;
    r.setFormat(100);
    r.setMode(0);
    r.setResolution(300);
    r.setPrinterKind(4);
    r.setContacts(ids);
    const QList<QImage> pages = print(r);
    // At least two pages are required, as otherwise the order over a page break would go untested.
    ASSERT_GE(pages.size(), 2);
    expectInkInsideBoxes(r, pages);
    QStringList read;
    for (const QImage &page : pages)
        read << ocrNumbers(page, "\\b(70[0-9]{2})\\b");
    EXPECT_EQ(read, expectedNumbers(7000, 30));
}

// One contact a page (101), and 103, which lays out the same.
TEST(ContentPrint, SingleContactFramedWithInkInsideTheFrame)
{
    const AddressBook::ImportResult imported =
        AddressBook::importData("BEGIN:VCARD\nN:Doe;John;;;\nORG:Acme\nADR;TYPE=WORK:;;1 Main St;Springfield;IL;62701;\n"
                                "TEL;TYPE=CELL:+1 555 0100\nURL:https://example.org\nNOTE:Likes tea\nEND:VCARD\n");
    ASSERT_TRUE(imported.ok);
    for (unsigned format : {101u, 103u}) {
        SCOPED_TRACE(format);
        TextRecorder r;
        r.setFormat(format);
        r.setMode(0);
        r.setResolution(300);
        r.setPrinterKind(4);
        r.setContacts({imported.added[0]});
        const QList<QImage> pages = print(r);
        ASSERT_EQ(pages.size(), 1);
        const CGRect frame = r.pageRect();
        std::vector<CGRect> boxes = r.inked[0];
        // The frame's sides are added to the allowed boxes as bands. At 300 dpi w is 3, so a side
        // of no thickness becomes a band 6 units wide.
        const float w = 300.0f / 100;
        for (const CGRect &side : {CGRectMake(frame.origin.x, frame.origin.y, frame.size.width, 0),
                                   CGRectMake(frame.origin.x, CGRectGetMaxY(frame), frame.size.width, 0),
                                   CGRectMake(frame.origin.x, frame.origin.y, 0, frame.size.height),
                                   CGRectMake(CGRectGetMaxX(frame), frame.origin.y, 0, frame.size.height)})
            boxes.push_back(CGRectInset(side, -w, -w));
        EXPECT_EQ(inkOutside(pages[0], boxes, r.contentRect().size.height), 0);
        // The frame is drawn: the middle of its left side is dark.
        const QPoint left =
            onPage(CGPointMake(frame.origin.x, frame.origin.y + frame.size.height / 2), r.contentRect().size.height);
        // Needed besides the check above, which finds ink in the wrong place but would also pass
        // if the frame were missing.
        EXPECT_FALSE(isWhite(pages[0].pixel(left)));
    }
}

// The contact formats print their records on white on every paper, A7
// (paper 13) included, on PostScript (read by Ghostscript) and on PCL (read
// by the PCL decoder): a raster page left undrawn would print black, one
// that drew nothing white.
TEST(ContentPrint, ContactFormatsPrintTheirRecordsOnWhite)
{
    QTemporaryDir dir;
    const QString vcf = dir.filePath("people.vcf");
    QFile f(vcf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BEGIN:VCARD\nN:Doe;John;;;\nADR:;;1 Main St;Springfield;IL;62701;\nTEL:555\nEND:VCARD\n");
    f.close();
    struct Case {
        unsigned format, paper;
    };
    // Format 103 is tried on paper 0 as well; all four contact formats are tried on paper 13.
    const Case cases[] = {{103, 0}, {100, 13}, {101, 13}, {102, 13}, {103, 13}};
    const QString printjob = test::builtProgram(PRINTJOB_BINARY);
    // Kind 4 makes the program print PostScript and kind 8 PCL, and the two branches below read
    // the job accordingly.
    for (int kind : {4, 8}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " format " << c.format << " paper " << c.paper);
            // Each run gets a port of its own, so the bytes received belong to that one job.
            test::RawPort printer;
            ASSERT_GT(printer.port(), 0);
            QByteArray out;
            ASSERT_EQ(test::run(printjob,
                                {"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind",
                                 QString::number(kind), "--color", "--paper", QString::number(c.paper), "--contacts", vcf,
                                 "--format", QString::number(c.format)},
                                &out),
                      0)
                << out.toStdString();
            // The share of the sheet's pixels that carry ink.
            double ink = 0;
            if (kind == 4) {
                const QList<QImage> pages = test::renderPostScript(printer.bytes());
                ASSERT_EQ(pages.size(), 1);
                int inked = 0;
                for (int y = 0; y < pages[0].height(); y += 2)
                    for (int x = 0; x < pages[0].width(); x += 2)
                        inked += !isWhite(pages[0].pixel(x, y));
                // Every second pixel is sampled in both directions, one in four, so the count is
                // multiplied by 4 before it is divided by the page's area.
                ink = 4.0 * inked / (double(pages[0].width()) * pages[0].height());
            } else {
                QString error;
                const auto pages = decoders::decodePcl(printer.bytes(), &error);
                ASSERT_TRUE(pages) << error.toStdString();
                ASSERT_EQ(pages->size(), 1u);
                const decoders::PclPage &page = pages->front();
                // A blank page counts as no ink at all and isn't measured.
                ink = page.isBlank() ? 0 : page.coverage(0, 0, 2360, 3388);
            }
            // The lower limit fails on an empty sheet, the upper one on a black page. Over an area
            // of 2360 by 3388 they stand for about 1,600 and 400,000 pixels.
            EXPECT_GT(ink, 0.0002); // the text (and a single record's frame)
            EXPECT_LT(ink, 0.05);
        }
    }
}

TEST(ContentPrint, CalendarPhotoAndMemoRules)
{
    // The renderer is given the store before the images, because an image is named by what the
    // store's addImage returned.
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    // One flat colour makes any pixel of the photograph easy to recognise, and the sides of 400
    // and 300 give the ratio that the height is checked against below.
    QImage img(400, 300, QImage::Format_RGB32);
    const QColor red(220, 30, 30);
    img.fill(red);
    test::RecordingRenderer r;
    r.setTmpFile(store);
    r.setImages({store->addImage(UIImage(img), UIImage())});
    r.setFormat(402);
    r.setMode(4);
    r.setResolution(300);
    r.setPrinterKind(4);
    r.setColor(true);
    r.setYear(2024);
    r.setMonth(2);
    const QList<QImage> pages = print(r);
    ASSERT_EQ(pages.size(), 1);
    ASSERT_EQ(r.pages[0].rects.size(), 1u);
    const float H = r.contentRect().size.height;
    const CGRect photo = r.pages[0].rects[0];
    // Portrait: the photo's longer side is half the page rectangle's width less 10.
    const CGRect pr = r.pageRect();
    // With a page rectangle 2360 wide, q is 1170 and the photograph is 877.5 high.
    const float q = pr.size.width / 2 - 10;
    EXPECT_FLOAT_EQ(photo.size.width, q);
    EXPECT_FLOAT_EQ(photo.size.height, q * 300 / 400);
    // The outermost 3 units are left out, since pixels on the edge can be blended with the paper.
    const QRect inside = onPage(CGRectInset(photo, 3, 3), H);
    int notRed = 0;
    for (int y = inside.top(); y <= inside.bottom(); y += 4)
        for (int x = inside.left(); x <= inside.right(); x += 4)
            notRed += !closeTo(pages[0].pixel(x, y), red, 12);
    EXPECT_EQ(notRed, 0);
    // Five rules across the memo area, white between them.
    const float memoX = r.contentRect().size.width / 2 + pr.origin.x, memoW = pr.size.width / 2 - pr.origin.x;
    // The memo area runs from here up to the content height less the page rectangle's margin, with
    // y counted upwards. Its lower end lies half the page rectangle's width below that rectangle's
    // top.
    const float bottom = pr.size.height + pr.origin.y - pr.size.width / 2;
    const float height = H - pr.origin.y - bottom;
    for (int i = 1; i <= 5; ++i) {
        // Five rules divide the height into six equal parts. For a height of 600 they lie 100,
        // 200, 300, 400 and 500 above the bottom, and the white points tested lie 50 below each.
        const float y = bottom + float(i) * height / 6;
        const QPoint on = onPage(CGPointMake(memoX + memoW / 2, y), H);
        int dark = 0;
        // Two pixels either way allow for rounding between content coordinates and the rendered
        // page; one row with ink is enough.
        for (int dy = -2; dy <= 2; ++dy)
            dark += !isWhite(pages[0].pixel(on.x(), on.y() + dy));
        EXPECT_GE(dark, 1) << "rule " << i;
        const QPoint between = onPage(CGPointMake(memoX + memoW / 2, y - height / 12), H);
        EXPECT_TRUE(isWhite(pages[0].pixel(between))) << "between rules " << i;
    }
    // Nothing outside the content rectangle, and the grid's lowest row reaches down to the page rectangle's bottom.
    EXPECT_EQ(inkOutside(pages[0], {r.contentRect()}, H, 0), 0);
    int gridInk = 0;
    // Walks along one row of pixels 60 units above the page rectangle's bottom, which crosses the
    // upright sides of the lowest cells. Seven cells with two sides each give 14, so more than 14
    // pixels must have ink.
    for (int x = onPage(CGPointMake(pr.origin.x, 0), H).x(); x < onPage(CGPointMake(CGRectGetMaxX(pr), 0), H).x(); ++x)
        gridInk += !isWhite(pages[0].pixel(x, onPage(CGPointMake(0, pr.origin.y + 60), H).y()));
    EXPECT_GT(gridInk, 14); // the sides of seven cells
}

TEST(ContentPrint, PrintjobPrintsContactsMemosAndCalendars)
{
    QTemporaryDir dir;
    // The file is closed when f goes out of scope on return, so its data is on disk before the
    // program opens it. The returned path is the full one.
    auto write = [&](const QString &name, const QByteArray &data) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return f.fileName();
    };
    QByteArray cards;
    // Thirteen contacts are one more than a label sheet holds, which gives the two sheets expected
    // below; one contact a page gives 13 pages, and the list fits on one.
    for (int i = 0; i < 13; ++i)
        cards += "BEGIN:VCARD\nN:Person;Number " + QByteArray::number(i) + ";;;\nADR:;;1 St;Town;;1;\nEND:VCARD\n";
    const QString vcf = write("people.vcf", cards);
    QStringList memoLines;
    for (int i = 0; i < 100; ++i)
        memoLines << QStringLiteral("memo line %1").arg(i);
    const QString memo = write("memo.txt", memoLines.join(u'\n').toUtf8());
    QImage photo(300, 200, QImage::Format_RGB32);
    photo.fill(Qt::darkGreen);
    const QString jpg = dir.filePath("photo.jpg");
    ASSERT_TRUE(photo.save(jpg, "JPEG"));

    struct Case {
        const char *name;
        QStringList args;
        int pages; // -1: refused with the usage
    };
    // The first calendar begins in December and has two photographs, so its second page crosses
    // into the next year. The refused cases cover a bad value as well as options that don't go
    // together.
    const Case cases[] = {
        {"contact list", {"--contacts", vcf}, 1},
        {"one contact a page", {"--contacts", vcf, "--format", "101"}, 13},
        {"labels, address format 1", {"--contacts", vcf, "--format", "102", "--address-format", "1"}, 2},
        {"memo with a title", {"--memo", memo, "--format", "201", "--title", "Notes"}, 2},
        {"calendar, two months", {"--calendar", "2024-12", "--monday", "--saturday-blue", jpg, jpg}, 2},
        {"calendar, the same month", {"--calendar", "2024-02", "--same-month", "--format", "404", jpg}, 1},
        {"a month outside the year", {"--calendar", "2024-13", jpg}, -1},
        {"a memo with photos", {"--memo", memo, jpg}, -1},
        {"an address format without contacts", {"--memo", memo, "--address-format", "1"}, -1},
        {"address format 3", {"--contacts", vcf, "--address-format", "3"}, -1},
    };
    const QString printjob = test::builtProgram(PRINTJOB_BINARY);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray out;
        if (c.pages < 0) { // refused before any connection
            // Exit code 2 marks a refusal of the arguments. No port is passed and no printer is
            // listening, since the program should stop before it connects.
            EXPECT_EQ(test::run(printjob, QStringList{"--address", "127.0.0.1", "--kind", "4"} + c.args, &out), 2)
                << out.toStdString();
            continue;
        }
        test::RawPort printer;
        ASSERT_GT(printer.port(), 0);
        const int rc = test::run(
            printjob,
            QStringList{"--address", "127.0.0.1", "--port", QString::number(printer.port()), "--kind", "4", "--color"} + c.args,
            &out);
        // Fatal for the whole test, because the bytes of a failed job would say nothing about its
        // page count.
        ASSERT_EQ(rc, 0) << out.toStdString();
        EXPECT_EQ(test::renderPostScript(printer.bytes()).size(), c.pages);
    }
}
