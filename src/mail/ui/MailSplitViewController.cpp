/*
 * Holds the two columns of the mail client on pad, the account list's stack on the left and the
 * reader's on the right, together with the Print button above them. withAccountList() builds the
 * parts and links them to each other. One notification enables Print, another takes away the page
 * that covers the reader until a message shows. Printing gathers its data at the tap and hands it
 * to the home menu from a short timer.
 */
#include "mail/ui/MailSplitViewController.h"

#include "mail/ui/MailBodyViewController.h"
#include "mail/ui/MailPrintHost.h"
#include "mail/ui/MailPrintItem.h"
#include "mail/ui/MailScreenSupport.h"
#include "mail/ui/MailViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/Timer.h"
#include "platform/ui/MessagePane.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/WebView.h"

namespace tw {

MailSplitViewController::MailSplitViewController()
{
    m_printButton = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print Settings")),
                                                    UIBarButtonItemStyle::Plain, [this] { printActionMail_(); });
    // Print waits for MailPrintOKIPadNotification, or for the end of a network step when the
    // reader can print.
    m_printButton->setEnabled(false);
}

std::shared_ptr<MailSplitViewController> MailSplitViewController::withAccountList(std::shared_ptr<MailViewController> list)
{
    auto split = std::make_shared<MailSplitViewController>();
    auto reader = std::make_shared<MailBodyViewController>(nullptr, IMAPMessageStructure());
    auto left = std::make_shared<NavigationController>(list);
    reader->setMasterNavigationController(left);
    reader->setMailSplitViewController(split);
    reader->setMailViewController(list);
    // The reader gets the engine manager the list holds at this moment; a later change in the list
    // is not passed on from here.
    reader->setEngineManager(list->engineManager());
    list->setMailBodyViewController(reader);
    list->setMailSplitViewController(split);
    split->setLeftViewController(left);
    split->setRightViewController(std::make_shared<NavigationController>(reader));
    split->setMailBodyViewController(reader);
    split->setMailViewController(list);
    split->setTitle(localizedString(QStringLiteral("Mail")));
    return split;
}

MailSplitViewController::~MailSplitViewController()
{
    // Stops a print still waiting on its timer, since the container it would print from is going
    // away.
    if (m_printTimer)
        m_printTimer->invalidate();
}

void MailSplitViewController::setLeftViewController(std::shared_ptr<NavigationController> left)
{
    m_left = std::move(left);
    columnsChanged();
}

void MailSplitViewController::setRightViewController(std::shared_ptr<NavigationController> right)
{
    m_right = std::move(right);
    columnsChanged();
}

void MailSplitViewController::columnsChanged()
{
    // Both setters come here, but the base class gets the columns only once both are set, never a
    // half-filled pair. Replacing either column later passes the new pair on.
    if (m_left && m_right)
        setViewControllers({m_left, m_right});
}

void MailSplitViewController::setWebView(WebView *webView) { m_webView = webView; }

void MailSplitViewController::loadView()
{
    SplitViewController::loadView();
    // Until a message shows, the page says how to get one.
    m_whiteView = new MessagePane(CGRectZero, localizedString(QStringLiteral("Choose a message message")));
    if (m_right) {
        View *detail = m_right->view();
        // Below the reader's bar: the bar stays usable, the empty page does not show.
        const float bar = 44;
        // In a detail view 768 high the page starts at 44 and is 724 high, so it ends at the
        // view's bottom edge.
        m_whiteView->setFrame(CGRectMake(0, bar, detail->bounds().size.width, detail->bounds().size.height - bar));
        detail->addSubview(m_whiteView);
    }
}

void MailSplitViewController::viewDidLoad()
{
    navigationItem().setRightBarButtonItem(m_printButton);
    auto &center = NotificationCenter::defaultCenter();
    m_printOKObserver = center.addObserver(MailPrintOKIPadNotification, [this](const Notification &) { showPrintButton(); });
    m_removeObserver =
        center.addObserver(MailDetailViewRemoveIPadNotification, [this](const Notification &) { removeDetailView(); });
}

// Treats appearing as a rotation to the current orientation that takes no time, so columns and
// popover match it from the start.
void MailSplitViewController::viewWillAppear(bool) { willAnimateRotationToInterfaceOrientation(Device::orientation(), 0); }

void MailSplitViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation orientation, double duration)
{
    // The popover gives the left column back before the column returns.
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    if (m_reader && landscape)
        m_reader->hidePopover();
    SplitViewController::willAnimateRotationToInterfaceOrientation(orientation, duration);
    // Towards portrait the order turns round: the base class handles the rotation first, then the
    // reader sets up its popover.
    if (m_reader && !landscape)
        m_reader->showPopover();
}

void MailSplitViewController::didRotateFromInterfaceOrientation(UIInterfaceOrientation)
{
    const auto list = mailViewController();
    // No popover in landscape, where the list has its column, nor while the list reports a modal
    // dialog.
    if (!m_reader || UIInterfaceOrientationIsLandscape(Device::orientation()) || (list && list->isShowModal()))
        return;
    m_reader->presentMasterPopover(false);
}

void MailSplitViewController::showPrintButton()
{
    if (!m_printButton->isEnabled())
        m_printButton->setEnabled(true);
}

void MailSplitViewController::removeDetailView()
{
    if (m_whiteView) {
        m_whiteView->removeFromSuperview();
        m_whiteView->deleteLater();
    }
}

void MailSplitViewController::printActionMail_()
{
    // Copied at the tap, so the timer step prints this header and these texts even if the reader's
    // change meanwhile. For an attachment the members stay as they were set.
    if (!m_isAttachment && m_reader) {
        m_structure = m_reader->structure();
        m_header = m_reader->header();
        m_htmlText = m_reader->htmlText();
        m_plainText = m_reader->plainText();
        m_webView = m_reader->webview();
    }
    // A second tap within the tenth of a second cancels the first timer, so one print starts, not
    // two.
    if (m_printTimer)
        m_printTimer->invalidate();
    const QPointer<QObject> alive(this);
    m_printTimer = Timer::scheduledTimerWithTimeInterval(0.1, false, [this, alive](Timer &) {
        if (alive)
            printActionMail2_();
    });
}

void MailSplitViewController::printActionMail2_()
{
    MailPrintHost *home = mailPrintHost(this);
    if (!home)
        return;
    if (m_isAttachment) {
        // A loader may call print after the container is gone; the QPointer is null by then and
        // nothing happens. The home menu is looked up again inside for the same reason, instead of
        // keeping the pointer found above.
        const QPointer<MailSplitViewController> self(this);
        const auto print = [self] {
            if (!self)
                return;
            if (MailPrintHost *host = mailPrintHost(self))
                host->printActionMailAttachment(self->m_attachmentName, self->m_webView);
        };
        if (m_attachmentLoader)
            m_attachmentLoader(print);
        else
            print();
    } else {
        home->printActionMail(printedMailHeader(m_header), m_htmlText, m_plainText, m_webView);
    }
}

} // namespace tw
