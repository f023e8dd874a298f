/*
 * Runs the home menu as a ring of icons that is dragged round and tapped to open an entry, with a
 * snapshot that shrinks away on return. The entries, the icons and their names share one index, so
 * a changed menu means taking the old icons down and building all three again. A drag changes the
 * ring offset, from which the layout places icons, then names. A tap goes by index to the entry's
 * name and from there to its operation, while one flag holds off further taps and drags until the
 * menu reappears or the entry ends in an alert.
 */
#include "shell/RootViewController.h"

#include "files_ui/FileViewerOpener.h"
#include "mail/ui/MailBodyViewController.h"
#include "platform/contacts/AddressBook.h"
#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/ThreadCheck.h"
#include "platform/core/Timer.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "printdialog/AddPrinterViewController.h"
#include "printdialog/PrinterInfoViewController.h"
#include "printdialog/PrinterStore.h"
#include "printdialog/PrintViewController.h"
#include "shell/AddPrinterSplitViewController.h"
#include "shell/ImageViewController.h"
#include "shell/InformationView.h"
#include "shell/ManualViewController.h"
#include "shell/PreferenceViewController.h"
#include "shell/QPInformationViewController.h"
#include "shell/ShellImages.h"
#include "shell/ShellKeys.h"
#include "shell/StartUp.h"
#include "shell/TidewrenNavigationController.h"
#include "stores/TmpFileManager.h"
#include "stores/WebFileManager.h"
#include "webdav/QMDownloadControllerBase.h"

#include <QFontMetricsF>

#include <cfloat>
#include <cmath>

