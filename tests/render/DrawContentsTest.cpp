// The renderer's page cycle, page counts and photo pages drawn into bitmaps.
#include "render/DrawContents.h"
#include "render/FrameGeometry.h"
#include "stores/WebFileManager.h"

#include <QBuffer>
#include <QtEndian>
#include <gtest/gtest.h>
#include <vector>

using namespace tw;

namespace {

// Answers "0" to "n-1". Tests pair these keys with a store filled by storeWith, where the picture
// added i-th is expected under key i, so the order in which pictures are added decides which one a
// page shows.
QStringList keys(int n)
{
    QStringList k;
    for (int i = 0; i < n; ++i)
        k << QString::number(i);
    return k;
}

// Runs a whole job's page cycle and answers the pages it printed.
unsigned printedPages(DrawContents &dc)
{
    // The job starts at whichever page was set on the renderer before the call, so a caller that
    // reuses a renderer calls setPage first if it wants another start.
    dc.beginJob();
    unsigned pages = 0;
    // The end is tested after endPage, so a job counts at least one page. The limit of 1000 stops
    // the loop if the renderer never reports its end, and the wrong count then fails the test
    // instead of hanging it.
    do {
        dc.beginPage();
        dc.endPage();
        ++pages;
    } while (!dc.isEndPage() && pages < 1000);
    dc.endJob();
    return pages;
}

// A bitmap the size of the renderer's page, drawn whole.
struct Page {
    // The context draws straight into this buffer, so the vector must not be resized while ctx
    // lives. Declared before ctx, it is also destroyed after it.
    std::vector<uint8_t> pixels;
    std::unique_ptr<CGContext> ctx;
    int width = 0, height = 0;

    // The content rectangle is zero in a new renderer, so beginJob or setup has to run before a
    // Page is made from it. Fractions of a pixel are cut off.
    explicit Page(CGRect content) : width(int(content.size.width)), height(int(content.size.height))
    {
        // Zero bytes are black, not white. A test that later finds white therefore proves that the
        // callback painted the background itself.
        pixels.assign(size_t(width) * height * 4, 0);
        ctx = CGContext::createBitmap(pixels.data(), width, height, width * 4, PixelFormat::RGB32);
    }
    // y counted up from the bottom of the page.
    QColor at(float x, float yUp) const
    {
        const PixelAccess p = ctx->pixels();
        // Rows are stored from the top down, so the height is turned round: on a page 100 pixels
        // high, yUp 0 reads row 99 and yUp 99 reads row 0. There is no range check, so callers
        // must stay inside the page.
        const int px = int(x), py = height - 1 - int(yUp);
        return QColor(p.red(px, py), p.green(px, py), p.blue(px, py));
    }
};

// Compares channel by channel, limits included. The wide default allows for JPEG loss and scaling;
// tests with flat stored colours pass 10, and those for bare paper pass 0.
bool near(QColor a, QColor b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
        std::abs(a.blue() - b.blue()) <= tolerance;
}

// A JPEG file of the stored pixels with an EXIF orientation tag, written
// here byte by byte so that the fixture does not come from our own encoder.
QByteArray jpegWithOrientation(const QImage &stored, int orientation)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    stored.save(&buffer, "JPEG", 100);
    // The length is passed because the data holds zero bytes, at which a plain C string would end.
    // The same goes for the other literals here.
    QByteArray tiff("MM\0\x2a\0\0\0\x08", 8); // big-endian header, IFD at 8
    tiff += QByteArray("\0\x01", 2); // one entry
    tiff += QByteArray("\x01\x12\0\x03\0\0\0\x01", 8); // Orientation, SHORT, count 1
    // A SHORT sits at the front of the entry's four-byte value field, high byte first. Orientation
    // 6 thus becomes 00 06 followed by two bytes of padding.
    tiff += char(0);
    tiff += char(orientation);
    tiff += QByteArray(2, 0);
    tiff += QByteArray(4, 0); // no next IFD
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xff\xe1", 2);
    // A JPEG segment length counts its own two bytes but not the marker. Here the payload is 6 +
    // 26 = 32 bytes, so 34 is written, high byte first.
    const quint16 length = quint16(app1.size() + 2);
    segment += char(length >> 8);
    segment += char(length & 0xff);
    segment += app1;
    // The segment goes right behind the two-byte start marker, which has to stay first in the
    // file. The rest of the encoded picture follows unchanged.
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// An upright picture of four coloured quadrants, 120 x 80.
const QColor kTopLeft = Qt::red, kTopRight = Qt::green, kBottomLeft = Qt::blue, kBottomRight = Qt::yellow;
// Each corner has its own colour, so a quarter turn, a half turn or a mirroring puts a wrong
// colour at one sampled point at least. The 3:2 shape also shows when width and height are
// swapped.
QImage quadrants()
{
    QImage img(120, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            img.setPixelColor(x, y, y < 40 ? (x < 60 ? kTopLeft : kTopRight) : (x < 60 ? kBottomLeft : kBottomRight));
    return img;
}

// Fills a store with one plain picture per colour, in the order given, so that a sampled colour
// tells which key was drawn. The default size is upright; tests that need a wide picture pass or
// add their own.
std::shared_ptr<TmpFileManager> storeWith(const std::vector<QColor> &colors, QSize size = {300, 400})
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    for (const QColor &c : colors) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(c);
        store->addImage(UIImage(img), UIImage());
    }
    return store;
}

} // namespace

