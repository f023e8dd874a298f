// The home menu end to end, offscreen, in both idioms: the ring, the photo
// picker fed by an injected image source, the hand-over to the print
// dialog, and what each print entry puts into the dialog.
#include "dropbox/DBSession.h"
#include "platform/core/AppHome.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/ScreenGallery.h"
#include "platform/ui/ShownText.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiTestSupport.h"
#include "platform/ui/Window.h"
#include "printdialog/PrintModes.h"
#include "printdialog/PrintViewController.h"
#include "shell/ImageViewController.h"
#include "shell/RootViewController.h"
#include "shell/ShellKeys.h"
#include "shell/ShellScreens.h"
#include "shell/TidewrenAppDelegate.h"
#include "shell/TidewrenNavigationController.h"
#include "stores/TmpFileManager.h"
#include "ShellTestSupport.h"
#include "support/ClickDriver.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// The photo library: hands over its pictures as soon as it is shown.
class FixtureLibrary : public ImageSource {
public:
    explicit FixtureLibrary(QList<UIImage> images) : m_images(std::move(images)) {}
    bool isAvailable() const override { return true; }
    void start(View *, std::function<void(const UIImage &)> picked, std::function<void()>) override
    {
        for (const UIImage &image : m_images)
            picked(image);
    }
    void stop() override {}

private:
    QList<UIImage> m_images;
};

// Three photos of different sizes and colours, as JPEG files.
QList<QImage> fixturePictures()
{
    QList<QImage> out;
    const QColor colours[] = {QColor(200, 60, 50), QColor(40, 120, 200), QColor(60, 170, 80)};
    const QSize sizes[] = {{640, 480}, {480, 640}, {800, 450}};
    for (int i = 0; i < 3; ++i) {
        QImage img(sizes[i], QImage::Format_RGB32);
        img.fill(colours[i]);
        QPainter p(&img);
        p.fillRect(QRect(20, 20, 120, 80), Qt::white);
        p.fillRect(QRect(sizes[i].width() - 100, sizes[i].height() - 60, 80, 40), Qt::black);
        out.append(img);
    }
    return out;
}

double meanDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return 255;
    double sum = 0;
    for (int y = 0; y < a.height(); y += 3)
        for (int x = 0; x < a.width(); x += 3) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * ((a.height() + 2) / 3) * ((a.width() + 2) / 3));
}

// Where a name's letters stand in its label's parent.
QRect lettersOf(const Label &name)
{
    const QRectF ink = textInk(plainText(name.text()), widgetFont(name.fittedFont()), QRectF(name.rect()), name.numberOfLines(),
                               Qt::AlignHCenter);
    return ink.toAlignedRect().translated(name.geometry().topLeft());
}

class HomeFlowTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        pictures = fixturePictures();
        QList<UIImage> images;
        for (const QImage &p : pictures) {
            // Through a JPEG file, as a picked photo comes.
            const QString path = dir.filePath(QStringLiteral("p%1.jpg").arg(images.size()));
            ASSERT_TRUE(p.save(path, "JPG", 95));
            images.append(UIImage::imageWithContentsOfFile(path));
            decoded.append(images.last().uprightImage().convertToFormat(QImage::Format_RGB32));
        }
        ImagePickerController::setImageSource(UIImagePickerControllerSourceType::PhotoLibrary,
                                              [images] { return std::make_unique<FixtureLibrary>(images); });
        home =
            std::make_unique<test::HomeScreens>(GetParam(), QStringLiteral("home-%1.plist").arg(++counter), [](UserDefaults &d) {
                d.setObject(QVariantList{QVariantMap{{"Host Name", "office"},
                                                     {"Printer Name", "Model"},
                                                     {"Printer Kind ID", 4},
                                                     {"Printer IPAddress", "127.0.0.1"},
                                                     {"Printer Port", 1}}},
                            "Printers");
                d.setObject("office", "Default Printer");
            });
        ui = home->ui.get();
        person = std::make_unique<test::ClickDriver>(&ui->clock.clock());
        defaults = home->defaults.get();
        dialog = home->dialog;
        root = home->root;
        nav = home->nav;
    }
    void TearDown() override
    {
        ImagePickerController::setImageSource(UIImagePickerControllerSourceType::PhotoLibrary, nullptr);
        dialog.reset();
        root.reset();
        nav.reset();
        person.reset();
        home.reset();
    }
    bool waitFor(const std::function<bool()> &done) { return home->waitFor(done); }
    void tapIcon(const QString &entry)
    {
        const int i = indexOfEntry(root->entries(), entry);
        ASSERT_GE(i, 0) << entry.toStdString();
        auto *button = qobject_cast<Button *>(root->iconViews()[i]->subviews().first());
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(person->tap(button));
    }
    // Taps spot as a person does: on a pad, while the photo library's
    // popover is up, a first tap beside it puts it away.
    void tapPicker(const test::Spot &spot)
    {
        if (!person->whyNotClickable(spot).isEmpty()) {
            ASSERT_TRUE(person->tapOver(spot));
        }
        ASSERT_TRUE(person->tap(spot));
    }
    // On to the print dialog as a person goes.
    void tapNext(ImageViewController &picker)
    {
        const QString next = picker.nextItem()->title();
        ASSERT_TRUE(person->until([&] { return !person->findAll(next).isEmpty(); }, test::kScreenWaitMs));
        tapPicker(person->findAll(next).value(0));
    }
    ViewController *top() const { return nav->topViewController(); }
    void back()
    {
        nav->popViewControllerAnimated(true);
        ui->settle();
    }

    static inline int counter = 0;
    QTemporaryDir dir;
    std::unique_ptr<test::HomeScreens> home;
    test::UiFixture *ui = nullptr;
    std::unique_ptr<test::ClickDriver> person;
    UserDefaults *defaults = nullptr;
    QList<QImage> pictures, decoded;
    std::shared_ptr<PrintViewController> dialog;
    std::shared_ptr<RootViewController> root;
    std::shared_ptr<TidewrenNavigationController> nav;
};

} // namespace

TEST_P(HomeFlowTest, AlbumPhotosReachThePrintDialogInPickOrder)
{
    EXPECT_EQ(root->entries().size(), 13); // no camera here
    tapIcon(QStringLiteral("Album"));
    auto picker = root->imageViewController();
    ASSERT_TRUE(waitFor([&] { return picker->photos()->keys.size() == 3 && picker->pendingCount() == 0; }));
    EXPECT_EQ(top(), picker.get());
    EXPECT_EQ(dialog->mode(), unsigned(ModePhotos));
    EXPECT_EQ(picker->imageViews().size(), 3);
    EXPECT_EQ(picker->activityView(), nullptr); // the busy panel went with the last photo
    EXPECT_TRUE(picker->nextItem()->isEnabled());
    EXPECT_TRUE(root->isIconClick());

    // A tap on the middle thumbnail unmarks it; the grid's cells follow the idiom.
    const CGRect second = ImageViewController::thumbnailRect2(1, GetParam(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(picker->imageViews()[1]->frame(), second);
    tapPicker(person->spotOf(picker->imageViews()[1]));
    EXPECT_EQ(picker->photos()->marks, QList<bool>({true, false, true}));
    EXPECT_TRUE(picker->sizeLabel()->text().contains(QStringLiteral("480 x 640"))) << picker->sizeLabel()->text().toStdString();

    tapNext(*picker);
    ui->settle();
    ASSERT_EQ(top(), dialog.get());
    const QStringList keys = picker->photos()->keys;
    EXPECT_EQ(dialog->renderer().mode(), unsigned(ModePhotos));
    EXPECT_EQ(dialog->renderer().images(), QStringList({keys[0], keys[2]}));
    // The stored files are the pictures, at full size, in pick order.
    for (int i : {0, 2}) {
        const QImage stored(root->tmpFile()->pathForName(keys[i]));
        EXPECT_LT(meanDifference(stored.convertToFormat(QImage::Format_RGB32), decoded[i]), 2.0) << i;
    }

    // Back home, Album again: the photos are kept until the user releases them.
    back();
    back();
    ASSERT_EQ(top(), root.get());
    EXPECT_TRUE(waitFor([&] { return !root->isIconClick() && root->captureView() == nullptr; }));
    tapIcon(QStringLiteral("Album"));
    ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().isEmpty(); }));
    // The question says what each answer does to the photos picked before.
    EXPECT_TRUE(person->sees(QStringLiteral("Start over with new photos?")));
    EXPECT_TRUE(person->sees(QStringLiteral("The 3 photos picked before will be released and the picker opens for "
                                            "new ones. Keep them to print them again.")));
    ASSERT_TRUE(person->tap(QStringLiteral("Start Over")));
    ASSERT_TRUE(waitFor([&] { return picker->photos()->keys.size() == 3 && picker->pendingCount() == 0; }));
    EXPECT_NE(picker->photos()->keys.first(), keys.first()); // new files, new keys
}

