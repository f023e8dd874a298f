/*
 * Steers a print job through its pages and chooses, by format number, the operation that draws
 * them. beginJob fixes the geometry, resets the counters and paginates; after that beginPage, the
 * drawing callback and endPage run for a page, and isEndPage compares the advanced counter with
 * the page count or range. Pictures pass through two stores: m_pageCache holds what is known of a
 * picture by its position, and m_decoded keeps recently decoded files up to a byte limit.
 * drawPicture joins the two, scaling a picture once for its device size and reusing the result
 * while size and colour mode stay the same.
 */
#include "render/DrawContents.h"

#include "platform/core/UserDefaults.h"
#include "render/PageLayout.h"
#include "render/PaperArea.h"
#include "render/PlainMailLayout.h"
#include "render/RenderLogging.h"
#include "stores/WebFileManager.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// Rounds up, so a partly filled page counts: 13 items at 12 a page give (13 + 11) / 12 = 2, and no
// items give 0. b must not be 0.
unsigned ceilDiv(unsigned a, unsigned b) { return (a + b - 1) / b; }

// Both ends belong to the range: 3 to 5 is three pages. An end before the start gives 0 instead of
// a negative count wrapped to a huge unsigned one.
unsigned rangeCount(int start, int end) { return end >= start ? unsigned(end - start + 1) : 0; }

// 103, named for all of a contact's details, lays out as 101, which prints them.
bool isOneContactAPage(unsigned format) { return format == 101 || format == 103; }

bool countsByRange(unsigned format) { return format >= 600 && format < 800; }

} // namespace

// Passes on the address of the array that recordImageRect fills while pages are drawn.
DrawContents::DrawContents() { setDrawImageRectArray(m_imageRects.data()); }

DrawContents::~DrawContents() { WebFileManager::deleteWebFiles(); }

void DrawContents::setup()
{
    const bool extensionArea = UserDefaults::standard().boolForKey(QStringLiteral("Extension area"));
    // The default is stored in the member, not just passed on, so the layouts that follow work
    // with 300 as well.
    if (m_resolution == 0)
        m_resolution = 300;
    const PageGeometry g =
        computePageGeometry(paperAreaForCode(m_paperCode), m_orientation, m_format, m_printerKind, m_resolution, extensionArea);
    setContentRect(g.contentRect);
    m_pageRect = g.pageRect;
    m_paperSize = g.paperSize;
}

