// The end of a job the real tidewren prints on Xvfb, in both idioms, to a
// raw printer port that takes the connection and never reads: a photo handed
// in on the command line, Print Settings clicked, Return pressed. SIGTERM
// (a session that logs out) then ends the program with the job cancelled and
// its pictures removed, asking nothing. A window closed with "Keep printing"
// and brought back by a second launch stays after the job; one left hidden
// comes back with the result when no notification server takes it (the
// program's session bus has none).
#include "XvfbApp.h"

#include "platform/core/AppHome.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "support/PrintCapture.h"
#include "support/SessionBus.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

using namespace tw;
using namespace tw::test;

namespace {

const QColor kPhotoColour(200, 40, 40);
// The print dialog's own dark ground.
const QColor kDialogColour(34, 34, 38);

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

    // The program started with the photo, its print dialog opened and a
    // job started on the printer that never reads.
    void startJob()
    {
        ASSERT_TRUE(app.start({files.filePath("photo.jpg")}));
        ASSERT_TRUE(app.untilShows([](const QImage &shot) { return shareOfColour(shot, kPhotoColour) > 0.02; }))
            << "the photo never showed in the picker";
        app.click(CGPointMake(app.canvas().width - 40, NavigationController::kBarHeight / 2)); // Print Settings
        ASSERT_TRUE(app.untilShows([](const QImage &shot) { return shareOfColour(shot, kDialogColour, 4) > 0.1; }))
            << "the print dialog never showed";
        ASSERT_FALSE(app.stillScreenshot().isNull());
        app.key("Return");
        ASSERT_TRUE(app.process().waitForOutput("Job: kind 4")) << app.process().output().constData();
    }

    // Closes the window as a window manager does and answers "Keep printing"
    // (Return) to the question: the window goes, the program stays.
    void closeAndKeepPrinting()
    {
        const QImage printing = app.stillScreenshot();
        app.closeWindow();
        ASSERT_TRUE(app.untilShows([&](const QImage &shot) { return differingShare(shot, printing) > 0.05; }))
            << "closing the window asked nothing";
        ASSERT_FALSE(app.stillScreenshot().isNull());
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
    EXPECT_TRUE(app.process().output().contains("Job ended: result -1")) << app.process().output().constData();
    EXPECT_TRUE(QDir(AppHome::libraryPreferences() + "/Images").isEmpty(QDir::Files));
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