TEST_P(HomeFlowTest, ASecondPhotoPrintKeepsTheChosenOptions)
{
    root->openEntry(QStringLiteral("Album"), true);
    auto picker = root->imageViewController();
    ASSERT_TRUE(waitFor([&] { return picker->photos()->keys.size() == 3 && picker->pendingCount() == 0; }));
    tapNext(*picker);
    ui->settle();
    ASSERT_EQ(top(), dialog.get());
    ASSERT_GE(dialog->formats().size(), 2);
    // The second format, clicked on the picker's format wheel.
    QListWidget *formats = dialog->pickerView()->wheel(1);
    ASSERT_NE(formats, nullptr);
    ASSERT_TRUE(person->tap(formats->item(1)->text(), formats));
    ASSERT_EQ(dialog->pickerView()->selectedRowInComponent(1), 1);
    const unsigned chosen = dialog->currentFormat();
    back();
    root->openEntry(QStringLiteral("Album"), true);
    ASSERT_TRUE(waitFor([&] { return !AlertView::visibleAlerts().isEmpty(); }));
    ASSERT_TRUE(person->tap(QStringLiteral("Keep Photos")));
    tapNext(*picker);
    ui->settle();
    ASSERT_EQ(top(), dialog.get());
    EXPECT_EQ(dialog->currentFormat(), chosen);
}