// Resolution 0 stands for "not chosen yet": the next test expects setup to turn it into 300.
TEST(DrawContents, NewRendererIsEmpty)
{
    DrawContents dc;
    EXPECT_EQ(dc.contentRect(), CGRectZero);
    EXPECT_EQ(dc.drawImageCount(), 0u);
    EXPECT_EQ(dc.resolution(), 0);
    EXPECT_FALSE(dc.tmpFileMode());
    EXPECT_EQ(dc.pageNumber(), 0u);
}

TEST(DrawContents, SetupReadsThePaperAreaAndFixesResolution)
{
    DrawContents dc;
    dc.setPaperCode(0);
    dc.setup();
    EXPECT_EQ(dc.resolution(), 300);
    EXPECT_EQ(dc.contentRect(), CGRectMake(0, 0, 2360, 3388));
    EXPECT_EQ(dc.pageRect(), CGRectMake(70, 70, 2220, 3248));
    dc.setOrientation(1);
    dc.setResolution(600);
    dc.setPrinterKind(5);
    dc.setup();
    EXPECT_EQ(dc.contentRect(), CGRectMake(0, 0, 6776, 4720));
    // Doubling the resolution alone would take the inset from 70 to 140 pixels. The 280 expected
    // here shows that the other settings changed above count as well. The size follows from it:
    // 6776 - 2 * 280 = 6216 and 4720 - 2 * 280 = 4160.
    EXPECT_EQ(dc.pageRect(), CGRectMake(280, 280, 6216, 4160));
    EXPECT_FLOAT_EQ(dc.paperSize().width, 841.89f);
}

