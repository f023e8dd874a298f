// The end of a job the real tidewren prints on Xvfb, in both idioms, to a
// raw printer port that takes the connection and never reads: a photo handed
// in on the command line, Print Settings clicked, Return pressed. SIGTERM
// (a session that logs out) then ends the program with the job cancelled and
// its pictures removed, asking nothing. A window closed with "Cancel
// printing" ends the program with the job. A window closed with "Keep
// printing" and brought back by a second launch stays after the job; one
// left hidden comes back with the result when no notification server takes
// it (the program's session bus has none). The print dialog around the job:
// its Ink Levels asked of a printer that does not answer SNMP (nothing
// listens on port 161 of its address) hold up no end of the program, and its
// preview keeps the paper's proportions in a small window.
#include "XvfbApp.h"

#include "engine/query/Snmp.h"
#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "shell/TidewrenAppDelegate.h"
#include "support/PrintCapture.h"
#include "support/SessionBus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>

#include <iostream>

using namespace tw;
using namespace tw::test;

namespace {

const QColor kPhotoColour(200, 40, 40);
// The print dialog's own dark ground.
const QColor kDialogColour(34, 34, 38);
// The ground of an alert's cancel button (platform/ui/AlertView.cpp).
const QColor kAlertCancelColour(0x4a, 0x5a, 0x7e);

// The box of a shot's pixels that pass test, within area; with minRun,
// only of those in runs of at least that many along a row (a filled area,
// not letters). Empty when none does.
QRect boxOf(const QImage &shot, const QRect &area, const std::function<bool(QRgb)> &test, int minRun = 1)
{
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    const QRect within = area & rgb.rect();
    QRect box;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        int run = 0;
        for (int x = within.left(); x <= within.right() + 1; ++x) {
            if (x <= within.right() && test(row[x])) {
                ++run;
                continue;
            }
            if (run >= minRun)
                box |= QRect(x - run, y, run, 1);
            run = 0;
        }
    }
    return box;
}

bool isColour(QRgb pixel, const QColor &colour, int tolerance)
{
    return std::abs(qRed(pixel) - colour.red()) <= tolerance && std::abs(qGreen(pixel) - colour.green()) <= tolerance &&
        std::abs(qBlue(pixel) - colour.blue()) <= tolerance;
}

// The width over the height of the preview's sheet: the light area around
// the photo, which is drawn across the middle of the white page, with the
// preview's black around the page.
double sheetAspect(const QImage &shot)
{
    const QImage rgb = shot.convertToFormat(QImage::Format_RGB32);
    const QRect photo = boxOf(
        rgb, rgb.rect(), [](QRgb p) { return isColour(p, kPhotoColour, 24); }, 20);
    if (photo.isEmpty())
        return 0;
    const auto onSheet = [&](int x, int y, bool photoToo) {
        if (!rgb.rect().contains(x, y))
            return false;
        const QRgb p = rgb.pixel(x, y);
        return qGray(p) > 128 || (photoToo && isColour(p, kPhotoColour, 24));
    };
    const int x = photo.center().x();
    int top = photo.top(), bottom = photo.bottom();
    while (onSheet(x, top - 1, true))
        --top;
    while (onSheet(x, bottom + 1, true))
        ++bottom;
    const int margin = photo.top() - 1; // a row of the page above the photo
    int left = x, right = x;
    while (onSheet(left - 1, margin, false))
        --left;
    while (onSheet(right + 1, margin, false))
        ++right;
    return double(right - left + 1) / (bottom - top + 1);
}

