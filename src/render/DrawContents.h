#pragma once
// The page source of every print job and preview: page geometry, page
// counts, the job and page cycle, and one drawing operation per layout,
// chosen by the format number.
#include "engine/job/oKarunDraw.h"
#include "platform/graphics/CGContext.h"
#include "platform/graphics/UIImage.h"
#include "platform/net/URLFetch.h"
#include "platform/pdf/PDFDocument.h"
#include "render/CardGeometry.h"
#include "render/FormatTable.h"
#include "render/MailHeader.h"
#include "render/PageItems.h"
#include "render/PersonStatus.h"
#include "stores/TmpFileManager.h"

#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QStringList>
#include <QVariantList>
#include <array>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tw {

class AddressBook;
struct ABPerson;
struct MemoLayout;
struct PlainMailLayout;

class DrawContents : public oKarunDraw {
public:
    using Operation = void (DrawContents::*)(CGContext &);
    static constexpr int kMaxImageRects = 12;

    DrawContents();
    ~DrawContents() override;
    DrawContents(const DrawContents &) = delete;
    DrawContents &operator=(const DrawContents &) = delete;

    // Page source.
    void beginJob() override;
    void endJob() override {}
    void beginPage() override;
    void endPage() override;
    bool pageFailed() override { return m_pictureFailed.load(); }
    bool pageDrewNothing() override;
    bool isEndPage() override;
    unsigned pageNumber() override;
    bool isRotate() override;

    // The drawing operation of the current format, and the same bound to this renderer.
    Operation getCallback() const;
    DrawCallback callback();
    // contentRect, pageRect and paperSize from the paper, orientation, format, kind and resolution.
    void setup();
    // Pages of the whole content (the preview and the page range read it).
    unsigned pageNumberTotal();
    // Pages of the captured web page or document: what the capture store or
    // the local document holds. Never downloads: fetchDocumentData (or the
    // whole preparation, prepareWebContent) fills the store first.
    unsigned readWebData();