TEST(DrawContents, PageCountsByFormat)
{
    struct Case {
        unsigned format, orientation, paperCode;
        int images, contacts, start, end;
        unsigned pages;
    };
    // Sheets round up: 13 pictures at 12 a page need 2 pages, at 6 a page 3, and 5 pictures two a
    // page need 3. Ranges include both ends, so 1 to 3 makes 3 pages, while a start behind the
    // end, such as 4 to 2, makes none instead of wrapping round. Contact formats ignore the range,
    // hence 7 pages for 7 contacts with 2 to 5 set.
    const Case cases[] = {
        {1, 0, 0, 13, 0, 0, 0, 2}, // index sheet: 12 a page in portrait
        {1, 1, 0, 13, 0, 0, 0, 3}, // 6 a page in landscape
        {1, 0, 0, 12, 0, 0, 0, 1},   {21, 0, 0, 5, 0, 0, 0, 3}, // two a page
        {0, 0, 0, 5, 0, 0, 0, 5},    {57, 0, 0, 4, 0, 0, 0, 4}, // unknown formats count like format 0
        {300, 0, 0, 2, 0, 0, 0, 2},  {404, 0, 0, 1, 0, 0, 0, 1}, {101, 0, 0, 0, 7, 0, 0, 7}, {103, 0, 0, 0, 4, 0, 0, 4},
        {100, 0, 0, 0, 9, 0, 0, 0}, // no list laid out yet: no pages, not 2^32 - 1
        {101, 0, 13, 0, 7, 2, 5, 7}, // paper code 13 (A7) counts its records too
        {600, 0, 0, 0, 0, 1, 3, 3},  {706, 0, 0, 0, 0, 0, 4, 5}, {650, 0, 0, 0, 0, 4, 2, 0}, {900, 0, 0, 0, 0, 0, 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "format " << c.format << " orientation " << c.orientation);
        // A fresh renderer for each case keeps the lists and range of one row from counting in the
        // next.
        DrawContents dc;
        dc.setFormat(c.format);
        dc.setOrientation(c.orientation);
        dc.setPaperCode(c.paperCode);
        dc.setImages(keys(c.images));
        dc.setContacts(QVariantList(c.contacts, QVariant(1)));
        dc.setStartPage(c.start);
        dc.setEndPageNumber(c.end);
        EXPECT_EQ(dc.pageNumber(), c.pages);
        if (c.format < 600) { // web and mail totals count the captured pages
            EXPECT_EQ(dc.pageNumberTotal(), c.pages);
        }
    }
}

TEST(DrawContents, JobPrintsEveryPageFromTheStartPage)
{
    DrawContents dc;
    dc.setFormat(1);
    dc.setImages(keys(13));
    EXPECT_EQ(printedPages(dc), 2u);
    dc.setFormat(0);
    dc.setImages(keys(5));
    // Pages count from 0 and beginJob keeps the page set here, so of pages 0 to 4 two are left to
    // print.
    dc.setPage(3);
    EXPECT_EQ(printedPages(dc), 2u); // pages 3 and 4
    // Attachments run to the end of their range, not one sheet only.
    dc.setPage(0);
    dc.setFormat(705);
    dc.setStartPage(0);
    dc.setEndPageNumber(2);
    EXPECT_EQ(printedPages(dc), 3u);
    dc.setFormat(800);
    // The range 0 to 2 is still set, yet this format prints a single page.
    EXPECT_EQ(printedPages(dc), 1u);
}

TEST(DrawContents, TwoUpWebTotalsHalveTheCapturedPages)
{
    // The captured files are reached through static calls and shared by all renderers, so files
    // left by another test would be counted here.
    WebFileManager::deleteWebFiles();
    for (int i = 0; i < 5; ++i)
        WebFileManager::appendWebFiles("page", "png");
    DrawContents dc;
    // With five captured pages a two-up format needs (5 + 1) / 2 = 3 sheets, and the others keep
    // 5. The total follows the format at once, without a new job.
    for (const auto &[format, total] : {std::pair{604u, 3u}, {607u, 3u}, {600u, 5u}, {704u, 3u}, {705u, 5u}, {707u, 3u}}) {
        dc.setFormat(format);
        EXPECT_EQ(dc.pageNumberTotal(), total) << format;
    }
}

