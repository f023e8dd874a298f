/*
 * Shows one saved file and readies it for printing. The kind, settled once in the constructor,
 * decides whether loadView leaves the web view visible or covers its place with a scroll view of
 * drawn pages. Printing goes through whenPrintable, which runs its callback at once if the web
 * view has the file and otherwise keeps it until loading finishes or fails. The phone's print
 * button and the loader handed to the split view both take that path, so neither needs to know
 * whether the file was loaded before.
 */
#include "mail/ui/AttachmentViewController.h"

#include "mail/ui/MailPrintHost.h"
#include "mail/ui/MailScreenSupport.h"
#include "mail/ui/MailSplitViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/UIImage.h"
#include "platform/pdf/PDFDocument.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"

#include <QFile>
#include <QMimeDatabase>

namespace tw {

namespace {

// Pages of a PDF shown at most; a longer document says so below the last.
constexpr int kMaxShownPages = 50;
constexpr float kPageGap = 8;

} // namespace

AttachmentViewController::AttachmentViewController(const QString &filePath) : m_path(filePath), m_kind(kindOfFile(filePath)) {}

AttachmentViewController::~AttachmentViewController()
{
    // A print request still waiting for its delay is dropped with the screen.
    if (m_printTimer)
        m_printTimer->invalidate();
}

// An image must also decode, not just carry an image type; one that does not goes on to the text
// test and may end as Unknown. Since inherits follows parent types, kinds derived from plain text
// are shown in the web view too.
AttachmentViewController::Kind AttachmentViewController::kindOfFile(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (type.inherits(QStringLiteral("application/pdf")))
        return Kind::Pdf;
    if (type.name().startsWith(QLatin1String("image/")) && !UIImage::imageWithContentsOfFile(path).isNull())
        return Kind::Image;
    if (type.inherits(QStringLiteral("text/html")) || type.inherits(QStringLiteral("text/plain")))
        return Kind::Web;
    return Kind::Unknown;
}

void AttachmentViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(Qt::white);
    const CGRect bounds = root->bounds();
    // The print entry prints from this web view whatever the kind; it shows
    // only HTML and text, locked as the reader's, with nothing but the file.
    m_webView = new WebView(bounds);
    m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_webView->setScalesPageToFit(true);
    m_webView->setJavaScriptEnabled(false);
    m_webView->setLocalContentCanAccessFileUrls(false);
    m_webView->setLocalContentCanAccessRemoteUrls(false);
    m_webView->setDelegate(this);
    const QUrl file = QUrl::fromLocalFile(m_path);
    // The filter admits the file itself and data URLs, which carry their content inline; a link or
    // resource with another address is not loaded.
    m_webView->setRequestFilter([file](const QUrl &url) { return url == file || url.scheme() == QLatin1String("data"); });
    root->addSubview(m_webView);
    if (m_kind != Kind::Web) {
        m_webView->setHidden(true);
        root->addSubview(drawnPages(bounds));
    }
    setView(root);
}

