// The device idiom from the command line, the screen and application
// frames, and the window frame that scales the canvas and turns it with
// its aspect.
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

TEST(Device, IdiomFromTheArguments)
{
    struct Case {
        QStringList args;
        bool ok;
        UIUserInterfaceIdiom idiom;
    };
    const Case cases[] = {
        {{}, true, UIUserInterfaceIdiom::Pad},
        {{"--idiom", "phone"}, true, UIUserInterfaceIdiom::Phone},
        {{"--idiom=pad"}, true, UIUserInterfaceIdiom::Pad},
        {{"--idiom", "tablet"}, false, UIUserInterfaceIdiom::Pad},
        {{"--idiom"}, false, UIUserInterfaceIdiom::Pad},
    };
    for (const Case &c : cases) {
        Device::setIdiom(UIUserInterfaceIdiom::Pad);
        QString error;
        EXPECT_EQ(Device::setIdiomFromArguments(c.args, &error), c.ok) << c.args.join(' ').toStdString();
        EXPECT_EQ(Device::idiom(), c.idiom);
        EXPECT_EQ(error.isEmpty(), c.ok);
    }
}

TEST(Device, ScreenAndApplicationFrames)
{
    UiFixture f(UIUserInterfaceIdiom::Phone);
    EXPECT_EQ(Device::screenBounds(), CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(Device::applicationFrame(), CGRectMake(0, 20, 320, 460));
    Device::setIdiom(UIUserInterfaceIdiom::Pad);
    Device::setOrientation(UIInterfaceOrientation::LandscapeRight);
    EXPECT_EQ(Device::screenBounds(), CGRectMake(0, 0, 1024, 768));
    EXPECT_EQ(Device::applicationFrame(), CGRectMake(0, 20, 1024, 748));
    EXPECT_EQ(Device::orientationForAspect(800, 600), UIInterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(Device::orientationForAspect(600, 800), UIInterfaceOrientation::Portrait);
}

TEST(WindowFrame, ScalesTheCanvasAndTurnsItWithTheAspect)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto root = f.screen("A");
    root->allowLandscape = true;
    Window *canvas = f.window.release();
    canvas->setRootViewController(root);
    root->view()->setBackgroundColor(Qt::white);
    WindowFrame frame(canvas);
    frame.resize(384, 512);
    frame.show();
    canvas->makeKeyAndVisible();
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->frame().size, CGSizeMake(768, 1024));   // the canvas keeps its logical size
    const QImage half = frame.grab().toImage();
    EXPECT_EQ(half.size(), QSize(384, 512));
    // Half size: the 20-point status bar is 10 pixels high, white below.
    EXPECT_EQ(QColor(half.pixel(200, 4)), QColor(Qt::black));
    EXPECT_EQ(QColor(half.pixel(200, 100)), QColor(Qt::white));

    f.log.clear();
    frame.resize(1024, 768);
    QCoreApplication::processEvents();
    EXPECT_EQ(Device::orientation(), UIInterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(canvas->frame().size, CGSizeMake(1024, 768));
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 20, 1024, 748));
    EXPECT_TRUE(f.log.contains("A.willRotate 3"));
}

// The frame opens as large as the screen's free area holds the canvas: a
// pad shrinks or grows to it, a phone grows to it, whatever the screen.
TEST(WindowFrame, OpensFillingTheScreensFreeArea)
{
    const QSize room = QGuiApplication::primaryScreen()->availableGeometry().size() - QSize(16, 48);
    for (const UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
        UiFixture f(idiom);
        const CGSize canvas = f.window->bounds().size;
        WindowFrame frame(f.window.release());
        const qreal scale = std::min(room.width() / qreal(canvas.width), room.height() / qreal(canvas.height));
        EXPECT_EQ(frame.size(), QSize(int(canvas.width * scale), int(canvas.height * scale))) << int(idiom);
        EXPECT_TRUE(frame.width() == room.width() || frame.height() == room.height()) << int(idiom);
    }
}

} // namespace
} // namespace tw::test
