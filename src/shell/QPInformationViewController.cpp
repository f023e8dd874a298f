/*
 * Builds the information page in plain views and fills its web view from the archive that
 * QPArchive keeps. loadView makes an empty root, viewWillAppear lays out the page once for that
 * root, and viewDidAppear starts a check through getContentsData. The archive answers through the
 * delegate methods here: a question becomes an alert whose button is passed back by
 * clickedButtonAtIndex, and a reported state either puts the load button over the web view or
 * loads the cached file. The checks and the web view's own loads share the application's one
 * network activity indicator.
 */
#include "shell/QPInformationViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/ThreadCheck.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "shell/LinkPolicy.h"
#include "shell/QPInformationViews.h"
#include "shell/ShellImages.h"
#include "platform/ui/WhiteLabel.h"
#include "shell/TidewrenNavigationController.h"
#include "web/ui/WebPageFrame.h"

#include <QDate>
#include <cmath>

namespace tw {

namespace {

// The page's texts come from the QPLocalizable table; key is read as Latin-1, so a key outside
// that range would not match.
QString qpText(const char *key) { return localizedString(QString::fromLatin1(key), QStringLiteral("QPLocalizable")); }

// Both alerts have this controller as delegate, and clickedButtonAtIndex tells them apart by tag
// alone, so the tag is set before the alert is shown.
enum AlertTag { ConfirmAlert = 1, WebSiteAlert = 2 };

} // namespace

// With a current year of 2024, a first year of 2009 gives "2009–2024 company", and 2024 gives
// "2024 company". A first year after the current one, as with a clock set back, also gives just
// the first year, never a range that runs backwards.
QString copyrightNotice(quint32 firstYear, int currentYear, const QString &company)
{
    QString years;
    // For a first year of 0 the text stays empty, which also drops the blank before the company.
    if (firstYear != 0)
        years = int(firstYear) >= currentYear ? QString::number(firstYear)
                                              : QStringLiteral("%1\u2013%2").arg(firstYear).arg(currentYear);
    return QStringLiteral("Copyright \u00a9 ") + (years.isEmpty() ? company : years + u' ' + company);
}

QPInformationViewController::QPInformationViewController(UserDefaults &defaults) : m_defaults(defaults)
{
    setTitle(QStringLiteral("Information"));
}

QPInformationViewController::~QPInformationViewController() = default;

void QPInformationViewController::showOnViewController(ViewController &controller, int style, UIModalTransitionStyle effect)
{
    if (style != 0)
        return;
    // shared_from_this needs this controller to be held by a shared_ptr already, so it cannot be
    // shown from a plain local object.
    auto nav =
        std::make_shared<TidewrenNavigationController>(std::static_pointer_cast<QPInformationViewController>(shared_from_this()));
    nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    nav->setModalTransitionStyle(effect);
    controller.presentViewController(nav, true);
}

void QPInformationViewController::donePushed() { dismissViewControllerAnimated(true); }

void QPInformationViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(Qt::black);
    setView(root);
    // A new root has no subviews, so the next viewWillAppear has to build the page again.
    m_setUI = false;
    // The button's closure holds a guarded pointer and does nothing once the controller is gone.
    QPointer<QPInformationViewController> self(this);
    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Done, [self] {
        if (self)
            self->donePushed();
    }));
}

// Layout waits for the first appearance and measures the root's bounds as they are then; later
// appearances keep the same views, and resizing is left to the autoresizing masks.
void QPInformationViewController::viewWillAppear(bool)
{
    if (!m_setUI)
        buildPage();
    m_setUI = true;
}

// The header, the caption, the page and the footer, top to bottom.
void QPInformationViewController::buildPage()
{
    const CGRect r = view()->bounds();
    const float captionTop = addHeader(r.origin.y);
    auto *caption = new Label(CGRectMake(0, captionTop, r.size.width, 20));
    caption->setText(QStringLiteral("Tidewren Applications"));
    caption->setFont(UIFont::systemFontOfSize(15));
    caption->setTextColor(Qt::white);
    caption->setTextAlignment(UITextAlignment::Center);
    caption->setBackgroundColor(QColor::fromRgbF(0.298f, 0.337f, 0.420f));
    caption->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    view()->addSubview(caption);

    // The bottom fifth is kept for the footer and the web view gets what is left. For bounds of
    // 320 by 460 and a caption at 104, the footer is 92, the web view starts at 124 and is 460 -
    // 92 - 124 = 244 high, so it ends at 368.
    const float footer = std::floor(0.2f * r.size.height);
    const float top = captionTop + 20;
    m_webView = new WebView(CGRectMake(0, top, r.size.width, CGRectGetMaxY(r) - footer - top));
    m_webView->setBackgroundColor(QColor(128, 128, 128));
    m_webView->setScalesPageToFit(true);
    m_webView->setDelegate(this);
    m_webView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    view()->addSubview(m_webView);
    addFooter(r);

    m_touchFeedbackView = new ImageView(shellImage(QStringLiteral("pika.png")));
    m_touchFeedbackView->setFrame(CGRectMake(0, 0, 150, 150));
    m_touchFeedbackView->setAlpha(0);
    // The spot lies over the page while a finger is down, so it must not take touches meant for
    // the views beneath it.
    m_touchFeedbackView->setUserInteractionEnabled(false);
    view()->addSubview(m_touchFeedbackView);
}