// The attachment drawn by the drawing layer, or a message that it cannot be shown.
View *AttachmentViewController::drawnPages(CGRect frame)
{
    auto *scroll = new ScrollView(frame);
    scroll->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    scroll->setBackgroundColor(QColor(220, 220, 220));
    const float width = frame.size.width - 2 * kPageGap;
    float y = kPageGap;
    auto addPicture = [&](const UIImage &image) {
        const CGSize size = image.size();
        // Pictures are scaled to the column width with their proportions kept. In a frame 320 wide
        // the column is 304, so a 608 by 400 image becomes 200 high and y moves from 8 to 216. An
        // image without width gets height 0 instead of a division by zero.
        const float height = size.width > 0 ? width * size.height / size.width : 0;
        auto *view = new ImageView(image);
        view->setFrame(CGRectMake(kPageGap, y, width, height));
        scroll->addSubview(view);
        y += height + kPageGap;
    };
    auto addMessage = [&](const QString &key) {
        auto *label = new Label(CGRectMake(kPageGap, y, width, 60));
        label->setText(localizedString(key));
        label->setTextAlignment(UITextAlignment::Center);
        label->setNumberOfLines(0);
        label->setBackgroundColor(Qt::transparent);
        scroll->addSubview(label);
        y += 60 + kPageGap;
    };
    if (m_kind == Kind::Image) {
        addPicture(UIImage::imageWithContentsOfFile(m_path));
    } else if (m_kind == Kind::Pdf) {
        const auto pdf = PDFDocument::open(m_path);
        // A PDF that cannot be opened and one that needs a password end in the same message.
        if (!pdf || pdf->isLocked()) {
            addMessage(QStringLiteral("MailAttachment_CannotShow"));
        } else {
            const int pages = pdf->numberOfPages();
            for (int page = 1; page <= std::min(pages, kMaxShownPages); ++page) {
                // The resolution is chosen so that the page comes out as wide as the column: 608
                // points across a column of 304 give 72 * 304 / 608 = 36. The lower bound of 1
                // keeps an empty crop box from dividing by zero.
                const double pageWidth = std::max(1.0f, pdf->cropBox(page).size.width);
                addPicture(UIImage(pdf->renderPage(page, 72.0 * width / pageWidth)));
            }
            if (pages > kMaxShownPages)
                addMessage(QStringLiteral("MailAttachment_MorePages"));
        }
    } else {
        addMessage(QStringLiteral("MailAttachment_CannotShow"));
    }
    scroll->setContentSize(CGSizeMake(frame.size.width, y));
    return scroll;
}

void AttachmentViewController::viewDidLoad()
{
    if (m_kind == Kind::Web)
        m_webView->loadRequest(QUrl::fromLocalFile(m_path));
    if (!Device::isPad()) {
        navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print Settings")),
                                                                               UIBarButtonItemStyle::Plain,
                                                                               [this] { AVC_PrintActionAttachment(); }));
    }
    m_isAttachment = true;
    if (const auto split = m_split.lock()) {
        split->setWebView(m_webView);
        split->setIsAttachment(true);
        // The name is the title at this moment, so the title must be set before the view loads, as
        // the attachment list does.
        split->setAttachmentName(title());
        // The split view may keep the loader longer than this screen lives; once the screen is
        // gone the loader does nothing and ready is not called.
        const QPointer<AttachmentViewController> self(this);
        split->setAttachmentLoader([self](std::function<void()> ready) {
            if (self)
                self->whenPrintable(std::move(ready));
        });
    }
}

void AttachmentViewController::whenPrintable(std::function<void()> ready)
{
    if (m_fileLoaded) {
        ready();
        return;
    }
    m_whenLoaded = std::move(ready);
    // A load already under way is left to finish and will run the callback. A PDF or image has
    // none started, so its first print request begins it here.
    if (!m_webView->isLoading())
        m_webView->loadRequest(QUrl::fromLocalFile(m_path));
}

void AttachmentViewController::webViewDidFinishLoad(WebView *)
{
    m_fileLoaded = true;
    loaded();
}

// A file the web view cannot read still goes to printing, which says why it cannot print it.
void AttachmentViewController::didFailLoadWithError(WebView *, const WebError &error)
{
    // A cancelled load keeps the callback waiting. After other failures m_fileLoaded stays false,
    // so the next request loads the file again.
    if (error.code != WebError::Cancelled)
        loaded();
}

void AttachmentViewController::loaded()
{
    // The callback is taken out before it is called, so it runs once and may itself register a new
    // one.
    if (auto ready = std::exchange(m_whenLoaded, nullptr))
        ready();
}

void AttachmentViewController::AVC_PrintActionAttachment()
{
    // A second tap within the delay restarts it, so one print action follows instead of two.
    if (m_printTimer)
        m_printTimer->invalidate();
    const QPointer<AttachmentViewController> self(this);
    m_printTimer = Timer::scheduledTimerWithTimeInterval(0.1, false, [self](Timer &) {
        if (self)
            self->AVC_PrintActionAttachment2();
    });
}

void AttachmentViewController::AVC_PrintActionAttachment2()
{
    const QPointer<AttachmentViewController> self(this);
    whenPrintable([self] {
        // Loading may have taken a while, so the screen is tested again before its title and web
        // view are used.
        if (!self)
            return;
        if (MailPrintHost *host = mailPrintHost(self))
            host->printActionMailAttachment(self->title(), self->m_webView);
    });
}

} // namespace tw