// Operations that come in numbered variants are looked up in tables. The numbers start at 1, so
// calendar 3 is entry 2 of kCalendars. A number from drawOperationForFormat must lie between 1 and
// the length of its table; a new variant therefore needs its table entry along with its number.
DrawContents::Operation DrawContents::getCallback() const
{
    using D = DrawContents;
    static constexpr Operation kFramesMatON[] = {&D::callBackDrawColorFrame1_MatON, &D::callBackDrawColorFrame2_MatON,
                                                 &D::callBackDrawColorFrame3_MatON, &D::callBackDrawColorFrame4_MatON,
                                                 &D::callBackDrawColorFrame5_MatON, &D::callBackDrawColorFrame6_MatON,
                                                 &D::callBackDrawColorFrame7_MatON};
    static constexpr Operation kFramesMatOFF[] = {&D::callBackDrawColorFrame1_MatOFF, &D::callBackDrawColorFrame2_MatOFF,
                                                  &D::callBackDrawColorFrame3_MatOFF, &D::callBackDrawColorFrame4_MatOFF,
                                                  &D::callBackDrawColorFrame5_MatOFF, &D::callBackDrawColorFrame6_MatOFF,
                                                  &D::callBackDrawColorFrame7_MatOFF};
    static constexpr Operation kMemosTitleOFF[] = {&D::callbackDrawMemo1_TitleOFF, &D::callbackDrawMemo2_TitleOFF,
                                                   &D::callbackDrawMemo3_TitleOFF};
    static constexpr Operation kMemosTitleON[] = {&D::callbackDrawMemo1_TitleON, &D::callbackDrawMemo2_TitleON,
                                                  &D::callbackDrawMemo3_TitleON};
    static constexpr Operation kCalendars[] = {&D::callbackDrawCalendar1, &D::callbackDrawCalendar2, &D::callbackDrawCalendar3,
                                               &D::callbackDrawCalendar4, &D::callbackDrawCalendar5};
    static constexpr Operation kCards[] = {
        &D::callbackDrawCard1,  &D::callbackDrawCard2,  &D::callbackDrawCard3, &D::callbackDrawCard4, &D::callbackDrawCard5,
        &D::callbackDrawCard6,  &D::callbackDrawCard7,  &D::callbackDrawCard8, &D::callbackDrawCard9, &D::callbackDrawCard10,
        &D::callbackDrawCard11, &D::callbackDrawCard12, &D::callbackDrawCard13};
    static constexpr Operation kPlainMails[] = {&D::callBackDrawPlainMail1, &D::callBackDrawPlainMail2,
                                                &D::callBackDrawPlainMail3};
    const DrawOperation op = drawOperationForFormat(m_format);
    switch (op.family) {
    case DrawOperation::IndexImage:
        return &D::callBackDrawIndexImage;
    case DrawOperation::Layouts:
        return &D::callBackDrawLayouts;
    case DrawOperation::ImageAutoRotate:
        return &D::callBackDrawImageAutoRotate;
    case DrawOperation::ImageNormal:
        return &D::callBackDrawImageNormal;
    case DrawOperation::LetterLineON:
        return &D::callBackDrawLetterLineON;
    case DrawOperation::LetterLineOFF:
        return &D::callBackDrawLetterLineOFF;
    case DrawOperation::StarFrameMatON:
        return &D::callBackDrawStarFrameMatON;
    case DrawOperation::StarFrameMatOFF:
        return &D::callBackDrawStarFrameMatOFF;
    case DrawOperation::ColorDoubleFrame:
        return &D::callBackDrawColorDoubleFrame;
    case DrawOperation::ColorFrameMatON:
        return kFramesMatON[op.number - 1];
    case DrawOperation::ColorFrameMatOFF:
        return kFramesMatOFF[op.number - 1];
    case DrawOperation::Card:
        return kCards[op.number - 1];
    case DrawOperation::AddressList:
        return &D::callBackDrawAddressList;
    case DrawOperation::IndividualAddress:
        return &D::callBackDrawIndividualAddress;
    case DrawOperation::AddressLabel:
        return &D::callBackDrawAddressLabel;
    case DrawOperation::IndividualFullAddress:
        return &D::callBackDrawIndividualFullAddress;
    case DrawOperation::MemoTitleOFF:
        return kMemosTitleOFF[op.number - 1];
    case DrawOperation::MemoTitleON:
        return kMemosTitleON[op.number - 1];
    case DrawOperation::Calendar:
        return kCalendars[op.number - 1];
    case DrawOperation::Web:
        return op.number == 1 ? &D::callBackDrawWeb1 : op.number == 2 ? &D::callBackDrawWeb2 : &D::callBackDrawWeb3;
    case DrawOperation::PlainMail:
        return kPlainMails[op.number - 1];
    case DrawOperation::HtmlMail:
        return op.number == 1 ? &D::callBackDrawHtmlMail1 : &D::callBackDrawHtmlMail2;
    case DrawOperation::MailAttachment:
        return op.number == 1 ? &D::callBackDrawMailAttachment1 : &D::callBackDrawMailAttachment2;
    }
    // Reached by a family without a case above. The switch has no default label, which lets a
    // compiler warn when a new family is left out.
    return &D::callBackDrawImageNormal;
}

DrawCallback DrawContents::callback()
{
    const Operation op = getCallback();
    // The operation is chosen now, so a later change of format does not alter a callback already
    // handed out. The callback holds this object by pointer, so the object must outlive it.
    return [this, op](CGContext &ctx) { (this->*op)(ctx); };
}

// Job and page cycle.

void DrawContents::beginJob()
{
    // Comes first because paginate, at the end, lays pages out against the geometry and resolution
    // set here.
    setup();
    if ((m_format >= 100 && m_format < 300) || m_format >= 400)
        m_contacts.index = 0;
    if (m_format == 1)
        m_imageIndex = 0;
    // Counting starts from m_page, so a job can begin at a page other than the first.
    m_pageCounter = m_page;
    dropPageCache();
    // The document counted for the job is the one it draws, unless its file
    // changed in between.
    if (!keptDocumentCurrent())
        dropDocument();
    paginate();
}