TEST(DrawContents, CallbackTableWithFallbacksForLaterLayouts)
{
    DrawContents dc;
    // The rows take in numbers just past a group as well as those inside it. 513 and 709 fall back
    // to the plain picture, but 206 falls back to the first memo layout, so the fallback depends
    // on the group. Nothing is drawn; only the chosen member function is compared.
    const std::pair<unsigned, DrawContents::Operation> cases[] = {
        {0, &DrawContents::callBackDrawImageNormal},       {1, &DrawContents::callBackDrawIndexImage},
        {21, &DrawContents::callBackDrawLayouts},          {300, &DrawContents::callBackDrawImageAutoRotate},
        {301, &DrawContents::callBackDrawImageAutoRotate}, {608, &DrawContents::callBackDrawImageNormal},
        {77, &DrawContents::callBackDrawImageNormal},      {2, &DrawContents::callBackDrawLetterLineON},
        {5, &DrawContents::callBackDrawStarFrameMatOFF},   {6, &DrawContents::callBackDrawColorDoubleFrame},
        {7, &DrawContents::callBackDrawColorFrame1_MatON}, {20, &DrawContents::callBackDrawColorFrame7_MatOFF},
        {500, &DrawContents::callbackDrawCard1},           {512, &DrawContents::callbackDrawCard13},
        {513, &DrawContents::callBackDrawImageNormal},     {700, &DrawContents::callBackDrawPlainMail1},
        {702, &DrawContents::callBackDrawPlainMail3},      {703, &DrawContents::callBackDrawHtmlMail1},
        {704, &DrawContents::callBackDrawHtmlMail2},       {705, &DrawContents::callBackDrawMailAttachment1},
        {706, &DrawContents::callBackDrawMailAttachment1}, {707, &DrawContents::callBackDrawMailAttachment2},
        {708, &DrawContents::callBackDrawMailAttachment2}, {709, &DrawContents::callBackDrawImageNormal},
        {100, &DrawContents::callBackDrawAddressList},     {101, &DrawContents::callBackDrawIndividualAddress},
        {102, &DrawContents::callBackDrawAddressLabel},    {103, &DrawContents::callBackDrawIndividualFullAddress},
        {200, &DrawContents::callbackDrawMemo1_TitleOFF},  {205, &DrawContents::callbackDrawMemo3_TitleON},
        {206, &DrawContents::callbackDrawMemo1_TitleOFF},  {400, &DrawContents::callbackDrawCalendar1},
        {404, &DrawContents::callbackDrawCalendar5},
    };
    for (const auto &[format, op] : cases) {
        dc.setFormat(format);
        EXPECT_TRUE(dc.getCallback() == op) << format;
    }
}

TEST(DrawContents, PhotosPrintUprightForEachExifOrientation)
{
    // Stored pixels that the orientation turns back to the upright quadrants.
    const QImage upright = quadrants();
    // Each pair holds the EXIF value and the clockwise turn that makes the stored pixels from the
    // upright ones. Value 6 asks a viewer to turn the picture clockwise by 90 degrees, so its
    // pixels are stored turned by -90, as 80 x 120. The mirrored values are not covered.
    const std::pair<int, int> orientations[] = {{1, 0}, {3, 180}, {6, -90}, {8, 90}};
    for (const auto &[exif, turn] : orientations) {
        SCOPED_TRACE(exif);
        const QImage stored = upright.transformed(QTransform().rotate(turn));
        const UIImage decoded = UIImage::imageWithData(jpegWithOrientation(stored, exif));
        // Decoding must already report the upright size. For 6 and 8 the stored pixels are 80 x
        // 120, so a reader that ignored the tag would stop here.
        ASSERT_EQ(decoded.size(), CGSizeMake(120, 80));
        auto store = std::make_shared<TmpFileManager>();
        store->prepare();
        DrawContents dc;
        dc.setTmpFile(store);
        dc.setImages({store->addImage(decoded, UIImage())});
        dc.setResolution(72);
        for (unsigned orientation : {0u, 1u}) {
            dc.setOrientation(orientation);
            dc.beginJob();
            dc.beginPage();
            Page page(dc.contentRect());
            dc.callback()(*page.ctx);
            ASSERT_EQ(dc.drawImageCount(), 1u);
            const CGRect r = dc.drawImageRectArray()[0];
            // The recorded rectangle keeps the upright proportions (3:2), unturned.
            EXPECT_NEAR(r.size.width / r.size.height, 1.5, 0.01);
            // The quarter points are the centres of the quadrants, far from the edges where
            // scaling and JPEG mix colours. For a rectangle 120 x 80 at the origin they are x 30
            // and 90, y 20 and 60, with y counted upwards.
            const float x0 = r.origin.x + r.size.width / 4, x1 = r.origin.x + 3 * r.size.width / 4;
            const float yTop = r.origin.y + 3 * r.size.height / 4, yBottom = r.origin.y + r.size.height / 4;
            EXPECT_TRUE(near(page.at(x0, yTop), kTopLeft)) << page.at(x0, yTop).name().toStdString();
            EXPECT_TRUE(near(page.at(x1, yTop), kTopRight));
            EXPECT_TRUE(near(page.at(x0, yBottom), kBottomLeft));
            EXPECT_TRUE(near(page.at(x1, yBottom), kBottomRight));
            // The corner lies in the margin outside the photo and must be exactly white.
            EXPECT_TRUE(near(page.at(1, 1), Qt::white, 0));
            dc.endPage();
        }
    }
}