namespace tw {

namespace {

// The setup-manual button stands left of the information button, at the top right.
float manualButtonLeft(float width) { return width - 37 - 5 - 140; }

// The home view's container: lays the ring out again when its size changes
// (a desktop window resized).
class RingContainer : public View {
public:
    RingContainer(CGRect frame, std::function<void()> resized) : View(frame), m_resized(std::move(resized)) {}
    void layoutSubviews() override
    {
        // An empty std::function throws std::bad_function_call when called, so a container made
        // without a callback simply lays nothing out.
        if (m_resized)
            m_resized();
    }

private:
    std::function<void()> m_resized;
};

// How far letters standing at ink under the icon own slide sideways to stand
// clear of the other icons, inside home, while still under own's middle:
// none first, then just past each icon beside; nothing when no slide clears.
std::optional<float> clearingSlide(const QRectF &ink, const QRect &own, const QList<QRect> &icons, const QRect &home)
{
    // Zero stands in the list from the start, so a name that is already clear stays centred. With
    // ink ending at 120 and another icon starting at 100, the slide to the left is -20 - 1 = -21,
    // which leaves the ink ending at 99.
    QList<float> slides{0};
    // QRect::right() is the last pixel inside, hence the + 1 to reach the true edge. An icon
    // covering 100 to 149 and ink starting at 90 give 150 - 90 + 1 = 61, so the ink then starts at
    // 151.
    for (const QRect &other : icons)
        slides << float(std::floor(other.left() - ink.right())) - 1 << float(std::ceil(other.right() + 1 - ink.left())) + 1;
    // Shortest slide first, whichever way it goes, so the first one that passes below is also the
    // one that moves the name least.
    std::sort(slides.begin(), slides.end(), [](float a, float b) { return std::abs(a) < std::abs(b); });
    for (const float slide : slides) {
        // toAlignedRect rounds outwards, so a letter that touches part of a pixel counts as
        // covering all of it.
        const QRect covered = ink.translated(slide, 0).toAlignedRect();
        const bool underOwn = covered.left() <= own.center().x() && covered.right() >= own.center().x();
        const bool clear = std::none_of(icons.begin(), icons.end(), [&](const QRect &o) { return o.intersects(covered); });
        // An empty home sets no bounds; placeIconLabel passes one when the label has no superview.
        if (underOwn && clear && (home.isEmpty() || home.contains(covered)))
            return slide;
    }
    return std::nullopt;
}

} // namespace

// Wake-up: the stores, the menu, the shared screens and the observers.
RootViewController::RootViewController(std::shared_ptr<PrintViewController> printView, UserDefaults &defaults)
    : m_defaults(defaults), m_printViewController(printView ? std::move(printView) : std::make_shared<PrintViewController>()),
      m_tmpFile(std::make_shared<TmpFileManager>()), m_photos(std::make_shared<PickedPhotos>())
{
    m_tmpFile->setPadDevice(Device::isPad());
    m_tmpFile->prepare();
    WebFileManager::deleteWebFiles();
    // Must come before setupMenu, which builds the entries from m_allowed.
    loadRestrictions();
    setupMenu();
    // The image screen works on the same PickedPhotos and TmpFileManager as this controller, so
    // emptying them in clickedButtonAtIndex changes what that screen holds too.
    m_imageViewController = std::make_shared<ImageViewController>(m_photos, m_tmpFile);
    m_imageViewController->setNextAction([this] { printAction(); });
    m_addPrinterViewController = std::make_shared<AddPrinterViewController>(m_defaults);
    m_preferenceViewController = std::make_shared<PreferenceViewController>(m_defaults);
    m_printViewController->setTmpFile(m_tmpFile);

    // The keys are the entries' untranslated names, matched exactly by openEntry. The translated
    // text is used just for display, so an entry renamed in the menu needs the same new key here.
    m_operations = {
        {QStringLiteral("Contacts"), [this](bool a) { showContents(a); }},
        {QStringLiteral("Camera"), [this](bool a) { showCamera(a); }},
        {QStringLiteral("Album"), [this](bool a) { showPhotoAlbum(a); }},
        {QStringLiteral("Web"), [this](bool a) { showWeb(a); }},
        {QStringLiteral("Mail"), [this](bool a) { showMail(a); }},
        {QStringLiteral("Server"), [this](bool a) { showIDisk(a); }},
        {QStringLiteral("Documents_iTunes"), [this](bool a) { showDocuments(a); }},
        {QStringLiteral("Clipboard"), [this](bool a) { showClipBoard(a); }},
        {QStringLiteral("Note"), [this](bool a) { showMemo(a); }},
        {QStringLiteral("Calendar"), [this](bool a) { showCalendar(a); }},
        {QStringLiteral("Card"), [this](bool a) { showCard(a); }},
        {QStringLiteral("Add Printer"), [this](bool a) { showAddPrinter(a); }},
        {QStringLiteral("Setup"), [this](bool a) { showSetup(a); }},
        {kLaunchOptionEntry, [this](bool a) { showLaunchOptionURL(a); }},
    };
    installFileViewerOpener(); // the file lists show their files in the viewer
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // The callbacks hold a bare this, so they must not run once the controller is gone; what
    // addObserver returns is kept in m_observers for as long as the controller lives.
    m_observers.push_back(center.addObserver(TidewrenOpenURLNotification, [this](const Notification &) { openURLAlert(); }));
    m_observers.push_back(
        center.addObserver(TidewrenLaunchingWithOptionsNotification, [this](const Notification &n) { launchOptions(n.object); }));
    m_observers.push_back(
        center.addObserver(TidewrenCaptureNotification, [this](const Notification &) { captureNotification(); }));
    if (Device::isPad()) {
        m_observers.push_back(center.addObserver(TidewrenWebDAVBookmarkDoneNotification,
                                                 [this](const Notification &n) { webDAVBookmarkDone(n.object); }));
        m_observers.push_back(
            center.addObserver(TidewrenWebDAVDoneNotification, [this](const Notification &n) { webDAVDone(n.object); }));
    }
    setTitle(localizedString(QStringLiteral("Main")));
}

RootViewController::~RootViewController() {}

bool RootViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    // Phones stay upright, which is why ringOrientation answers Portrait for them and
    // changeOrientation leaves them alone.
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// Start-up and shutdown -------------------------------------------------------------

void RootViewController::applicationLaunched()
{
    PrinterStore(m_defaults).upgradeRecords();
    MailBodyViewController::removeStaleMessageFolders();
    QMDownloadControllerBase::removeStaleDownloadFolders();
    // Put off by a tenth of a second, so that launching returns first and the folder is cleaned
    // from the event loop.
    after(0.1, [] { cleanDocumentsFolder(AppHome::documents(), AppHome::libraryPreferences()); });
}

void RootViewController::didEnterBackground()
{
    // Counted from m_entries and not from the icons, so the position can be stored even if the
    // view was never loaded. setupIcons reads it back through ringOffsetForLaunch.
    const int positions = int(ringPositions(int(m_entries.size())).size());
    m_defaults.setInteger(ringOffsetToStore(m_currentMainIcon, positions), kCurrentIconPositionKey);
    m_defaults.synchronize();
}

void RootViewController::applicationTerminate()
{
    AddressBook::stopImports();
    m_printViewController->applicationTerminate();
    m_tmpFile->end();
    WebFileManager::deleteWebFiles();
    // Going to the background and quitting store the ring's position through the same code.
    didEnterBackground();
}

// Menu --------------------------------------------------------------------------------

void RootViewController::loadRestrictions() { m_allowed = tw::loadRestrictions(m_defaults); }

// Changes what each index means. Once icons exist, resetIcons and setupIcons have to go with it,
// or a tap would open the entry that now has the old number.
void RootViewController::setupMenu()
{
    m_entries = menuEntries(m_allowed, ImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
}

void RootViewController::loadView()
{
    const CGRect frame = Device::applicationFrame();
    auto *root = new View(frame);
    root->setBackgroundColor(Qt::black);
    m_containerView = new RingContainer(root->bounds(), [this] {
        // A layout pass can arrive before setupIcons has made the icons, or after resetIcons has
        // emptied the list; there is nothing to place then.
        if (!m_iconArray.isEmpty())
            changeOrientation(interfaceOrientation());
    });
    m_containerView->setBackgroundColor(Qt::black);
    m_containerView->setAutoresizingMask(0x3f);
    root->addSubview(m_containerView);

    const bool pad = Device::isPad();
    m_bgView = new ImageView(shellImage(pad ? QStringLiteral("backimage2.png") : QStringLiteral("backimage.png")));
    m_bgView->setFrame(root->bounds());
    m_bgView->setContentMode(UIViewContentMode::ScaleAspectFill);
    m_bgView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_containerView->addSubview(m_bgView);
    // The pad shows the front entry as a picture in m_preview, the phone as text in
    // m_currentLabel. Just one of the two is made, and moveIconNew fills whichever it finds.
    if (pad) {
        m_fukidashi = new ImageView(shellImage(QStringLiteral("fukidashiL.png")));
        m_fukidashi->setContentMode(UIViewContentMode::ScaleAspectFit);
        // The same portrait frame that changeOrientation uses, there scaled to the container. A
        // change to one has to be made in the other as well.
        m_fukidashi->setFrame(CGRectMake(279, 270, 210, 310));
        m_containerView->addSubview(m_fukidashi);
        m_preview = new ImageView;
        m_preview->setContentMode(UIViewContentMode::ScaleAspectFit);
        m_preview->setFrame(CGRectMake(284, 275, 200, 200));
        m_containerView->addSubview(m_preview);
    } else {
        auto *box = new View(CGRectMake(79, 143, 162, 40));
        box->setBackgroundColor(QColor::fromRgbF(0, 0, 1, 0.3f));
        m_currentLabel = new Label(box->bounds());
        m_currentLabel->setTextColor(Qt::white);
        m_currentLabel->setFont(UIFont::boldSystemFontOfSize(17));
        m_currentLabel->setTextAlignment(UITextAlignment::Center);
        m_currentLabel->setShadowColor(Qt::darkGray);
        m_currentLabel->setShadowOffset(CGSizeMake(0, 1));
        m_currentLabel->setAdjustsFontSizeToFitWidth(true);
        box->addSubview(m_currentLabel);
        m_containerView->addSubview(box);
    }
    // Clear of the manual and information buttons at the top right.
    auto *title = new Label(CGRectMake(5, 5, manualButtonLeft(m_containerView->bounds().size.width) - 10, 25));
    // In a container 320 wide the manual button starts at 320 - 37 - 5 - 140 = 138. The title gets
    // 138 - 10 = 128 points from x = 5 and so ends at 133 at the latest.
    title->setText(QStringLiteral("oKarun"));
    title->setTextColor(Qt::white);
    title->setFont(UIFont::boldSystemFontOfSize(24));
    title->setShadowColor(Qt::darkGray);
    title->setShadowOffset(CGSizeMake(0, 1));
    title->setAdjustsFontSizeToFitWidth(true);
    // No wider than its name, so that the ring's far icons below it stay clear.
    title->setFrame(CGRectMake(5, 5, std::min(title->frame().size.width, std::ceil(title->sizeThatFits({}).width)), 25));
    m_containerView->addSubview(title);
    addMakerViews();
    setView(root);
    // Comes after m_preview or m_currentLabel is made, because the first layout writes the front
    // entry into it. Done earlier, the front entry would stay unshown there, and on the pad until
    // the ring is turned, since the picture changes only with the offset.
    setupIcons();

    m_printViewController->setMode(m_mode);
    m_printViewController->reload();
    m_isPreference = false;
}

// The logo, the version and the information and manual buttons along the bottom.
void RootViewController::addMakerViews()
{
    const CGSize size = m_containerView->bounds().size;
    m_logoView = new ImageView(shellImage(QStringLiteral("Quillmere_outline.png")));
    m_logoView->setContentMode(UIViewContentMode::ScaleAspectFit);
    m_logoView->setFrame(CGRectMake(size.width - 165, size.height - 26, 160, 17));
    // Flexible left and top margins hold the logo to the bottom right corner while the container
    // grows or shrinks.
    m_logoView->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleTopMargin);
    m_containerView->addSubview(m_logoView);
    // An inset of -4 grows the logo's 160 by 17 frame to 168 by 25 around the same middle. The
    // view also takes over the logo's resizing mask, so that the two move together.
    m_informationView =
        new InformationView(CGRectInset(m_logoView->frame(), -4, -4), new ImageView(shellImage(QStringLiteral("pika.png"))));
    m_informationView->setAccessibleName(QStringLiteral("Quillmere"));
    m_informationView->setAutoresizingMask(m_logoView->autoresizingMask());
    m_containerView->addSubview(m_informationView);

    // Clear of the front icon's name, which stands in the middle of the bottom.
    m_versionLabel = new Label(CGRectMake(5, size.height - 28, 100, 21));
    m_versionLabel->setText(QStringLiteral("Version:%1").arg(QStringLiteral(TW_VERSION)));
    m_versionLabel->setTextColor(Qt::white);
    m_versionLabel->setFont(UIFont::systemFontOfSize(13));
    m_versionLabel->setAutoresizingMask(UIViewAutoresizingFlexibleRightMargin | UIViewAutoresizingFlexibleTopMargin);
    m_containerView->addSubview(m_versionLabel);

    auto *information = new Button(UIButtonType::InfoLight, CGRectMake(size.width - 37, 5, 32, 32));
    information->setAccessibleName(localizedString(QStringLiteral("Information")));
    information->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    information->addTarget([this](Control *) { doInformationAction(); }, UIControlEventTouchUpInside);
    m_containerView->addSubview(information);

    // Beside the information button, above the ring's farthest icons (30 points down on the phone).
    auto *manual = new Button(UIButtonType::RoundedRect, CGRectMake(manualButtonLeft(size.width), 5, 140, 25));
    manual->setTitle(localizedString(QStringLiteral("Setup Manual")), UIControlStateNormal);
    manual->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin);
    manual->addTarget([this](Control *) { showUserManual(); }, UIControlEventTouchUpInside);
    m_containerView->addSubview(manual);
}

