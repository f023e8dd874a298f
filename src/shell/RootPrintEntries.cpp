// The home menu's print entry points: each puts its mode and content into
// the one print dialog, lets it re-read its options where the mode changed,
// and shows it; and the openers that prime the dialog's mode before their
// source screen comes.
#include "mail/ui/MailSplitViewController.h"
#include "mail/ui/MailViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/Timer.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrintViewController.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/ContactGroupViewController.h"
#include "shell/ContactSplitViewController.h"
#include "shell/ContactViewController.h"

#include "shell/CalendarViewController.h"
#include "shell/ImageViewController.h"
#include "shell/MemoEditViewController.h"
#include "shell/MemoViewController.h"
#include "shell/QMTextAlertView.h"
#include "shell/RootViewController.h"
#include "stores/TmpFileManager.h"
#include "stores/WebFileManager.h"
#include "shell/PopoverNavigationController.h"
#include "shell/WebDAVSplitBaseViewController.h"
#include "web/ui/DocumentsMainTableViewController.h"
#include "web/ui/TWWebViewController.h"
#include "files_ui/WebDAVDounloadViewController.h"
#include "webdav/QMDownloadControllerBase.h"
#include "files_ui/NetworkStrageViewController.h"

#include <QUrl>

namespace tw {

namespace {

// Hands a text alert's answer (a login, or one password) to the screen that asked; goes with the alert.
class WebLoginReply : public QObject, public QMTextAlertViewDelegate {
public:
    // The alert becomes the parent, so Qt deletes the reply together with it and nobody else has
    // to.
    WebLoginReply(WebBrowserHost::LoginAnswer answer, QObject *alert) : QObject(alert), m_answer(std::move(answer)) {}
    // An alert taken away unanswered is a cancel.
    ~WebLoginReply() override
    {
        // The answer is still set only if no button was handled, so the asker is told exactly
        // once.
        if (m_answer)
            m_answer(false, {}, {});
    }
    void qMTextAlertView(QMTextAlertView *alert, int buttonIndex) override
    {
        // Button 1 is the confirming one (Log In or OK). An alert with one field has no
        // textField2, and the second text is then empty.
        if (m_answer)
            m_answer(buttonIndex == 1, alert->textField()->text(), alert->textField2() ? alert->textField2()->text() : QString());
        // Cleared so that the destructor does not send a cancel after the real answer.
        m_answer = nullptr;
    }

private:
    WebBrowserHost::LoginAnswer m_answer;
};

} // namespace

// The mode rule: the dialog re-reads its options only when the mode changes.
void RootViewController::setModeIfChanged(unsigned mode)
{
    // Callers set their content before this, because reload() runs in here. With the mode
    // unchanged there is no reload, and only the setters have told the dialog about the new
    // content.
    if (m_printViewController->mode() != mode) {
        m_printViewController->setMode(mode);
        m_printViewController->reload();
    }
    // Copied back from the dialog, so m_mode follows what the dialog holds.
    m_mode = m_printViewController->mode();
}

// Reloads even if the mode stays the same. Web printing needs that: a second page printed after a
// first one is ModeWeb both times, yet its options have to be read again.
void RootViewController::setModeAndReload(unsigned mode)
{
    m_printViewController->setMode(mode);
    m_mode = mode;
    m_printViewController->reload();
}

void RootViewController::showPrintView()
{
    // Without a navigation controller there is nothing to push onto and the call does nothing.
    // Mode and content must be in the dialog by now.
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // A fade on pad (drawn simply), a push on phone.
    nav->pushViewController(m_printViewController, !Device::isPad());
}

void RootViewController::printActionContacts(const QVariantList &contacts)
{
    m_printViewController->setContacts(contacts);
    setModeIfChanged(ModeContacts);
    showPrintView();
}

// The picker's print button ends here. What follows depends on the mode the opener put into the
// dialog: photos go straight to it, a calendar asks for its options first, and a card asks for its
// text.
void RootViewController::printAction()
{
    const QStringList marked = m_imageViewController->printImages();
    switch (m_printViewController->mode()) {
    case ModePhotos:
        m_printViewController->setImages(marked);
        showPrintView();
        break;
    case ModeCalendar:
        // Only the number of pictures goes along; calendarAction fetches the pictures themselves
        // once the options are chosen.
        showCalendarOptions(unsigned(marked.size()));
        break;
    case ModeCard:
        // Goes to the memo screens without changing the mode, so that printActionMemo still sees a
        // card and adds the pictures.
        showMemoScreens(true);
        break;
    default:
        // Every opener of the picker sets 2, 4 or 5 first; anything else prints photos.
        m_printViewController->setImages(marked);
        setModeIfChanged(ModePhotos);
        showPrintView();
        break;
    }
}

void RootViewController::printActionMemo(const QString &title, const QString &memo)
{
    m_printViewController->setMemoTitle(title);
    m_printViewController->setMemo(memo);
    // A card combines the text with the pictures marked earlier in the picker; a plain memo leaves
    // the dialog's pictures untouched.
    if (m_printViewController->mode() == ModeCard)
        m_printViewController->setImages(m_imageViewController->printImages());
    showPrintView();
}

void RootViewController::showCalendarOptions(unsigned imageCount)
{
    // Made on first use and kept, so the count has to be set again on each visit.
    if (!m_calendarViewController) {
        m_calendarViewController = std::make_shared<CalendarViewController>();
        m_calendarViewController->setRootViewController(this);
    }
    m_calendarViewController->setImageCount(imageCount);
    if (!Device::isPad()) {
        push(m_calendarViewController, true);
        return;
    }
    // On pad the options come as a form sheet in a navigation controller of their own, made anew
    // each time; calendarAction takes the sheet down.
    auto nav = std::make_shared<NavigationController>(m_calendarViewController);
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    nav->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    presentViewController(nav, true);
}

void RootViewController::calendarAction(const CalendarChoice &c)
{
    // Only the pad shows the options as a sheet. On phone they were pushed, and the dialog simply
    // goes on top of them.
    if (Device::isPad() && presentedViewController())
        dismissViewControllerAnimated(true);
    // The mode is not set here: showCalendar set it before the picker opened, and printAction came
    // this way because of it.
    m_printViewController->setImages(m_imageViewController->printImages());
    m_printViewController->setYear(c.year);
    m_printViewController->setMonth(c.month);
    m_printViewController->setSince(c.since);
    m_printViewController->setFromMonday(c.fromMonday);
    m_printViewController->setSaturdayIsBlue(c.saturdayIsBlue);
    showPrintView();
}

// The capture overlay over host: the page's address (its title for a local
// file) and a busy panel. It is painted at once; the rest runs from a
// zero-delay step, and only while the home menu and the overlay are there.
void RootViewController::showCaptureOverlay(View *host, const QString &url, const QString &title, std::function<void()> then)
{
    // Laid out from the screen size, not from host. On a 768 by 1024 screen the labels are 728
    // wide with 20 at each side, and the busy panel is 980 high, from 20 down to 1000.
    CGRect frame = Device::screenBounds();
    auto *overlay = new View(frame);
    overlay->setBackgroundColor(QColor::fromRgbF(0, 0, 0, 0.8f));
    overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const float w = frame.size.width, h = frame.size.height;
    auto *message = new Label(CGRectMake(20, 20, w - 40, 140));
    message->setText(localizedString(QStringLiteral("url_message")));
    message->setNumberOfLines(0);
    message->setLineBreakMode(UILineBreakMode::WordWrap);
    message->setTextColor(Qt::white);
    message->setFont(UIFont::systemFontOfSize(14));
    auto *address = new Label(CGRectMake(20, 140, w - 40, 31));
    // A web address is shown with its percent escapes decoded, so %20 reads as a space; the
    // address that gets printed is not changed by this.
    address->setText(url.contains(QLatin1String("file")) ? title : QUrl::fromPercentEncoding(url.toUtf8()));
    address->setTextColor(Qt::white);
    address->setFont(UIFont::systemFontOfSize(14));
    address->setLineBreakMode(UILineBreakMode::MiddleTruncation);
    address->setAdjustsFontSizeToFitWidth(true);
    address->setMinimumFontSize(9);
    address->setTextAlignment(UITextAlignment::Center);
    overlay->addSubview(message);
    overlay->addSubview(address);
    overlay->addSubview(ActivityBGView::busyPanel(CGRectMake(0, 20, w, h - 44)));
    host->addSubview(overlay);
    host->bringSubviewToFront(overlay);
    // Painted now because then() works on the main thread, and its work could otherwise start
    // before the overlay had been drawn.
    overlay->repaint();
    QPointer<View> guard(overlay);
    const QPointer<QObject> alive(this);
    // The two guards are separate: then() depends on the home menu alone, and the overlay is
    // removed if it still exists. Removal comes last, so the overlay covers the screen while
    // then() works.
    performAfterDelay(0, [guard, alive, then = std::move(then)] {
        if (alive)
            then();
        // Off the screen at once, not when the loop gets round to deleting it.
        if (guard) {
            guard->removeFromSuperview();
            guard->deleteLater();
        }
    });
}

void RootViewController::printActionWeb(const QString &url, const QString &title, QObject *webView, View *browserView)
{
    m_printViewController->setUrl(url);
    m_printViewController->setTitleString(title);
    m_printViewController->setWebView(webView);
    // The browser's own view is preferred, then the navigation controller's, then the home menu's.
    View *host = browserView ? browserView : (navigationController() ? navigationController()->view() : view());
    // The mode change and its reload wait for this step, so that they run beneath the overlay.
    showCaptureOverlay(host, url, title, [this] {
        setModeAndReload(ModeWeb);
        showPrintView();
    });
}

void RootViewController::printActionWebDAV(const QString &url, const QString &title, QObject *webView, const QString &password,
                                           std::shared_ptr<DownloadedFile> file)
{
    // The dialog receives its own share in the downloaded file, so the caller may drop its share
    // once this returns.
    m_printViewController->setContentFile(std::move(file));
    m_printViewController->setUrl(url);
    m_printViewController->setTitleString(title);
    m_printViewController->setWebView(webView);
    m_printViewController->setTmpFileMode(true);
    m_printViewController->setPassword(password);
    // Captures only this, so it can be called directly or handed to the overlay step, which checks
    // that the home menu is still there.
    const auto show = [this] {
        setModeAndReload(ModeWeb);
        showPrintView();
    };
    // A PDF or a picture prints from its file; anything else is captured from the web view.
    if (WebFileManager::isPDFFile(url) || WebFileManager::isImage(url))
        show();
    else
        showCaptureOverlay(navigationController() ? navigationController()->view() : view(), url, title, show);
}

// The manual prints from its copy, the file at url, never from a page or a
// saved file of the same name. The dialog comes once the manual has gone, so
// that it appears (and picks its printer) on screen. It is marked as an
// entry opened from Main only then: Main showing again as the manual goes
// would take the mark for the way back and leave nothing to clear the
// snapshot taken when the dialog goes back to Main.
void RootViewController::userManualPrint(const QString &url, const QString &title)
{
    m_printViewController->setUrl(url);
    m_printViewController->setTitleString(title);
    // The missing web view and the empty password further down replace whatever an earlier page or
    // server file left in the dialog.
    m_printViewController->setWebView(nullptr);
    m_printViewController->setTmpFileMode(true);
    m_printViewController->setPassword(QString());
    // The dialog is prepared while the manual is still up; only showing it waits for the manual to
    // go.
    setModeAndReload(ModeWeb);
    const QPointer<RootViewController> self(this);
    // Can run after the closing animation, so the home menu is checked again through the guarded
    // pointer.
    const auto open = [self] {
        if (!self)
            return;
        self->m_iconClick = true;
        self->showPrintView();
    };
    if (presentedViewController())
        dismissViewControllerAnimated(true, open);
    else
        open();
}

void RootViewController::printActionMail(MailHeaderPtr header, const QString &htmlText, const QString &plainText,
                                         QObject *webView)
{
    // Everything an earlier document left is emptied before the new message is set, its saved web
    // files included, so no part of the old document can mix with this one.
    m_printViewController->setHeader(nullptr);
    m_printViewController->setHtmlText(QString());
    m_printViewController->setPlainText(QString());
    m_printViewController->setWebView(nullptr);
    m_printViewController->setTmpFileMode(false);
    m_printViewController->setUrl(QString());
    WebFileManager::deleteWebFiles();
    m_printViewController->setHeader(std::move(header));
    m_printViewController->setHtmlText(htmlText);
    // The HTML body when it has text, else the plain one (empty when there is none).
    m_printViewController->setPlainText(plainText.isNull() ? QStringLiteral("") : plainText);
    m_printViewController->setWebView(webView);
    // Decided by the HTML text alone: an empty one makes the dialog use the plain text, even if
    // that is empty too.
    m_printViewController->setIsHTMLText(!htmlText.isEmpty());
    View *host = navigationController() ? navigationController()->view() : view();
    auto *panel = ActivityBGView::busyPanel(host->bounds());
    panel->setMessage(localizedString(QStringLiteral("Processing...")));
    host->addSubview(panel);
    // Painted before the zero-delay step, whose reload keeps the main thread busy.
    panel->repaint();
    QPointer<View> guard(panel);
    const QPointer<QObject> alive(this);
    performAfterDelay(0, [this, guard, alive] {
        if (alive) {
            // Here setMode is skipped for an unchanged mode but the reload is not, since a second
            // message has new content under the same mode. The guard on the home menu comes first,
            // as this is used inside.
            if (m_printViewController->mode() != ModeMail)
                m_printViewController->setMode(ModeMail);
            m_printViewController->reload();
            m_mode = m_printViewController->mode();
            showPrintView();
        }
        // The panel goes whether or not the home menu survived, and after the dialog has been
        // shown.
        if (guard)
            guard->deleteLater();
    });
}

void RootViewController::printActionMailAttachment(const QString &name, QObject *webView)
{
    WebFileManager::deleteWebFiles();
    // The attachment is printed from its web view, never from an earlier document's file.
    m_printViewController->setUrl(QString());
    m_printViewController->setWebView(webView);
    m_printViewController->setTmpFileMode(true);
    m_printViewController->setAttachmentName(name);
    // The same rule as for a message: reload in any case, because two attachments in a row share
    // the mode but not the content.
    if (m_printViewController->mode() != ModeMailAttachment)
        m_printViewController->setMode(ModeMailAttachment);
    m_printViewController->reload();
    m_mode = m_printViewController->mode();
    showPrintView();
}

// Empties the picker, then drops the preview images made for it. The camera entry calls this
// before it opens.
void RootViewController::freeImages()
{
    m_imageViewController->removeImages();
    m_tmpFile->removePreviewImages();
}

// Builds the thumbnails again without touching the mode or the picker's transparency, which
// preparePickerFor also sets.
void RootViewController::setupImages()
{
    m_tmpFile->setPreviewIcons();
    m_imageViewController->setImageView();
    m_imageViewController->largeIcon();
}

// Openers -------------------------------------------------------------------------------

void RootViewController::preparePickerFor(unsigned mode)
{
    m_tmpFile->setPreviewIcons();
    m_imageViewController->setImageView();
    m_imageViewController->thumnbailViewAlpha(1);
    m_imageViewController->largeIcon();
    // printAction reads this mode from the dialog when the user is done picking, so it has to be
    // set before the picker is pushed.
    setModeIfChanged(mode);
    m_imageViewController->setMode(int(mode));
}

void RootViewController::showPhotoAlbum(bool animated)
{
    // The three picker entries differ only in this mode, which later decides whether printing goes
    // to the dialog, the calendar options or the card's text.
    preparePickerFor(ModePhotos);
    push(m_imageViewController, animated);
    showAlert();
}

void RootViewController::showCalendar(bool animated)
{
    preparePickerFor(ModeCalendar);
    push(m_imageViewController, animated);
    showAlert();
}

void RootViewController::showCard(bool animated)
{
    preparePickerFor(ModeCard);
    push(m_imageViewController, animated);
    showAlert();
}

// The contact pickers: the group list pushed on phone; on pad both lists side by
// side under the container's print button.
void RootViewController::showContents(bool animated)
{
    // Both lists are made together and kept. The group list gets a bare pointer to the people
    // list, so the two must be replaced together or not at all.
    if (!m_contactViewController) {
        m_contactViewController = std::make_shared<ContactViewController>(this);
        m_contactGroupViewController = std::make_shared<ContactGroupViewController>(m_contactViewController.get());
    }
    if (!Device::isPad()) {
        push(m_contactGroupViewController, animated);
        return;
    }
    // The container is new on each visit and wraps the same two lists.
    auto container = std::make_shared<ContactSplitViewController>(m_contactGroupViewController, m_contactViewController);
    container->setTitle(localizedString(QStringLiteral("Contacts")));
    // The button may outlive the list, so its action holds a guarded pointer and does nothing once
    // the list is gone.
    const QPointer<ContactViewController> people(m_contactViewController.get());
    auto print = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print Settings")),
                                                 UIBarButtonItemStyle::Bordered, [people] {
                                                     if (people)
                                                         people->printAction();
                                                 });
    container->navigationItem().setRightBarButtonItem(print);
    // Each visit makes a new button, so the kept people list has to be given the current one.
    m_contactViewController->setPrintButton(print);
    m_contactViewController->setAllSelectButton();
    push(container, animated);
}