TEST(DrawContents, IndexSheetSecondPageHoldsTheLastTwo)
{
    // Pictures 0 to 11 fill the first portrait sheet and are grey, so red and blue can only come
    // from keys 12 and 13 on the second.
    std::vector<QColor> colors(14, Qt::gray);
    colors[12] = Qt::red;
    colors[13] = Qt::blue;
    auto store = storeWith(colors, {40, 30});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages(keys(14));
    dc.setFormat(1);
    dc.setResolution(100);
    dc.beginJob();
    // The first page is opened and closed without drawing. The step to picture 12 must therefore
    // come from the page cycle, not from the callback.
    dc.beginPage();
    dc.endPage();
    dc.beginPage();
    Page page(dc.contentRect());
    dc.callback()(*page.ctx);
    EXPECT_EQ(dc.drawImageCount(), 2u);
    // The index runs through the whole job, not the sheet: it stands at the last picture drawn,
    // 13, though this sheet holds two.
    EXPECT_EQ(dc.imageIndex(), 13u);
    const CGRect first = dc.drawImageRectArray()[0], second = dc.drawImageRectArray()[1];
    EXPECT_TRUE(near(page.at(CGRectGetMidX(first), CGRectGetMidY(first)), Qt::red, 10));
    EXPECT_TRUE(near(page.at(CGRectGetMidX(second), CGRectGetMidY(second)), Qt::blue, 10));
    EXPECT_GT(CGRectGetMidX(second), CGRectGetMidX(first));
    EXPECT_FLOAT_EQ(first.origin.y, second.origin.y); // both in the top row
    dc.endPage();
    EXPECT_TRUE(dc.isEndPage());
}

TEST(DrawContents, TwoUpLastPageHasOnePictureInTheUpperHalf)
{
    auto store = storeWith({Qt::red, Qt::green, Qt::blue});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages(keys(3));
    dc.setFormat(21);
    dc.setResolution(60);
    // Three pictures make two sheets, and page 1 is the second, which holds only the blue one. The
    // page is set before beginJob, which starts from it.
    dc.setPage(1);
    dc.beginJob();
    dc.beginPage();
    Page page(dc.contentRect());
    dc.callback()(*page.ctx);
    ASSERT_EQ(dc.drawImageCount(), 1u);
    const CGRect r = dc.drawImageRectArray()[0];
    // With y counted upwards, an origin above half the height means that the whole picture lies in
    // the upper half.
    EXPECT_GT(r.origin.y, dc.contentRect().size.height / 2);
    EXPECT_TRUE(near(page.at(CGRectGetMidX(r), CGRectGetMidY(r)), Qt::blue, 10));
    // A quarter of the way up is the middle of the lower half, which has to stay bare paper.
    EXPECT_TRUE(near(page.at(CGRectGetMidX(r), dc.contentRect().size.height / 4), Qt::white, 0));
}

TEST(DrawContents, UnknownKeyLeavesAWhitePage)
{
    auto store = storeWith({});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"no such key"});
    dc.setResolution(30);
    for (unsigned format : {0u, 21u, 300u, 1u}) {
        dc.setFormat(format);
        dc.beginJob();
        dc.beginPage();
        Page page(dc.contentRect());
        dc.callback()(*page.ctx);
        EXPECT_TRUE(page.ctx->pixels().isWhite() || format == 1) << format;
        if (format != 1) { // the index sheet draws its frame and boxes
            EXPECT_EQ(dc.drawImageCount(), 0u);
        }
        // A missing picture has no shape to turn for, so even the borderless format 300 reports no
        // rotation.
        EXPECT_FALSE(dc.isRotate());
    }
}