    // Drawing operations. One photo a page; for the web "Picture" formats
    // (608, 609) the document's page or captured image instead, fitted to the
    // whole sheet.
    void callBackDrawImageNormal(CGContext &ctx);
    void callBackDrawIndexImage(CGContext &ctx);
    void callBackDrawLayouts(CGContext &ctx);
    void callBackDrawImageAutoRotate(CGContext &ctx);
    // Letter pages, star frames, colour frames (1 to 3) and handle frames (4 to 7).
    void callBackDrawLetterLineON(CGContext &ctx);
    void callBackDrawLetterLineOFF(CGContext &ctx);
    void callBackDrawStarFrameMatON(CGContext &ctx);
    void callBackDrawStarFrameMatOFF(CGContext &ctx);
    void callBackDrawColorDoubleFrame(CGContext &ctx);
    void callBackDrawColorFrame1_MatON(CGContext &ctx);
    void callBackDrawColorFrame1_MatOFF(CGContext &ctx);
    void callBackDrawColorFrame2_MatON(CGContext &ctx);
    void callBackDrawColorFrame2_MatOFF(CGContext &ctx);
    void callBackDrawColorFrame3_MatON(CGContext &ctx);
    void callBackDrawColorFrame3_MatOFF(CGContext &ctx);
    void callBackDrawColorFrame4_MatON(CGContext &ctx);
    void callBackDrawColorFrame4_MatOFF(CGContext &ctx);
    void callBackDrawColorFrame5_MatON(CGContext &ctx);
    void callBackDrawColorFrame5_MatOFF(CGContext &ctx);
    void callBackDrawColorFrame6_MatON(CGContext &ctx);
    void callBackDrawColorFrame6_MatOFF(CGContext &ctx);
    void callBackDrawColorFrame7_MatON(CGContext &ctx);
    void callBackDrawColorFrame7_MatOFF(CGContext &ctx);
    // Greeting cards: 1 side by side, 2 to 7 over the photograph, 8 to 13 borderless.
    void callbackDrawCard1(CGContext &ctx);
    void callbackDrawCard2(CGContext &ctx);
    void callbackDrawCard3(CGContext &ctx);
    void callbackDrawCard4(CGContext &ctx);
    void callbackDrawCard5(CGContext &ctx);
    void callbackDrawCard6(CGContext &ctx);
    void callbackDrawCard7(CGContext &ctx);
    void callbackDrawCard8(CGContext &ctx);
    void callbackDrawCard9(CGContext &ctx);
    void callbackDrawCard10(CGContext &ctx);
    void callbackDrawCard11(CGContext &ctx);
    void callbackDrawCard12(CGContext &ctx);
    void callbackDrawCard13(CGContext &ctx);
    // Contacts: a list several a page (100), one a page with all of its data
    // (101, and 103 the same), label sheets (102), on every paper. A page
    // whose records give nothing to draw reports it (pageDrewNothing).
    void callBackDrawAddressList(CGContext &ctx);
    void callBackDrawIndividualAddress(CGContext &ctx);
    void callBackDrawAddressLabel(CGContext &ctx);
    void callBackDrawIndividualFullAddress(CGContext &ctx) { callBackDrawIndividualAddress(ctx); }
    // Memos in type sizes 1 (10 pt), 2 (12 pt) and 3 (14 pt), without or with the title line.
    void callbackDrawMemo1_TitleOFF(CGContext &ctx) { DrawMemo(ctx, 1, false); }
    void callbackDrawMemo1_TitleON(CGContext &ctx) { DrawMemo(ctx, 1, true); }
    void callbackDrawMemo2_TitleOFF(CGContext &ctx) { DrawMemo(ctx, 2, false); }
    void callbackDrawMemo2_TitleON(CGContext &ctx) { DrawMemo(ctx, 2, true); }
    void callbackDrawMemo3_TitleOFF(CGContext &ctx) { DrawMemo(ctx, 3, false); }
    void callbackDrawMemo3_TitleON(CGContext &ctx) { DrawMemo(ctx, 3, true); }
    // Month calendars: grid with framed cells (400), plain cells (401), with a
    // memo area (402, and 403 in tinted cells), and the day list (404).
    void callbackDrawCalendar1(CGContext &ctx);
    void callbackDrawCalendar2(CGContext &ctx);
    void callbackDrawCalendar3(CGContext &ctx);
    void callbackDrawCalendar4(CGContext &ctx);
    void callbackDrawCalendar5(CGContext &ctx);
    // Web pages and documents: one page a sheet with title and address
    // lines (600 to 603), two a sheet (604 to 607), a borderless picture
    // (610, 611). The primitives draw source page n (from 0) into a rectangle.
    void callBackDrawWeb1(CGContext &ctx);
    void callBackDrawWeb2(CGContext &ctx);
    void callBackDrawWeb3(CGContext &ctx);
    void drawWeb1Image(CGContext &ctx, CGRect rect, unsigned n);
    void drawWeb1PDF(CGContext &ctx, CGRect rect, unsigned n);
    // Page `number` (from 1) of the PDF placed in the rectangle: the state
    // saved, the transform set to the page's own space; null (nothing
    // saved) when the page is not there.
    PDFDocument *placePdfPage(CGContext &ctx, CGRect rect, int number);
    // The device pixels that drawWeb1PDF writes whole (PDFDocument::whitePaperPixels).
    QRect pdfPagePixels(CGContext &ctx, CGRect rect, unsigned n);
    // fillWhite, less the pixels that the source's page (pages) drawn into
    // the rectangle (rectangles) will write whole: white paper there as
    // well, drawn once instead of twice.
    void fillWhiteBesideSourcePage(CGContext &ctx, CGRect rect);
    void fillWhiteBesideSourcePages(CGContext &ctx, CGRect first, CGRect second);
    void fillWhiteBeside(CGContext &ctx, const QRegion &drawnWhole);
    void drawWeb1BitImage(CGContext &ctx, CGRect rect, unsigned n);
    void drawTitleURL(CGContext &ctx);
    // Mails: the plain-text body in 10, 12 or 14 pt (700 to 702), the
    // captured HTML body one or two pages a sheet (703, 704), and an
    // attachment one or two pages a sheet, with its name (705, 707) or
    // without (706, 708).
    void callBackDrawPlainMail1(CGContext &ctx) { DrawPlainMail(ctx, 1); }
    void callBackDrawPlainMail2(CGContext &ctx) { DrawPlainMail(ctx, 2); }
    void callBackDrawPlainMail3(CGContext &ctx) { DrawPlainMail(ctx, 3); }
    void callBackDrawHtmlMail1(CGContext &ctx) { DrawHTMLMail1(ctx); }
    void callBackDrawHtmlMail2(CGContext &ctx) { DrawHTMLMail2(ctx); }
    void callBackDrawMailAttachment1(CGContext &ctx) { DrawMailAttachment1(ctx); }
    void callBackDrawMailAttachment2(CGContext &ctx) { DrawMailAttachment2(ctx); }