// Contact, memo and mail pages are counted here, at the job's resolution,
// before the engine asks for the page count; drawing does not count them again.
void DrawContents::paginate()
{
    const DrawOperation op = drawOperationForFormat(m_format);
    if (op.family == DrawOperation::PlainMail) {
        plainMailLayout(unsigned(op.number));
        return;
    }
    if (op.family == DrawOperation::HtmlMail) {
        // HTML mail stores its sheet total in the field that memo formats use for their page
        // count.
        m_memoPageCount = pageNumberTotal();
        return;
    }
    if (isContactFormat(m_format)) {
        // Results of an earlier pagination are dropped before the contacts are counted again for
        // this job.
        dropAddressPagination();
        m_refresh = false;
        // The branches prepare what pageNumber reads later: listArray for 100, labelArray for 102
        // and the known people for 101 and 103.
        if (m_format == 100)
            paginateAddressList();
        else if (m_format == 102)
            SetContactsLabelArray();
        else
            knownContacts();
    } else if (isMemoFormat(m_format)) {
        const DrawOperation op = drawOperationForFormat(m_format);
        memoLayout(unsigned(op.number), op.family == DrawOperation::MemoTitleON);
    }
}

void DrawContents::beginPage()
{
    // With one image to a page, the page counter is also the image position. Formats 1 and 21 put
    // several images on a page, so the two numbers differ there and the index is left alone.
    if (isImageFormat(m_format) && m_format != 1 && m_format != 21)
        m_imageIndex = m_pageCounter;
    if (isOneContactAPage(m_format)) {
        const std::vector<unsigned> &known = knownContacts();
        // Pages run over the known people, whose entries are positions in the full list: with
        // known 0, 2, 5, page 1 shows person 2. Past the last of them the index becomes
        // people.size(), one beyond the final person, so it selects nobody.
        m_contacts.index = m_pageCounter < known.size() ? known[m_pageCounter] : unsigned(m_contacts.people.size());
    }
    dropPageCache();
    // The flag describes a single page; without the reset, one unreadable picture would mark the
    // pages after it too.
    m_pictureFailed = false;
}

void DrawContents::endPage()
{
    // Advancing here is what lets isEndPage end the job: after the third of three pages the
    // counter is 3, which is no longer below the count.
    ++m_pageCounter;
    dropPageCache();
}

unsigned DrawContents::pageNumber()
{
    const unsigned images = unsigned(m_photos.images.size());
    const unsigned f = m_format;
    // Formats from 600 to 799 report the size of the chosen page range, not of the content;
    // pageNumberTotal gives the latter.
    if (countsByRange(f) || f >= 800)
        return f >= 800 ? 1 : rangeCount(m_startPage, m_endPageNumber);
    // Thirteen images take three pages at 6 a page and two at 12.
    if (f == 1)
        return ceilDiv(images, m_orientation == 1 ? 6 : 12);
    if (f == 21)
        return (images + 1) / 2;
    if (isImageFormat(f))
        return images;
    if (isMemoFormat(f))
        return m_memoPageCount;
    // The list holds one entry more than it has pages, so four entries mean three pages. The test
    // for an empty list also keeps 0 - 1 from wrapping around.
    if (f == 100) // no list laid out yet counts as no page
        return m_contacts.listArray.empty() ? 0 : unsigned(m_contacts.listArray.size() - 1);
    if (f == 102)
        return ceilDiv(unsigned(m_contacts.labelArray.size()), 12);
    if (isOneContactAPage(f) && m_contacts.known) // people the store knows, once a job has looked
        return unsigned(m_contacts.known->size());
    return unsigned(m_contacts.people.size()); // 101, 103 to 199
}

bool DrawContents::isEndPage()
{
    if (m_format >= 800)
        return true;
    // Compared with the last page's own number, not with a count: with m_endPageNumber 4, page 4
    // still prints and a counter of 5 ends the job. The negative test must come first, as the cast
    // would turn -2 into a huge page number.
    if (countsByRange(m_format))
        return m_endPageNumber < 0 || m_pageCounter >= unsigned(m_endPageNumber) + 1;
    return m_pageCounter >= pageNumber();
}

