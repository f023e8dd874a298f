// The busy overlay, the text-entry alert and the info bar's shade: their
// drawing, their geometry, the alert's one answer and its bounce.
#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/GradientView.h"
#include "shell/QMTextAlertView.h"
#include "platform/ui/UiTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>

using namespace tw;

namespace {

// A view's drawRect in a premultiplied ARGB bitmap, y down as views draw.
QImage drawn(View &view)
{
    const CGSize size = view.bounds().size;
    QImage image(int(size.width), int(size.height), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The context draws straight into the image's own memory; the inner scope ends it before
        // the image is returned.
        auto ctx = CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()),
                                           PixelFormat::ARGBPremultiplied32);
        // Bitmap contexts count y upwards from the bottom. The shift and the flip turn y into
        // height - y, so in a panel 120 high the view's row 0 lands at 120, the top edge.
        ctx->translateCTM(0, float(image.height()));
        ctx->scaleCTM(1, -1);
        view.drawRect(*ctx, view.bounds());
    }
    return image;
}

bool rowHasWhite(const QImage &image, int y)
{
    // pixel() hands back the stored premultiplied channels, so the half-covered edge of a white
    // letter (about 128) stays under 200 and only solid strokes count.
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = QColor::fromRgba(image.pixel(x, y));
        if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
            return true;
    }
    return false;
}

// The length of the transformed x axis, which a rotation leaves alone: a = 0, b = 0.82 still gives
// 0.82.
float scaleOf(const CGAffineTransform &t) { return std::sqrt(t.a * t.a + t.b * t.b); }

// Keeps each answer in a list, so a second one would show up as an extra element, and copies the
// typed text during the call, while the alert still exists. An alert without fields has no
// textField(), hence the check.
class Answers : public QObject, public QMTextAlertViewDelegate {
public:
    QList<int> buttons;
    QString typed;
    void qMTextAlertView(QMTextAlertView *alert, int index) override
    {
        buttons.append(index);
        if (alert->textField())
            typed = alert->textField()->text();
    }
};

} // namespace

TEST(BusyOverlay, RoundedPanelWithTransparentCornersAndSeventyPercentBlack)
{
    ActivityBGView panel(CGRectMake(0, 0, 150, 120));
    const QImage plain = drawn(panel);
    for (QPoint corner : {QPoint(0, 0), QPoint(149, 0), QPoint(0, 119), QPoint(149, 119), QPoint(1, 1)})
        EXPECT_EQ(qAlpha(plain.pixel(corner)), 0) << corner.x() << "," << corner.y();
    EXPECT_NEAR(qAlpha(plain.pixel(75, 60)), 178, 1); // 0.7 of 255
    EXPECT_EQ(qRed(plain.pixel(75, 60)), 0);
    EXPECT_NEAR(qAlpha(plain.pixel(10, 0)), 178, 1); // the straight edge starts 10 points in
    EXPECT_FALSE(rowHasWhite(plain, 60)); // no message, no text

    panel.setBgColor(QColor::fromRgbF(0, 0.1f, 0.4f, 0.7f));
    // Blue is stored multiplied by alpha: 0.4 * 0.7 * 255 is about 71, where the plain colour
    // would give 102.
    EXPECT_NEAR(qBlue(drawn(panel).pixel(75, 60)), int(0.4 * 0.7 * 255), 2);
}