    // The document's pages from the local file or the capture store: nothing
    // when the content is still to be downloaded or captured, 0 with
    // webError() set when the document cannot be read.
    std::optional<unsigned> readDocumentData();
    // readDocumentData, then for a web address not read yet the download:
    // a PDF reply or an image address goes into the capture store and is
    // counted. `done` comes once, later, on the calling thread (dropped when
    // the context is destroyed first), with nothing for a web page that is to
    // be captured.
    void fetchDocumentData(QObject *context, std::function<void(std::optional<unsigned> pages)> done);
    // The downloaded PDF or image put into the capture store; its pages, or 0.
    int makePdf(const QByteArray &data);
    int makeImage(const URLFetchResult &download);
    void webViewDidFinishLoad() { m_web.finish = true; }
    bool webFinish() const { return m_web.finish; }
    // What the last document read failed on ("locked document", ...); empty when it did not.
    const QString &webError() const { return m_web.error; }
    // Whether the last capture found a page that shows nothing (an empty
    // document): there is nothing to print, which is no failure to read it.
    bool webShowsNothing() const { return m_web.showsNothing; }
    void setWebShowsNothing(bool v) { m_web.showsNothing = v; }
    // The new part of the last captured screenful, in page-image pixels.
    float webHeightRest() const { return m_web.heightRest; }
    void setWebHeightRest(float v) { m_web.heightRest = v; }
    // How long a page or document download may take before it counts as failed (milliseconds).
    int webLoadLimit() const { return m_web.loadLimit; }
    void setWebLoadLimit(int ms) { m_web.loadLimit = ms; }