// Icon, name, version and notice; answers where the caption goes.
float QPInformationViewController::addHeader(float top)
{
    const UIImage icon = shellImage(QStringLiteral("Icon.png"));
    const CGSize size = icon.size();
    auto *iconView = new QPAppIconView(CGRectMake(10, top + 20, size.width, size.height), icon);
    // False makes QPAppIconView paint its shade and shine over the picture; true would leave the
    // picture as it is.
    iconView->setGloss(false);
    view()->addSubview(iconView);

    const float left = CGRectGetMaxX(iconView->frame()) + 10;
    // The 20 is a gap of 10 on each side of the labels: an icon 57 wide ends at 67, so in a width
    // of 320 they start at 77, are 233 wide and end at 310.
    const float width = view()->bounds().size.width - CGRectGetMaxX(iconView->frame()) - 20;
    auto add = [&](Label *label) {
        label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        view()->addSubview(label);
        return label;
    };
    Label *name = add(whiteLabel(CGRectMake(left, top + 5, width, 45), QStringLiteral("Tidewren"),
                                 UIFont::fontWithName(QStringLiteral("Helvetica-Bold"), 38)));
    Label *version = add(whiteLabel(CGRectMake(left, CGRectGetMaxY(name->frame()), width, 18),
                                    QStringLiteral("Version:%1").arg(QStringLiteral(TW_VERSION)), UIFont::systemFontOfSize(15)));
    Label *notice = add(whiteLabel(CGRectMake(left, CGRectGetMaxY(version->frame()), width, 16),
                                   copyrightNotice(m_copyrightBeginningYear, QDate::currentDate().year(), qpText("CompanyName")),
                                   UIFont::systemFontOfSize(13)));
    // The lower of the two columns decides. From a top of 0 the notice ends at 5 + 45 + 18 + 16 =
    // 84 and a 57-point icon at 77, so the caption goes to 104; an icon 114 high ends at 134 and
    // moves it to 154.
    return std::max(CGRectGetMaxY(notice->frame()), CGRectGetMaxY(iconView->frame())) + 20;
}

void QPInformationViewController::addFooter(CGRect r)
{
    auto *logo = new ImageView(shellImage(QStringLiteral("logo1.png")));
    logo->setContentMode(UIViewContentMode::ScaleAspectFit);
    // In bounds of 320 by 460 the logo is at x 40 and y floor(384.1) = 384, below the web view's
    // end at 368. It ends at 421, so the two text lines start at 421 and 438 and the last ends at
    // 453.
    logo->setFrame(CGRectMake(r.size.width / 2 - 120, std::floor(0.835f * CGRectGetMaxY(r)), 240, 37));
    logo->setAccessibleName(qpText("CompanyName"));
    logo->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                              UIViewAutoresizingFlexibleTopMargin);
    view()->addSubview(logo);
    float y = CGRectGetMaxY(logo->frame());
    for (const char *key : {"MakerHost", "MakerMail"}) {
        Label *line = whiteLabel(CGRectMake(0, y, r.size.width, 15), qpText(key), UIFont::systemFontOfSize(13));
        line->setTextAlignment(UITextAlignment::Center);
        line->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
        view()->addSubview(line);
        y += 15 + 2;
    }
}

// Each appearance runs a check, not just the first. The web view exists by now, because
// viewWillAppear has built the page.
void QPInformationViewController::viewDidAppear(bool) { getContentsData(); }

void QPInformationViewController::viewWillDisappear(bool)
{
    if (m_webView)
        m_webView->stopLoading();
}

bool QPInformationViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// Where the web engine cannot run, the page says so and nothing is fetched
// for it: no question, no button over those words, no alert of a network.
void QPInformationViewController::getContentsData()
{
    TW_ASSERT_MAIN_THREAD();
    if (m_webView && !m_webView->engineView())
        return;
    // The archive is made once and kept for later checks, so its clock is handed over only here; a
    // setNow after that has no effect on it.
    if (!m_archive) {
        m_archive = std::make_unique<QPArchive>(m_defaults);
        // This controller is both owner and delegate, so a reply that comes after its end is told
        // to nobody.
        m_archive->setDelegate(this, this);
        if (m_now)
            m_archive->setNow(m_now);
    }
    m_archive->updateState();
}

