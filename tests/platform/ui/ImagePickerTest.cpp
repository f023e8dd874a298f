// The image picker: each picked picture reaches the delegate while the
// picker stays open, a cancel once; an injected source stands in for the
// desktop's, and the desktop's file dialog picks several files at once.
#include "UiTestSupport.h"

#include "platform/ui/ImagePicker.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Follows pictures from a source through the picker to its delegate, first with a scripted source
// whose callbacks the test calls itself, then with the desktop's file dialog. The log keeps only
// the size of each picture, so the tests use pictures of different sizes to tell them apart and to
// check their order. In both tests the source starts when the picker is presented, so the delegate
// is set before that.
class PickLog : public ImagePickerControllerDelegate {
public:
    QList<QSize> picked;
    int cancels = 0;
    void didFinishPickingImage(ImagePickerController *, const UIImage &image) override
    {
        picked << QSize(int(image.size().width), int(image.size().height));
    }
    void imagePickerControllerDidCancel(ImagePickerController *) override { ++cancels; }
};

// Hands out what the test tells it to.
class ScriptedSource : public ImageSource {
public:
    // Static because the picker gets its source from a factory and the test never holds the
    // object; start() leaves the callbacks here for the test to call.
    static inline std::function<void(const UIImage &)> pick;
    static inline std::function<void()> cancel;
    static inline int stops = 0;
    bool isAvailable() const override { return true; }
    void start(View *, std::function<void(const UIImage &)> picked, std::function<void()> cancelled) override
    {
        pick = std::move(picked);
        cancel = std::move(cancelled);
    }
    void stop() override { ++stops; }
};

TEST(ImagePicker, InjectedSourcePicksSeveralAndCancelsOnce)
{
    ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera,
                                          [] { return std::make_unique<ScriptedSource>(); });
    EXPECT_TRUE(ImagePickerController::isSourceTypeAvailable(UIImagePickerControllerSourceType::Camera));
    UiFixture f(UIUserInterfaceIdiom::Phone);
    auto root = f.screen("A");
    f.window->setRootViewController(root);
    f.window->makeKeyAndVisible();
    auto picker = std::make_shared<ImagePickerController>();
    picker->setSourceType(UIImagePickerControllerSourceType::Camera);
    PickLog log;
    picker->setDelegate(&log);
    root->presentViewController(picker, false);
    // Filled only once presenting has called start(); calling an empty std::function would throw.
    ASSERT_TRUE(ScriptedSource::pick);
    ScriptedSource::pick(UIImage(QImage(40, 30, QImage::Format_RGB32)));
    ScriptedSource::pick(UIImage(QImage(20, 10, QImage::Format_RGB32)));
    ScriptedSource::cancel();
    EXPECT_EQ(log.picked, (QList<QSize>{{40, 30}, {20, 10}}));
    EXPECT_EQ(log.cancels, 1);
    // Counted just before the dismissal, so that only the stop it causes is measured.
    const int stops = ScriptedSource::stops;
    root->dismissModalViewControllerAnimated(false);
    EXPECT_EQ(ScriptedSource::stops, stops + 1);
    // The factory is set for the class, not for this picker, and would outlast the test.
    ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera, nullptr);
}

TEST(ImagePicker, FileDialogPicksSeveralPicturesWithoutBlocking)
{
    // A home of the test's own, with its Pictures folder.
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toUtf8());
    // On Linux this folder can hold a user-dirs.dirs file that puts Pictures somewhere else than
    // under HOME.
    qunsetenv("XDG_CONFIG_HOME");
    QDir(home.path()).mkdir("Pictures");
    // Puts the environment back even when an ASSERT leaves the test early. Declared before the
    // fixture, it is destroyed after it.
    struct Restore {
        QByteArray home, config;
        ~Restore()
        {
            qputenv("HOME", home);
            // qgetenv gives an empty array for a variable that is not set, so in that case it
            // stays unset.
            if (!config.isEmpty())
                qputenv("XDG_CONFIG_HOME", config);
        }
    } restore{oldHome, oldConfig};
    QTemporaryDir dir;
    QImage(64, 48, QImage::Format_RGB32).save(dir.filePath("one.png"));
    QImage(32, 16, QImage::Format_RGB32).save(dir.filePath("two.jpg"));
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto root = f.screen("A");
    f.window->setRootViewController(root);
    f.window->makeKeyAndVisible();
    auto picker = std::make_shared<ImagePickerController>();
    PickLog log;
    picker->setDelegate(&log);
    root->presentViewController(picker, false); // returns with the dialog open

    auto dialogs = f.window->findChildren<QFileDialog *>();
    ASSERT_EQ(dialogs.size(), 1);
    QFileDialog *dialog = dialogs.first();
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(dialog->directory().absolutePath(), QDir(home.filePath("Pictures")).absolutePath());
    EXPECT_TRUE(log.picked.isEmpty());
    dialog->setDirectory(dir.path());
    // Stands in for a person's choice: one signal with two files must become two calls to the
    // delegate, in the same order.
    Q_EMIT dialog->filesSelected({dir.filePath("one.png"), dir.filePath("two.jpg")});
    EXPECT_EQ(log.picked, (QList<QSize>{{64, 48}, {32, 16}}));
    dialog->reject();
    EXPECT_EQ(log.cancels, 1);
}

} // namespace
} // namespace tw::test