    // Properties.
    unsigned paperCode() const { return m_paperCode; }
    void setPaperCode(unsigned v) { m_paperCode = v; }
    unsigned format() const { return m_format; }
    void setFormat(unsigned v) { m_format = v; }
    unsigned orientation() const { return m_orientation; }
    void setOrientation(unsigned v) { m_orientation = v; }
    unsigned page() const { return m_page; }
    void setPage(unsigned v) { m_page = v; }
    const QStringList &images() const { return m_photos.images; }
    void setImages(const QStringList &v) { m_photos.images = v; }
    const QVariantList &contacts() const { return m_contacts.people; }
    // New contacts drop the address pagination.
    void setContacts(const QVariantList &v);
    // The book the contacts are found in instead of the store's (a job that
    // prints a file's cards without storing them: AddressBook::readFile).
    void setAddressBook(std::shared_ptr<const AddressBook> book)
    {
        m_contacts.ownBook = std::move(book);
        dropAddressPagination();
    }
    unsigned mode() const { return m_mode; }
    void setMode(unsigned v) { m_mode = v; }
    const QString &memo() const { return m_memo.text; }
    void setMemo(const QString &v) { m_memo.text = v; }
    const QString &memoTitle() const { return m_memo.title; }
    void setMemoTitle(const QString &v) { m_memo.title = v; }
    int addressFormat() const { return m_contacts.addressFormat; }
    void setAddressFormat(int v) { m_contacts.addressFormat = v; }
    bool isPreview() const { return m_isPreview; }
    void setIsPreview(bool v) { m_isPreview = v; }
    const std::shared_ptr<TmpFileManager> &tmpFile() const { return m_photos.tmpFile; }
    void setTmpFile(std::shared_ptr<TmpFileManager> v) { m_photos.tmpFile = std::move(v); }
    CGSize paperSize() const { return m_paperSize; }
    void setPaperSize(CGSize v) { m_paperSize = v; }
    bool refresh() const { return m_refresh; }
    void setRefresh(bool v) { m_refresh = v; }
    int resolution() const { return m_resolution; }
    void setResolution(int v) { m_resolution = v; }
    int printerKind() const { return m_printerKind; }
    void setPrinterKind(int v) { m_printerKind = v; }
    unsigned year() const { return m_calendar.year; }
    void setYear(unsigned v) { m_calendar.year = v; }
    unsigned month() const { return m_calendar.month; }
    // A month outside 1 to 12 is refused: the month stays as it was.
    void setMonth(unsigned v)
    {
        if (v >= 1 && v <= 12)
            m_calendar.month = v;
    }
    unsigned since() const { return m_calendar.since; }
    void setSince(unsigned v) { m_calendar.since = v; }
    bool fromMonday() const { return m_calendar.fromMonday; }
    void setFromMonday(bool v) { m_calendar.fromMonday = v; }
    bool saturdayIsBlue() const { return m_calendar.saturdayIsBlue; }
    void setSaturdayIsBlue(bool v) { m_calendar.saturdayIsBlue = v; }
    bool color() const { return m_color; }
    void setColor(bool v) { m_color = v; }
    const QString &url() const { return m_web.url; }
    // New content drops the password of the old: set the address first.
    void setUrl(const QString &v)
    {
        if (v != m_web.url)
            m_web.password.clear();
        m_web.url = v;
        dropDocument();
    }
    const QString &titleString() const { return m_web.titleString; }
    void setTitleString(const QString &v) { m_web.titleString = v; }
    QObject *webView() const { return m_web.view; }
    void setWebView(QObject *v) { m_web.view = v; }
    int startPage() const { return m_startPage; }
    void setStartPage(int v) { m_startPage = v; }
    int endPageNumber() const { return m_endPageNumber; }
    void setEndPageNumber(int v) { m_endPageNumber = v; }
    int webHighResolution() const { return m_web.highResolution; }
    void setWebHighResolution(int v) { m_web.highResolution = v; }
    bool tmpFileMode() const { return m_web.tmpFileMode; }
    void setTmpFileMode(bool v)
    {
        m_web.tmpFileMode = v;
        dropDocument();
    }
    const QString &password() const { return m_web.password; }
    void setPassword(const QString &v)
    {
        m_web.password = v;
        dropDocument();
    }
    const MailHeaderPtr &header() const { return m_mail.header; }
    void setHeader(MailHeaderPtr v) { m_mail.header = std::move(v); }
    const QString &htmlText() const { return m_mail.htmlText; }
    void setHtmlText(const QString &v) { m_mail.htmlText = v; }
    const QString &plainText() const { return m_mail.plainText; }
    void setPlainText(const QString &v) { m_mail.plainText = v; }
    const QString &attachmentName() const { return m_mail.attachmentName; }
    void setAttachmentName(const QString &v) { m_mail.attachmentName = v; }
    QObject *printViewController() const { return m_printViewController; }
    void setPrintViewController(QObject *v) { m_printViewController = v; }
    const QVariant &startPageNumber() const { return m_startPageNumber; }
    void setStartPageNumber(const QVariant &v) { m_startPageNumber = v; }

    // Inspection (tests, the preview).
    CGRect pageRect() const { return m_pageRect; }
    unsigned pageCounter() const { return m_pageCounter; }
    unsigned imageIndex() const { return m_imageIndex; }
    unsigned contactsIndex() const { return m_contacts.index; } // the first contact of the page
    unsigned memoPageCount() const { return m_memoPageCount; }
    const std::vector<unsigned> &contactsListArray() const { return m_contacts.listArray; }
    const std::vector<unsigned> &contactsListDrawCountArray() const { return m_contacts.listDrawCountArray; }
    const std::vector<PersonStatus> &contactsLabelArray() const { return m_contacts.labelArray; }
    // What the current page laid out (contact and memo pages), for tests.
    const PageItems *pageItems() const { return m_pageItems.get(); }

    // A page's pictures are decoded once and kept, at the size they are
    // drawn, until the page ends. Off: every band decodes its pictures anew.
    void setDecodeCacheEnabled(bool on) { m_cacheEnabled = on; }
    int decodeCount() const { return m_decodeCount; }
    // The enlarged preview keeps the last photos it decoded at their drawn
    // size, so a refresh of the same page (an option toggled, a page turned
    // back) draws them without reading the file again; a changed file or
    // size decodes anew. The dialog lets them go with the enlarged preview.
    void releaseDecodedPictures() { m_decoded.clear(); }

