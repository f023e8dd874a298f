#include "mail/ui/MailBodyViewController.h"

#include "mail/TextEncoding.h"
#include "mail/ui/AttachmentListViewController.h"
#include "mail/ui/EncodingSelectViewController.h"
#include "mail/ui/MailPrintHost.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailPrintItem.h"
#include "mail/ui/MailScreenSupport.h"
#include "mail/ui/MailSplitViewController.h"
#include "mail/ui/PartsContainerView.h"
#include "mail/MailLogging.h"
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unicode/ucnv.h>

namespace tw {

namespace {

// The private folder each reader shows its messages from, under tmp/.
const QString kMessageFolderPattern = QStringLiteral("mail-XXXXXX");

constexpr float kTitleRowHeight = 60;
constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr float kToolbarHeight = 44;
constexpr float kNoteHeight = 28;
constexpr float kCaptionWidth = 50;

// The text in the ICU converter's encoding; nullopt when a character has no
// form there (the converter stops instead of writing a substitute).
std::optional<QByteArray> encodeStrictly(const QString &text, const QByteArray &converterName)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(converterName.constData(), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const auto *source = reinterpret_cast<const UChar *>(text.utf16());
    QByteArray out(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter)) + 1, Qt::Uninitialized);
    const int32_t written = ucnv_fromUChars(converter, out.data(), int32_t(out.size()), source, int32_t(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return std::nullopt;
    out.truncate(written);
    return out;
}

// The text the reader shows: the whole of it, or, when it is longer than
// the reader shows, the part before the last boundary (a tag's "<", a line
// break) within that length.
QString shownPart(const QString &text, QChar boundary)
{
    if (text.size() <= MailBodyViewController::kMaxShownCharacters)
        return text;
    const qsizetype cut = text.lastIndexOf(boundary, MailBodyViewController::kMaxShownCharacters);
    return text.first(cut > 0 ? cut : MailBodyViewController::kMaxShownCharacters);
}

QByteArray utf16WithByteOrderMark(const QString &text)
{
    QByteArray out("\xFF\xFE", 2);
    for (const QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

// A row of the header block: a caption and its value.
PartsContainerView *makeRow(View *parent, float y, Label **caption, Label **value)
{
    const float width = parent->bounds().size.width;
    auto *row = new PartsContainerView(CGRectMake(0, y, width, MailBodyViewController::kRowHeight));
    row->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    row->setBackgroundColor(Qt::white);
    *caption = new Label(CGRectMake(8, 4, kCaptionWidth, 22));
    (*caption)->setTextColor(Qt::gray);
    (*caption)->setFont(UIFont::systemFontOfSize(14));
    *value = new Label(CGRectMake(8 + kCaptionWidth, 4, width - 16 - kCaptionWidth, 22));
    (*value)->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    (*value)->setFont(UIFont::systemFontOfSize(14));
    (*value)->setLineBreakMode(UILineBreakMode::TailTruncation);
    row->addSubview(*caption);
    row->addSubview(*value);
    parent->addSubview(row);
    return row;
}

} // namespace

MailBodyViewController::MailBodyViewController(std::shared_ptr<IMAPEngine> engine, const IMAPMessageStructure &structure)
    : m_engine(std::move(engine)), m_structure(structure)
{
}

MailBodyViewController::~MailBodyViewController()
{
    if (m_printTimer)
        m_printTimer->invalidate();
}

std::shared_ptr<MailBodyViewController> MailBodyViewController::fromMessage(std::shared_ptr<IMAPEngine> engine,
                                                                            std::shared_ptr<IMAPEngineManager> manager,
                                                                            const QVariantMap &dictionary)
{
    auto reader = std::make_shared<MailBodyViewController>(std::move(engine), IMAPMessageStructure());
    reader->m_engineManager = std::move(manager);
    reader->showMessage(dictionary);
    if (reader->m_header)
        reader->setTitle(reader->m_header->subject());
    return reader;
}

void MailBodyViewController::removeStaleMessageFolders() { AppHome::removeStaleTmpFolders(kMessageFolderPattern); }

void MailBodyViewController::showMessage(const QVariantMap &dictionary)
{
    m_structure = dictionary.value(KeyStructure).value<IMAPMessageStructure>();
    m_header = dictionary.value(KeyHeader).value<IMAPMessageHeaderPtr>();
    m_htmlText = dictionary.value(KeyHTMLText).toString();
    m_plainText = dictionary.value(KeyPlainText).toString();
    m_textEncoding = dictionary.value(KeyTextEncoding);
    m_account = dictionary.value(KeyAccount).toMap();
    m_mailbox = IMAPMailbox::decode(dictionary.value(KeyMailbox).toMap());
    m_remoteAllowed = false;
    m_cutAlertShown = false;
}

void MailBodyViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(Qt::white);
    const CGRect b = root->bounds();
    Label *fromCaption, *toCaption, *ccCaption;
    m_fromContainer = makeRow(root, 0, &fromCaption, &m_senderLabel);
    m_toContainer = makeRow(root, kRowHeight, &toCaption, &m_receiverLabel);
    m_ccContainer = makeRow(root, 2 * kRowHeight, &ccCaption, &m_ccReceiverLabel);
    fromCaption->setText(localizedString(QStringLiteral("From:")));
    toCaption->setText(localizedString(QStringLiteral("To:")));
    ccCaption->setText(localizedString(QStringLiteral("Cc:")));

    m_titleContainer = new PartsContainerView(CGRectMake(0, 3 * kRowHeight, b.size.width, kTitleRowHeight));
    m_titleContainer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_titleContainer->setBackgroundColor(Qt::white);
    m_titleLabel = new Label(CGRectMake(8, 4, b.size.width - 100, 24));
    m_titleLabel->setFont(UIFont::boldSystemFontOfSize(16));
    m_titleLabel->setLineBreakMode(UILineBreakMode::TailTruncation);
    m_titleLabel->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    m_dateLabel = new Label(CGRectMake(8, 32, 140, 22));
    m_dateLabel->setFont(UIFont::systemFontOfSize(13));
    m_dateLabel->setTextColor(Qt::gray);
    m_detailButton = new Button(UIButtonType::RoundedRect, CGRectMake(b.size.width - 88, 4, 80, 24));
    m_detailButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_detailButton->setTitle(QStringLiteral("Hide"), UIControlStateNormal);
    m_detailButton->addTarget([this](Control *) { switchDetailView(); }, UIControlEventTouchUpInside);
    m_remoteButton = new Button(UIButtonType::RoundedRect, CGRectMake(b.size.width - 208, 31, 200, 24));
    m_remoteButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    m_remoteButton->setTitle(localizedString(QStringLiteral("Load remote content")), UIControlStateNormal);
    m_remoteButton->addTarget([this](Control *) { loadRemoteContent(); }, UIControlEventTouchUpInside);
    for (View *v : std::initializer_list<View *>{m_titleLabel, m_dateLabel, m_detailButton, m_remoteButton})
        m_titleContainer->addSubview(v);
    root->addSubview(m_titleContainer);

    const float webTop = 3 * kRowHeight + kTitleRowHeight;
    m_webview = new WebView(CGRectMake(0, webTop, b.size.width, b.size.height - webTop - kToolbarHeight));
    m_webview->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_webview->setScalesPageToFit(true);
    m_webview->setJavaScriptEnabled(false);
    m_webview->setLocalContentCanAccessFileUrls(false);
    m_webview->setLocalContentCanAccessRemoteUrls(false);
    m_webview->setDelegate(this);
    // The message's own file and what it carries inline; nothing remote
    // unless the user asked for this message's remote content, and no other
    // local file.
    m_webview->setRequestFilter([this](const QUrl &url) {
        const QString scheme = url.scheme();
        if (url == m_messageURL || scheme == QLatin1String("data"))
            return true;
        return m_remoteAllowed && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
    });
    root->addSubview(m_webview);

    m_preparingNote = new Label(CGRectMake(0, b.size.height - kToolbarHeight - kNoteHeight, b.size.width, kNoteHeight));
    m_preparingNote->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_preparingNote->setBackgroundColor(QColor(0, 0, 0, 170));
    m_preparingNote->setTextColor(Qt::white);
    m_preparingNote->setFont(UIFont::systemFontOfSize(14));
    m_preparingNote->setTextAlignment(UITextAlignment::Center);
    m_preparingNote->setText(localizedString(QStringLiteral("Mail_PreparingForPrint")));
    m_preparingNote->setHidden(true);
    root->addSubview(m_preparingNote);

    auto *toolbar = new Toolbar(CGRectMake(0, b.size.height - kToolbarHeight, b.size.width, kToolbarHeight));
    toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_toolbar = toolbar;
    root->addSubview(toolbar);
    setView(root);
}

void MailBodyViewController::viewDidLoad()
{
    m_detailButton->setTitle(localizedString(m_detailButton->currentTitle() == QLatin1String("Hide") ? QStringLiteral("Hide")
                                                                                                     : QStringLiteral("Details")),
                             UIControlStateNormal);
    m_attachmentButton = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Attachments")),
                                                         UIBarButtonItemStyle::Bordered, [this] { showAttachmentList(); });
    m_encodingButton = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Encoding")),
                                                       UIBarButtonItemStyle::Bordered, [this] { showEncodingList(); });
    auto space = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr);
    QList<BarButtonItemPtr> items;
    if (!Device::isPad()) {
        m_printButton = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print Settings")),
                                                        UIBarButtonItemStyle::Plain, [this] { printActionMail(); });
        // Until the message has been drawn there is nothing to print.
        m_printButton->setEnabled(false);
        navigationItem().setRightBarButtonItem(m_printButton);
        auto back = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Mailboxes")), UIBarButtonItemStyle::Bordered,
                                                    [this] { backTopViewButtonActrion(); });
        items << back;
    }
    items << space << m_attachmentButton << m_encodingButton;
    static_cast<Toolbar *>(m_toolbar)->setItems(items);

    auto &center = NotificationCenter::defaultCenter();
    const QPointer<MailBodyViewController> self(this);
    m_encodingObserver = center.addObserver(MailBodyStructureEncodingNotification, [self](const Notification &n) {
        if (self)
            self->MBVCS_ReloadMailView(n);
    });
    m_iPadObserver = center.addObserver(MailBodyStructureIPadNotification, [self](const Notification &n) {
        if (self)
            self->MBVCS_ReloadMailView_iPad(n);
    });
    MBVC_MailBodyStructure();
    if (Device::isPad() && !UIInterfaceOrientationIsLandscape(Device::orientation())) {
        if (!m_masterViewButton) {
            navigationItem().setLeftBarButtonItem(nullptr, true);
        } else {
            if (!navigationItem().leftBarButtonItem())
                navigationItem().setLeftBarButtonItem(m_masterViewButton, true);
            presentMasterPopover(true);
        }
    }
}