class XvfbJobEnding : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.started()) << bus.error().toStdString();
        printer = std::make_unique<StalledPort>(port);
        ASSERT_TRUE(printer->ok());
        UserDefaults &defaults = UserDefaults::standard();
        defaults.reload();
        defaults.setObject(QVariantList{QVariantMap{{"Host Name", "stuck"},
                                                    {"Printer Name", "Model"},
                                                    {"Printer Kind ID", 4},
                                                    {"Printer IPAddress", "127.0.0.1"},
                                                    {"Printer Colorants", 4},
                                                    {"Printer Port", 1},
                                                    {"Port9100 Number", port}}},
                           "Printers");
        defaults.setObject("stuck", "Default Printer");
        defaults.synchronize();
        QImage photo(800, 600, QImage::Format_RGB32);
        photo.fill(kPhotoColour);
        ASSERT_TRUE(photo.save(files.filePath("photo.jpg")));
    }

    // The program started with the photo and its print dialog opened.
    void openPrintSettings()
    {
        ASSERT_TRUE(app.start({files.filePath("photo.jpg")}));
        ASSERT_TRUE(app.untilShows([](const QImage &shot) { return shareOfColour(shot, kPhotoColour) > 0.02; }))
            << "the photo never showed in the picker";
        app.click(CGPointMake(app.canvas().width - 40, NavigationController::kBarHeight / 2)); // Print Settings
        ASSERT_TRUE(app.untilShows([](const QImage &shot) { return shareOfColour(shot, kDialogColour, 4) > 0.1; }))
            << "the print dialog never showed";
        ASSERT_FALSE(app.stillScreenshot().isNull());
    }

    // The print dialog opened and a job started on the printer that never reads.
    void startJob()
    {
        ASSERT_NO_FATAL_FAILURE(openPrintSettings());
        app.key("Return");
        ASSERT_TRUE(app.process().waitForOutput("Job: kind 4")) << app.process().output().constData();
    }

    // Closes the window as a window manager does; the question comes.
    void closeWhilePrinting()
    {
        const QImage printing = app.stillScreenshot();
        app.closeWindow();
        ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return differingShare(shot, printing) > 0.05; }))
            << "closing the window asked nothing";
        ASSERT_FALSE(app.stillScreenshot().isNull());
    }

    // Closes the window as a window manager does and answers "Keep printing"
    // (Return) to the question: the window goes, the program stays.
    void closeAndKeepPrinting()
    {
        ASSERT_NO_FATAL_FAILURE(closeWhilePrinting());
        app.key("Return");
        ASSERT_TRUE(pollUntil([&] { return !app.windowShown(); })) << "the window stayed";
        EXPECT_EQ(app.process().process().state(), QProcess::Running);
    }

    // The printer goes away: the job fails (its connection is reset).
    void endJob()
    {
        printer.reset();
        ASSERT_TRUE(app.process().waitForOutput("Job ended")) << app.process().output().constData();
    }

    SessionBusPeer bus; // with no notification server
    int port = closedPort(PortRange::Raw);
    std::unique_ptr<StalledPort> printer;
    QTemporaryDir files;
    XvfbApp app{GetParam()};
};

} // namespace

TEST_P(XvfbJobEnding, SigtermEndsTheProgramWithTheJobCancelled)
{
    ASSERT_NO_FATAL_FAILURE(startJob());
    ASSERT_TRUE(app.process().terminate()) << "the program did not end: " << app.process().output().constData();
    const QProcess &process = app.process().process();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // Cancelled: once its first page has begun (-1), or before it, which the
    // engine counts as a start that failed (-3) and says so. The signal may
    // come while the printer is still being reached.
    const QByteArray output = app.process().output();
    EXPECT_TRUE(output.contains("Job ended: result -1") || output.contains("Job failed (-3): cancelled before the first page"))
        << output.constData();
    EXPECT_TRUE(QDir(AppHome::libraryPreferences() + "/Images").isEmpty(QDir::Files));
}

// A person who closes the window and cancels the job asks the program to
// end: the job is cancelled and the program ends with it, within the grace
// it gives a job to stop, telling nothing more.
TEST_P(XvfbJobEnding, CancelPrintingOnCloseEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(startJob());
    ASSERT_NO_FATAL_FAILURE(closeWhilePrinting());
    const QImage question = app.screenshot();
    const QRect cancel = boxOf(
        question, question.rect(), [](QRgb p) { return isColour(p, kAlertCancelColour, 2); }, 20);
    ASSERT_FALSE(cancel.isEmpty()) << "no Cancel printing button";
    app.click(CGPointMake(cancel.center().x() / app.scale(), cancel.center().y() / app.scale()));
    ASSERT_TRUE(app.process().waitForOutput("Job ended: result -1")) << app.process().output().constData();
    const QProcess &process = app.process().process();
    ASSERT_TRUE(app.process().process().waitForFinished(TidewrenAppDelegate::kEndingGraceMs))
        << "the program went on after the job: " << app.process().output().constData();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(QDir(AppHome::libraryPreferences() + "/Images").isEmpty(QDir::Files));
}