TEST(BusyOverlay, LongMessageStaysOnOneLineWithAnEllipsis)
{
    ActivityBGView panel(CGRectMake(0, 0, 150, 80));
    const QString message = QStringLiteral("A message far too wide for a panel of this size");
    panel.setMessage(message);
    const QImage image = drawn(panel);
    // The band: 20 points from (80 - 17) / 2 down; no white above it, and no
    // second line below it (descenders may reach a little past the band).
    const int top = int((80 - 17) / 2.0f);
    bool inside = false;
    for (int y = 0; y < 80; ++y) {
        // With top at 31, rows 31 to 50 must hold some white, rows 51 to 55 are left open for
        // descenders, and rows 0 to 30 and 56 to 79 must have none.
        if (y >= top && y < top + 20) {
            inside = inside || rowHasWhite(image, y);
        } else if (y < top || y > top + 24) {
            EXPECT_FALSE(rowHasWhite(image, y)) << "row " << y;
        }
    }
    EXPECT_TRUE(inside);
    // White pixels cannot tell how the text was cut, so the same message is laid out again at 17
    // points in a box of 150 by 20, and the single line must end in the ellipsis character.
    const QStringList lines =
        textLines(message, UIFont::systemFontOfSize(17), CGSizeMake(150, 20), UILineBreakMode::TailTruncation);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().endsWith(QChar(0x2026))) << lines.first().toStdString();
}

TEST(Gradient, RowsRunFromMidGreyToBlack)
{
    // The expected values follow 0.5 - 0.02 * row, held at 0 from row 25 on; row 40 would
    // otherwise come out at -0.3.
    EXPECT_FLOAT_EQ(GradientView::greyOfRow(0), 0.5f);
    EXPECT_FLOAT_EQ(GradientView::greyOfRow(10), 0.3f);
    EXPECT_FLOAT_EQ(GradientView::greyOfRow(25), 0);
    EXPECT_FLOAT_EQ(GradientView::greyOfRow(40), 0);
    GradientView bar(CGRectMake(0, 0, 320, 44));
    const QImage image = drawn(bar);
    // Grey 0.5 is 127.5 of 255, so either rounding passes.
    EXPECT_NEAR(qRed(image.pixel(100, 0)), 128, 1);
    EXPECT_EQ(qRed(image.pixel(100, 30)), 0);
    EXPECT_EQ(qAlpha(image.pixel(100, 43)), 255);
}

// Holds nothing itself; it only carries the idiom, from which each test builds its own UiFixture.
class TextAlertTest : public testing::TestWithParam<UIUserInterfaceIdiom> {};

TEST_P(TextAlertTest, FieldsAndButtonsByCount)
{
    test::UiFixture ui(GetParam());
    // Each field adds 38 points: the height goes 141, 179, 217 and the buttons stay 14 above it
    // (141 - 127). Counts outside 0 to 2, here 3 and -1, give the layout without fields.
    const struct {
        int count;
        float height, buttonsTop;
        int fields;
    } cases[] = {{0, 141, 127, 0}, {1, 179, 165, 1}, {2, 217, 203, 2}, {3, 141, 127, 0}, {-1, 141, 127, 0}};
    for (const auto &c : cases) {
        QMTextAlertView alert(QStringLiteral("Title"), QStringLiteral("Message"), nullptr, QStringLiteral("Cancel"),
                              QStringLiteral("OK"), c.count);
        const CGRect container = alert.container()->frame();
        const float y = GetParam() == UIUserInterfaceIdiom::Pad ? 200 : 100;
        // The container is larger than the panel by 30 points on every side: 340 wide for a panel
        // of 280, and c.height + 60 high.
        EXPECT_EQ(container, CGRectMake(550, y, 340, c.height + 60)) << c.count;
        // The two buttons span 37 to 163 and 177 to 303, which leaves 37 points at either side of
        // the 340 and a gap of 14.
        EXPECT_EQ(alert.buttonAtIndex(0)->frame(), CGRectMake(37, c.buttonsTop, 126, 37)) << c.count;
        EXPECT_EQ(alert.buttonAtIndex(1)->frame(), CGRectMake(177, c.buttonsTop, 126, 37)) << c.count;
        EXPECT_EQ(alert.textField() != nullptr, c.fields >= 1) << c.count;
        EXPECT_EQ(alert.textField2() != nullptr, c.fields == 2) << c.count;
        if (c.fields >= 1) {
            EXPECT_EQ(alert.textField()->frame(), CGRectMake(37, 125, 266, 31));
        }
        if (c.fields == 2) {
            EXPECT_EQ(alert.textField2()->frame(), CGRectMake(37, 163, 266, 31));
        }
        // The panel sits at (20, 30) on phone and (244, 130) on pad in the window.
        const CGRect frame = alert.frame();
        // Adding the 30-point margin gives the visible panel's corner. On the phone 550 + 30 and
        // 100 + 30 must come to (20, 30), so the alert's own frame starts at (-560, -100).
        const CGPoint panel = CGPointMake(frame.origin.x + container.origin.x + 30, frame.origin.y + container.origin.y + 30);
        EXPECT_EQ(panel, GetParam() == UIUserInterfaceIdiom::Pad ? CGPointMake(244, 130) : CGPointMake(20, 30));
    }
}