// The maker's information page, made anew for each opening.
void RootViewController::doInformationAction()
{
    auto page = std::make_shared<QPInformationViewController>(m_defaults);
    page->setCopyrightBeginningYear(2009);
    page->showOnViewController(*this, 0,
                               Device::isPad() ? UIModalTransitionStyle::CrossDissolve : UIModalTransitionStyle::FlipHorizontal);
}

// The setup manual, presented over the home menu; Print hands its copy to the print dialog.
void RootViewController::showUserManual()
{
    auto manual = std::make_shared<ManualViewController>(m_defaults, QStringLiteral(TW_VERSION));
    manual->setTitle(localizedString(QStringLiteral("Setup Manual")));
    // The buttons' actions are stored in the manual's own navigation item. Capturing the shared
    // pointer there would make the manual own itself and never be freed; a QPointer does not own
    // it and turns null when it goes.
    QPointer<ManualViewController> screen(manual.get());
    manual->navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Cancel")), UIBarButtonItemStyle::Bordered, [screen] {
            if (screen)
                screen->userManualCancel();
        }));
    auto print = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print")), UIBarButtonItemStyle::Bordered,
                                                 [home = QPointer<RootViewController>(this), screen] {
                                                     if (home && screen)
                                                         home->userManualPrint(screen->filePath(), screen->title());
                                                 });
    // Print passes on the screen's filePath, and the button starts disabled, so it cannot be
    // tapped right as the manual opens.
    print->setEnabled(false);
    manual->navigationItem().setRightBarButtonItem(print);
    auto nav = std::make_shared<TidewrenNavigationController>(manual);
    nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    if (!Device::isPad())
        nav->navigationBar()->setTintColor(Qt::black);
    presentViewController(nav, true);
}