// The contact layouts draw their records as page items: a page whose records
// gave none shows only its white ground (and the single record's frame). A
// sheet of a web page or document that shows none of its pages (a range
// beyond what was captured) has at most the title and address lines.
bool DrawContents::pageDrewNothing()
{
    if (isContactFormat(m_format))
        return !m_pageItems || m_pageItems->items().empty();
    if (drawOperationForFormat(m_format).family == DrawOperation::Web || isWebPictureFormat(m_format))
        return !m_web.page.sourceDrawn;
    // Other formats answer false even when a picture could not be decoded; m_pictureFailed records
    // that case.
    return false;
}

// Counts the sheets the whole content needs, whatever range is chosen. Where two pages share a
// sheet an odd page still takes one, so 5 pages need (5 + 1) / 2 = 3 sheets.
unsigned DrawContents::pageNumberTotal()
{
    const unsigned f = m_format;
    if ((f >= 600 && f <= 603) || f == 703)
        return readWebData();
    // Two pages a sheet.
    if ((f >= 604 && f <= 607) || f == 704 || f == 707 || f == 708)
        return (readWebData() + 1) / 2;
    if ((f >= 608 && f <= 699) || f == 705 || f == 706)
        return readWebData();
    // Subtracting 699 turns formats 700 to 702 into plain mail layouts 1 to 3.
    if (f >= 700 && f <= 702)
        return plainMailLayout(f - 699).sheetCount;
    return pageNumber();
}

bool DrawContents::isRotate()
{
    const unsigned f = m_format;
    if (f == 300 || f == 301 || (f >= 507 && f <= 512)) {
        const PagePicture &pic = picture(m_imageIndex);
        // The size compared is the upright one, so a portrait photo stored sideways is not
        // mistaken for a landscape one. A square picture is not rotated.
        return pic.valid && pic.size.width > pic.size.height;
    }
    if (f == 610 || f == 611) {
        const CGSize size = documentImageSize();
        return size.width > size.height;
    }
    return false;
}

// Pictures of the page.

std::optional<UIImage> DrawContents::decodeAtSize(const QString &path, QSize target)
{
    const QFileInfo file(path);
    // The modification time and file size are part of the key, so a file rewritten under the same
    // path misses its old entry. The target size is as well, so one file can be held at several
    // sizes.
    const PictureDecode wanted{path, target, file.lastModified().toMSecsSinceEpoch(), file.size()};
    const auto same = [&](const DecodedPicture &d) { return d.key == wanted; };
    if (const auto it = std::find_if(m_decoded.begin(), m_decoded.end(), same); it != m_decoded.end()) {
        // Moves the hit to the front, keeping the list in order of last use; storeDecodedPicture
        // trims from the back and relies on this.
        std::rotate(m_decoded.begin(), it, it + 1);
        return m_decoded.front().image;
    }
    // Only a preview hands its decodes over: a printed page is drawn on the
    // job's thread and needs the picture itself, not its stand-in.
    if (m_decodeRequest && m_isPreview) {
        // Returning no value means the picture is still to come, unlike a null image, which means
        // the decode failed. Once the result is stored through storeDecodedPicture under this key,
        // the next call finds it.
        m_decodeRequest(wanted);
        return std::nullopt;
    }
    ++m_decodeCount;
    // The store's own decode takes a picture it prefetched for the job.
    const UIImage image = m_photos.tmpFile ? m_photos.tmpFile->imageForFile(path, target) : wanted.decode();
    storeDecodedPicture(wanted, image);
    return image;
}

void DrawContents::storeDecodedPicture(const PictureDecode &decode, const UIImage &image)
{
    // An entry with the same key is replaced, so a picture delivered twice does not count twice
    // towards the limit.
    std::erase_if(m_decoded, [&](const DecodedPicture &d) { return d.key == decode; });
    m_decoded.insert(m_decoded.begin(), {decode, image});
    qint64 bytes = 0;
    // Sizes are added up from the most recent entry, and the one that takes the sum over
    // kDecodedBytes goes together with all older ones. At a limit of 100, entries of 50, 40 and 30
    // lose the third, since 50 + 40 + 30 = 120.
    const auto kept = std::find_if(m_decoded.begin(), m_decoded.end(), [&](const DecodedPicture &d) {
        bytes += d.image.CGImage().sizeInBytes();
        return bytes > kDecodedBytes;
    });
    // The maximum keeps the newest entry even when it exceeds the limit alone; otherwise a very
    // large picture would be thrown out as soon as it was stored.
    m_decoded.erase(std::max(kept, m_decoded.begin() + 1), m_decoded.end());
}

