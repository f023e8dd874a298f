/*
 * Fills the screen gallery with named screens, each put together from real controllers and made-up
 * data, so that it can be shown without a user, a network or a camera. An entry is a name, a
 * factory that returns the controller and, for screens that settle late, a check that tells when
 * the screen is ready. The factories capture nothing: where a screen depends on settings or cached
 * files, its factory writes them first and builds the controller after. Those settings go into the
 * standard defaults and are not put back, so one screen's values are still there when the next is
 * built.
 */
#include "shell/ShellScreens.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WebView.h"
#include "printdialog/PrintViewController.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/HelpViewController.h"
#include "shell/ImageViewController.h"
#include "shell/ManualCache.h"
#include "shell/ManualViewController.h"
#include "shell/PassCodeViewContorller.h"
#include "shell/PreferenceViewController.h"
#include "shell/QPArchive.h"
#include "shell/QPInformationViewController.h"
#include "shell/QMTextAlertView.h"
#include "shell/RestrictionsViewController.h"
#include "shell/RootViewController.h"
#include "shell/Passcode.h"
#include "shell/ShellKeys.h"
#include "shell/TidewrenNavigationController.h"
#include "stores/StoreFiles.h"
#include "stores/TmpFileManager.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>

namespace tw {

namespace {

// An image source that only answers whether it is present. start() drops both callbacks, so
// neither a picture nor an end is ever reported, and stop() has nothing to undo.
class StandInCamera : public ImageSource {
public:
    explicit StandInCamera(bool present) : m_present(present) {}
    bool isAvailable() const override { return m_present; }
    void start(View *, std::function<void(const UIImage &)>, std::function<void()>) override {}
    void stop() override {}

private:
    bool m_present;
};

// Settings first, controller second: the ring is built from what the defaults and the camera
// source say at that moment. The restriction flags mean "allowed" when true, so the locked ring
// writes false to all five; that agrees with the header's 14 entries against 9.
ViewControllerPtr homeRing(bool locked)
{
    UserDefaults &defaults = UserDefaults::standard();
    // The unlocked ring stores an invalid QVariant, so that a passcode set by an earlier screen
    // does not carry over.
    defaults.setObject(locked ? QVariant(QStringLiteral("1234")) : QVariant(), kPasscodeKey);
    for (const QString &key :
         {kRestrictionWebKey, kRestrictionServerKey, kRestrictionCameraKey, kRestrictionDocumentsKey, kRestrictionMailKey})
        defaults.setBool(!locked, key);
    // A position kept from an earlier ring would turn this one; without it the picture does not
    // depend on what was shown before.
    defaults.removeObjectForKey(kCurrentIconPositionKey);
    // The camera source answers as present only while the root controller is constructed, and only
    // for the unlocked ring. It is set to absent straight afterwards, so later screens do not
    // inherit a camera.
    installStandInCamera(!locked);
    auto root = std::make_shared<RootViewController>();
    installStandInCamera(false);
    return std::make_shared<TidewrenNavigationController>(root);
}

// A screen with something put over it once it is on screen.
class OverScreen : public ViewController {
public:
    // The work in over waits for viewDidAppear, because the overlays need a loaded view with its
    // final bounds, and the alert needs a screen to appear on.
    explicit OverScreen(std::function<void(ViewController &)> over) : m_over(std::move(over)) {}

protected:
    void loadView() override
    {
        auto *root = new View(Device::applicationFrame());
        root->setBackgroundColor(QColor(70, 90, 120));
        auto *text = new Label(CGRectInset(root->bounds(), 20, 20));
        text->setNumberOfLines(0);
        text->setTextColor(Qt::white);
        text->setText(QStringLiteral("Lorem ipsum dolor sit amet, consectetur adipiscing elit."));
        root->addSubview(text);
        setView(root);
    }
    void viewDidAppear(bool) override
    {
        if (m_over)
            m_over(*this);
        // Dropped after the first run: a second appearance would otherwise put another overlay on
        // top of the first.
        m_over = nullptr;
    }

private:
    std::function<void(ViewController &)> m_over;
};

// A plain drawn scene whose parts scale with the size. For 640 by 480 the darker bar starts at
// (64, 320) and is 512 by 96, and the disc has its centre at (480, 120) and a radius of 60.
UIImage galleryPhoto(const QColor &colour, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    p.fillRect(QRect(w / 10, h * 2 / 3, w * 8 / 10, h / 5), colour.darker(160));
    p.setBrush(QColor(250, 230, 120));
    p.drawEllipse(QPoint(w * 3 / 4, h / 4), h / 8, h / 8);
    return UIImage(img);
}

// Builds the picker on a real temporary store: each drawn photo is saved together with its
// preview, and the key the store returns goes into the list the picker shows.
ViewControllerPtr photoPicker()
{
    auto photos = std::make_shared<PickedPhotos>();
    auto store = std::make_shared<TmpFileManager>();
    // The device kind is set before prepare(), and prepare() comes before the first addImage(), so
    // the store is set up when the photos arrive.
    store->setPadDevice(Device::isPad());
    store->prepare();
    const float side = ImageViewController::previewSide(Device::idiom(), UIInterfaceOrientation::Portrait);
    const QColor colours[] = {QColor(214, 96, 77), QColor(67, 147, 195), QColor(120, 180, 90), QColor(200, 160, 60),
                              QColor(150, 90, 180)};
    for (const QColor &c : colours) {
        const UIImage photo = galleryPhoto(c, 640, 480);
        // keys and marks run in parallel: entry n of marks belongs to entry n of keys, so both
        // must grow together.
        photos->keys.append(store->addImage(photo, ImageViewController::makeImage(photo, side)));
        photos->marks.append(true);
    }
    // Five photos go in marked and the second is unmarked here, so the picker shows four marked
    // and one unmarked. The index relies on at least two colours in the list above.
    photos->marks[1] = false;
    auto picker = std::make_shared<ImageViewController>(photos, store);
    return std::make_shared<TidewrenNavigationController>(picker);
}

// A cached information page, checked a day ago: the page opens without asking the server.
void cacheInformationPage()
{
    // A web archive in MIME form. The boundary is "----page", and a delimiter line is two dashes
    // plus the boundary, which gives "------page"; the last one carries two more dashes at its
    // end. The header lines need their CRLF and the blank line after them, or the HTML would be
    // read as part of the headers.
    const QByteArray page = "From: <Saved by Tidewren>\r\nSubject: Tidewren Applications\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/related; type=\"text/html\"; boundary=\"----page\"\r\n\r\n"
                            "------page\r\nContent-Type: text/html\r\nContent-Location: https://tidewren.org/info/en/\r\n\r\n"
                            "<html><body style='background:#dde4ee;font-family:sans-serif'><h2>Tidewren</h2>"
                            "<p>Print photos, memos and pages to the printers of your network.</p></body></html>\r\n"
                            "------page--\r\n";
    writeFileAtomically(QPArchive::archivePath(), page);
    writeFileAtomically(QPArchive::versionPath(), "3");
    // The time is relative to now, so the record is one day old whenever the screen is built; a
    // fixed date would grow stale.
    writePropertyListFile(QPArchive::recordPath(),
                          QVariantMap{{QStringLiteral("last_update_time"), QDateTime::currentDateTimeUtc().addDays(-1)}});
}

// A cached one-page manual of this version: the screen opens it without the network.
void cacheManual()
{
    QByteArray pdf;
    QBuffer out(&pdf);
    out.open(QIODevice::WriteOnly);
    {
        // The inner block matters: the painter is destroyed first and then the writer, which
        // completes the PDF in the buffer. Only after the block does pdf hold a whole document
        // that can be written to disk.
        QPdfWriter writer(&out);
        QPainter p(&writer);
        QFont font(QStringLiteral("Nimbus Sans"));
        font.setPointSize(28);
        p.setFont(font);
        p.drawText(QRect(0, 0, writer.width(), writer.height() / 4), Qt::AlignCenter, QStringLiteral("Setup Manual"));
    }
    writeFileAtomically(manualFilePath(), pdf);
    // The same version string that manualScreen() hands to the controller; with a different one
    // the cached file would not count as this version's manual.
    UserDefaults::standard().setObject(QStringLiteral(TW_VERSION), kManualVersionKey);
}

// Shared by the cached and the offline entry. What the screen shows depends on the file and the
// settings the caller prepared, so those must be in place before this call.
ViewControllerPtr manualScreen()
{
    auto manual = std::make_shared<ManualViewController>(UserDefaults::standard(), QStringLiteral(TW_VERSION));
    manual->setTitle(localizedString(QStringLiteral("Setup Manual")));
    return std::make_shared<TidewrenNavigationController>(manual);
}

// Both casts are unchecked: nav must be the controller manualScreen() returned, with the manual
// still on top of its stack.
ManualViewController &shownManual(ViewController &nav)
{
    return *static_cast<ManualViewController *>(static_cast<NavigationController &>(nav).topViewController());
}

// The address is tested as well as the loading state, because a page that has not begun to load is
// not loading either. A null page counts as not shown.
bool webPageShown(WebView *page) { return page && !page->isLoading() && !page->url().isEmpty(); }

} // namespace

// The factory holds present by value and makes a new source on each call, so a source already
// handed out keeps its answer when this is called again with another value.
void installStandInCamera(bool present)
{
    ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera,
                                          [present] { return std::make_unique<StandInCamera>(present); });
}