void RootViewController::viewDidLoad() { m_printViewController->setMode(m_mode); }

void RootViewController::setupIcons()
{
    // Empties the lists but leaves the views of an earlier ring in the container, so resetIcons
    // has to run first when the ring is made again.
    m_iconArray.clear();
    m_iconLabels.clear();
    for (int i = 0; i < m_entries.size(); ++i) {
        auto *icon = new View;
        auto *button = new Button(UIButtonType::Custom);
        button->setBackgroundImage(shellImage(menuImageName(m_entries[i].image, Device::idiom())), UIControlStateNormal);
        button->setTag(i);
        button->setAccessibleName(localizedString(m_entries[i].name));
        // The index is copied into the action and stands for a place in m_entries, which is good
        // only until the menu is built again.
        button->addTarget([this, i](Control *) { iconClicked(i); }, UIControlEventTouchUpInside);
        // The button has to stay the icon's first subview: moveIconNew resizes it through
        // subviews().first().
        icon->addSubview(button);
        // The name stands under the icon, as wide as it needs: beside the
        // icon view, which clips, and letting clicks through to what lies below.
        auto *label = new Label;
        label->setText(localizedString(m_entries[i].name));
        label->setTextAlignment(UITextAlignment::Center);
        label->setTextColor(Qt::white);
        label->setShadowColor(Qt::darkGray);
        label->setShadowOffset(CGSizeMake(0, 1));
        label->setAdjustsFontSizeToFitWidth(true);
        label->setUserInteractionEnabled(false);
        // The launch option entry takes an index and a place in the ring like the rest, which lets
        // it be opened by number. It is drawn fully transparent, is not shown as the front entry,
        // and other names may stand over it.
        if (m_entries[i].name == kLaunchOptionEntry) {
            icon->setAlpha(0);
            label->setAlpha(0);
        }
        m_containerView->addSubview(icon);
        m_iconArray.append(icon);
        m_iconLabels.append(label);
    }
    // The names stand in front of every icon (placeIconLabel keeps them clear).
    for (Label *label : std::as_const(m_iconLabels))
        m_containerView->addSubview(label);
    // Counterpart of ringOffsetToStore in didEnterBackground. It is given the entry count because
    // the menu may have another length than when the value was stored.
    m_currentMainIcon = ringOffsetForLaunch(m_defaults.objectForKey(kCurrentIconPositionKey), int(m_entries.size()));
    // A first layout in portrait for every device. On the pad, viewWillAppear lays the ring out
    // again for the real orientation through changeOrientation.
    moveIconNew(UIInterfaceOrientation::Portrait);
}

void RootViewController::resetIcons()
{
    // Taken out of the container at once, so the old ring is gone before a new one is added, but
    // deleted from the event loop, in case a view is still handling an event.
    for (View *icon : std::as_const(m_iconArray)) {
        icon->removeFromSuperview();
        icon->deleteLater();
    }
    for (Label *label : std::as_const(m_iconLabels)) {
        label->removeFromSuperview();
        label->deleteLater();
    }
    m_iconArray.clear();
    m_iconLabels.clear();
}

