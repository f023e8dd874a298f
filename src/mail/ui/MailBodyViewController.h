#pragma once
// The reader of one message: a header block (From, To, Cc, Subject, Date)
// above a web view with the message text, the Attachments and Encoding
// items, and the print button that hands the message to the home menu.
//
// Phone: the header list makes one reader per opened message and pushes it.
// Pad: one reader lives in the split container for the whole session and is
// refilled by "MailBodyStructure_iPad_Notication".
//
// The web view is locked for mail: no scripts, no access to local files
// but the message's own, and no remote loads until the user taps "Load
// remote content" for the message shown. The page never leaves the
// message: a link opens outside the program, and every other navigation
// (a refresh, even of the message itself, a form, a script) is refused.
//
// The message goes to the web view as a file that only this user may read,
// in a private folder of the reader, whatever its size. HTML is written in
// the chosen encoding; text that does not fit that encoding is written as
// UTF-16 with a byte-order mark, and the user is told. Plain text always
// goes as UTF-8. Each message replaces what the view showed before: until
// it is drawn the page is blank and Print (the pad's container's too) is
// off, so an earlier message never shows, or prints, under a new header;
// an earlier page that the web engine ends in place of the message's load
// is followed by the message once more.
//
// The header block's rows follow two things only: whether the To and Cc
// rows are shown ("Hide"/"Details") and whether the message has copies;
// the subject row and the web view lie right below the rows shown.
#include "mail/IMAPEngineManager.h"
#include "mail/IMAPMailbox.h"
#include "mail/IMAPMessageHeader.h"
#include "mail/IMAPMessageStructure.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "render/MailHeader.h"

#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <memory>
#include <optional>

namespace tw {

class MailSplitViewController;
class Button;
class Label;
class PartsContainerView;

inline const QString MailBodyStructureIPadNotification = QStringLiteral("MailBodyStructure_iPad_Notication");
inline const QString MailBodyStructureEncodingNotification = QStringLiteral("MailBodyStructure_Encoding_Notication");

// The keys of "MailBodyStructure_iPad_Notication": its user info holds one
// dictionary under "KEY_HLVC_DICTIONARY" with these.
inline const QString KeyHLVCDictionary = QStringLiteral("KEY_HLVC_DICTIONARY");
inline const QString KeyEngine = QStringLiteral("KEY_ENGINE"); // unused here: see KeyAccount
inline const QString KeyStructure = QStringLiteral("KEY_STRUCTURE"); // IMAPMessageStructure
inline const QString KeyHeader = QStringLiteral("KEY_HEADER"); // IMAPMessageHeaderPtr
inline const QString KeyHTMLText = QStringLiteral("KEY_HTMLTEXT");
inline const QString KeyPlainText = QStringLiteral("KEY_PLAINTEXT");
inline const QString KeyTextEncoding = QStringLiteral("KEY_TEXTENCODING");
// Where the message lives, for its attachments: the account dictionary, the
// mailbox (IMAPMailbox::encode).
inline const QString KeyAccount = QStringLiteral("KEY_ACCOUNT");
inline const QString KeyMailbox = QStringLiteral("KEY_MAILBOX");
// "MailBodyStructure_Encoding_Notication": user info "KEY_ESVC_DICTIONARY" → {"KEY_ENCODING": number}.
inline const QString KeyESVCDictionary = QStringLiteral("KEY_ESVC_DICTIONARY");
inline const QString KeyEncoding = QStringLiteral("KEY_ENCODING");

class MailBodyViewController : public ViewController, public WebViewDelegate {
    Q_OBJECT
public:
    // Row heights of the header block.
    static constexpr float kRowHeight = 30;
    // The most of a message's text (HTML or plain) the reader shows: the web
    // engine takes about 90 times a page's size in memory, so a longer text
    // is shown up to here (the HTML to its last tag that starts before, the
    // plain text to its last line), and an alert says so. An HTML mail
    // prints what is shown; a plain one prints whole.
    static constexpr qsizetype kMaxShownCharacters = 6 * 1024 * 1024;

    MailBodyViewController(std::shared_ptr<IMAPEngine> engine, const IMAPMessageStructure &structure);
    // A phone reader for the dictionary of "MailBodyStructure_iPad_Notication".
    static std::shared_ptr<MailBodyViewController>
    fromMessage(std::shared_ptr<IMAPEngine> engine, std::shared_ptr<IMAPEngineManager> manager, const QVariantMap &dictionary);
    ~MailBodyViewController() override;
    // Removes the private folders that readers of an earlier run left under
    // tmp/ (a run that ended abnormally leaves its message files there). At
    // start, before any reader is made.
    static void removeStaleMessageFolders();

    // The message; set before the view loads (phone) or by the notification (pad).
    std::shared_ptr<IMAPEngine> engine() const { return m_engine; }
    const IMAPMessageStructure &structure() const { return m_structure; }
    void setStructure(const IMAPMessageStructure &s) { m_structure = s; }
    IMAPMessageHeaderPtr header() const { return m_header; }
    void setHeader(IMAPMessageHeaderPtr header) { m_header = std::move(header); }
    const QString &htmlText() const { return m_htmlText; }
    void setHtmlText(const QString &text) { m_htmlText = text; }
    const QString &plainText() const { return m_plainText; }
    void setPlainText(const QString &text) { m_plainText = text; }
    // A StringEncoding number; null means UTF-16 with a byte-order mark.
    const QVariant &textEncoding() const { return m_textEncoding; }
    void setTextEncoding(const QVariant &encoding) { m_textEncoding = encoding; }
    // What fetches the attachments of the messages shown; where each message
    // lives (account, mailbox, UID) comes with the message.
    void setEngineManager(std::shared_ptr<IMAPEngineManager> manager) { m_engineManager = std::move(manager); }