void RootViewController::showCamera(bool animated)
{
    // A cancel from an earlier visit would otherwise stop pushCameraDialog from pushing the
    // dialog.
    m_cameraCancelled = false;
    // The dialog is pushed invisible, so it does not flash up before the camera. Finishing a shot
    // and cancelling both set it back to 1.
    m_printViewController->view()->setAlpha(0);
    setModeIfChanged(ModeCamera);
    // Animated, the dialog is pushed at once and the camera follows after 0.1 seconds. Otherwise
    // the camera comes first and the dialog slips in beneath it after a second.
    if (animated)
        after(0, [this] { showCameraView2(); });
    else
        after(1.0, [this] { showCameraView3(); });
    after(0.1, [this] { showCameraView(); });
}

void RootViewController::showWeb(bool animated)
{
    m_printViewController->setTmpFileMode(false);
    pushBrowser({}, false, false, animated);
}

// The flags tell the callers apart: the web entry passes neither handedIn nor launched, the
// clipboard passes handedIn, and a launch address passes both. The address is used only with
// handedIn.
void RootViewController::pushBrowser(const QString &address, bool handedIn, bool launched, bool animated)
{
    auto browser = std::make_shared<TWWebViewController>(m_defaults);
    browser->setRootViewController(this);
    if (handedIn) {
        browser->setUrlString(address);
        browser->setClipMode(true);
    }
    browser->setLaunchOptionMode(launched);
    push(browser, animated);
}