// The ring's fit in the container: the device's home view is the container
// less the bars above it, on the device's own screen in this orientation.
RingFit RootViewController::ringFitFor(UIInterfaceOrientation orientation) const
{
    const CGSize home = m_containerView->bounds().size;
    const CGSize canvas = Device::screenBounds().size;
    CGSize device = Device::screenBoundsInOrientation(Device::idiom(), orientation).size;
    // What the canvas has more than the container is taken by bars. With a canvas of 800 by 1000
    // and a container of 800 by 936 the bars take 64 in height, so a device screen of 768 by 1024
    // counts as 768 by 960.
    device.width -= canvas.width - home.width;
    device.height -= canvas.height - home.height;
    return ringFit(device, home);
}

void RootViewController::moveIconNew(UIInterfaceOrientation orientation)
{
    const int n = int(m_iconArray.size());
    // The table may hold another number of positions than there are icons, so offsets are counted
    // in positions and not in icons.
    const QList<RingPosition> table = ringPositions(n);
    const int positions = int(table.size());
    const RingFit fit = ringFitFor(orientation);
    // A step back from 0 gives -1, which becomes the last position. An offset past the end is not
    // wrapped here but passed as it is to ringPositionOfIcon, together with the number of
    // positions.
    if (m_currentMainIcon < 0)
        m_currentMainIcon = positions - 1;
    for (int k = 0; k < n; ++k) {
        const int r = ringPositionOfIcon(k, m_currentMainIcon, positions);
        // Whole pixels, so that the button fills its view however the scaled frame rounds.
        const CGRect scaled = fit.map(ringIconFrame(table[r], Device::idiom(), orientation));
        const CGRect f = CGRectMake(std::round(scaled.origin.x), std::round(scaled.origin.y), std::round(scaled.size.width),
                                    std::round(scaled.size.height));
        View *icon = m_iconArray[k];
        icon->setFrame(f);
        // In the icon view's own coordinates, hence the origin at zero.
        icon->subviews().first()->setFrame(CGRectMake(0, 0, f.size.width, f.size.height));
        // Position 0 is the front of the ring. What follows updates the preview or the label, so
        // other icons are done here.
        if (r != 0 || m_entries[k].name == kLaunchOptionEntry)
            continue;
        if (m_preview) {
            // Resizing the window lays the ring out again with the same offset; the picture is
            // then left as it is instead of being loaded anew.
            if (m_currentMainIcon != m_lastMainIcon) {
                m_preview->setImage(shellImage(QStringLiteral("Preview%1.png").arg(m_entries[k].name)));
                m_preview->setAccessibleName(localizedString(m_entries[k].name));
            }
        } else if (m_currentLabel) {
            m_currentLabel->setText(localizedString(m_entries[k].name));
        }
    }
    // Set after the loop, because the test inside compares with the offset of the layout before
    // this one.
    m_lastMainIcon = m_currentMainIcon;
    // The names once every icon stands where it goes: each keeps clear of the others.
    for (int k = 0; k < n; ++k) {
        // The icon itself is left out, since the name belongs right under it, and so is the launch
        // option entry, which cannot be seen.
        QList<QRect> others;
        for (int i = 0; i < n; ++i)
            if (i != k && m_entries[i].name != kLaunchOptionEntry)
                others.append(m_iconArray[i]->geometry());
        placeIconLabel(m_iconLabels[k], m_iconArray[k]->frame(), others);
    }
}

// The name under the icon's frame f, in whole pixels, shrinking to fit down
// to its least legible size: a fifth of the icon high, or as high as its
// letters need at that size, and as wide as the icon, or as the name at that
// size where that is wider. Its letters begin right under the icon, centred,
// and stand clear of the other icons (others): slid sideways as far as that
// takes while they still stand under their icon's middle, or, for a name of
// several words, a line a word ("Add" over "Printer"). Where nothing clears
// (the phone's ring of fourteen entries leaves less room under its small
// icons than a legible name takes), the name stands on one line, centred, in
// front of the edge of a nearer icon.
void RootViewController::placeIconLabel(Label *label, CGRect f, const QList<QRect> &others)
{
    const QStringList words = label->text().split(u' ', Qt::SkipEmptyParts);
    const QRect home = label->superview() ? label->superview()->rect() : QRect();
    const QRect own = QRectF(f.origin.x, f.origin.y, f.size.width, f.size.height).toRect();
    // One line is preferred. "Add Printer" is tried with 1 line and then with 2; for a single word
    // both tries are the same layout.
    for (const int lines : {1, int(words.size())}) {
        if (lines > 1 && words.size() < 2)
            break;
        // Each try really changes the label's font, line count and frame, so the label is left as
        // the last try made it.
        const QRectF ink = layOutIconLabel(label, f, lines);
        if (const std::optional<float> slide = clearingSlide(ink, own, others, home)) {
            label->setFrame(CGRectOffset(label->frame(), *slide, 0));
            // The mark may still be set from an earlier layout in which nothing cleared, so it has
            // to be taken off again.
            setMeantToCover(label, false);
            return;
        }
    }
    // The last try may have left the name a line a word, so the one-line layout is made once more
    // before the label is marked as covering an icon.
    layOutIconLabel(label, f, 1);
    setMeantToCover(label);
}