TEST(DrawContents, BorderlessTurnsForWidePicturesAndCoversThePage)
{
    auto store = storeWith({Qt::red, Qt::green}, {300, 400});
    // This is the third picture and gets key "2". Only its wide shape matters, since its page is
    // begun but not drawn.
    store->addImage(UIImage(QImage(400, 300, QImage::Format_RGB32)), UIImage());
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"0", "2"});
    dc.setFormat(300);
    dc.setResolution(50);
    dc.beginJob();
    dc.beginPage();
    // The turn is asked for after beginPage because it belongs to the current page: the upright
    // picture gives false here, the wide one true on the next page.
    EXPECT_FALSE(dc.isRotate());
    Page page(dc.contentRect());
    dc.callback()(*page.ctx);
    // Opposite corners are sampled, so a margin left on any side of the page would show.
    EXPECT_TRUE(near(page.at(0, 0), Qt::red, 10));
    EXPECT_TRUE(near(page.at(page.width - 1, page.height - 1), Qt::red, 10));
    dc.endPage();
    dc.beginPage();
    EXPECT_TRUE(dc.isRotate());
}

TEST(DrawContents, PicturesAreDecodedOncePerPage)
{
    auto store = storeWith({Qt::red});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"0"});
    dc.setResolution(100);
    dc.beginJob();
    for (bool cache : {true, false}) {
        dc.setDecodeCacheEnabled(cache);
        const int before = dc.decodeCount();
        dc.beginPage();
        std::vector<uint8_t> band(size_t(dc.contentRect().size.width) * 64 * 4);
        for (int k = 0; k < 5; ++k) {
            auto ctx = CGContext::createBitmap(band.data(), int(dc.contentRect().size.width), 64,
                                               int(dc.contentRect().size.width) * 4, PixelFormat::RGB32);
            // Moves the page so that band k falls into the 64 rows of the small bitmap, starting
            // at the top. With a page 1000 pixels high, band 0 shifts by -936 and shows heights
            // 936 to 1000, and band 1 shifts by -872.
            ctx->translateCTM(0, -(dc.contentRect().size.height - 64 * (k + 1)));
            dc.callback()(*ctx);
        }
        dc.endPage();
        // The callback runs once for each band. With the cache the bands of a page share one
        // decoded picture; without it each of the five calls decodes again.
        EXPECT_EQ(dc.decodeCount() - before, cache ? 1 : 5);
        // Goes back to the only picture, so that the second round draws the same page under the
        // other cache setting.
        dc.setPage(0);
        dc.beginJob();
    }
}

TEST(DrawContents, GreyBandsShowTheSamePictureWithAndWithoutTheCache)
{
    auto store = storeWith({QColor(200, 30, 90), QColor(20, 180, 240)});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"0", "1"});
    dc.setFormat(1);
    dc.setResolution(100);
    std::vector<uint8_t> pages[2];
    for (bool cache : {true, false}) {
        dc.setDecodeCacheEnabled(cache);
        dc.setPage(0);
        dc.beginJob();
        dc.beginPage();
        const int w = int(dc.contentRect().size.width), h = int(dc.contentRect().size.height);
        std::vector<uint8_t> &page = pages[cache ? 0 : 1];
        page.assign(size_t(w) * h, 0);
        // Grey pixels take one byte each, so the row length is w and not w * 4.
        auto ctx = CGContext::createBitmap(page.data(), w, h, w, PixelFormat::Gray8);
        dc.callback()(*ctx);
        dc.endPage();
    }
    ASSERT_EQ(pages[0].size(), pages[1].size());
    int worst = 0, dark = 0;
    for (size_t i = 0; i < pages[0].size(); ++i) {
        worst = std::max(worst, std::abs(int(pages[0][i]) - int(pages[1][i])));
        dark += pages[0][i] < 200;
    }
    // The two ways of drawing may round differently, so one grey level of difference is allowed at
    // each pixel.
    EXPECT_LE(worst, 1);
    EXPECT_GT(dark, 0) << "the pictures were drawn";
}