void RootViewController::askForWebLogin(const QString &host, const QString &realm, const QString &user, LoginAnswer answer)
{
    // The last argument asks for two fields, which is why textField2 can be used below without a
    // check.
    auto *alert =
        new QMTextAlertView(localizedString(QStringLiteral("Authentication Required")), host + QLatin1Char('\n') + realm, nullptr,
                            localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("Log In")), 2);
    alert->textField()->setPlaceholder(localizedString(QStringLiteral("user name")));
    alert->textField()->setText(user);
    alert->textField2()->setPlaceholder(localizedString(QStringLiteral("password")));
    alert->textField2()->setSecureTextEntry(true);
    alert->setTag(1);
    // The reply belongs to the alert and passes the answer on, or a cancel if the alert goes away
    // unanswered.
    auto *reply = new WebLoginReply(std::move(answer), alert);
    alert->setDelegate(reply);
    alert->show();
}

void RootViewController::askForPassword(const QString &title, const QString &message, PasswordAnswer answer)
{
    auto *alert = new QMTextAlertView(title, message, nullptr, localizedString(QStringLiteral("Cancel")),
                                      localizedString(QStringLiteral("OK")), 1);
    alert->textField()->setPlaceholder(localizedString(QStringLiteral("password")));
    alert->textField()->setSecureTextEntry(true);
    // With one field, the reply's first text is the password and not a user name; the second is
    // empty and dropped here.
    auto *reply = new WebLoginReply([answer](bool ok, const QString &password, const QString &) { answer(ok, password); }, alert);
    alert->setDelegate(reply);
    alert->show();
}