// Sizes the name's label for that many lines (a line a word for more than
// one) and puts it centred, its letters' top right under the icon's frame f;
// answers where its letters stand.
QRectF RootViewController::layOutIconLabel(Label *label, CGRect f, int lines)
{
    const float least = ringLabelLeastFontSize(Device::idiom());
    const UIFont smallest = UIFont::boldSystemFontOfSize(least);
    const QFontMetricsF metrics(smallest.qfont());
    const QString name = label->text();
    float widest = 0;
    // Measured at the least size, so the width found here is the narrowest that still holds the
    // longest line without cutting it.
    for (const QString &line : lines == 1 ? QStringList{name} : name.split(u' ', Qt::SkipEmptyParts))
        widest = std::max(widest, float(metrics.horizontalAdvance(line)));
    // Measured as the fit below measures, or a name a fraction wider than
    // its label never fits and its label grows to the icon's height.
    const float width = std::ceil(std::max(f.size.width, widest));
    // An icon 57 high starts at ceil(11.4) = 12. The height then grows a pixel at a time until the
    // name fits at the least size, and stops at the icon's height for each line, 114 for two
    // lines, so the loop ends even for a name that never fits.
    float height = std::ceil(0.2f * f.size.height);
    while (height < lines * f.size.height && !textFits(name, smallest.qfont(), QRectF(0, 0, width, height), lines))
        ++height;
    // The label starts from the size wanted for this icon and may shrink to the least size. Font,
    // minimum, line count and frame are all set before fittedFont is read below.
    label->setFont(UIFont::boldSystemFontOfSize(ringLabelFontSize(f.size.height, Device::idiom())));
    label->setMinimumFontSize(least);
    label->setNumberOfLines(lines);
    label->setLineBreakMode(lines > 1 ? UILineBreakMode::WordWrap : UILineBreakMode::TailTruncation);
    label->setFrame(CGRectMake(0, 0, width, height));
    // Measured in the label's own coordinates, from 0, 0, with the font it really ends up with;
    // the result is moved along with the label at the end.
    const QRectF ink = textInk(name, widgetFont(label->fittedFont()), QRectF(0, 0, width, height), lines, Qt::AlignHCenter);
    // The blank strip above the letters is pushed up under the icon. With the icon's bottom at 200
    // and the ink 3 below the label's top, the label goes to y = 197 and its letters start at 200.
    // A middle of 150 and a width of 61 give x = floor(119.5) = 119.
    const CGPoint origin = CGPointMake(std::floor(CGRectGetMidX(f) - width / 2), std::ceil(CGRectGetMaxY(f) - float(ink.top())));
    label->setFrame(CGRectMake(origin.x, origin.y, width, height));
    return ink.translated(origin.x, origin.y);
}

// Dragging the ring ---------------------------------------------------------------

void RootViewController::touchesBegan(const TouchSet &touches)
{
    if (touches.isEmpty())
        return;
    // Kept in the device's coordinates, as in touchMove, so that a drag is measured alike however
    // far the window scales the ring.
    m_touchPoint = ringFitFor(ringOrientation()).unmap(touches.first().locationInView(m_containerView));
    m_touchInterval = touches.first().timestamp();
}

UIInterfaceOrientation RootViewController::ringOrientation() const
{
    // The phone's ring is laid out in portrait alone, so its drags are measured that way too.
    return Device::isPad() ? interfaceOrientation() : UIInterfaceOrientation::Portrait;
}

void RootViewController::touchesMoved(const TouchSet &touches) { touchMove(touches, false); }

void RootViewController::touchesEnded(const TouchSet &touches) { touchMove(touches, true); }

void RootViewController::touchMove(const TouchSet &touches, bool ended)
{
    // While an entry is opening the ring stands still, or the front icon could change under the
    // zoom.
    if (touches.isEmpty() || m_iconClick)
        return;
    const UIInterfaceOrientation o = ringOrientation();
    const CGPoint p = ringFitFor(o).unmap(touches.first().locationInView(m_containerView));
    const double t = touches.first().timestamp();
    const RingDrag drag = ringDragStep(m_touchPoint, p, t - m_touchInterval, ended, Device::idiom(), o);
    // The start point and time are left alone when no step comes of the move, so slow small moves
    // add up until they are enough for one.
    if (drag.step == 0)
        return;
    // Frames set between here and commitAnimations glide to their new places in the time the drag
    // worked out.
    View::beginAnimations();
    View::setAnimationDuration(drag.duration);
    // May go below zero here; moveIconNew brings it back into the ring.
    m_currentMainIcon += drag.step;
    moveIconNew(o);
    View::commitAnimations();
    // The next step is measured from here, so one long drag can turn the ring several times.
    m_touchPoint = p;
    m_touchInterval = t;
}

// Opening an entry --------------------------------------------------------------------

void RootViewController::iconClicked(int tag)
{
    // A second tap within the tenth of a second replaces the first, so the entry tapped last
    // opens. The second call of showFunction then finds m_iconClick set and returns.
    m_funcButton = tag;
    after(0.1, [this] { showFunction(); });
}

