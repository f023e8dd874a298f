#pragma once
// The mail client on pad: the account and mailbox lists in the left column,
// the one reader in the right column, and the Print button in the bar. The
// home menu makes it, links the columns and the reader (as below) and
// pushes it on the application's navigation stack.
//
// A white sheet hides the empty reader until the first message shows
// ("detailView_Remove_iPad_Notification"); the Print button stays disabled
// until then ("PrintOK_iPad_Notication") and while the lists fetch. Print
// hands the item to the home menu (element 0 of the stack) 0.1 s later: the
// message shown in the reader, or the attachment shown when isAttachment()
// is set. In portrait the left column goes and the reader shows it in a
// popover from its "Mailboxes" item: at once after a turn into portrait
// (unless the add-account dialog is up), hidden again when a message is
// chosen or the pad turns to landscape.
#include "mail/IMAPMessageHeader.h"
#include "mail/IMAPMessageStructure.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/SplitViewController.h"
#include "platform/ui/WebView.h"

#include <memory>

namespace tw {

class MailBodyViewController;
class MailViewController;
class NavigationController;
class Timer;

inline const QString MailPrintOKIPadNotification = QStringLiteral("PrintOK_iPad_Notication");
inline const QString MailDetailViewRemoveIPadNotification = QStringLiteral("detailView_Remove_iPad_Notification");

class MailSplitViewController : public SplitViewController {
    Q_OBJECT
public:
    MailSplitViewController();
    ~MailSplitViewController() override;

    // The container as the home menu opens it: the account list in the left
    // column, a new reader in the right, each in a navigation controller,
    // and list, reader and container linked to each other. The reader
    // fetches attachments through the list's engine manager.
    static std::shared_ptr<MailSplitViewController> withAccountList(std::shared_ptr<MailViewController> list);

    // The two columns (navigation controllers), the reader and the account list.
    std::shared_ptr<NavigationController> leftViewController() const { return m_left; }
    void setLeftViewController(std::shared_ptr<NavigationController> left);
    std::shared_ptr<NavigationController> rightViewController() const { return m_right; }
    void setRightViewController(std::shared_ptr<NavigationController> right);
    std::shared_ptr<MailBodyViewController> mailBodyViewController() const { return m_reader; }
    void setMailBodyViewController(std::shared_ptr<MailBodyViewController> reader) { m_reader = std::move(reader); }
    std::shared_ptr<MailViewController> mailViewController() const { return m_mailViewController.lock(); }
    void setMailViewController(std::weak_ptr<MailViewController> list) { m_mailViewController = std::move(list); }

    // The item to print. The reader's message is copied at Print time; an
    // attachment screen sets its own (name, web view, isAttachment).
    const IMAPMessageStructure &structure() const { return m_structure; }
    void setStructure(const IMAPMessageStructure &structure) { m_structure = structure; }
    IMAPMessageHeaderPtr header() const { return m_header; }
    void setHeader(IMAPMessageHeaderPtr header) { m_header = std::move(header); }
    const QString &htmlText() const { return m_htmlText; }
    void setHtmlText(const QString &text) { m_htmlText = text; }
    const QString &plainText() const { return m_plainText; }
    void setPlainText(const QString &text) { m_plainText = text; }
    WebView *webView() const { return m_webView; }
    void setWebView(WebView *webView);
    bool isAttachment() const { return m_isAttachment; }
    void setIsAttachment(bool isAttachment) { m_isAttachment = isAttachment; }
    const QString &attachmentName() const { return m_attachmentName; }
    void setAttachmentName(const QString &name) { m_attachmentName = name; }
    // What Print asks first for an attachment: to have its web view hold the
    // file, calling back when it does.
    void setAttachmentLoader(std::function<void(std::function<void()> ready)> loader) { m_attachmentLoader = std::move(loader); }

    BarButtonItemPtr printButton() const { return m_printButton; }
    View *whiteView() const { return m_whiteView; }

    // The Print button's action: takes the reader's message (unless an
    // attachment is set) and hands it to the home menu 0.1 s later.
    void printActionMail_();
    // Enables Print (the reader showed a message).
    void showPrintButton();
    // Takes the white sheet off the reader.
    void removeDetailView();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration) override;
    void didRotateFromInterfaceOrientation(UIInterfaceOrientation from) override;

private:
    void printActionMail2_();
    void columnsChanged();

    std::shared_ptr<NavigationController> m_left, m_right;
    std::shared_ptr<MailBodyViewController> m_reader;
    std::weak_ptr<MailViewController> m_mailViewController;
    IMAPMessageStructure m_structure;
    IMAPMessageHeaderPtr m_header;
    QString m_htmlText, m_plainText;
    QPointer<WebView> m_webView;
    bool m_isAttachment = false;
    QString m_attachmentName;
    std::function<void(std::function<void()>)> m_attachmentLoader;
    BarButtonItemPtr m_printButton;
    QPointer<View> m_whiteView;
    std::shared_ptr<Timer> m_printTimer;
    NotificationCenter::Token m_printOKObserver, m_removeObserver;
};

} // namespace tw
