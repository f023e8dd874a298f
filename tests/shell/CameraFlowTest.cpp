// The camera entry end to end, offscreen, in both idioms, with a fixture
// camera whose buttons a person clicks: the stamped, upright shot reaches
// the print dialog in the camera mode as "Camera"; with both stamp settings
// off the shot goes unchanged; "Save Camera" writes a JPEG into the
// pictures folder that xdg-user-dir names (read back by exiftool); a failed
// save is told over the dialog; cancel pops the unseen dialog (or keeps it
// from coming) and leaves the home menu on top.
#include "FixtureCamera.h"
#include "ShellTestSupport.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "printdialog/PrintModes.h"
#include "shell/PhotoAlbum.h"
#include "shell/ShellKeys.h"
#include "stores/TmpFileManager.h"
#include "support/ClickDriver.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

// A camera shot as a phone stores it: landscape pixels to be shown turned right (upright 600 x 800).
UIImage cameraShot()
{
    QImage pixels(800, 600, QImage::Format_RGB32);
    pixels.fill(QColor(40, 60, 90));
    QPainter(&pixels).fillRect(QRect(0, 0, 200, 150), QColor(220, 200, 60));
    return UIImage(pixels, UIImageOrientation::Right);
}

struct CameraSettings {
    bool date = false, time = false, save = false;
};

class CameraFlow : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        // The desktop's pictures folder, as xdg-user-dir reads it.
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QFile dirs(config.filePath(QStringLiteral("user-dirs.dirs")));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_PICTURES_DIR=\"" + pictures.path().toLocal8Bit() + "\"\n");
    }
    void TearDown() override
    {
        person.reset();
        home.reset();
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    void open(CameraSettings settings)
    {
        home = std::make_unique<test::HomeScreens>(
            GetParam(), QStringLiteral("camera-%1.plist").arg(++counter),
            [settings](UserDefaults &d) {
                d.setBool(settings.date, kCameraDateKey);
                d.setBool(settings.time, kCameraTimeKey);
                d.setBool(settings.save, kSaveCameraKey);
            },
            [] { test::installFixtureCamera(cameraShot()); });
        person = std::make_unique<test::ClickDriver>(&home->ui->clock.clock());
        root = home->root.get();
        dialog = home->dialog.get();
    }
    bool waitFor(const std::function<bool()> &done) { return home->waitFor(done); }
    // The ring's camera icon, then the camera's button once it has faded in
    // (and, when asked, once the unseen dialog is under it).
    void shoot(const QString &button, bool dialogUnder = false)
    {
        const int i = indexOfEntry(root->entries(), QStringLiteral("Camera"));
        ASSERT_GE(i, 0);
        ASSERT_TRUE(person->tap(qobject_cast<Button *>(root->iconViews()[i]->subviews().first())));
        ASSERT_TRUE(waitFor([&] {
            const test::Spot spot = person->find(button);
            return spot && root->cameraPicker() && root->cameraPicker()->view()->alpha() == 1 &&
                person->whyNotClickable(spot).isEmpty() && (!dialogUnder || home->nav->topViewController() == dialog);
        }));
        ASSERT_TRUE(person->tap(button));
    }
    // Waits for the dialog shown with the shot, the camera gone.
    bool untilDialogShown()
    {
        return waitFor([&] {
            return !root->cameraPicker() && home->nav->topViewController() == dialog && dialog->view()->alpha() == 1 &&
                !View::isAnyViewAnimating();
        });
    }
    UIImage cameraImage() const { return root->tmpFile()->imageForName(QStringLiteral("Camera"), false); }

    static inline int counter = 0;
    QTemporaryDir config, pictures;
    QByteArray m_oldConfig;
    std::unique_ptr<test::HomeScreens> home;
    std::unique_ptr<test::ClickDriver> person;
    RootViewController *root = nullptr;
    PrintViewController *dialog = nullptr;
};

} // namespace