void RootViewController::showFunction(bool zoom)
{
    // The index is checked again because the tap was delayed and the menu may have been rebuilt
    // with fewer entries meanwhile.
    if (m_iconClick || m_funcButton < 0 || m_funcButton >= m_entries.size())
        return;
    // Stays set while the entry is open. viewWillAppear clears it on the way back, alertAndClose
    // when no screen was opened.
    m_iconClick = true;
    CGSize size = Device::applicationFrame().size;
    const QString name = m_entries[m_funcButton].name;
    if (!zoom) {
        openEntry(name, false);
        return;
    }
    // Starts as the middle fifth of the screen: for 320 by 480 that is 64 by 96 at 128, 192. The
    // animation grows it to the full width.
    m_popView = new View(CGRectMake(0.4f * size.width, 0.4f * size.height, 0.2f * size.width, 0.2f * size.height));
    m_popView->setBackgroundColor(Qt::white);
    m_popView->setAlpha(0.5f);
    view()->addSubview(m_popView);
    // For Camera the menu vanishes under the cover and is still hidden when the animation is over,
    // since the completion makes it visible again for other entries alone.
    if (name == QLatin1String("Camera"))
        m_containerView->setAlpha(0);
    // The completion runs later from the event loop and may outlive the controller, so it checks
    // this before touching a member.
    const QPointer<QObject> alive(this);
    View::animateWithDuration(
        0.2,
        [this, size] {
            m_popView->setFrame(CGRectMake(0, 0, size.width, size.height - 20));
            m_popView->setAlpha(1);
        },
        [this, alive, name](bool) {
            if (!alive)
                return;
            // The cover goes before the entry opens: an entry that holds the
            // screen (the web engine's first start) shows Main meanwhile,
            // not the cover.
            if (m_popView) {
                m_popView->removeFromSuperview();
                m_popView->deleteLater();
            }
            if (name != QLatin1String("Camera"))
                m_containerView->setAlpha(1);
            openEntry(name, false);
        });
}

void RootViewController::openEntry(const QString &name, bool animated)
{
    // find leaves the map as it is for an unknown name. Indexing would insert an empty function,
    // and calling that throws.
    const auto it = m_operations.find(name);
    if (it != m_operations.end())
        it->second(animated);
}

void RootViewController::after(double seconds, std::function<void()> step)
{
    TW_ASSERT_MAIN_THREAD();
    // The step is dropped if the controller is gone when the time is up, which is why steps passed
    // to after may hold a bare this.
    const QPointer<QObject> alive(this);
    performAfterDelay(seconds, [alive, step = std::move(step)] {
        if (alive)
            step();
    });
}

void RootViewController::push(ViewControllerPtr screen, bool animated)
{
    // Without a navigation controller nothing is shown and the screen is released.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(std::move(screen), animated);
}

void RootViewController::showAddPrinter(bool animated)
{
    const QString title = localizedString(QStringLiteral("Add Printer"));
    if (!Device::isPad()) {
        m_addPrinterViewController->scroll();
        m_addPrinterViewController->setTitle(title);
        push(m_addPrinterViewController, animated);
        return;
    }
    // Made anew for each opening, around the one list and its printer information screen that are
    // kept between openings.
    auto split = std::make_shared<AddPrinterSplitViewController>(m_addPrinterViewController,
                                                                 m_addPrinterViewController->printerInfoViewController());
    split->setTitle(title);
    // The split is what gets pushed, so the bar shows its navigation item and not the list's; the
    // list's edit button has to be handed over.
    split->navigationItem().setRightBarButtonItem(m_addPrinterViewController->editButtonItem());
    push(split, animated);
}

void RootViewController::showSetup(bool animated)
{
    // Tells viewWillAppear to read the restrictions again on the way back, as they may have been
    // changed.
    m_isPreference = true;
    push(m_preferenceViewController, animated);
}

// Coming back: the snapshot shrinks away ---------------------------------------------

void RootViewController::captureNotification()
{
    // A snapshot already on screen is kept: a new one would lose the pointer to the old view, and
    // closeView2 could no longer remove it.
    if (!m_captureView)
        makeCaputure();
}

void RootViewController::makeCaputure()
{
    Window *window = Window::keyWindow();
    if (!window)
        return;
    // Grabbed before the snapshot view is added, so that the picture does not contain itself.
    // Without a key window no snapshot is made, and closeView then skips the shrinking.
    const QImage shot = window->grab().toImage();
    auto *capture = new ImageView(UIImage(shot));
    capture->setFrame(window->bounds());
    window->addSubview(capture);
    m_captureView = capture;
}

void RootViewController::viewWillAppear(bool)
{
    if (m_isPreference) {
        const Restrictions before = m_allowed;
        loadRestrictions();
        // The ring is rebuilt just when the restrictions differ, and in this order: the old views
        // go while the lists still know them, then the entries change, then icons are made from
        // them.
        if (!(before == m_allowed)) {
            resetIcons();
            setupMenu();
            setupIcons();
        }
        m_isPreference = false;
    }
    // Back from an opened entry. The snapshot covers the window before the ring is laid out again,
    // and it starts to shrink on a later turn of the event loop, when this method has returned.
    if (m_iconClick) {
        if (!m_captureView)
            makeCaputure();
        after(0, [this] { closeView(); });
        m_iconClick = false;
    }
    // The device may have been turned or the window resized while another screen was in front.
    changeOrientation(interfaceOrientation());
}

void RootViewController::viewDidAppear(bool)
{
    m_tmpFile->releaseCameraImage();
    // Done for the first appearance alone; the flag is cleared before the delay, so appearing
    // again within that second does not start it twice.
    if (m_isLaunch) {
        m_isLaunch = false;
        after(1.0, [this] { showLaunchOptionURLTimer(); });
    }
}

