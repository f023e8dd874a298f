// The screen and application frames, the presentation on a desktop screen,
// and the window frame that lays the canvas out at its size and turns it
// with its aspect.
#include "UiTestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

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

// Where the canvas opens on a desktop screen, by the area a window's
// contents may fill there: a pad at its screen's size in the area's
// orientation, cut to the area, a pixel a point; a phone upright, each
// point as many pixels as fit in quarter steps.
TEST(Device, DesktopPresentationForTheScreensFreeArea)
{
    struct Case {
        QSize area;
        UIUserInterfaceIdiom idiom;
        UIInterfaceOrientation orientation;
        CGSize canvas;
        float scale;
    };
    using enum UIUserInterfaceIdiom;
    const auto landscape = UIInterfaceOrientation::LandscapeLeft, portrait = UIInterfaceOrientation::Portrait;
    const Case cases[] = {
        {{1350, 720}, Pad, landscape, {1024, 720}, 1}, // 1366 x 768
        {{1264, 752}, Pad, landscape, {1024, 752}, 1}, // 1280 x 800
        {{1904, 1032}, Pad, landscape, {1024, 768}, 1}, // 1920 x 1080: the pad's own screen
        {{1032, 1872}, Pad, portrait, {768, 1024}, 1}, // a screen turned upright
        {{784, 552}, Pad, landscape, {784, 552}, 1}, // smaller than the pad in both ways
        {{1350, 720}, Phone, portrait, {320, 480}, 1.5},
        {{1264, 752}, Phone, portrait, {320, 480}, 1.5}, // 1.57 fits: a quarter step down
        {{1904, 1032}, Phone, portrait, {320, 480}, 2},
        {{700, 2000}, Phone, portrait, {320, 480}, 2}, // the width is what limits
        {{784, 400}, Phone, portrait, {320, 480}, 1}, // never below a pixel a point
        {{}, Pad, portrait, {768, 1024}, 1}, // no screen to fit: the device's own
    };
    for (const Case &c : cases) {
        const DesktopPresentation p = Device::desktopPresentation(c.idiom, c.area);
        const std::string name = Device::nameOfIdiom(c.idiom).toStdString() + " in " + std::to_string(c.area.width()) + " x " +
            std::to_string(c.area.height());
        EXPECT_EQ(p.orientation, c.orientation) << name;
        EXPECT_EQ(p.canvas, c.canvas) << name;
        EXPECT_FLOAT_EQ(p.scale, c.scale) << name;
        EXPECT_EQ(p.window(), QSize(int(c.canvas.width * c.scale), int(c.canvas.height * c.scale))) << name;
    }
    EXPECT_EQ(WindowFrame::contentArea(QSize(1366, 768)), QSize(1350, 720));
}

// A pad's canvas is the window: resizing lays the screens out at the new
// size, and turns them where the window changes aspect; nothing is scaled.
TEST(WindowFrame, LaysThePadsCanvasOutAtItsOwnSize)
{
    UiFixture f(UIUserInterfaceIdiom::Pad);
    auto root = f.screen("A");
    root->allowLandscape = true;
    Window *canvas = f.window.release();
    canvas->setRootViewController(root);
    root->view()->setBackgroundColor(Qt::white);
    WindowFrame frame(canvas, QSize(800, 900));
    frame.show();
    canvas->makeKeyAndVisible();
    QCoreApplication::processEvents();
    EXPECT_EQ(canvas->frame().size, CGSizeMake(800, 900));
    EXPECT_EQ(Device::screenBounds().size, CGSizeMake(800, 900));
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 20, 800, 880));
    const QImage shot = frame.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(800, 900));
    // A pixel a point: the 20-point status bar is 20 pixels high, white below.
    EXPECT_EQ(QColor(shot.pixel(400, 19)), QColor(Qt::black));
    EXPECT_EQ(QColor(shot.pixel(400, 20)), QColor(Qt::white));

    f.log.clear();
    frame.resize(1000, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(Device::orientation(), UIInterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(canvas->frame().size, CGSizeMake(1000, 700));
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 20, 1000, 680));
    EXPECT_TRUE(f.log.contains("A.willRotate 3"));

    // Wider without turning: laid out again all the same.
    frame.resize(1200, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(root->view()->frame(), CGRectMake(0, 20, 1200, 680));
}

// The frame opens as desktopPresentation says for its screen: a pad as
// large as its screen's size in the free area, a phone at its canvas's
// points (drawn larger by the application's scale), which it keeps.
TEST(WindowFrame, OpensAsThePresentationForItsScreen)
{
    const QSize area = WindowFrame::contentArea(QGuiApplication::primaryScreen());
    for (const UIUserInterfaceIdiom idiom : {UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone}) {
        UiFixture f(idiom);
        const CGSize canvas = Device::desktopPresentation(idiom, area).canvas;
        Window *window = f.window.release();
        WindowFrame frame(window);
        EXPECT_EQ(frame.size(), QSize(int(canvas.width), int(canvas.height))) << int(idiom);
        EXPECT_EQ(window->frame().size, canvas) << int(idiom);
        EXPECT_EQ(frame.minimumSize() == frame.maximumSize(), idiom == UIUserInterfaceIdiom::Phone) << int(idiom);
    }
    EXPECT_FALSE(Device::canvasSize().has_value()); // gone with its frame
}

} // namespace
} // namespace tw::test