TEST_P(CameraFlow, StampedShotReachesTheDialogInCameraMode)
{
    open({true, true, false});
    shoot(QStringLiteral("Take"));
    ASSERT_TRUE(untilDialogShown()) << person->visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(dialog->mode(), unsigned(ModeCamera));
    EXPECT_EQ(root->currentMode(), unsigned(ModeCamera));
    EXPECT_EQ(dialog->renderer().images(), QStringList({"Camera"}));
    // Upright and full size, with the stamp's white in the lower right and the rest untouched.
    const UIImage stamped = cameraImage();
    EXPECT_EQ(stamped.imageOrientation(), UIImageOrientation::Up);
    const QImage pixels = stamped.CGImage();
    ASSERT_EQ(pixels.size(), QSize(600, 800));
    const QImage upright = cameraShot().uprightImage();
    int changedBottomRight = 0, changedElsewhere = 0;
    for (int y = 0; y < 800; y += 2)
        for (int x = 0; x < 600; x += 2) {
            const bool changed = qGray(pixels.pixel(x, y)) > qGray(upright.pixel(x, y)) + 60;
            (x > 150 && y > 700 ? changedBottomRight : changedElsewhere) += changed;
        }
    EXPECT_GT(changedBottomRight, 50);
    EXPECT_EQ(changedElsewhere, 0);
    EXPECT_TRUE(QDir(savedPhotosAlbumFolder()).entryList(QDir::Files).isEmpty()); // not asked to save
}

TEST_P(CameraFlow, BothStampsOffHandsTheShotOverUnchanged)
{
    open({});
    shoot(QStringLiteral("Take"));
    ASSERT_TRUE(untilDialogShown());
    const UIImage shot = cameraImage();
    EXPECT_EQ(shot.imageOrientation(), UIImageOrientation::Right);
    EXPECT_EQ(shot.CGImage(), cameraShot().CGImage());
}

TEST_P(CameraFlow, SaveCameraWritesAJpegIntoThePicturesFolder)
{
    open({true, false, true});
    QByteArray named;
    ASSERT_EQ(test::run(QStringLiteral("xdg-user-dir"), {QStringLiteral("PICTURES")}, &named), 0);
    EXPECT_EQ(QDir(QString::fromLocal8Bit(named.trimmed())), QDir(pictures.path()));
    EXPECT_EQ(savedPhotosAlbumFolder(), pictures.filePath(QStringLiteral("Tidewren")));

    shoot(QStringLiteral("Take"));
    ASSERT_TRUE(untilDialogShown());
    const QStringList saved = QDir(savedPhotosAlbumFolder()).entryList({QStringLiteral("*.jpg")}, QDir::Files);
    ASSERT_EQ(saved.size(), 1);
    QByteArray info;
    ASSERT_EQ(test::run(QStringLiteral("exiftool"),
                        {QStringLiteral("-s3"), QStringLiteral("-FileType"), QStringLiteral("-ImageWidth"),
                         QStringLiteral("-ImageHeight"), QDir(savedPhotosAlbumFolder()).filePath(saved.first())},
                        &info),
              0)
        << info.constData();
    EXPECT_EQ(QString::fromUtf8(info).split(QLatin1Char('\n'), Qt::SkipEmptyParts), QStringList({"JPEG", "600", "800"}));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_P(CameraFlow, FailedSaveIsToldOverTheDialog)
{
    open({false, true, true});
    // A file where the album's folder would go.
    QFile blocker(savedPhotosAlbumFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    shoot(QStringLiteral("Take"));
    ASSERT_TRUE(untilDialogShown());
    EXPECT_EQ(dialog->renderer().images(), QStringList({"Camera"}));
    ASSERT_TRUE(waitFor([&] { return person->sees(localizedString(QStringLiteral("Camera Save Error"))); }));
}

TEST_P(CameraFlow, CancelPopsTheUnseenDialog)
{
    open({true, true, true});
    shoot(QStringLiteral("Cancel"), true);
    ASSERT_TRUE(waitFor([&] { return !root->cameraPicker() && !View::isAnyViewAnimating(); }));
    ASSERT_TRUE(waitFor([&] { return home->nav->topViewController() == root && !View::isAnyViewAnimating(); }));
    EXPECT_EQ(home->nav->viewControllers().size(), 1);
    EXPECT_EQ(dialog->view()->alpha(), 1);
    EXPECT_TRUE(cameraImage().isNull());
    EXPECT_TRUE(QDir(savedPhotosAlbumFolder()).entryList(QDir::Files).isEmpty());
}

// Cancelled before the dialog's push came: it never shows.
TEST_P(CameraFlow, CancelBeforeTheDialogCameLeavesTheHomeMenu)
{
    open({});
    shoot(QStringLiteral("Cancel"));
    ASSERT_TRUE(waitFor([&] { return !root->cameraPicker() && !View::isAnyViewAnimating(); }));
    home->ui->clock.clock().advance(2000);
    ASSERT_TRUE(waitFor([&] { return home->nav->topViewController() == root && !View::isAnyViewAnimating(); }));
    EXPECT_EQ(home->nav->viewControllers().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(Idioms, CameraFlow, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