void RootViewController::closeView()
{
    changeOrientation(interfaceOrientation());
    // alertAndClose also comes here, and then there may be no snapshot; laying the ring out is all
    // that is done.
    if (!m_captureView)
        return;
    const CGSize size = Device::applicationFrame().size;
    QPointer<View> capture = m_captureView;
    View::animateWithDuration(0.2, 0, UIViewAnimationOptionCurveEaseIn,
                              [capture, size] {
                                  capture->setFrame(CGRectMake(size.width / 2, size.height / 2, 0, 0));
                                  capture->setAlpha(0.3f);
                              },
                              {});
    after(0.1, [this] { closeView2(); });
}

void RootViewController::closeView2()
{
    const QPointer<QObject> alive(this);
    // Animates nothing itself. Its completion takes the snapshot away and clears m_captureView,
    // which lets the next return make a new one.
    View::animateWithDuration(0.25, 0, UIViewAnimationOptionCurveEaseOut, {}, [this, alive](bool) {
        // Two closings can overlap, and the first to finish has already removed the snapshot.
        if (!alive || !m_captureView)
            return;
        m_captureView->removeFromSuperview();
        m_captureView->deleteLater();
        m_captureView = nullptr;
    });
}

void RootViewController::willAnimateRotationToInterfaceOrientation(UIInterfaceOrientation to, double) { changeOrientation(to); }

void RootViewController::changeOrientation(UIInterfaceOrientation orientation)
{
    // The check for a loaded view also keeps ringFitFor from using m_containerView before loadView
    // has made it.
    if (!Device::isPad() || !isViewLoaded())
        return;
    const bool landscape = UIInterfaceOrientationIsLandscape(orientation);
    const RingFit fit = ringFitFor(orientation);
    if (m_fukidashi)
        m_fukidashi->setFrame(fit.map(landscape ? CGRectMake(407, 142, 210, 310) : CGRectMake(279, 270, 210, 310)));
    // Lies 5 points inside the frame above on each side in both orientations: 412 - 407 = 5 and
    // 147 - 142 = 5 in landscape, with 200 against 210 in width.
    if (m_preview)
        m_preview->setFrame(fit.map(landscape ? CGRectMake(412, 147, 200, 200) : CGRectMake(284, 275, 200, 200)));
    moveIconNew(orientation);
}

// Alerts ------------------------------------------------------------------------------

// Photos picked before: the question says what each answer does to them.
void RootViewController::showAlert()
{
    if (!m_photos->keys.isEmpty()) {
        // One photo has its own text without a number; the other text has a placeholder that arg
        // fills with the count.
        const qsizetype count = m_photos->keys.size();
        const QString message = count == 1 ? localizedString(QStringLiteral("Release Images message1"))
                                           : localizedString(QStringLiteral("Release Images message")).arg(count);
        auto *alert =
            new AlertView(localizedString(QStringLiteral("Release Images.")), message, this,
                          localizedString(QStringLiteral("Keep Photos")), {localizedString(QStringLiteral("Start Over"))});
        alert->setTag(ReleaseImagesAlert);
        alert->show();
        return;
    }
    m_imageViewController->nextButton(false);
    // Goes through after, so the request to add images is dropped if the controller is gone by
    // then.
    after(0.25, [this] { m_imageViewController->doAddImageButton(); });
}

// The title is a key to be translated, while the message is shown as passed and must be translated
// by the caller.
void RootViewController::showInformation(const QString &titleKey, const QString &message)
{
    auto *alert = new AlertView(localizedString(titleKey), message, this, QStringLiteral("OK"));
    alert->setTag(InformationAlert);
    alert->show();
}

void RootViewController::openURLAlert()
{
    auto *alert =
        new AlertView(localizedString(QStringLiteral("Connect to web site.")), localizedString(QStringLiteral("Maker web site")),
                      this, QStringLiteral("Cancel"), {QStringLiteral("OK")});
    // The tag is how clickedButtonAtIndex tells the alerts apart, since they all report to this
    // controller.
    alert->setTag(OpenWebSiteAlert);
    alert->show();
}

// An entry that ends in an alert instead of a screen: the zoom is undone and the ring takes taps again.
void RootViewController::alertAndClose(const QString &titleKey)
{
    after(1.0, [this] { closeView(); });
    showInformation(titleKey);
    // No screen was pushed, so no viewWillAppear follows to clear the flag; left set, it would
    // block taps and drags for good.
    m_iconClick = false;
}

void RootViewController::clickedButtonAtIndex(AlertView *alert, int index)
{
    if (alert->tag() == OpenWebSiteAlert && index == 1)
        Application::sharedApplication().openURL(QUrl(localizedString(QStringLiteral("Maker web site URL"))));
    // An information alert has nothing to do after OK, and the web site alert is finished above.
    if (alert->tag() != ReleaseImagesAlert)
        return;
    // Index 1 is Start Over: the picked photos, the image screen's copies and the temporary files
    // all go before new images are asked for. Any other answer keeps the photos and turns the next
    // button on.
    if (index == 1) {
        m_photos->clear();
        m_imageViewController->removeImages();
        m_tmpFile->end();
        m_imageViewController->nextButton(false);
        m_imageViewController->doAddImageButton();
    } else {
        m_imageViewController->nextButton(true);
    }
}

} // namespace tw