    // A photo file wanted at a drawn size, as it was when asked for.
    struct PictureDecode {
        QString path;
        QSize target;
        qint64 modifiedMs = 0, bytes = 0;
        bool operator==(const PictureDecode &) const = default;
        UIImage decode() const { return UIImage::imageWithContentsOfFile(path, target); }
    };
    // With a request hook, the enlarged preview never decodes a photo file
    // while it draws: a photo not decoded at its drawn size yet is asked for
    // through the hook and its small preview picture stands in, scaled, until
    // storeDecodedPicture hands the decoded one over for the next drawing.
    // Only the enlarged preview draws from files; printing never asks.
    void setDecodeRequest(std::function<void(const PictureDecode &)> request) { m_decodeRequest = std::move(request); }
    void storeDecodedPicture(const PictureDecode &decode, const UIImage &image);
    // A card's message size is searched once a page and kept until the page ends.
    int messageFitCount() const { return m_card.messageFitCount; }

protected:
    // A picture of the page: its upright size and, once drawn, its stored
    // pixels scaled to the device size they are drawn at.
    struct PagePicture {
        bool valid = false;
        unsigned position = 0; // in images
        CGSize size;
        UIImageOrientation orientation = UIImageOrientation::Up;
        UIImage original; // kept only until the scaled pixels exist
        QString path; // else this file is decoded at the drawn size
        QImage scaled;
        QSize scaledFor;
        bool scaledGrey = false; // converted once for grey bands, not on every draw
        bool keepOriginal = false; // the stored pixels cannot be read again by position
        CGSize sizeOrZero() const { return valid ? size : CGSizeZero; }
    };
    PagePicture &picture(unsigned position);
    // Draws the picture upright into the rectangle by its orientation.
    void drawPicture(CGContext &ctx, PagePicture &pic, CGRect rect);
    void fillWhite(CGContext &ctx);
    void recordImageRect(unsigned k, CGRect rect);
    // The page's one photo as image rectangle 0, or no rectangle when none was drawn.
    void recordSinglePhoto(CGRect rect);
    void dropPageCache()
    {
        m_pageCache.clear();
        m_card.message.reset();
        m_pageItems.reset();
        m_contacts.addressBook.reset();
        m_web.page = {};
        if (m_web.document)
            m_web.document->forgetDrawnPages();
    }

    // Drawing primitives shared by the decorated layouts (lengths in device pixels).
    void DrawLetter(CGContext &ctx, bool lines);
    void DrawStarFrame(CGContext &ctx, bool mat);
    void DrawColorFrame(CGContext &ctx, int color, bool mat, bool inFrame);
    void DrawHandleFrame(CGContext &ctx, int color, bool mat, bool inFrame);
    // A bevel just outside the rectangle, one hundredth of the page deep.
    void DrawShadowFrame(CGContext &ctx, CGRect rect);
    // A bevel of the given width just inside the rectangle, raised or sunken by mode.
    void DrawOutShadowFrame(CGContext &ctx, int color, CGRect rect, float width, bool mode);
    // One straight line with the current stroke settings.
    static void DrawLine(CGContext &ctx, float startX, float startY, float endX, float endY);
    // (x, y) turned about the origin by the angle in radians.
    static CGPoint AnglePoint(float angle, float x, float y);
    // Cards over the photograph: fontName empty for the italic system font;
    // stringColor 0 white, 1 black, any other black fill.
    void DrawFullImageCard(CGContext &ctx, const QString &fontName, int stringColor);
    void DrawFullImageBorderLessCard(CGContext &ctx, const QString &fontName, int stringColor);

    std::array<CGRect, kMaxImageRects> m_imageRects{};

    // The job's page settings, whatever the content kind.
    unsigned m_paperCode = 0, m_format = 0, m_orientation = 0, m_page = 0, m_mode = 0;
    bool m_isPreview = false;
    CGSize m_paperSize = CGSizeZero;
    bool m_refresh = false;
    int m_resolution = 0, m_printerKind = 0;
    bool m_color = false;
    int m_startPage = 0, m_endPageNumber = 0;
    QPointer<QObject> m_printViewController;
    QVariant m_startPageNumber;