bool MailBodyViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void MailBodyViewController::MBVC_MailBodyStructure()
{
    if (!isViewLoaded())
        return;
    const IMAPMessageHeader empty;
    const IMAPMessageHeader &h = m_header ? *m_header : empty;
    m_senderLabel->setText(h.from().join(QLatin1Char(',')));
    m_receiverLabel->setText(h.to().join(QLatin1Char(',')));
    m_ccReceiverLabel->setText(h.cc().join(QLatin1Char(',')));
    layoutRows();
    m_titleLabel->setText(h.subject().isEmpty() ? localizedString(QStringLiteral("< No Sbject >")) : h.subject());
    m_dateLabel->setText(mailDateText(h.date()));
    if (m_attachmentButton)
        m_attachmentButton->setEnabled(!m_structure.attachmentsList().isEmpty());
    loadText();
}

// From, then To and Cc while the details are shown (Cc only for a message
// with copies), then the subject row, and the web view down to the toolbar.
// Laid out from the state each time, so that the pad reader, refilled
// message after message, never leaves a row out of place or a gap.
void MailBodyViewController::layoutRows()
{
    const bool cc = m_header && !m_header->cc().isEmpty();
    float y = kRowHeight;
    m_toContainer->setHidden(!m_detailsShown);
    m_ccContainer->setHidden(!m_detailsShown || !cc);
    for (PartsContainerView *row : {m_toContainer, m_ccContainer}) {
        if (row->isHidden())
            continue;
        CGRect f = row->frame();
        f.origin.y = y;
        row->setFrame(f);
        y += kRowHeight;
    }
    CGRect title = m_titleContainer->frame();
    title.origin.y = y;
    m_titleContainer->setFrame(title);
    y += title.size.height;
    CGRect web = m_webview->frame();
    web.origin.y = y;
    web.size.height = std::max(0.0f, m_toolbar->frame().origin.y - y);
    m_webview->setFrame(web);
}