void RootViewController::showMemo(bool animated)
{
    // Set before the screens come, because showMemoScreens asks the dialog whether this is a card
    // or a memo.
    setModeIfChanged(ModeMemo);
    showMemoScreens(animated);
}

void RootViewController::showMemoScreens(bool animated)
{
    // List and editor are made together on first use and kept, which is how a text survives
    // between visits.
    if (!m_memoViewController) {
        m_memoViewController = std::make_shared<MemoViewController>();
        m_memoEditViewController = std::make_shared<MemoEditViewController>();
        m_memoEditViewController->setRootViewController(this);
        m_memoEditViewController->openNew(nullptr);
    }
    // The editor keeps its note between visits; a card's text starts empty
    // rather than as the memo opened last.
    const bool card = m_printViewController->mode() == ModeCard;
    // Clears the editor only on the step from memo to card. Memo, card, card empties it once, at
    // the first card, so going back to the pictures and on again keeps the card's text.
    if (card && !m_editorHoldsCard) {
        m_memoEditViewController->openNew(nullptr);
        m_memoEditViewController->setTitle(QString(), QString());
    }
    m_editorHoldsCard = card;
    // The list gets a bare pointer to the editor, which stays valid because the home menu keeps
    // both. Its path goes back to the documents folder on each visit.
    m_memoViewController->setMemoEditViewController(m_memoEditViewController.get());
    m_memoViewController->setPath(m_memoViewController->documentDirectory());
    m_memoViewController->setTitle(localizedString(QStringLiteral("Note")));
    if (!Device::isPad()) {
        push(m_memoViewController, animated);
        return;
    }
    // On pad the editor is the screen that is pushed, with the list attached to it. It keeps its
    // note's title, or is called "Note" if there is none.
    const QString title = m_memoEditViewController->titleString();
    m_memoEditViewController->setTitle(title.isEmpty() ? localizedString(QStringLiteral("Note")) : title);
    m_memoEditViewController->setMemoViewController(m_memoViewController);
    push(m_memoEditViewController, animated);
}