TEST_P(TextAlertTest, BouncesThenFocusesAndAnswersOnce)
{
    test::UiFixture ui(GetParam());
    ui.window->makeKeyAndVisible();
    Answers answers;
    auto *alert = new QMTextAlertView(QStringLiteral("Folder"), QStringLiteral("Name of the folder"), &answers,
                                      QStringLiteral("Cancel"), QStringLiteral("OK"), 1);
    // The test never deletes the alert itself; the guard turns null once the alert has been
    // destroyed.
    QPointer<QMTextAlertView> guard(alert);
    alert->show();
    EXPECT_EQ(alert->superview(), ui.window.get());
    EXPECT_FLOAT_EQ(alert->container()->alpha(), 0);
    // After the 0.4 s fade the panel shows at 82 % and at once swells
    // toward full size; every 0.08 s it turns; the keyboard comes last.
    ui.clock->advance(399);
    EXPECT_FLOAT_EQ(alert->container()->alpha(), 0);
    ui.clock->advance(1);
    EXPECT_FLOAT_EQ(alert->container()->alpha(), 1);
    // Read at 400, 480 and 560 ms after show(). The field must not take the keyboard at any of
    // these, only at 640 ms, when the panel rests at full size.
    const float steps[] = {1.0f, 0.82f, 1.0f};
    for (float scale : steps) {
        EXPECT_NEAR(scaleOf(alert->container()->transform()), scale, 1e-4);
        EXPECT_FALSE(alert->textField()->isFirstResponder());
        ui.clock->advance(80);
    }
    EXPECT_NEAR(scaleOf(alert->container()->transform()), 1.0f, 1e-4);
    EXPECT_TRUE(alert->textField()->isFirstResponder());

    alert->textField()->setText(QStringLiteral("Receipts"));
    alert->doButton(alert->buttonAtIndex(1));
    alert->doButton(alert->buttonAtIndex(0)); // a second press on the way out does nothing
    EXPECT_EQ(answers.buttons, QList<int>({1}));
    EXPECT_EQ(answers.typed, QStringLiteral("Receipts"));
    EXPECT_EQ(alert->superview(), nullptr);
    // deleteLater() waits for an event loop, which this test does not run, so the deferred delete
    // is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
}

TEST_P(TextAlertTest, AGoneOrSilentDelegateStillLetsTheAlertGo)
{
    test::UiFixture ui(GetParam());
    auto answers = std::make_unique<Answers>();
    auto *alert = new QMTextAlertView(QStringLiteral("Password"), QString(), answers.get(), QStringLiteral("Cancel"),
                                      QStringLiteral("OK"), 2);
    alert->show();
    answers.reset(); // the screen that asked has gone
    // The alert still holds what it was given as delegate, now destroyed; the press must close the
    // alert without calling it.
    alert->doButton(alert->buttonAtIndex(0));
    EXPECT_EQ(alert->superview(), nullptr);

    // A plain QObject does not implement the delegate interface, so there is nobody to tell. Its
    // parent is the first alert, which has left the window but still exists because no deferred
    // delete has been delivered; delivering one before this line would leave a dangling parent.
    auto *silent = new QMTextAlertView(QStringLiteral("Note"), QString(), new QObject(alert), QStringLiteral("Cancel"),
                                       QStringLiteral("OK"), 0);
    silent->show();
    silent->doButton(silent->buttonAtIndex(1));
    EXPECT_EQ(silent->superview(), nullptr);
}