TEST(DrawContents, DocumentFormatsTurnForWideDocumentImages)
{
    QImage wide(60, 40, QImage::Format_RGB32), tall(40, 60, QImage::Format_RGB32);
    wide.fill(Qt::white);
    tall.fill(Qt::white);
    // Clearing the captured files first makes the tall picture, appended below, the first captured
    // one. The wide one is saved without joining that list, so a true result can only come from
    // the address.
    WebFileManager::deleteWebFiles();
    const QString saved = WebFileManager::saveFile(UIImage(wide).PNGRepresentation(), "png");
    WebFileManager::appendWebFiles(UIImage(tall).PNGRepresentation(), "png");
    const QString local = WebFileManager::saveDir() + "/" + saved;
    struct Case {
        bool tmpFileMode;
        QString url;
        bool rotate;
    };
    // The first two rows lead to the wide file and expect a turn. The others must not reach it: a
    // web address falls back to the tall capture, and the last row holds only three characters of
    // the saved name.
    const Case cases[] = {
        {true, local, true}, // a local file named by the address
        {false, "file://" + local, true}, // a saved file
        {false, "https://example.invalid/picture.png", false}, // the first captured image (tall)
        {false, "https://example.invalid/?q=file://" + local, false}, // "file://" only counts as the scheme
        {false, "file:///elsewhere/../" + saved.left(3), false},
    };
    DrawContents dc;
    for (unsigned format : {610u, 611u})
        for (const Case &c : cases) {
            dc.setFormat(format);
            dc.setTmpFileMode(c.tmpFileMode);
            dc.setUrl(c.url);
            EXPECT_EQ(dc.isRotate(), c.rotate) << c.url.toStdString();
        }
    // The address still names the wide file, so this shows that the turn depends on the format
    // too.
    dc.setFormat(600);
    dc.setUrl("file://" + local);
    EXPECT_FALSE(dc.isRotate());
}

namespace {

// Formats 2 to 20 and 500 to 512.
std::vector<unsigned> frameAndCardFormats()
{
    // Both ends are included, giving 19 frames and letters plus 13 cards. The callback table test
    // covers the numbers around these ranges.
    std::vector<unsigned> formats;
    for (unsigned f = 2; f <= 20; ++f)
        formats.push_back(f);
    for (unsigned f = 500; f <= 512; ++f)
        formats.push_back(f);
    return formats;
}

bool hasDarkPixels(const Page &page)
{
    // A pixel counts only if all three channels are below 100, so strong colours such as pure red
    // do not pass for text. The page must have been drawn first, because an untouched buffer is
    // black throughout.
    const PixelAccess p = page.ctx->pixels();
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (p.red(x, y) < 100 && p.green(x, y) < 100 && p.blue(x, y) < 100)
                return true;
    return false;
}

} // namespace

TEST(DrawContents, FramesAndCardsWithoutAPhotoRecordNoRectangle)
{
    auto store = storeWith({Qt::red});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"0", "no such key"});
    dc.setResolution(60);
    dc.setMemo(QStringLiteral("Happy birthday"));
    for (unsigned format : frameAndCardFormats()) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        dc.setFormat(format);
        // The previous format ended on the second page, so the job has to be set back to the page
        // with the real photo.
        dc.setPage(0);
        dc.beginJob();
        dc.beginPage();
        Page first(dc.contentRect());
        dc.callback()(*first.ctx);
        ASSERT_EQ(dc.drawImageCount(), 1u);
        EXPECT_FALSE(CGRectIsEmpty(dc.drawImageRectArray()[0]));
        dc.endPage();
        dc.beginPage();
        Page second(dc.contentRect());
        dc.callback()(*second.ctx);
        EXPECT_EQ(dc.drawImageCount(), 0u);
        // Slot 0 can be read even when the count is 0. It has to be cleared, or the first page's
        // rectangle would pass for a photo on this page.
        EXPECT_EQ(dc.drawImageRectArray()[0], CGRectZero);
        // Frames leave a white page, letters their lines; a card in black
        // text still prints its message.
        if (format == 2 || format == 500 || (format > 500 && format % 2 == 0)) {
            EXPECT_TRUE(hasDarkPixels(second));
        } else if (format < 500) {
            EXPECT_TRUE(second.ctx->pixels().isWhite());
        }
    }
}