void MailBodyViewController::loadText()
{
    m_remoteButton->setHidden(m_htmlText.isEmpty() || m_remoteAllowed);
    // A local page reaches the network only once the user allowed it; the
    // request filter then lets through its web addresses alone.
    m_webview->setLocalContentCanAccessRemoteUrls(m_remoteAllowed);
    const QString &text = m_htmlText.isEmpty() ? m_plainText : m_htmlText;
    if (text.size() > kMaxShownCharacters && !m_cutAlertShown) {
        m_cutAlertShown = true;
        showMailAlert(localizedString(QStringLiteral("MailAlert_MessageCut_Title")),
                      localizedString(m_htmlText.isEmpty() ? QStringLiteral("MailAlert_PlainTextCut_Message")
                                                           : QStringLiteral("MailAlert_MessageCut_Message"))
                          .arg(QString::number(double(text.size()) / (1024 * 1024), 'f', 1))
                          .arg(kMaxShownCharacters / (1024 * 1024)));
    }
    if (m_htmlText.isEmpty()) {
        // Plain text always as UTF-8; an empty text clears the earlier message.
        showMessageFile(QByteArray(kUtf8ByteOrderMark) + shownPart(m_plainText, u'\n').toUtf8(), QStringLiteral("txt"),
                        QString());
        return;
    }
    const QString html = shownPart(m_htmlText, u'<');
    QString encodingName;
    if (const std::optional<QByteArray> bytes = htmlBytes(html, &encodingName)) {
        showMessageFile(*bytes, QStringLiteral("html"), encodingName);
        return;
    }
    showMessageFile(utf16WithByteOrderMark(html), QStringLiteral("html"), QString());
    showMailAlert(localizedString(QStringLiteral("MailAlert_EncodingNotFit_Title")),
                  localizedString(QStringLiteral("MailAlert_EncodingNotFit_Message")));
}