// The archive's check waits on this answer, so it is kept until a button is pressed. Cancel
// answers too, with false, and the archive then reports the cache as it stands.
void QPInformationViewController::archiveConfirmUpdate(QPArchive &, std::function<void(bool)> answer)
{
    m_confirmAnswer = std::move(answer);
    auto *alert =
        new AlertView(qpText("ConfirmUpdate_title"), qpText("ConfirmUpdate_msg"), this, qpText("Cancel"), {qpText("OK")});
    alert->setTag(ConfirmAlert);
    alert->show();
}

// The reason is not shown; the person gets one general text. The alert has no delegate because
// nothing follows from closing it.
void QPInformationViewController::archiveNetworkError(QPArchive &, const QString &)
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    (new AlertView(qpText("NetworkError"), qpText("NetworkError_msg"), nullptr, qpText("Close")))->show();
}

void QPInformationViewController::archiveDidUpdateState(QPArchive &archive, int state)
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    if (!m_webView)
        return;
    // In any state but NoCache the button goes away. Deleting it clears the guarded pointer, so a
    // later NoCache makes a new one, while repeated NoCache reports keep the one already there.
    if (state != QPArchive::NoCache) {
        delete m_loadButton.data();
    } else if (!m_loadButton) {
        // Centred in the web view: at 320 by 244 the button is 192 wide and sits at x 64, y 97.
        // The four flexible margins keep it in the middle when the web view changes size.
        const CGRect b = m_webView->bounds();
        const float w = std::floor(0.6f * b.size.width);
        m_loadButton =
            new QPButton(CGRectMake((b.size.width - w) / 2, (b.size.height - 50) / 2, w, 50), qpText("Get latest info"));
        m_loadButton->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                                          UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
        m_loadButton->setAction(this, [this] { getContentsData(); });
        m_webView->addSubview(m_loadButton);
    }
    // The address is empty without a cache, and the web view then keeps what it shows. Otherwise
    // each report loads the archive again, so a page reached through a link gives way to it at the
    // next check.
    const QUrl file = archive.archivedFileURL();
    if (!file.isEmpty())
        loadFileOnly(m_webView, file);
}

bool QPInformationViewController::shouldStartLoadWithRequest(WebView *webView, const QUrl &url, UIWebViewNavigationType type)
{
    // Links for outside are settled first, before the indicator is switched on, because the web
    // view does not load them and so would not finish and switch it off.
    if (informationLinkAction(url) == LinkAction::OpenOutside) {
        Application::sharedApplication().openURL(url);
        return false;
    }
    // The cached file needs no network, so it loads without the indicator.
    if (url.isLocalFile())
        return true;
    // A link the person followed: that page, and its own server, may load.
    if (type == UIWebViewNavigationType::LinkClicked)
        restrictToPage(webView, url);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    return true;
}

void QPInformationViewController::webViewDidFinishLoad(WebView *)
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void QPInformationViewController::didFailLoadWithError(WebView *, const WebError &)
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void QPInformationViewController::touchesBegan(const TouchSet &touches)
{
    if (touches.isEmpty() || !m_touchFeedbackView)
        return;
    // The spot is a subview of the root, so the point is taken in the root's coordinates; raising
    // it puts it above views added since, such as a rebuilt one.
    m_touchFeedbackView->setCenter(touches.first().locationInView(view()));
    m_touchFeedbackView->setAlpha(0.8f);
    m_touchFeedbackView->raise();
}

void QPInformationViewController::touchesEnded(const TouchSet &)
{
    if (!m_touchFeedbackView)
        return;
    // The animation's closure may run after the page is gone, so it holds a guarded pointer and
    // not the member.
    QPointer<ImageView> spot(m_touchFeedbackView);
    View::animateWithDuration(0.2, [spot] {
        if (spot)
            spot->setAlpha(0);
    });
    auto *alert = new AlertView(qpText("Connect to Quillmere page"), qpText("MakerHost"), this, QStringLiteral("Cancel"),
                                {QStringLiteral("OK")});
    alert->setTag(WebSiteAlert);
    alert->show();
}

void QPInformationViewController::clickedButtonAtIndex(AlertView *alert, int index)
{
    if (alert->tag() == ConfirmAlert) {
        // The answer is moved out and the member cleared before the call, since answering can lead
        // to a new question that stores its own answer there; clearing afterwards would lose that
        // one.
        auto answer = std::move(m_confirmAnswer);
        m_confirmAnswer = nullptr;
        const bool accepted = index != alert->cancelButtonIndex();
        // The server is asked now; the indicator goes off with the check's end.
        if (accepted)
            Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
        // Called after the indicator is switched on: if the archive reports at once,
        // archiveDidUpdateState switches it off, and in the other order it would stay on.
        if (answer)
            answer(accepted);
        return;
    }
    if (alert->tag() == WebSiteAlert && index != alert->cancelButtonIndex())
        Application::sharedApplication().openURL(QUrl(qpText("MakerSiteURL")));
}

} // namespace tw