void RootViewController::showMail(bool animated)
{
    auto list = std::make_shared<MailViewController>(UITableViewStyle::Grouped);
    list->setTitle(localizedString(QStringLiteral("Mailboxes")));
    // On pad the account list is wrapped in a split view; on phone it is pushed as it is.
    ViewControllerPtr client = list;
    if (Device::isPad())
        client = MailSplitViewController::withAccountList(list);
    // Used without a check, so this entry needs the home menu to be inside a navigation
    // controller.
    navigationController()->pushViewController(client, animated);
    if (m_printViewController->mode() != ModeMail)
        m_printViewController->setMode(ModeMail);
    // Reloads even when the dialog was already in mail mode, and does so before any message has
    // been chosen.
    m_printViewController->reload();
    m_mode = m_printViewController->mode();
}

void RootViewController::showIDisk(bool animated)
{
    auto list = std::make_shared<NetworkStrageViewController>(UITableViewStyle::Grouped);
    list->setSignInPrompt(davSignInPrompt());
    if (!Device::isPad()) {
        push(list, animated);
        return;
    }
    // The container is built around the list, so the list can learn about it only afterwards, from
    // the return value.
    list->setBaseViewController(showFileContainer(list, QStringLiteral("Server"), animated));
}

void RootViewController::showDocuments(bool animated)
{
    auto list = std::make_shared<DocumentsMainTableViewController>(UITableViewStyle::Plain);
    if (!Device::isPad()) {
        push(list, animated);
        return;
    }
    list->setBaseViewController(showFileContainer(list, QStringLiteral("Documents_iTunes"), animated));
}