// The HTML in the chosen encoding: UTF-16 with its byte-order mark when none
// was chosen, UTF-8 with its byte-order mark; encodingName becomes the name
// the page is read in when the bytes carry no mark. Nothing when the text
// does not fit the chosen encoding.
std::optional<QByteArray> MailBodyViewController::htmlBytes(const QString &html, QString *encodingName)
{
    const TextEncoding chosen =
        m_textEncoding.isValid() ? TextEncoding::fromVariant(m_textEncoding) : TextEncoding(StringEncoding::Unicode);
    if (!chosen.isValid() || chosen.number() == int(StringEncoding::Unicode))
        return utf16WithByteOrderMark(html);
    if (chosen.number() == int(StringEncoding::UTF8))
        return QByteArray(kUtf8ByteOrderMark) + html.toUtf8();
    std::optional<QByteArray> bytes = encodeStrictly(html, chosen.converterName());
    if (bytes)
        *encodingName = QString::fromLatin1(chosen.converterName());
    return bytes;
}

// Writes the message to a new file of the reader's private folder (the one
// before goes) and shows it; Print waits for it to be drawn. A message that
// cannot be written shows a blank page and says so.
void MailBodyViewController::showMessageFile(const QByteArray &bytes, const QString &suffix, const QString &encodingName)
{
    m_messageDrawn = false;
    m_messageLoadedAgain = false;
    setPrintEnabled(false);
    if (m_messageURL.isLocalFile())
        QFile::remove(m_messageURL.toLocalFile());
    if (!m_messageFolder)
        m_messageFolder = std::make_unique<QTemporaryDir>(AppHome::tmp() + u'/' + kMessageFolderPattern);
    const QString path = m_messageFolder->filePath(QStringLiteral("message-%1.%2").arg(++m_messageFiles).arg(suffix));
    QFile file(path);
    const bool written = m_messageFolder->isValid() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly) &&
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // A page without a byte-order mark is read in the chosen encoding.
    if (QWebEngineView *engine = m_webview->engineView())
        engine->page()->settings()->setDefaultTextEncoding(encodingName);
    if (!written) {
        qCWarning(lcMail) << "the message cannot be written for the reader:" << file.errorString();
        QFile::remove(path);
        m_messageURL = QUrl(QStringLiteral("about:blank"));
        loadMessage();
        showMailAlert(localizedString(QStringLiteral("MailAlert_CannotShowMessage_Title")), file.errorString());
        return;
    }
    m_messageURL = QUrl::fromLocalFile(path);
    loadMessage();
}