// The photo's small preview picture, upright, over the rectangle.
void DrawContents::drawStandIn(CGContext &ctx, unsigned position, CGRect rect)
{
    const UIImage small =
        m_photos.tmpFile ? m_photos.tmpFile->imageForName(m_photos.images.value(int(position)), true) : UIImage();
    // The small picture is turned upright before drawing, so it needs none of the rotation
    // drawPicture applies. Without one the rectangle stays as it was.
    if (!small.isNull())
        ctx.drawImage(rect, small.uprightImage());
}

UIImage DrawContents::loadImage(unsigned position)
{
    if (!m_photos.tmpFile || position >= unsigned(m_photos.images.size()))
        return {};
    ++m_decodeCount;
    // The store's preview version is asked for when this is a preview and the store is in preview
    // mode too; a print gets the full picture.
    return m_photos.tmpFile->imageForName(m_photos.images[int(position)], m_isPreview && m_photos.tmpFile->preview());
}

DrawContents::PagePicture DrawContents::pictureFromFile(unsigned position) const
{
    PagePicture pic;
    // An invalid result here is not yet a failure: picture() then tries loadImage, which is the
    // way taken for a store in preview mode.
    if (!m_photos.tmpFile || (m_isPreview && m_photos.tmpFile->preview()) || position >= unsigned(m_photos.images.size()))
        return pic;
    pic = pictureFromFile(m_photos.tmpFile->pathForName(m_photos.images[int(position)]));
    pic.position = position;
    return pic;
}

// Reads just the file's header, so a page can be laid out from size and orientation before any
// pixels are decoded; drawPicture decodes later through the path kept here.
DrawContents::PagePicture DrawContents::pictureFromFile(const QString &path)
{
    PagePicture pic;
    QSize stored;
    if (path.isEmpty() || !UIImage::readFileInfo(path, &stored, &pic.orientation))
        return pic;
    const bool quarter = pic.orientation == UIImageOrientation::Left || pic.orientation == UIImageOrientation::Right;
    pic.valid = true;
    pic.path = path;
    // Left and Right are quarter turns, so the sides swap: 4000 by 3000 stored becomes 3000 by
    // 4000 upright.
    pic.size =
        quarter ? CGSize{float(stored.height()), float(stored.width())} : CGSize{float(stored.width()), float(stored.height())};
    return pic;
}

DrawContents::PagePicture &DrawContents::picture(unsigned position)
{
    // With the cache off, each call loads the picture afresh. The erase also ends the life of a
    // reference returned earlier for the same position, so don't hold one across calls.
    if (!m_cacheEnabled)
        m_pageCache.erase(position);
    auto it = m_pageCache.find(position);
    if (it == m_pageCache.end() && m_cacheEnabled) {
        if (PagePicture pic = pictureFromFile(position); pic.valid)
            it = m_pageCache.emplace(position, std::move(pic)).first;
    }
    if (it == m_pageCache.end()) {
        PagePicture pic;
        pic.position = position;
        pic.original = loadImage(position);
        pic.valid = !pic.original.isNull() && pic.original.size().width > 0 && pic.original.size().height > 0;
        if (pic.valid) {
            pic.size = pic.original.size();
            pic.orientation = pic.original.imageOrientation();
        }
        // A failed load is entered as well, with valid false, so that with the cache on it is not
        // tried again for the same page. Callers must check valid before using the size.
        it = m_pageCache.emplace(position, std::move(pic)).first;
    }
    return it->second;
}