TEST_P(HomeFlowTest, EntriesSetTheirModeAndContent)
{
    // Contacts: mode 0.
    root->printActionContacts({QVariant(7), QVariant(9)});
    ui->settle();
    EXPECT_EQ(dialog->renderer().mode(), unsigned(ModeContacts));
    EXPECT_EQ(dialog->renderer().contacts(), QVariantList({7, 9}));
    back();

    // A document that is a PDF prints from its file, then a mail attachment must not.
    root->printActionWebDAV(QStringLiteral("file:///docs/report.pdf"), QStringLiteral("report.pdf"), nullptr, QString());
    ui->settle();
    EXPECT_EQ(dialog->renderer().mode(), unsigned(ModeWeb));
    EXPECT_EQ(dialog->renderer().url(), QStringLiteral("file:///docs/report.pdf"));
    back();
    root->printActionMailAttachment(QStringLiteral("invoice.html"), nullptr);
    ui->settle();
    EXPECT_EQ(dialog->renderer().mode(), unsigned(ModeMailAttachment));
    EXPECT_TRUE(dialog->renderer().url().isEmpty());
    EXPECT_TRUE(dialog->renderer().tmpFileMode());
    EXPECT_EQ(dialog->renderer().attachmentName(), QStringLiteral("invoice.html"));
    back();

    // Mail bodies: HTML when it has text, else the plain body; none at all prints "".
    const struct {
        QString html, plain, expectedPlain;
    } mails[] = {
        {QStringLiteral("<p>Hi</p>"), QStringLiteral("Hi"), QStringLiteral("Hi")},
        {QStringLiteral(""), QStringLiteral("Plain"), QStringLiteral("Plain")},
        {QString(), QString(), QStringLiteral("")},
    };
    for (const auto &m : mails) {
        root->printActionMail(nullptr, m.html, m.plain, nullptr);
        ASSERT_TRUE(waitFor([&] { return top() == dialog.get(); }));
        ui->settle();
        EXPECT_EQ(dialog->renderer().mode(), unsigned(ModeMail));
        EXPECT_EQ(dialog->renderer().htmlText(), m.html);
        EXPECT_EQ(dialog->renderer().plainText(), m.expectedPlain);
        EXPECT_FALSE(dialog->renderer().plainText().isNull());
        back();
    }

    // A web page: the overlay first, then the dialog in mode 6. The page is
    // on loopback where nothing listens: its fetch fails at once.
    const QString page = QStringLiteral("http://127.0.0.1:9/a%20b.html");
    root->printActionWeb(page, QStringLiteral("A B"), nullptr, nullptr);
    EXPECT_NE(top(), dialog.get()); // not before the overlay was painted
    ASSERT_TRUE(waitFor([&] { return top() == dialog.get(); }));
    ui->settle();
    EXPECT_EQ(dialog->renderer().mode(), unsigned(ModeWeb));
    EXPECT_EQ(dialog->renderer().url(), page);
}

TEST_P(HomeFlowTest, RingStartsAtItsOffsetAndDragsTurnIt)
{
    const QList<MenuEntry> &entries = root->entries();
    // 13 entries here: the initial offset 10 fits, the entry at index 2 ("Web") is in front.
    EXPECT_EQ(root->currentMainIcon(), 10);
    // At the device's own size, in whole pixels.
    const CGRect expected = ringIconFrame(ringPositions(13)[0], GetParam(), UIInterfaceOrientation::Portrait);
    EXPECT_EQ(root->iconViews()[2]->frame().origin, CGPointMake(std::round(expected.origin.x), std::round(expected.origin.y)));
    EXPECT_EQ(root->iconViews()[2]->subviews().first()->frame().size,
              CGSizeMake(std::round(expected.size.width), std::round(expected.size.height)));
    if (root->currentLabel()) {
        EXPECT_EQ(root->currentLabel()->text(), QStringLiteral("Web"));
    }
    EXPECT_FLOAT_EQ(root->iconViews().last()->alpha(), 0); // "LaunchOption" is invisible
    EXPECT_EQ(entries.last().name, kLaunchOptionEntry);

    // A drag to the right above the centre turns the ring by one position per threshold (30, or 60 on pad).
    const bool pad = GetParam() == UIUserInterfaceIdiom::Pad;
    QWidget *view = root->view();
    test::drag(view, QPoint(40, 60), QPoint(pad ? 110 : 80, 60));
    ui->settle();
    EXPECT_EQ(root->currentMainIcon(), 11);
    root->didEnterBackground();
    EXPECT_EQ(defaults->integerForKey(kCurrentIconPositionKey), 11);
    root->setCurrentMainIcon(27); // long drags run the offset past the positions
    root->didEnterBackground();
    EXPECT_EQ(defaults->integerForKey(kCurrentIconPositionKey), 3); // 27 modulo the 12 positions of 13 entries
}