TEST_P(TextAlertTest, TurnsWithTheWindowWhileShownAndKeepsItsLayout)
{
    test::UiFixture ui(GetParam());
    ui.window->makeKeyAndVisible();
    auto *alert = new QMTextAlertView(QStringLiteral("Folder"), QStringLiteral("Name"), nullptr, QStringLiteral("Cancel"),
                                      QStringLiteral("OK"), 1);
    QPointer<QMTextAlertView> guard(alert);
    alert->show();
    ui.settle();
    // Reference frames, taken before any turn.
    const CGRect container = alert->container()->frame();
    const CGRect field = alert->textField()->frame();
    // One list serves both idioms. Each entry is the full transform for that orientation, and the
    // closing Portrait must be the identity again, which would fail if turns added up.
    const struct {
        UIInterfaceOrientation to;
        CGAffineTransform transform;
    } turns[] = {
        {UIInterfaceOrientation::LandscapeRight, {0, -1, 1, 0, 106, 208}},
        {UIInterfaceOrientation::PortraitUpsideDown, {-1, 0, 0, -1, 0, 208}},
        {UIInterfaceOrientation::LandscapeLeft, {0, 1, -1, 0, -106, 208}},
        {UIInterfaceOrientation::Portrait, {1, 0, 0, 1, 0, 0}},
    };
    for (const auto &turn : turns) {
        ASSERT_TRUE(ui.window->setInterfaceOrientation(turn.to)) << int(turn.to);
        const CGAffineTransform t = alert->transform();
        const float got[] = {t.a, t.b, t.c, t.d, t.tx, t.ty};
        const float want[] = {turn.transform.a, turn.transform.b,  turn.transform.c,
                              turn.transform.d, turn.transform.tx, turn.transform.ty};
        // Compared with a tolerance, since sines and cosines in float need not come out as exact 0
        // and 1.
        for (int i = 0; i < 6; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-4) << int(turn.to) << " element " << i;
        // These frames are in the coordinates of their parents, so turning the alert as a whole
        // must leave them as they were.
        EXPECT_EQ(alert->container()->frame(), container);
        EXPECT_EQ(alert->textField()->frame(), field);
    }

    // Once answered the alert is gone and a later turn does not reach it.
    alert->doButton(alert->buttonAtIndex(0));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An ASSERT, because the turn below proves something only if the alert has really been
    // destroyed by then.
    ASSERT_TRUE(guard.isNull());
    EXPECT_TRUE(ui.window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
}

TEST_P(TextAlertTest, PanelDrawingHasItsBodyGlossAndBorder)
{
    test::UiFixture ui(GetParam());
    QMTextAlertView alert(QStringLiteral("T"), QString(), nullptr, QStringLiteral("Cancel"), QStringLiteral("OK"), 0);
    // Only the container's own drawRect runs, so the buttons and labels on it are not in the
    // picture. With no fields the panel covers x 30 to 310 and y 30 to 171.
    const QImage image = drawn(*alert.container());
    EXPECT_EQ(qAlpha(image.pixel(5, 5)), 0); // outside the panel
    EXPECT_EQ(qAlpha(image.pixel(31, 31)), 0); // the rounded corner
    // Column 170 is the middle of the 340 points, and row 150 lies well below the gloss.
    const QColor body = QColor::fromRgba(image.pixel(170, 150));
    EXPECT_NEAR(body.alphaF(), 0.8, 0.01);
    const QColor gloss = QColor::fromRgba(image.pixel(170, 33));
    EXPECT_GT(gloss.red(), body.red() + 40); // white bands at the top
    // One point inside the left edge at x = 30, far enough down to miss the rounded corner.
    const QColor border = QColor::fromRgba(image.pixel(31, 100));
    EXPECT_GT(border.blue(), 200);
}

// GoogleTest puts the returned name into the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Idioms, TextAlertTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return Device::nameOfIdiom(info.param).toStdString(); });
