// Web pages and documents: counting what the capture store or the document
// holds, and drawing one source page a sheet with title and address lines,
// two a sheet, or a borderless picture.
#include "render/DrawContents.h"
#include "render/PageLayout.h"
#include "render/WebLayout.h"
#include "engine/job/PrinterKind.h"
#include "stores/WebFileManager.h"

#include "platform/core/FileRead.h"
#include "platform/graphics/StringDrawing.h"

#include <QPainter>
#include <QRegion>
#include <QUrl>

namespace tw {

namespace {

// Only an address whose scheme is "file" names a local document.
bool isFileAddress(const QString &address) { return QUrl(address).scheme() == QLatin1StringView("file"); }

// An address that is no file URL is taken to be a path already and comes back unchanged.
QString localPath(const QString &address)
{
    const QUrl url(address);
    return url.isLocalFile() ? url.toLocalFile() : address;
}

// Looks at the last path segment only, so neither a query nor a dot in a directory name counts:
// "/a.b/photo" gives an empty extension, "/x/scan.tar.gz" gives "gz".
QString extensionOfAddress(const QString &address)
{
    const QString name = QUrl(address).path().section(u'/', -1);
    const int dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// The variant of a one-up or two-up format: its offset from 600 or 604.
unsigned webVariant(unsigned format) { return format >= 600 && format <= 607 ? (format - 600) % 4 : 4; }

// The page's own space turned by -degrees (clockwise in y-up space).
CGAffineTransform turnBack(int degrees)
{
    // C++ keeps the sign of a remainder, so the second step brings negative angles into 0 to 359:
    // -90 becomes 270. Angles that are no quarter turn are left unturned.
    switch (((degrees % 360) + 360) % 360) {
    case 90:
        return {0, -1, 1, 0, 0, 0};
    case 180:
        return {-1, 0, 0, -1, 0, 0};
    case 270:
        return {0, 1, -1, 0, 0, 0};
    default:
        return CGAffineTransformIdentity;
    }
}

} // namespace

// Counting.

unsigned DrawContents::readWebData()
{
    if (const std::optional<unsigned> pages = readDocumentData())
        return *pages;
    return unsigned(std::max(0, WebFileManager::webFilesCount()));
}

// Counts what can be had without a download. An empty result means that nothing is stored yet,
// which makes fetchDocumentData go on to the network; a local PDF that cannot be opened gives 0
// instead, with the reason in m_web.error.
std::optional<unsigned> DrawContents::readDocumentData()
{
    m_web.error.clear();
    // Has to come before webSource(), which keeps its answer in m_web.page: otherwise the kind,
    // pictures and count of the previous content would be used for the new address.
    m_web.page = {};
    const WebSource source = webSource();
    if (m_web.tmpFileMode || isFileAddress(m_web.url)) {
        if (source == WebSource::PDF)
            return readDocumentPages();
        if (source == WebSource::Image)
            return 1;
    }
    const int stored = WebFileManager::captureHoldsPDF() ? int(readDocumentPages()) : WebFileManager::webFilesCount();
    if (stored > 0)
        return unsigned(stored);
    return std::nullopt;
}

unsigned DrawContents::readDocumentPages()
{
    // A document that is still open is used again while its file is unchanged, so a repeated count
    // does not parse it anew.
    if (!keptDocumentCurrent())
        dropDocument();
    const PDFDocument *doc = pageDocument();
    return doc ? unsigned(doc->numberOfPages()) : 0;
}

// A document without a file stamp counts as outdated, because a change to its file could not be
// noticed.
bool DrawContents::keptDocumentCurrent() const
{
    const PDFDocument *doc = m_web.document.get();
    return doc && doc->fileStamp() && regularFileStamp(m_web.documentPath) == doc->fileStamp();
}

int DrawContents::makePdf(const QByteArray &data)
{
    if (data.isEmpty())
        return 0;
    m_web.page = {};
    // The open document belongs to the earlier content. It is let go before the new data is
    // stored, so that the count below opens the stored file and not the old one.
    dropDocument();
    if (WebFileManager::appendWebFiles(data, QStringLiteral("pdf")) == 0) {
        m_web.error = QStringLiteral("cannot store the document");
        return 0;
    }
    const unsigned pages = readDocumentPages();
    if (pages == 0) // nothing half-read stays behind for the next count
        WebFileManager::deleteWebFiles();
    return int(pages);
}

// Returns the number of files in the capture store, or 0 with the reason in m_web.error. A
// download that succeeded but brought no bytes is an error too, reported as "no data".
int DrawContents::makeImage(const URLFetchResult &download)
{
    if (!download.ok() || download.body.isEmpty()) {
        m_web.error =
            QStringLiteral("cannot download %1: %2").arg(m_web.url, download.ok() ? QStringLiteral("no data") : download.error);
        return 0;
    }
    if (WebFileManager::appendWebFiles(download.body, extensionOfAddress(m_web.url)) == 0) {
        m_web.error = QStringLiteral("cannot store the image");
        return 0;
    }
    return WebFileManager::webFilesCount();
}

// Sources.

DrawContents::WebSource DrawContents::webSource()
{
    // The address is classified once and the answer kept until m_web.page is reset, since every
    // sheet asks for it several times. The PDF test comes first and wins if both tests would
    // match.
    if (!m_web.page.source)
        m_web.page.source = WebFileManager::isPDF(m_web.url) ? WebSource::PDF
            : WebFileManager::isImage(m_web.url)             ? WebSource::Image
                                                             : WebSource::Page;
    return *m_web.page.source;
}

int DrawContents::webResolution()
{
    // A PDF source going to a KindPdf printer is laid out at 200 dots an inch whatever
    // m_resolution says. Margins and font sizes are fractions of this number, so they follow it.
    // Otherwise a resolution of 0 stands for 300.
    if (m_printerKind == KindPdf && webSource() == WebSource::PDF)
        return 200;
    return m_resolution == 0 ? 300 : m_resolution;
}

void DrawContents::openDocument()
{
    QString path;
    if (m_web.tmpFileMode)
        path = localPath(m_web.url);
    else if (isFileAddress(m_web.url))
        path = WebFileManager::savedFileForAddress(m_web.url);
    else
        path = WebFileManager::getWebFileURLString(1, QStringLiteral("pdf"));
    std::unique_ptr<PDFDocument> doc = path.isEmpty() ? nullptr : PDFDocument::open(path);
    // A file address is first looked up as a saved copy; when that is missing or does not open,
    // the file itself is tried. A stored download has no such second place.
    if (!doc && (m_web.tmpFileMode || isFileAddress(m_web.url))) {
        path = localPath(m_web.url);
        doc = PDFDocument::open(path);
    }
    if (!doc) {
        m_web.error = QStringLiteral("cannot open the document %1").arg(m_web.url);
        return;
    }
    // The password is tried only on a locked document. If it fails, doc is destroyed on return and
    // m_web.document is not set, so the callers see no document and count 0 pages.
    if (doc->isLocked() && !doc->unlockWithPassword(m_web.password)) {
        m_web.error = QStringLiteral("locked document");
        return;
    }
    m_web.document = std::move(doc);
    m_web.documentPath = path;
}

PDFDocument *DrawContents::pageDocument()
{
    // The flag is set before the attempt and whatever its outcome, so a document that fails to
    // open is not tried again for each sheet drawn.
    if (!m_web.documentTried) {
        m_web.documentTried = true;
        openDocument();
    }
    return m_web.document.get();
}

int DrawContents::captureCount()
{
    if (!m_web.page.captureCount)
        m_web.page.captureCount = WebFileManager::webFilesCount();
    return *m_web.page.captureCount;
}

// The index n matters only for the capture store, whose files are numbered from 1 while n starts
// at 0. A local picture is a single file, whichever n is asked for.
UIImage DrawContents::bitmapDocumentImage(unsigned n) const
{
    if (m_web.tmpFileMode)
        return UIImage::imageWithContentsOfFile(localPath(m_web.url));
    if (isFileAddress(m_web.url))
        return WebFileManager::getFileImage(m_web.url);
    return WebFileManager::getWebImageFile(int(n) + 1, extensionOfAddress(m_web.url));
}

CGSize DrawContents::documentImageSize() const
{
    // A local file's header tells its size; other pictures are decoded.
    if (const PagePicture pic = m_web.tmpFileMode ? pictureFromFile(localPath(m_web.url)) : PagePicture(); pic.valid)
        return pic.size;
    const UIImage image = bitmapDocumentImage(0);
    return image.isNull() ? CGSizeZero : image.size();
}

// Pictures are kept under their kind and index, so a captured page and a bitmap with the same n do
// not mix. A picture that fails to decode is kept as well, marked invalid, and is not read again.
// The reference is good only until m_web.page is reset.
DrawContents::PagePicture &DrawContents::webPicture(bool bitmap, unsigned n)
{
    auto it = m_web.page.pictures.find({bitmap, n});
    if (it == m_web.page.pictures.end() && bitmap && m_web.tmpFileMode && m_cacheEnabled) {
        // A picture document or attachment is read for its size only, and
        // decoded at the size it is drawn.
        if (PagePicture pic = pictureFromFile(localPath(m_web.url)); pic.valid)
            it = m_web.page.pictures.emplace(std::pair{bitmap, n}, std::move(pic)).first;
    }
    if (it == m_web.page.pictures.end()) {
        PagePicture pic;
        pic.position = n;
        pic.keepOriginal = true;
        pic.original = bitmap ? bitmapDocumentImage(n) : WebFileManager::getWebFile(int(n) + 1);
        // Counts full decodes only; the branch above, which reads just the size, leaves it alone.
        ++m_decodeCount;
        pic.valid = !pic.original.isNull() && pic.original.size().width > 0 && pic.original.size().height > 0;
        if (pic.valid) {
            pic.size = pic.original.size();
            pic.orientation = pic.original.imageOrientation();
        }
        it = m_web.page.pictures.emplace(std::pair{bitmap, n}, std::move(pic)).first;
    }
    return it->second;
}

// Sheets.

void DrawContents::callBackDrawWeb1(CGContext &ctx)
{
    const WebSource source = webSource();
    const float R = float(webResolution());
    // Format 603 is variant 3: a PDF then fills the whole content, while other sources keep their
    // margins.
    const CGRect body = webBodyRect(contentRect(), R, source == WebSource::PDF && webVariant(m_format) == 3);
    // The white goes down before the page, and the text last, so that neither the page nor the
    // fill covers the title and address.
    fillWhiteBesideSourcePage(ctx, body);
    setDrawImageCount(0);
    drawSourcePage(ctx, body);
    drawTitleURL(ctx);
}

void DrawContents::callBackDrawWeb2(CGContext &ctx)
{
    const WebSource source = webSource();
    const float R = float(webResolution());
    const auto [first, second] =
        webHalves(contentRect(), R, source == WebSource::PDF && webVariant(m_format) == 3, m_orientation);
    fillWhiteBesideSourcePages(ctx, first, second);
    setDrawImageCount(0);
    drawSourcePages(ctx, first, second);
    drawTitleURL(ctx);
}

void DrawContents::callBackDrawWeb3(CGContext &ctx)
{
    fillWhite(ctx);
    setDrawImageCount(0);
    PagePicture &pic = webPicture(true, 0);
    // Returning here leaves a white sheet and sourceDrawn unset, so the flag tells a drawn picture
    // from a missing one.
    if (!pic.valid)
        return;
    drawPicture(ctx, pic, autoRotatePhotoRect(pic.size, contentRect().size));
    m_web.page.sourceDrawn = true;
}

// The sheet's page of the source, or its two pages (a picture only once).

void DrawContents::drawSourcePage(CGContext &ctx, CGRect rect)
{
    switch (webSource()) {
    case WebSource::PDF:
        drawWeb1PDF(ctx, rect, m_pageCounter);
        break;
    case WebSource::Image:
        drawWeb1BitImage(ctx, rect, m_pageCounter);
        break;
    case WebSource::Page:
        drawWeb1Image(ctx, rect, m_pageCounter);
        break;
    }
}

void DrawContents::fillWhiteBesideSourcePage(CGContext &ctx, CGRect rect)
{
    // For pictures and captured pages the rectangle is empty, which makes fillWhiteBeside whiten
    // the whole sheet.
    fillWhiteBeside(ctx, webSource() == WebSource::PDF ? pdfPagePixels(ctx, rect, m_pageCounter) : QRect());
}

void DrawContents::fillWhiteBesideSourcePages(CGContext &ctx, CGRect first, CGRect second)
{
    QRegion pixels;
    // Page indexes must match those in drawSourcePages. With 5 pages, the third sheet asks for
    // indexes 4 and 5; the second does not exist and gives an empty rectangle, so its half is
    // filled white.
    if (webSource() == WebSource::PDF)
        pixels = QRegion(pdfPagePixels(ctx, first, 2 * m_pageCounter)) + pdfPagePixels(ctx, second, 2 * m_pageCounter + 1);
    fillWhiteBeside(ctx, pixels);
}

void DrawContents::fillWhiteBeside(CGContext &ctx, const QRegion &drawnWhole)
{
    if (drawnWhole.isEmpty()) {
        fillWhite(ctx);
        return;
    }
    const QRegion rest = QRegion(0, 0, ctx.width(), ctx.height()) - drawnWhole;
    if (rest.isEmpty())
        return;
    // The clip is set in device pixels, the fill drawn in user space as ever.
    QPainter &p = ctx.painter();
    p.save();
    const QTransform user = p.worldTransform();
    p.resetTransform();
    // A clip already set on the painter is narrowed, not replaced, so the fill stays inside it.
    p.setClipRegion(rest, p.hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    p.setWorldTransform(user);
    fillWhite(ctx);
    p.restore();
}

void DrawContents::drawSourcePages(CGContext &ctx, CGRect first, CGRect second)
{
    // Sheet 3, counted from 0, holds the source pages 6 and 7. A picture takes the sheet's own
    // number instead, and its second half stays empty.
    const unsigned n = 2 * m_pageCounter;
    switch (webSource()) {
    case WebSource::PDF:
        drawWeb1PDF(ctx, first, n);
        drawWeb1PDF(ctx, second, n + 1);
        break;
    case WebSource::Image:
        drawWeb1BitImage(ctx, first, m_pageCounter);
        break;
    case WebSource::Page:
        drawWeb1Image(ctx, first, n);
        drawWeb1Image(ctx, second, n + 1);
        break;
    }
}

// Primitives.

void DrawContents::drawWeb1Image(CGContext &ctx, CGRect rect, unsigned n)
{
    PagePicture &pic = webPicture(false, n);
    if (!pic.valid)
        return;
    CGRect drawn = webFitRect(pic.size, rect);
    const float scale = drawn.size.width / pic.size.width;
    ctx.saveGState();
    // The clip is set before drawn is moved below, so it stays at the picture's regular place and
    // cuts off the part that was already printed.
    ctx.clipToRect(drawn);
    // The last screenful repeats what the one before showed: only its new
    // part, at the bottom of the image, shows, at the top of the clip. A rest
    // of 0 is a whole screen.
    const int count = captureCount();
    // For a 1000 x 1000 image drawn at scale 0.5 with a rest of 400, the picture moves up by 500 -
    // 200 = 300. Its lowest 200 units then fill the top of the clip, and the space below stays
    // white. A single screenful is shown whole.
    if (count > 1 && int(n) + 1 == count && m_web.heightRest > 0)
        drawn.origin.y += drawn.size.height - scale * m_web.heightRest;
    drawPicture(ctx, pic, drawn);
    ctx.restoreGState();
    m_web.page.sourceDrawn = true;
}

// Sets up the context so that the page, numbered from 1, lies centred in rect. When a document is
// returned the graphics state has been saved and the caller must restore it; when null is returned
// nothing was saved, and a restore would undo someone else's state.
PDFDocument *DrawContents::placePdfPage(CGContext &ctx, CGRect rect, int number)
{
    PDFDocument *doc = pageDocument();
    if (!doc || number > doc->numberOfPages())
        return nullptr;
    const CGRect box = doc->cropBox(number);
    const int angle = doc->rotationAngle(number);
    const bool quarter = angle % 180 != 0;
    // A quarter turn swaps the sides for the fit: a 612 x 792 box turned by 90 degrees is fitted
    // as 792 x 612.
    const float w = quarter ? box.size.height : box.size.width, h = quarter ? box.size.width : box.size.height;
    if (w <= 0 || h <= 0)
        return nullptr;
    const float scale = std::min(rect.size.width / w, rect.size.height / h);
    ctx.saveGState();
    if (!m_isPreview)
        ctx.setShouldAntialias(false);
    // These calls act on the page in reverse order: its centre moves to the origin, then it is
    // scaled, turned, and carried to the middle of rect. That is why the last shift uses the
    // unturned box size.
    ctx.translateCTM(CGRectGetMidX(rect), CGRectGetMidY(rect));
    ctx.concatCTM(turnBack(angle));
    ctx.scaleCTM(scale, scale);
    ctx.translateCTM(-box.size.width / 2, -box.size.height / 2);
    return doc;
}

void DrawContents::drawWeb1PDF(CGContext &ctx, CGRect rect, unsigned n)
{
    const int number = int(n) + 1;
    if (PDFDocument *doc = placePdfPage(ctx, rect, number)) {
        // The sheet is white under the page.
        doc->drawPage(ctx, number, PDFDocument::Paper::White);
        ctx.restoreGState();
        m_web.page.sourceDrawn = true;
    }
}

// Goes through the same placement as drawWeb1PDF, so the pixels left out of the white fill are the
// ones the page will cover. A missing page gives an empty rectangle.
QRect DrawContents::pdfPagePixels(CGContext &ctx, CGRect rect, unsigned n)
{
    const int number = int(n) + 1;
    PDFDocument *doc = placePdfPage(ctx, rect, number);
    if (!doc)
        return QRect();
    const QRect pixels = doc->whitePaperPixels(ctx, number);
    ctx.restoreGState();
    return pixels;
}

void DrawContents::drawWeb1BitImage(CGContext &ctx, CGRect rect, unsigned n)
{
    PagePicture &pic = webPicture(true, n);
    if (!pic.valid)
        return;
    const CGRect drawn = webFitRect(pic.size, rect);
    ctx.saveGState();
    ctx.clipToRect(drawn);
    drawPicture(ctx, pic, drawn);
    ctx.restoreGState();
    m_web.page.sourceDrawn = true;
}

void DrawContents::drawTitleURL(CGContext &ctx)
{
    const unsigned variant = webVariant(m_format);
    const float R = float(webResolution());
    const CGRect content = contentRect();
    ctx.saveGState();
    if (!m_isPreview)
        ctx.setShouldAntialias(false);
    // Turns the y axis over to suit the boxes, which are measured from the top: with a content
    // height of 3000, y = 25 lands at 2975.
    ctx.translateCTM(0, content.size.height);
    ctx.scaleCTM(1, -1);
    ctx.setFillColor(0, 0, 0, 1);
    if (webHasTitle(variant) && !m_web.titleString.isEmpty())
        drawInRect(ctx, m_web.titleString, webTitleBox(content, R), UIFont::boldSystemFontOfSize(webTitleFontSize(R)),
                   UILineBreakMode::Clip, UITextAlignment::Left);
    if (webHasAddress(variant)) {
        // For a local file the title takes the place of the address, so its path is not printed.
        const QString text = isFileAddress(m_web.url) ? m_web.titleString : m_web.url;
        drawInRect(ctx, text, webAddressBox(content, R, m_orientation), UIFont::systemFontOfSize(webAddressFontSize(R)),
                   UILineBreakMode::Clip, UITextAlignment::Left);
    }
    ctx.restoreGState();
}

} // namespace tw