// Every icon's button fills its view, and its name stands in full under
// it, legible (at least 11 points on pad, 9 on phone), inside the home
// view, at every ring position and orientation, however the scaled frames
// round.
TEST_P(HomeFlowTest, RingIconsShowTheirButtonAndName)
{
    QList<UIInterfaceOrientation> orientations{UIInterfaceOrientation::Portrait};
    if (GetParam() == UIUserInterfaceIdiom::Pad)
        orientations << UIInterfaceOrientation::LandscapeLeft;
    const int positions = int(root->iconViews().size()) - 1;
    const float least = GetParam() == UIUserInterfaceIdiom::Pad ? 11 : 9;
    for (const UIInterfaceOrientation orientation : orientations) {
        for (int offset = 0; offset < positions; ++offset) {
            root->setCurrentMainIcon(offset);
            root->moveIconNew(orientation);
            for (int i = 0; i < root->iconViews().size(); ++i) {
                if (root->entries()[i].name == kLaunchOptionEntry)
                    continue; // never seen
                const View *icon = root->iconViews()[i];
                const Label *name = root->iconLabels()[i];
                const QWidget *button = icon->subviews().first();
                EXPECT_EQ(button->geometry(), icon->rect()) << "offset " << offset;
                // The letters begin right under the icon and stand under its middle.
                const QRect letters = lettersOf(*name);
                EXPECT_LE(std::abs(letters.top() - (icon->geometry().bottom() + 1)), 1) << name->text().toStdString();
                EXPECT_LE(letters.left(), icon->geometry().center().x()) << name->text().toStdString();
                EXPECT_GE(letters.right(), icon->geometry().center().x()) << name->text().toStdString();
                EXPECT_TRUE(name->parentWidget()->rect().contains(letters))
                    << name->text().toStdString() << " at offset " << offset;
                const QList<ShownText> shown = shownTexts(const_cast<Label *>(name));
                ASSERT_EQ(shown.size(), 1);
                EXPECT_TRUE(textFits(shown[0].text, shown[0].font, shown[0].rect, shown[0].lines)) << name->text().toStdString();
                EXPECT_GE(shown[0].font.pixelSize(), least) << name->text().toStdString();
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Idioms, HomeFlowTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return Device::nameOfIdiom(info.param).toStdString(); });

namespace {

class RingNames : public testing::TestWithParam<UIUserInterfaceIdiom> {};

// The canvases the ring is seen on: the device's own, and the desktop
// windows on the screens the layout check opens them on, down to 768 x 576.
struct RingCanvas {
    std::string what;
    std::optional<CGSize> canvas;
    UIInterfaceOrientation orientation;
};

QList<RingCanvas> ringCanvases(UIUserInterfaceIdiom idiom)
{
    QList<RingCanvas> all{{"device", {}, UIInterfaceOrientation::Portrait}};
    if (idiom == UIUserInterfaceIdiom::Pad)
        all.append({"device in landscape", {}, UIInterfaceOrientation::LandscapeLeft});
    for (const QSize screen : {QSize(1366, 768), QSize(1280, 800), QSize(1920, 1080), QSize(768, 576)}) {
        const DesktopPresentation p = Device::desktopPresentation(idiom, WindowFrame::contentArea(screen));
        all.append({QStringLiteral("%1 x %2").arg(screen.width()).arg(screen.height()).toStdString(), p.canvas, p.orientation});
    }
    return all;
}

} // namespace

// At every position of the ring, on every canvas it is seen on, each name's
// letters stand clear of the other icons and inside the home view (at 768 x
// 576 "Add Printer" once ran into the Setup icon beside it); the layout
// check finds nothing overlapping.
TEST_P(RingNames, StandClearOfTheOtherIconsAtEveryPositionAndWindowSize)
{
    test::HomeScreens fixture(GetParam(), QStringLiteral("ring-names.plist")); // the settings and no camera of a desktop
    for (const RingCanvas &c : ringCanvases(GetParam())) {
        SCOPED_TRACE(c.what);
        Device::setCanvasSize(c.canvas);
        ScreenGallery gallery;
        gallery.add(QStringLiteral("ring"), [&] {
            return std::make_shared<TidewrenNavigationController>(
                std::make_shared<RootViewController>(fixture.dialog, *fixture.defaults));
        });
        const bool shown =
            gallery.show(QStringLiteral("ring"), GetParam(), c.orientation, [&](Window &window, ViewController &screen) {
                auto *root = static_cast<RootViewController *>(static_cast<NavigationController &>(screen).topViewController());
                const int positions = int(root->iconViews().size()) - 1;
                for (int offset = 0; offset < positions; ++offset) {
                    root->setCurrentMainIcon(offset);
                    root->moveIconNew(Device::isPad() ? root->interfaceOrientation() : UIInterfaceOrientation::Portrait);
                    for (int i = 0; i < root->iconViews().size(); ++i) {
                        if (root->entries()[i].name == kLaunchOptionEntry)
                            continue;
                        const QRect letters = lettersOf(*root->iconLabels()[i]);
                        EXPECT_TRUE(root->iconLabels()[i]->parentWidget()->rect().contains(letters));
                        for (int j = 0; j < root->iconViews().size(); ++j) {
                            if (j != i && root->entries()[j].name != kLaunchOptionEntry) {
                                EXPECT_FALSE(root->iconViews()[j]->geometry().intersects(letters))
                                    << root->iconLabels()[i]->text().toStdString() << " runs into the icon of "
                                    << root->entries()[j].name.toStdString() << " at offset " << offset;
                            }
                        }
                    }
                    for (const LayoutFinding &finding : checkLayout(&window))
                        EXPECT_NE(finding.kind, LayoutFinding::Kind::Overlap) << describe(finding).toStdString();
                }
            });
        Device::setCanvasSize(std::nullopt);
        EXPECT_TRUE(shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Idioms, RingNames, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return Device::nameOfIdiom(info.param).toStdString(); });

// The cloud client has no screens: once launched, the application hands it
// the desktop's browser for the service's link page.
TEST(AppLaunch, CloudLinkPagesOpenThroughTheApplicationsBrowser)
{
    UserDefaults defaults(QDir(test::tidewrenHome()).filePath(QStringLiteral("launch.plist")));
    TidewrenAppDelegate delegate(nullptr, defaults);
    ASSERT_TRUE(delegate.didFinishLaunching());
    QList<QUrl> opened;
    Application::sharedApplication().setURLOpener([&](const QUrl &url) {
        opened << url;
        return true;
    });
    const QUrl page(QStringLiteral("https://www.dropbox.com/1/connect?k=key"));
    DBSession::openURL(page);
    Application::sharedApplication().setURLOpener(nullptr);
    DBSession::setURLOpener(nullptr);
    EXPECT_EQ(opened, QList<QUrl>{page});
}

// A run that ended abnormally leaves the mail reader's and the downloads'
// private folders under tmp/; the next launch removes them, and nothing else
// of tmp/.
TEST(AppLaunch, RemovesTheFoldersTheMailReaderAndTheDownloadsLeftBehind)
{
    const QString tmp = AppHome::tmp();
    const QStringList stale{tmp + QStringLiteral("/mail-Ab12Cd"), tmp + QStringLiteral("/download-Ef56Gh")};
    test::writeFile(stale[0] + QStringLiteral("/message-3.html"), "<p>an earlier run's message</p>");
    test::writeFile(stale[1] + QStringLiteral("/Tides.pdf"), "%PDF-1.4 an earlier run's download");
    const QStringList kept{tmp + QStringLiteral("/unzip-Xy34Zw/inside.txt"), tmp + QStringLiteral("/mail-notes.txt"),
                           tmp + QStringLiteral("/download-notes.txt")};
    for (const QString &path : kept)
        test::writeFile(path, "kept");
    UserDefaults defaults(QDir(test::tidewrenHome()).filePath(QStringLiteral("stale.plist")));
    TidewrenAppDelegate delegate(nullptr, defaults);
    ASSERT_TRUE(delegate.didFinishLaunching());
    for (const QString &path : stale)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : kept)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
}