void DrawContents::drawPicture(CGContext &ctx, PagePicture &pic, CGRect rect)
{
    if (!pic.valid || rect.size.width <= 0 || rect.size.height <= 0)
        return;
    const bool quarter = pic.orientation == UIImageOrientation::Left || pic.orientation == UIImageOrientation::Right;
    // rect is the upright area on the page, while the pixels are still unrotated; for a quarter
    // turn their box has the sides exchanged.
    const CGSize stored = quarter ? CGSize{rect.size.height, rect.size.width} : rect.size;
    // The stored pixels at the device size they cover, made once a page.
    const CGAffineTransform t = ctx.getCTM();
    // The root of the determinant is the scale in device pixels per unit, and it stays right when
    // the page itself is rotated. At scale 2, a width of 100.3 gives 200.6, rounded up to 201; the
    // minimum of 1 keeps a tiny picture from a zero size.
    const double scale = std::sqrt(std::fabs(double(t.a) * t.d - double(t.b) * t.c));
    const QSize target(std::max(1, int(std::ceil(stored.width * scale))), std::max(1, int(std::ceil(stored.height * scale))));
    const bool grey = ctx.drawsGrey();
    if (!m_cacheEnabled) {
        // Without the cache, picture() has loaded the original, and its pixels are drawn unscaled.
        pic.scaled = pic.original.CGImage();
    } else if (pic.scaled.isNull() || pic.scaledFor != target || pic.scaledGrey != grey) {
        const std::optional<UIImage> original = !pic.original.isNull() ? pic.original
            : pic.path.isEmpty()                                       ? loadImage(pic.position)
                                                                       : decodeAtSize(pic.path, target);
        if (!original) {
            drawStandIn(ctx, pic.position, rect);
            return;
        }
        // Its header read when the page was laid out, so the file is cut
        // short or corrupt: the page is not printed without it.
        if (original->isNull()) {
            qCWarning(lcRender, "%s does not decode whole (cut short or corrupt)", qPrintable(pic.path));
            m_pictureFailed = true;
            return;
        }
        // A picture decoded at the drawn size is at most a DCT step (1/7)
        // larger, which the drawing scales as well; a larger one is scaled
        // down smoothly once.
        const QImage &raw = original->CGImage();
        // For a target of 700, a width of 800 is drawn as it is and 801 is scaled, since 7 * 801
        // exceeds 8 * 700. Both sides must pass the test.
        pic.scaled = 7 * raw.width() > 8 * target.width() && 7 * raw.height() > 8 * target.height()
            ? raw.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
            : raw;
        // A grey band would otherwise convert the whole picture on every band.
        if (grey && !pic.scaled.hasAlphaChannel())
            pic.scaled.convertTo(QImage::Format_Grayscale8);
        // Recorded for the check above: the next band with the same target and colour mode skips
        // straight to drawing.
        pic.scaledFor = target;
        pic.scaledGrey = grey;
        // Releases the original now that the scaled copy exists. A later change of size or colour
        // mode fetches it again by path or position.
        if (!pic.keepOriginal)
            pic.original = UIImage();
    }
    if (pic.scaled.isNull())
        return;
    ctx.saveGState();
    // Moves the origin to the middle of rect, so the turns below pivot on the centre and the
    // picture stays in its place.
    ctx.translateCTM(rect.origin.x + rect.size.width / 2, rect.origin.y + rect.size.height / 2);
    switch (pic.orientation) {
    case UIImageOrientation::Up:
        break;
    case UIImageOrientation::Down:
        ctx.concatCTM({-1, 0, 0, -1, 0, 0});
        break;
    case UIImageOrientation::Left:
        ctx.concatCTM({0, 1, -1, 0, 0, 0});
        break; // +pi/2
    case UIImageOrientation::Right:
        ctx.concatCTM({0, -1, 1, 0, 0, 0});
        break; // -pi/2
    }
    // Centred on the new origin: for a rect of 300 by 400 and a quarter turn, the box is 400 by
    // 300 from -200, -150, and the rotation lands it exactly on the rect.
    ctx.drawImage(CGRectMake(-stored.width / 2, -stored.height / 2, stored.width, stored.height), pic.scaled);
    ctx.restoreGState();
}

void DrawContents::fillWhite(CGContext &ctx)
{
    // The graphics state is not saved, so the fill colour is still white afterwards; drawing that
    // follows has to set its own.
    ctx.setFillColor(1, 1, 1, 1);
    ctx.fillRect(contentRect());
}

void DrawContents::recordImageRect(unsigned k, CGRect rect)
{
    // Positions beyond the array's fixed size are dropped without notice; the picture is still
    // drawn, but its rectangle is not recorded.
    if (k < unsigned(kMaxImageRects))
        m_imageRects[k] = rect;
}

} // namespace tw