// Builds the pad's file screen from a list: a new viewer, the list in a popover navigation, and a
// print button shared by viewer and container. The container is returned so that the caller can
// link the list to it.
ViewControllerPtr RootViewController::showFileContainer(ViewControllerPtr list, const QString &titleKey, bool animated)
{
    const auto viewer = std::make_shared<WebDAVDounloadViewController>();
    // Viewer and container are remembered weakly: the screen owns them, and the two callbacks at
    // the end of the file find nothing once it has been closed.
    m_webDAVDounloadViewController = viewer;
    viewer->setDounloadController(nullptr);
    viewer->setRootViewController(this);
    viewer->setUrlString(QString());
    viewer->setTitleString(QString());
    viewer->setLaunchOptionMode(false);
    viewer->setNetworkController(list);
    auto container = std::make_shared<WebDAVSplitBaseViewController>();
    m_fileContainer = container;
    container->setWevDAVDownloadViewController(viewer);
    container->setNavigation(std::make_shared<PopoverNavigationController>(list));
    container->setNetworkView(list);
    // The viewer is given the button and the button's action calls the viewer; a guarded pointer
    // keeps the two from holding each other alive.
    const QPointer<WebDAVDounloadViewController> printer(viewer.get());
    auto print = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print Settings")),
                                                 UIBarButtonItemStyle::Bordered, [printer] {
                                                     if (printer)
                                                         printer->printAction();
                                                 });
    // Starts disabled because no file has been chosen; the viewer gets the button through
    // setPrintButton.
    print->setEnabled(false);
    container->navigationItem().setRightBarButtonItem(print);
    viewer->setPrintButton(print);
    container->setTitle(localizedString(titleKey));
    push(container, animated);
    // In portrait the list comes as the viewer's popover shortly after the container.
    if (!UIInterfaceOrientationIsLandscape(Device::orientation())) {
        // The screen may be closed again within this half second, hence the guarded pointer.
        after(0.5, [printer] {
            if (printer)
                printer->doFolder();
        });
    }
    return container;
}