// Ink Levels asked of a printer that does not answer SNMP, and put away
// before its answer could come: SIGTERM then ends the program well before
// the question's own time-out would have (one exchange's tries already
// take longer), since nobody waits for the answer any more.
TEST_P(XvfbJobEnding, InkLevelsOfASilentPrinterHoldUpNoEnd)
{
    UserDefaults &defaults = UserDefaults::standard();
    QVariantMap record = defaults.arrayForKey("Printers").value(0).toMap();
    record.insert("Can Supplies Status", true);
    defaults.setObject(QVariantList{record}, "Printers");
    defaults.synchronize();
    ASSERT_NO_FATAL_FAILURE(openPrintSettings());
    const QImage dialog = app.stillScreenshot();
    // Ink Levels, the one button of the tool bar along the bottom, in its middle.
    app.click(CGPointMake(app.canvas().width / 2, app.canvas().height - NavigationController::kBarHeight / 2));
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return differingShare(shot, dialog) > 0.2; }))
        << "Ink Levels showed nothing";
    // Escape puts the levels away while they are still being read (their
    // wheel turns: the screen is never still), again until they have gone
    // (a key may come before the sheet takes keys).
    const auto back = [&](const QImage &shot) { return differingShare(shot, dialog) < 0.02; };
    bool gone = false;
    for (int press = 0; press < 5 && !gone; ++press) {
        app.key("Escape");
        gone = app.untilShows(back, 3000);
    }
    ASSERT_TRUE(gone) << "the ink levels did not go";
    const SnmpOptions snmp;
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(app.process().terminate(snmp.tries * snmp.tryTimeoutMs))
        << "the program waited for the printer: " << app.process().output().constData();
    std::cout << "the program ended " << ending.elapsed() << " ms after SIGTERM" << std::endl;
    EXPECT_EQ(app.process().process().exitCode(), 0);
}

// The preview's sheet keeps the paper's proportions when the window is made
// small (the pad's 768 x 576), as at the size it opened at. A phone's canvas,
// and its preview, keep their points in a window of any size.
class XvfbPadWindow : public XvfbJobEnding {};

TEST_P(XvfbPadWindow, PreviewKeepsThePapersProportionsInASmallWindow)
{
    ASSERT_NO_FATAL_FAILURE(openPrintSettings());
    const double opened = sheetAspect(app.stillScreenshot());
    ASSERT_GT(opened, 0) << "no preview sheet";
    app.resize(QSize(768, 576));
    ASSERT_EQ(app.windowGeometry().size(), QSize(768, 576));
    const QImage small = app.stillScreenshot();
    ASSERT_FALSE(small.isNull());
    EXPECT_NEAR(sheetAspect(small), opened, opened * 0.04) << "opened at " << opened;
}

TEST_P(XvfbJobEnding, AWindowBroughtBackDuringAKeptJobStaysAfterTheJob)
{
    ASSERT_NO_FATAL_FAILURE(startJob());
    ASSERT_NO_FATAL_FAILURE(closeAndKeepPrinting());
    // A second launch brings the window back.
    app.runOnDisplay(builtProgram(TIDEWREN_BINARY), {});
    ASSERT_TRUE(pollUntil([&] { return app.windowShown(); })) << "the second launch did not bring the window back";
    const QImage printing = app.stillScreenshot();
    ASSERT_NO_FATAL_FAILURE(endJob());
    // The dialog's alert tells the failure; answered, the window stays.
    QImage alert;
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return differingShare(shot, printing) > 0.02; }, workWaitMs(), &alert));
    alert = app.stillScreenshot();
    app.key("Return");
    ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return differingShare(shot, alert) > 0.02; }))
        << "the window did not take the answer";
    EXPECT_TRUE(app.windowShown());
    EXPECT_EQ(app.process().process().state(), QProcess::Running) << app.process().output().constData();
}

TEST_P(XvfbJobEnding, AKeptJobsResultComesBackInTheWindowWithoutANotificationServer)
{
    ASSERT_NO_FATAL_FAILURE(startJob());
    ASSERT_NO_FATAL_FAILURE(closeAndKeepPrinting());
    ASSERT_NO_FATAL_FAILURE(endJob());
    ASSERT_TRUE(pollUntil([&] { return app.windowShown() || app.process().process().state() != QProcess::Running; }));
    EXPECT_TRUE(app.windowShown()) << "the result was shown nowhere: " << app.process().output().constData();
    EXPECT_EQ(app.process().process().state(), QProcess::Running);
}

INSTANTIATE_TEST_SUITE_P(Idioms, XvfbJobEnding, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
INSTANTIATE_TEST_SUITE_P(Idioms, XvfbPadWindow, testing::Values(UIUserInterfaceIdiom::Pad), [](const auto &) { return "Pad"; });