TEST(DrawContents, TinyPicturesAndPagesEndWithoutLooping)
{
    auto store = storeWith({Qt::blue}, {1, 1});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"0"});
    dc.setMemo(QStringLiteral("A message"));
    // A 1 x 1 picture and a page of a few pixels push the fitting of photo and message to sizes
    // near zero.
    for (int resolution : {300, 3}) { // at 3 dpi an A4 page is 23 x 33 pixels
        dc.setResolution(resolution);
        for (unsigned format : frameAndCardFormats()) {
            SCOPED_TRACE(testing::Message() << "format " << format << " at " << resolution);
            dc.setFormat(format);
            dc.setPage(0);
            dc.beginJob();
            dc.beginPage();
            Page page(dc.contentRect());
            dc.callback()(*page.ctx);
            // At most one, not exactly one, since a page this small may leave no room for the
            // photo. The main point is that the callback returns at all.
            EXPECT_LE(dc.drawImageCount(), 1u);
        }
    }
}

TEST(DrawContents, EveryFramePrintsOnA7)
{
    auto store = storeWith({QColor(20, 160, 220)}, {300, 400});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"0"});
    dc.setPaperCode(13); // A7
    dc.setResolution(300);
    for (unsigned orientation : {0u, 1u})
        for (unsigned format = 2; format <= 20; ++format) {
            SCOPED_TRACE(testing::Message() << "format " << format << " orientation " << orientation);
            dc.setFormat(format);
            dc.setOrientation(orientation);
            dc.beginJob();
            dc.beginPage();
            Page page(dc.contentRect());
            dc.callback()(*page.ctx);
            ASSERT_EQ(dc.drawImageCount(), 1u);
            const CGRect r = dc.drawImageRectArray()[0];
            EXPECT_GT(r.size.width, 100);
            EXPECT_TRUE(near(page.at(CGRectGetMidX(r), CGRectGetMidY(r)), QColor(20, 160, 220), 10));
            // The frame's band lies beside the photo, or beyond the mat.
            const float side = float(std::min(page.width, page.height));
            // The band is looked for to the left of the photo, further out when a mat lies between
            // them. With a short side of 800 pixels the sample is 72 pixels out with a mat and 24
            // without. Using the short side gives the same distance in both orientations.
            const float out = (frameStyleForFormat(format).mat ? 0.09f : 0.03f) * side;
            // Formats 2 and 3 are left out of the band check, but their photo is checked above
            // like the others.
            if (format >= 4) {
                EXPECT_FALSE(near(page.at(r.origin.x - out, CGRectGetMidY(r)), Qt::white, 3));
            }
            dc.endPage();
        }
}

TEST(DrawContents, CardMessageIsFittedOncePerPage)
{
    auto store = storeWith({Qt::yellow});
    DrawContents dc;
    dc.setTmpFile(store);
    dc.setImages({"0", "0"});
    dc.setFormat(502);
    dc.setResolution(100);
    dc.setMemo(QStringLiteral("Happy birthday to you, and many happy returns of the day"));
    dc.beginJob();
    // Read before the first beginPage, so beginJob must already have laid out the page.
    const int width = int(dc.contentRect().size.width);
    std::vector<uint8_t> band(size_t(width) * 64 * 4);
    for (int pageNo = 0; pageNo < 2; ++pageNo) {
        const int before = dc.messageFitCount();
        dc.beginPage();
        for (int k = 0; k < 5; ++k) {
            auto ctx = CGContext::createBitmap(band.data(), width, 64, width * 4, PixelFormat::RGB32);
            ctx->translateCTM(0, -(dc.contentRect().size.height - 64 * (k + 1)));
            dc.callback()(*ctx);
        }
        dc.endPage();
        // Fitting is done once for the five bands of a page and again on the next page, although
        // both pages have the same picture and message. A result kept for the whole job would give
        // 0 on the second page.
        EXPECT_EQ(dc.messageFitCount() - before, 1);
    }
}