// Expects a list with the address first and the title second. A shorter list, or a viewer that is
// gone, ends the call with nothing changed.
void RootViewController::webDAVBookmarkDone(const QVariant &object)
{
    const QVariantList file = object.toList();
    const auto viewer = m_webDAVDounloadViewController.lock();
    if (file.size() < 2 || !viewer)
        return;
    viewer->setUrlString(file.at(0).toString());
    viewer->setTitleString(file.at(1).toString());
    // Earlier bookmark data and any earlier download are detached before the request, so that it
    // starts from the new address alone.
    viewer->setBookmarkArray(nullptr);
    viewer->setDounloadController(nullptr);
    viewer->requestURL();
    if (const auto container = m_fileContainer.lock())
        container->fileChosen();
}

void RootViewController::webDAVDone(const QVariant &object)
{
    // A variant that holds some other type gives a null pointer, which the check below turns away.
    const auto download = object.value<std::shared_ptr<QMDownloadControllerBase>>();
    const auto viewer = m_webDAVDounloadViewController.lock();
    if (!download || !viewer)
        return;
    // The running download is stopped while the viewer still holds it; after the new one is set,
    // doStop would reach that one instead.
    if (viewer->dounloadController())
        viewer->doStop();
    // The viewer is made the delegate before it takes over the download, so the download already
    // has someone to report to.
    download->setDelegate(viewer.get());
    viewer->setDounloadController(download);
    viewer->hidePopover();
    if (const auto container = m_fileContainer.lock())
        container->fileChosen();
}

} // namespace tw