// The one load of the message's page that the reader allows: its own.
void MailBodyViewController::loadMessage()
{
    m_messageLoadAsked = true;
    setMessageLoading(!m_htmlText.isEmpty() || !m_plainText.isEmpty());
    m_webview->loadRequest(m_messageURL);
}

// While a message is drawn (which takes seconds for a long one), the note
// over the foot of the page says why Print is not on yet.
void MailBodyViewController::setMessageLoading(bool loading)
{
    if (m_preparingNote)
        m_preparingNote->setHidden(!loading);
}

// The message's file may reach the network now; the request filter lets
// through its web addresses alone.
void MailBodyViewController::loadRemoteContent()
{
    m_remoteAllowed = true;
    loadText();
}

void MailBodyViewController::MBVCS_ReloadMailView(const Notification &n)
{
    m_textEncoding = n.userInfo.value(KeyESVCDictionary).toMap().value(KeyEncoding);
    MBVC_MailBodyStructure();
}

// Pad: the container's Print comes on once the message is drawn (webViewDidFinishLoad).
void MailBodyViewController::MBVCS_ReloadMailView_iPad(const Notification &n)
{
    if (!Device::isPad())
        return;
    showMessage(n.userInfo.value(KeyHLVCDictionary).toMap());
    m_isPrintButton = true;
    MBVC_MailBodyStructure();
    if (const auto split = m_split.lock())
        split->setIsAttachment(false);
    NotificationCenter::defaultCenter().post(MailDetailViewRemoveIPadNotification, this);
}

// Pad: back from an attachment, the container's Print prints the message shown again.
void MailBodyViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    if (const auto split = m_split.lock())
        split->setIsAttachment(false);
}

void MailBodyViewController::switchDetailView()
{
    const QString title = m_detailButton->currentTitle();
    if (title == localizedString(QStringLiteral("Hide")))
        m_detailsShown = false;
    else if (title == localizedString(QStringLiteral("Details")))
        m_detailsShown = true;
    else
        return;
    m_detailButton->setTitle(localizedString(m_detailsShown ? QStringLiteral("Hide") : QStringLiteral("Details")),
                             UIControlStateNormal);
    layoutRows();
}

void MailBodyViewController::printActionMail()
{
    if (m_printTimer)
        m_printTimer->invalidate();
    const QPointer<MailBodyViewController> self(this);
    m_printTimer = Timer::scheduledTimerWithTimeInterval(0.1, false, [self](Timer &) {
        if (self)
            self->printActionMail2();
    });
}

void MailBodyViewController::printActionMail2()
{
    MailPrintHost *host = mailPrintHost(this);
    if (!host)
        return;
    host->setMailBodyViewController(std::static_pointer_cast<MailBodyViewController>(shared_from_this()));
    host->printActionMail(printedMailHeader(m_header), m_htmlText, m_plainText, m_webview);
}

void MailBodyViewController::showAttachmentList()
{
    NavigationController *nav = navigationController();
    if (!nav || m_structure.attachmentsList().isEmpty())
        return;
    auto list = std::make_shared<AttachmentListViewController>(m_engineManager, m_account, m_mailbox, m_structure);
    list->setTitle(localizedString(QStringLiteral("Attachments")));
    list->setMailSplitViewController(m_split);
    nav->pushViewController(list, true);
}

void MailBodyViewController::showEncodingList()
{
    auto chooser = std::make_shared<EncodingSelectViewController>();
    chooser->setTitle(localizedString(QStringLiteral("Encoding")));
    presentViewController(std::make_shared<NavigationController>(chooser), true);
}

void MailBodyViewController::backTopViewButtonActrion()
{
    NavigationController *nav = navigationController();
    if (nav && nav->viewControllers().size() > 1)
        nav->popToViewController(nav->viewControllers().at(1).get(), true);
}

void MailBodyViewController::showPopover()
{
    m_isMBVCPopover = true;
    if (!m_masterViewButton) {
        m_masterViewButton =
            std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Mailboxes")), UIBarButtonItemStyle::Bordered,
                                            [this] { MBVCS_ShowMasterViewButtonAction(); });
    }
    if (!navigationItem().leftBarButtonItem())
        navigationItem().setLeftBarButtonItem(m_masterViewButton, false);
}