// The checks passed as third argument look at the live controller and are written to be asked
// repeatedly: they change nothing and answer false until the awaited state is there.
void registerShellScreens(ScreenGallery &gallery)
{
    gallery.add(QStringLiteral("home-ring"), [] { return homeRing(false); });
    gallery.add(QStringLiteral("home-ring-locked"), [] { return homeRing(true); });
    gallery.add(QStringLiteral("photo-picker"), [] { return photoPicker(); });
    // The printer screens as the ring opens them: on pad the list and the form side by side.
    gallery.add(QStringLiteral("printer-screens"), [] {
        auto root = std::make_shared<RootViewController>();
        auto nav = std::make_shared<TidewrenNavigationController>(root);
        // Called once root sits in its navigation controller, so that there is a stack for the
        // printer screens to open on. The documents and server entries below keep the same order.
        root->showAddPrinter(false);
        return nav;
    });
    // The documents and the servers as the ring opens them: on pad their list beside the file viewer.
    gallery.add(QStringLiteral("documents-screens"), [] {
        auto root = std::make_shared<RootViewController>();
        auto nav = std::make_shared<TidewrenNavigationController>(root);
        root->showDocuments(false);
        return nav;
    });
    gallery.add(QStringLiteral("server-screens"), [] {
        auto root = std::make_shared<RootViewController>();
        auto nav = std::make_shared<TidewrenNavigationController>(root);
        root->showIDisk(false);
        return nav;
    });
    // The lock: the restrictions list while a passcode is set, and the verify screen.
    gallery.add(QStringLiteral("restrictions"), [] {
        UserDefaults &defaults = UserDefaults::standard();
        // The passcode goes in as the record passcodeRecord() makes from the digits. Of the
        // restriction flags only Mail is written; the other four keep whatever the defaults hold.
        defaults.setObject(passcodeRecord(QStringLiteral("1234")), kPasscodeKey);
        defaults.setBool(false, kRestrictionMailKey);
        return std::make_shared<TidewrenNavigationController>(std::make_shared<RestrictionsViewController>());
    });
    gallery.add(QStringLiteral("settings"), [] {
        UserDefaults &defaults = UserDefaults::standard();
        // Written before PreferenceViewController is made, so the screen has a chosen paper size
        // and a start page address to show.
        defaults.setObject(QStringLiteral("Letter"), kDefaultPaperSizeKey);
        defaults.setInteger(2, kWebPageKey);
        defaults.setObject(QStringLiteral("https://example.org/start"), kWebPageURLKey);
        return std::make_shared<TidewrenNavigationController>(std::make_shared<PreferenceViewController>());
    });
    gallery.add(QStringLiteral("passcode"), [] {
        auto screen = std::make_shared<PassCodeViewContorller>();
        // The mode and the code to compare with are both set before the screen is placed in its
        // navigation controller, and so before it is shown.
        screen->setMode(1);
        screen->setVerify(QStringLiteral("1234"));
        return std::make_shared<NavigationController>(screen);
    });
    gallery.add(QStringLiteral("busy-overlay"), [] {
        return std::make_shared<OverScreen>([](ViewController &screen) {
            ActivityBGView *panel = ActivityBGView::busyPanel(screen.view()->bounds());
            // The busy panel covers the whole view; the message is added after it and therefore
            // lies on top.
            screen.view()->addSubview(panel);
            auto *message = new ActivityBGView(CGRectMake(85, 60, 150, 80));
            message->setMessage(QStringLiteral("Saved to the clipboard and ready"));
            message->setBgColor(QColor::fromRgbF(0, 0.1f, 0.4f, 0.7f));
            screen.view()->addSubview(message);
        });
    });
    // A long import partway through.
    gallery.add(QStringLiteral("progress-panel"), [] {
        return std::make_shared<OverScreen>([](ViewController &screen) {
            auto *panel = new ProgressPanel(screen.view()->bounds(), localizedString(QStringLiteral("Adding Contacts")));
            // 12345 of 100000 is a little over 12 percent, so the bar is visibly begun and the
            // numbers are long enough to test the layout.
            panel->setProgress(12345, 100000);
            screen.view()->addSubview(panel);
        });
    });
    // The archive import partway through, with its Cancel.
    gallery.add(QStringLiteral("import-panel"), [] {
        return std::make_shared<OverScreen>([](ViewController &screen) {
            // The third argument is what Cancel runs. It does nothing here, but passing it is what
            // sets this panel apart from the one above. 1234 of 5000 fills about a quarter.
            auto *panel = new ProgressPanel(screen.view()->bounds(), localizedString(QStringLiteral("Archive_Importing")), [] {});
            panel->setProgress(1234, 5000);
            screen.view()->addSubview(panel);
        });
    });
    gallery.add(
        QStringLiteral("text-alert"),
        [] {
            return std::make_shared<OverScreen>([](ViewController &) {
                auto *alert = new QMTextAlertView(QStringLiteral("Sign in"), QStringLiteral("Server 192.0.2.7"), nullptr,
                                                  QStringLiteral("Cancel"), QStringLiteral("OK"), 2);
                alert->show();
            });
        },
        [](ViewController &screen) {
            // Drawn once the panel has bounced to rest and the first field took the keyboard.
            const auto alerts = screen.view()->window()->findChildren<QMTextAlertView *>();
            // The empty test must come first, since first() on an empty list is not allowed. The
            // search starts at the window because the alert shows itself and is not added to the
            // screen's view. Full alpha alone is not enough: the bounce may still be running, and
            // the field takes the keyboard separately.
            return !alerts.isEmpty() && alerts.first()->container()->presentationAlpha() == 1 && !View::isAnyViewAnimating() &&
                alerts.first()->textField()->isFirstResponder();
        });
    gallery.add(
        QStringLiteral("information-page"),
        [] {
            // The cache is written before the controller exists, so the page finds a recent copy
            // when it opens.
            cacheInformationPage();
            auto page = std::make_shared<QPInformationViewController>(UserDefaults::standard());
            page->setCopyrightBeginningYear(2009);
            return std::make_shared<TidewrenNavigationController>(page);
        },
        [](ViewController &nav) {
            // The unchecked casts rely on the factory above: a navigation controller with the
            // information page on top.
            auto *page = static_cast<QPInformationViewController *>(static_cast<NavigationController &>(nav).topViewController());
            return webPageShown(page->webView());
        });
    gallery.add(
        QStringLiteral("setup-manual"),
        [] {
            cacheManual();
            return manualScreen();
        },
        [](ViewController &nav) { return shownManual(nav).pageView() != nullptr; });
    gallery.add(
        QStringLiteral("setup-manual-offline"),
        [] {
            // No copy, and an address that is not fetched: the page says so and offers Retry.
            QFile::remove(manualFilePath());
            // Names under .invalid are reserved and never resolve, so this cannot reach a real
            // server. The file is removed first because the cached entry above may have left one.
            UserDefaults::standard().setObject(QStringLiteral("http://manual.invalid/manual.pdf"), kManualURLKey);
            return manualScreen();
        },
        [](ViewController &nav) { return shownManual(nav).failurePage() != nullptr; });
    gallery.add(
        QStringLiteral("bookmarklet-help"),
        [] {
            auto help = std::make_shared<HelpViewController>();
            help->setTitle(localizedString(QStringLiteral("oKarun Bookmarklet")));
            // The localised string names the bundled page, so language and device kind together
            // pick the file. Loading starts here, and the check below waits for its end.
            help->webView()->loadRequest(HelpViewController::bundlePage(
                localizedString(Device::isPad() ? QStringLiteral("Bookmarklet_Pad") : QStringLiteral("Bookmarklet_Phone"))));
            return std::make_shared<TidewrenNavigationController>(help);
        },
        [](ViewController &nav) {
            auto *help = static_cast<HelpViewController *>(static_cast<NavigationController &>(nav).topViewController());
            return webPageShown(help->webView());
        });
    gallery.add(
        QStringLiteral("home-release-alert"),
        [] {
            ViewControllerPtr nav = homeRing(false);
            auto *root = static_cast<RootViewController *>(
                static_cast<TidewrenNavigationController *>(nav.get())->viewControllers().first().get());
            // One key with one matching mark makes the ring hold a picked photo, set before
            // showAlert() so that there is something to release. No image is stored under this
            // key.
            root->pickedPhotos()->keys = {QStringLiteral("0")};
            root->pickedPhotos()->marks = {true};
            root->showAlert();
            return nav;
        },
        [](ViewController &) { return !AlertView::visibleAlerts().isEmpty(); });
}

} // namespace tw