    CGRect m_pageRect = CGRectZero;
    unsigned m_pageCounter = 0, m_imageIndex = 0, m_memoPageCount = 0;

private:
    // Contacts (ContactPages.cpp, AddressLabels.cpp).
    struct ContactsListDrawInfo;
    ContactsListDrawInfo contactsListDrawInfo() const;
    const AddressBook &addressBook();
    // Indexes into contacts of the people the store knows, for one a page.
    const std::vector<unsigned> &knownContacts();
    void dropAddressPagination();
    void paginate();
    // Draws the page's items over the white page, text upright, y downward.
    void drawPageItems(CGContext &ctx);
    // Lays out the list from contact `index`: measuring (mode false) fills
    // the pagination, drawing (mode true) fills the page's items.
    void DrawAddressList(unsigned index, const ContactsListDrawInfo &info, bool mode, PageItems &items);
    void paginateAddressList();
    void layoutIndividualAddress(const ABPerson &person, PageItems &items);
    void SetContactsLabelArray();
    // Mails (MailPages.cpp).
    void DrawPlainMail(CGContext &ctx, unsigned form);
    // The plain-text layout of the body for the form, at the page's geometry;
    // its sheet count is memoPageCount.
    const PlainMailLayout &plainMailLayout(unsigned form);
    void DrawHTMLMail1(CGContext &ctx);
    void DrawHTMLMail2(CGContext &ctx);
    void DrawMailAttachment1(CGContext &ctx);
    void DrawMailAttachment2(CGContext &ctx);
    // The header block, the page number and the attachment name, added to the
    // page's items (y down, device pixels at the resolution R).
    void DrawMailHeader(PageItems &items, bool isLand) const;
    void DrawPageNumber(PageItems &items) const;
    void DrawMailAttachmentName(PageItems &items, float R) const;
    // The page's header block (first sheet) and page number, or the
    // attachment's name, over what is drawn.
    void drawMailText(CGContext &ctx, bool isLand);
    void drawAttachmentName(CGContext &ctx, float R);
    // The content inset by 24 pt (y up), its bottom raised by 9.6 pt more when `raised`.
    CGRect attachmentRect(float R, bool raised) const;
    // Memos (MemoPages.cpp).
    void DrawMemo(CGContext &ctx, unsigned form, bool title);
    const MemoLayout &memoLayout(unsigned form, bool title);
    // Calendars (CalendarPages.cpp).
    void DrawNomalCalendarLeyout(CGContext &ctx, bool frame);
    void DrawMemoCalendarLeyout(CGContext &ctx, bool frame, bool color);
    void DrawDivisionCalendarLeyout(CGContext &ctx);
    CGRect DrawCalendar(CGContext &ctx, CGRect rect, int year, int month, bool frame, bool color);
    void DrawDayImage(CGContext &ctx, CGRect rect, int year, int month, int day, bool dummy, bool frame);
    void DrawDayColorImage(CGContext &ctx, CGRect rect, int year, int month, int day, bool dummy);
    void DrawDayImageFrame(CGContext &ctx, CGRect rect);
    QColor ColorWithWeek(int week) const;
    float drawCalendarHeadings(CGContext &ctx, CGRect area, float side, float yearDivisor, float monthDivisor);
    void drawCalendarPhoto(CGContext &ctx, CGRect box, bool shrinkInSteps);
    void drawHeadingsAndGrid(CGContext &ctx, CGRect area, float x, float w, bool frame, bool color);

    std::unique_ptr<PageItems> m_pageItems; // for one page

    // Web pages and documents.
    enum class WebSource { Page, PDF, Image };
    WebSource webSource();
    // The resolution web pages are laid out at: 200 for a PDF to a PDF-over-IPP printer.
    int webResolution();
    UIImage bitmapDocumentImage(unsigned n) const;
    // The upright size of the picture a document format prints (zero when none).
    CGSize documentImageSize() const;
    // The current sheet's source page into the rectangle, or its two pages
    // into the two (a picture source has one page a sheet, in the first).
    void drawSourcePage(CGContext &ctx, CGRect rect);
    void drawSourcePages(CGContext &ctx, CGRect first, CGRect second);
    // A picture of a web or document page, decoded once a page.
    PagePicture &webPicture(bool bitmap, unsigned n);
    // Reads the PDF the pages come from into m_web.document, unlocked; none
    // (and webError set) when it does not open or stays locked.
    void openDocument();
    // The pages of the PDF, read again only when its file has changed since
    // it was read: a job counts and draws one reading of the file.
    unsigned readDocumentPages();
    bool keptDocumentCurrent() const;
    PDFDocument *pageDocument();
    void dropDocument()
    {
        m_web.document.reset();
        m_web.documentPath.clear();
        m_web.documentTried = false;
    }
    int captureCount();
    UIImage loadImage(unsigned position);
    // The file at the drawn size: from the kept pictures, else decoded now,
    // else (with a request hook) nothing yet.
    std::optional<UIImage> decodeAtSize(const QString &path, QSize target);
    void drawStandIn(CGContext &ctx, unsigned position, CGRect rect);
    // A stored photo's file is read for its size only, and decoded later at
    // the size it is drawn (in print and in the enlarged preview; not while
    // the store answers previews); invalid when that does not apply.
    PagePicture pictureFromFile(unsigned position) const;
    static PagePicture pictureFromFile(const QString &path);
    // Formats 2 to 20 by the frame table.
    void drawFrameFormat(CGContext &ctx, unsigned format);
    void drawStars(CGContext &ctx, CGRect white, float radius);
    void drawTrapezoid(CGContext &ctx, const CGPoint (&corners)[4]);
    void drawCard(CGContext &ctx, const CardLayout &layout, const QString &fontName, float startPoints, int stringColor);
    void drawCardMessage(CGContext &ctx, const CardLayout &layout, const QString &fontName, float startPoints, int stringColor);