void MailBodyViewController::hidePopover()
{
    navigationItem().setLeftBarButtonItem(nullptr, false);
    dismissMasterPopover(false);
}

PopoverController *MailBodyViewController::masterPopoverController()
{
    if (!m_masterPopover && Device::isPad()) {
        if (ViewControllerPtr master = m_masterNavigation.lock())
            m_masterPopover = std::make_unique<PopoverController>(std::move(master));
    }
    return m_masterPopover.get();
}

void MailBodyViewController::MBVCS_ShowMasterViewButtonAction()
{
    if (m_masterPopover && m_masterPopover->isPopoverVisible())
        dismissMasterPopover(true);
    else
        presentMasterPopover(true);
}

void MailBodyViewController::presentMasterPopover(bool animated)
{
    PopoverController *popover = masterPopoverController();
    NavigationController *nav = navigationController();
    Window *window = Window::keyWindow();
    QAbstractButton *item = nav && m_masterViewButton ? nav->navigationBar()->buttonForItem(m_masterViewButton.get()) : nullptr;
    if (!popover || !window || !item || !item->isVisible())
        return;
    const QPoint at = item->mapTo(window, QPoint(0, 0));
    popover->presentPopoverFromRect(CGRectMake(at.x(), at.y(), item->width(), item->height()), nullptr,
                                    UIPopoverArrowDirectionAny, animated);
}

void MailBodyViewController::dismissMasterPopover(bool animated)
{
    if (m_masterPopover && m_masterPopover->isPopoverVisible())
        m_masterPopover->dismissPopoverAnimated(animated);
}

// The phone's Print, or the pad container's (once a message was shown there).
void MailBodyViewController::setPrintEnabled(bool enabled)
{
    if (m_printButton)
        m_printButton->setEnabled(enabled);
    if (const auto split = m_split.lock(); split && Device::isPad() && split->printButton())
        split->printButton()->setEnabled(enabled && m_isPrintButton);
}

// The page shows the message and nothing else: a link opens outside the
// program (web and mail addresses only), a jump inside the message stays,
// and the page itself loads only the message's file, once, as the reader
// asked (a refresh of the message by the message is refused); frames load
// what the request filter lets through.
bool MailBodyViewController::shouldStartLoadInFrame(WebView *, const QUrl &url, UIWebViewNavigationType type, bool mainFrame)
{
    const bool withinMessage = url.adjusted(QUrl::RemoveFragment) == m_messageURL;
    if (type == UIWebViewNavigationType::LinkClicked) {
        if (withinMessage && mainFrame)
            return true;
        const QString scheme = url.scheme();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto"))
            Application::sharedApplication().openURL(url);
        return false;
    }
    if (type == UIWebViewNavigationType::FormSubmitted || type == UIWebViewNavigationType::FormResubmitted)
        return false;
    if (!mainFrame)
        return true;
    if (!m_messageLoadAsked || url != m_messageURL)
        return false;
    m_messageLoadAsked = false;
    return true;
}

void MailBodyViewController::webViewDidStartLoad(WebView *)
{
    m_messageDrawn = false;
    setPrintEnabled(false);
}

void MailBodyViewController::webViewDidFinishLoad(WebView *webView)
{
    // The engine may end the page before and drop the message's own load
    // asked for meanwhile: the message is loaded once more.
    if (webView->url().adjusted(QUrl::RemoveFragment) != m_messageURL) {
        if (!m_messageLoadedAgain) {
            m_messageLoadedAgain = true;
            loadMessage();
        }
        return;
    }
    m_messageDrawn = true;
    setMessageLoading(false);
    setPrintEnabled(true);
    if (Device::isPad() && m_isPrintButton)
        NotificationCenter::defaultCenter().post(MailPrintOKIPadNotification, this);
}

// A message that cannot be drawn leaves the page blank and Print off.
void MailBodyViewController::didFailLoadWithError(WebView *, const WebError &error)
{
    if (error.code == WebError::Cancelled)
        return;
    qCWarning(lcMail) << "the message cannot be shown:" << error.description;
    m_messageDrawn = false;
    setMessageLoading(false);
    setPrintEnabled(false);
}

} // namespace tw