    // Pad: the container, the account list and the left column.
    void setMailSplitViewController(std::weak_ptr<MailSplitViewController> split) { m_split = std::move(split); }
    void setMailViewController(std::weak_ptr<ViewController> list) { m_mailViewController = std::move(list); }
    void setMasterNavigationController(std::weak_ptr<ViewController> nav) { m_masterNavigation = std::move(nav); }

    WebView *webview() const { return m_webview; }
    Label *senderLabel() const { return m_senderLabel; }
    Label *receiverLabel() const { return m_receiverLabel; }
    Label *ccReceiverLabel() const { return m_ccReceiverLabel; }
    Label *titleLabel() const { return m_titleLabel; }
    Label *dateLabel() const { return m_dateLabel; }
    PartsContainerView *ccContainerView() const { return m_ccContainer; }
    PartsContainerView *titleContainerView() const { return m_titleContainer; }
    Button *detailButton() const { return m_detailButton; }
    Button *remoteContentButton() const { return m_remoteButton; }
    BarButtonItemPtr attachmentButton() const { return m_attachmentButton; }
    BarButtonItemPtr encodingButton() const { return m_encodingButton; }
    BarButtonItemPtr printButton() const { return m_printButton; }
    // Set once the pad reader has shown a message: printing is allowed from then on.
    bool isPrintButton() const { return m_isPrintButton; }
    // Whether the message on show is drawn, so that Print prints it.
    bool canPrint() const { return m_messageDrawn; }
    // Says the message is still being prepared for printing while it is
    // drawn; hidden once it is (or cannot be).
    Label *preparingNote() const { return m_preparingNote; }
    // The file the message on show is read from.
    QUrl messageURL() const { return m_messageURL; }
    // Whether remote content is allowed for the message shown.
    bool remoteContentAllowed() const { return m_remoteAllowed; }

    // Fills the header block and the web view from the properties.
    void MBVC_MailBodyStructure();

    // Pad: the "Mailboxes" item in portrait (the split container calls these
    // on rotation); hidePopover also hides the mailbox popover.
    void showPopover();
    void hidePopover();
    bool isMBVCPopover() const { return m_isMBVCPopover; }
    BarButtonItemPtr masterViewButton() const { return m_masterViewButton; }
    // Pad: the left column's list in a popover from the "Mailboxes" item,
    // made on first use; null elsewhere or without the left column.
    PopoverController *masterPopoverController();
    void presentMasterPopover(bool animated);
    void dismissMasterPopover(bool animated);

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // WebViewDelegate.
    bool shouldStartLoadInFrame(WebView *, const QUrl &url, UIWebViewNavigationType type, bool mainFrame) override;
    void webViewDidStartLoad(WebView *) override;
    void webViewDidFinishLoad(WebView *) override;
    void didFailLoadWithError(WebView *, const WebError &) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void printActionMail();
    void printActionMail2();
    void showAttachmentList();
    void showEncodingList();
    void switchDetailView();
    void backTopViewButtonActrion();
    void MBVCS_ShowMasterViewButtonAction();
    void loadRemoteContent();
    void MBVCS_ReloadMailView(const Notification &n);
    void MBVCS_ReloadMailView_iPad(const Notification &n);
    void loadText();
    std::optional<QByteArray> htmlBytes(const QString &html, QString *encodingName);
    void showMessageFile(const QByteArray &bytes, const QString &suffix, const QString &encodingName);
    void loadMessage();
    void setPrintEnabled(bool enabled);
    void setMessageLoading(bool loading);
    void showMessage(const QVariantMap &dictionary);
    void layoutRows();

    std::shared_ptr<IMAPEngine> m_engine;
    IMAPMessageStructure m_structure;
    IMAPMessageHeaderPtr m_header;
    QString m_htmlText, m_plainText;
    QVariant m_textEncoding;
    std::shared_ptr<IMAPEngineManager> m_engineManager;
    QVariantMap m_account;
    IMAPMailbox m_mailbox;

    std::weak_ptr<MailSplitViewController> m_split;
    std::weak_ptr<ViewController> m_mailViewController, m_masterNavigation;

    WebView *m_webview = nullptr;
    Label *m_senderLabel = nullptr, *m_receiverLabel = nullptr, *m_ccReceiverLabel = nullptr;
    Label *m_titleLabel = nullptr, *m_dateLabel = nullptr;
    PartsContainerView *m_fromContainer = nullptr, *m_toContainer = nullptr, *m_ccContainer = nullptr;
    PartsContainerView *m_titleContainer = nullptr;
    View *m_toolbar = nullptr;
    Button *m_detailButton = nullptr;
    Button *m_remoteButton = nullptr;
    Label *m_preparingNote = nullptr;
    BarButtonItemPtr m_attachmentButton, m_encodingButton, m_printButton, m_masterViewButton;
    std::unique_ptr<PopoverController> m_masterPopover;
    std::shared_ptr<Timer> m_printTimer;
    NotificationCenter::Token m_encodingObserver, m_iPadObserver;
    bool m_isPrintButton = false;
    bool m_isMBVCPopover = false;
    bool m_remoteAllowed = false;
    bool m_detailsShown = true; // the To and Cc rows ("Hide" on the detail button)
    bool m_messageDrawn = false;
    bool m_cutAlertShown = false; // that the message on show is longer than the reader shows
    // The message on show: its file in the reader's private folder.
    std::unique_ptr<QTemporaryDir> m_messageFolder;
    QUrl m_messageURL;
    bool m_messageLoadAsked = false; // the reader's load of m_messageURL, not yet begun
    bool m_messageLoadedAgain = false; // after the engine ended another page instead
    int m_messageFiles = 0;
};

} // namespace tw