    // The message size found for this page's card, with what it was found for.
    struct CardMessageFit {
        QString fontName;
        CGRect area;
        float startPoints = 0;
        CardMessage message;
    };
    std::map<unsigned, PagePicture> m_pageCache;
    // What the web and document pages keep until the page ends.
    struct WebPageCache {
        std::optional<WebSource> source;
        std::optional<int> captureCount;
        std::map<std::pair<bool, unsigned>, PagePicture> pictures;
        bool sourceDrawn = false; // a page or picture of the source is on the sheet
    };
    bool m_cacheEnabled = true;
    std::atomic<int> m_decodeCount{0};
    std::atomic<bool> m_pictureFailed{false}; // a picture of this page did not decode
    struct DecodedPicture {
        PictureDecode key;
        UIImage image;
    };
    // A page's pictures at their drawn size cover at most the preview view,
    // so one page always fits and the pictures of a page never push each
    // other out.
    static constexpr qint64 kDecodedBytes = 32LL << 20;
    std::vector<DecodedPicture> m_decoded; // the most recent first
    std::function<void(const PictureDecode &)> m_decodeRequest;

    // What each content kind prints, and what it keeps between pages.
    struct PhotoContent {
        QStringList images;
        std::shared_ptr<TmpFileManager> tmpFile;
    };
    struct ContactContent {
        QVariantList people;
        int addressFormat = 0;
        unsigned index = 0; // the first contact of the page
        std::vector<PersonStatus> labelArray;
        std::vector<unsigned> listArray, listDrawCountArray;
        std::optional<std::vector<unsigned>> known;
        std::shared_ptr<const AddressBook> addressBook; // for one page
        std::shared_ptr<const AddressBook> ownBook; // setAddressBook's
    };
    struct MemoContent {
        QString text, title; // the text is also a card's message
        std::shared_ptr<const MemoLayout> layout; // until the memo, size or page changes
    };
    struct CalendarContent {
        unsigned year = 0, month = 0, since = 0;
        bool fromMonday = false, saturdayIsBlue = false;
    };
    struct CardContent {
        std::optional<CardMessageFit> message; // for one page
        std::atomic<int> messageFitCount{0};
    };
    // Web pages and documents; a mail attachment is read through it too.
    struct WebContent {
        QString url, titleString;
        QPointer<QObject> view;
        int highResolution = 0;
        bool tmpFileMode = false;
        QString password;
        bool finish = false;
        bool showsNothing = false;
        float heightRest = 0;
        int loadLimit = 30000;
        QString error;
        WebPageCache page; // until the page ends
        // The PDF the pages come from, kept from page to page (its pages'
        // drawings are read once however many bands draw them) and from
        // count to job, until its file, the address or the password changes.
        std::shared_ptr<PDFDocument> document;
        QString documentPath; // the file it was read from
        bool documentTried = false;
    };
    struct MailContent {
        MailHeaderPtr header;
        QString htmlText, plainText, attachmentName;
        std::shared_ptr<const PlainMailLayout> plainLayout; // until the body, size or page changes
    };
    PhotoContent m_photos;
    ContactContent m_contacts;
    MemoContent m_memo;
    CalendarContent m_calendar;
    CardContent m_card;
    WebContent m_web;
    MailContent m_mail;
};

} // namespace tw
