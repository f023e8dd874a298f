// The print dialog on screen (offscreen), in both idioms: the print road
// through a stand-in engine and through the real engine to loopback
// listeners read back by Ghostscript, the preview, the options and the
// layout per kind of printer.
#include "engine/job/PrintResult.h"
#include "engine/job/PrinterKind.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/UiTestSupport.h"
#include "printdialog/PrintViewController.h"
#include "printdialog/PageSelectViewController.h"
#include "printdialog/PrinterViewCell.h"
#include "printdialog/SelectMediaController.h"
#include "printdialog/SelectPrinterViewController.h"
#include "printdialog/SuppliesView.h"
#include "support/ClickDriver.h"
#include "support/PrintCapture.h"
#include "support/RecordingClock.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QDir>
#include <QListWidget>
#include <QPainter>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <optional>
#include <thread>

using namespace tw;
using tw::test::runEventsUntil;

namespace {

// Drives a real PrintViewController with clicks, keys and a clock moved by hand, then reads back
// its labels, alerts, stored records and the parameters of its jobs. The fixture makes a window, a
// clicker and a defaults file for each test; a test stores its printers first and then opens the
// dialog, which reads them through a borrowed pointer. With the scripted engine, Print lands in
// doPrint and the test ends the job through finish, then runs events until the overlay has gone.
// The other print tests use the real engine against a local listener or a peer process.
const auto idioms = testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad);

// An engine the test drives: it keeps the parameters of each job and ends
// a job when told.
class ScriptedEngine : public PrintEngine {
public:
    // Records the job and drops the renderer and the callback, so no page is drawn. A refused job
    // is recorded too: jobs counts attempts, not accepted starts.
    bool doPrint(QVariantMap params, oKarunDraw *, DrawCallback) override
    {
        jobs << params;
        return accept;
    }
    float pageProgress() const override { return progress; }
    int printPageNumber() const override { return pagesBegun; }
    float jobProgress() const override { return band; }
    void printCancel() override { ++cancels; }
    // Kind 10 is refused whatever the flag says; the other kinds are accepted.
    bool canPrintKind(int kind, bool) const override { return kind != 10; }
    // finish posts with this same pointer, so an observer that listens for the engine's sender
    // gets the result.
    const void *sender() const override { return this; }
    void finish(int result) { NotificationCenter::defaultCenter().post(oKarunCompleteNotification, this, result); }

    QList<QVariantMap> jobs;
    bool accept = true;
    // At -1 the dialog's timer shows "Connecting…"; a test that sets 0.5 moves it on to
    // "Printing…".
    float progress = -1, band = 0;
    int pagesBegun = 0, cancels = 0;
};

// Describes a colour printer with its duplex switch on, at the loopback address. The host name
// doubles as the identity: "Default Printer" and the saved print settings refer to it. Tests
// overwrite single entries to get other printers.
QVariantMap printerRecord(const QString &name, int kind, int port = 9100)
{
    return {{"Host Name", name},       {"Printer Name", "Model"},
            {"Printer Kind ID", kind}, {"Printer IPAddress", "127.0.0.1"},
            {"Printer Colorants", 4},  {"Printer Media Path Bool", true},
            {"Printer Port", 1},       {"Port9100 Number", port}};
}

// Each photo gets a small picture of the same colour. The photos are later asked for by number in
// the order they were added, so two colours go with the images "0" and "1".
std::shared_ptr<TmpFileManager> photos(const QList<QColor> &colours)
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    for (const QColor &c : colours) {
        QImage img(400, 300, QImage::Format_RGB32);
        img.fill(c);
        store->addImage(UIImage(img), UIImage(img.scaled(188, 141)));
    }
    return store;
}

// A photo whose left half is red and right half blue, with a green small preview picture.
std::shared_ptr<TmpFileManager> twoColourPhoto()
{
    auto store = std::make_shared<TmpFileManager>();
    store->prepare();
    // 1600 by 1200 and 188 by 141 are both 4 to 3, so the small picture and the photo fill the
    // same rectangle in the preview.
    QImage photo(1600, 1200, QImage::Format_RGB32);
    photo.fill(QColor(200, 30, 40));
    // The painter is a temporary and ends with this statement, so the drawing is finished before
    // the store gets the image.
    QPainter(&photo).fillRect(800, 0, 800, 1200, QColor(30, 40, 200));
    QImage small(188, 141, QImage::Format_RGB32);
    // Green appears nowhere in the photo, so one pixel tells which of the two pictures was drawn.
    small.fill(QColor(30, 160, 60));
    store->addImage(UIImage(photo), UIImage(small));
    return store;
}

bool near(QRgb p, QColor c)
{
    // The three channel differences are added up: (206, 35, 45) against (200, 30, 40) gives 16 and
    // passes, while 10 off in two channels gives 20 and fails.
    return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue()) < 20;
}

// The columns the picture covers on the middle row: neither page white nor view black.
std::pair<int, int> pictureColumns(const QImage &image)
{
    const int y = image.height() / 2;
    // Both stay -1 when the row holds no picture, so the width comes out as 0.
    int first = -1, last = -1;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb p = image.pixel(x, y);
        // Compared exactly, so the picture itself must not have pure white or black at its edges;
        // the colours used in these tests are neither.
        if (p != qRgb(255, 255, 255) && p != qRgb(0, 0, 0)) {
            first = first < 0 ? x : first;
            last = x;
        }
    }
    return {first, last};
}

// The decoding of the enlarged preview held until released.
struct HeldDecoder {
    // Atomic because the test sets release on the main thread while the decode polls it elsewhere.
    // On the main thread the wait would block the events that let the test go on.
    std::atomic<bool> release{false};
    std::atomic<int> done{0};
    void install(PreviewDecoder &decoder)
    {
        // The function keeps a pointer to this holder, so the holder must live as long as a decode
        // can run. The tests see their held decodes through before they return.
        decoder.setDecoder([this](const PreviewDecoder::PictureDecode &d) {
            while (!release)
                QThread::msleep(5);
            const UIImage image = d.decode();
            // Counted after decoding but before the image is handed back: done tells that the
            // decode ended, not that the dialog has received the result.
            ++done;
            return image;
        });
    }
};

// The dialog pushed in a window of the idiom, with printers of its own.
class PrintDialogTest : public testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        ui = std::make_unique<test::UiFixture>(GetParam());
        person = std::make_unique<test::ClickDriver>(&ui->clock.clock());
        // The running number gives each test a defaults file of its own, so settings saved by one
        // test do not show up in the next.
        defaults =
            std::make_unique<UserDefaults>(QDir(test::tidewrenHome()).filePath(QStringLiteral("dialog-%1.plist").arg(++counter)));
    }
    void TearDown() override
    {
        // Alerts are put away first, while the dialog they report to is still there, and without
        // animation so nothing is left running.
        for (AlertView *a : AlertView::visibleAlerts())
            a->dismissWithClickedButtonIndex(0, false);
        // This only drops the fixture's share; the navigation controller and the window hold the
        // dialog too, until they go below. The clicker uses the window fixture's clock and so goes
        // before it. The defaults outlive them all, since the dialog has just a raw pointer to
        // them.
        dialog.reset();
        nav.reset();
        person.reset();
        ui.reset();
    }

    void setPrinters(const QVariantList &records)
    {
        defaults->setObject(records, "Printers");
        // The first record becomes the default printer. A test that wants another one sets
        // "Default Printer" again before it opens the dialog.
        defaults->setObject(records.value(0).toMap().value("Host Name"), "Default Printer");
    }
    // Content handed over as a content source does, then pushed.
    void open(std::shared_ptr<PrintEngine> engine, unsigned mode, std::shared_ptr<TmpFileManager> store, QStringList images)
    {
        // Tests that loop call this again and again: the new dialog takes the place of the old one
        // in the same window.
        dialog = std::make_shared<PrintViewController>(std::move(engine), defaults.get());
        dialog->setTmpFile(std::move(store));
        dialog->setImages(images);
        dialog->setMode(mode);
        // Comes after the store, the images and the mode are set, so the dialog is built from all
        // three at once.
        dialog->reload();
        nav = std::make_shared<NavigationController>(dialog);
        ui->window->setRootViewController(nav);
        ui->window->makeKeyAndVisible();
        ui->settle();
    }
    void openScripted(unsigned mode = 2, int kind = 4, bool supplies = false)
    {
        QVariantMap record = printerRecord("office", kind);
        record["Can Supplies Status"] = supplies;
        setPrinters({record});
        engine = std::make_shared<ScriptedEngine>();
        open(engine, mode, photos({Qt::red, Qt::blue}), {"0", "1"});
    }
    // One second is enough for the overlay's progress timer to run and read the engine's progress.
    void tick() { ui->clock->advance(1000); }
    // One two-colour photo, its enlarged preview decoded by the held decoder.
    void openTwoColourPhoto(HeldDecoder &held)
    {
        setPrinters({printerRecord("office", 4)});
        engine = std::make_shared<ScriptedEngine>();
        open(engine, 2, twoColourPhoto(), {"0"});
        // The decoder belongs to the dialog, so it can be replaced only once that exists, and it
        // must be in place before the first tap enlarges the preview.
        held.install(dialog->previewDecoder());
    }
    bool overlayShown() const { return !dialog->printingView()->isHidden(); }
    // The date stays null while a reading runs. A failed reading with known levels sets it as
    // well, so this means finished, not successful.
    bool suppliesRead() const { return dialog->suppliesView() && !dialog->suppliesView()->date().isNull(); }
    // Closes the supplies view as its user does: Done on a pad, a touch on a
    // phone, or Escape on either.
    void closeSupplies(bool byEscape = false)
    {
        if (byEscape) {
            person->key(Qt::Key_Escape);
        } else if (Device::isPad()) {
            // On a pad the supplies sit in a navigation controller of their own, presented over
            // the dialog; this local name hides the fixture's nav.
            auto *nav = dynamic_cast<NavigationController *>(dialog->presentedViewController());
            ASSERT_NE(nav, nullptr);
            ASSERT_TRUE(person->tap(nav->topViewController()->navigationItem().rightBarButtonItem()->title()));
        } else {
            ASSERT_TRUE(person->tap(dialog->suppliesView()));
        }
        // Waits for both the view's deletion and the end of the presentation. Each pass also moves
        // the manual clock, which otherwise stands still and would hold up timed steps of the
        // closing.
        ASSERT_TRUE(runEventsUntil([&] {
            tick();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the view deletes itself later
            return !dialog->suppliesView() && !dialog->presentedViewController();
        }));
    }
    // Picks a row of a picker as a person does: a click on its title in its wheel.
    void pickRow(PickerView *picker, int row, int component)
    {
        QListWidget *wheel = picker->wheel(component);
        ASSERT_NE(wheel, nullptr);
        // Qt returns null for an item past the end, and the next line uses the item at once.
        ASSERT_LT(row, wheel->count());
        ASSERT_TRUE(person->tap(wheel->item(row)->text(), wheel));
        ASSERT_EQ(picker->selectedRowInComponent(component), row);
    }
    // Starts the job with the Print button.
    void tapPrint() { ASSERT_TRUE(person->tap(dialog->printButton()->title())); }
    // Index 0 is the button that gives up; index 1 is Retry or Continue where the alert offers it.
    // A failed ASSERT leaves only this helper, so the test itself runs on after it.
    void answerAlert(int index)
    {
        ASSERT_NE(dialog->alertView(), nullptr);
        QAbstractButton *button = dialog->alertView()->buttonAtIndex(index);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(person->tap(button));
    }

    // Shared by all tests of the run and never reset, which keeps the file names apart.
    static inline int counter = 0;
    std::unique_ptr<test::UiFixture> ui;
    std::unique_ptr<test::ClickDriver> person;
    std::unique_ptr<UserDefaults> defaults;
    // Stays null in the tests that use the real engine; those keep their engine elsewhere.
    std::shared_ptr<ScriptedEngine> engine;
    std::shared_ptr<PrintViewController> dialog;
    std::shared_ptr<NavigationController> nav;
};

} // namespace

TEST_P(PrintDialogTest, OverlayFollowsTheJobAndCountsRangeTimesCopies)
{
    openScripted();
    // Pages 1 to 2 in 2 copies make (2 - 1 + 1) * 2 = 4 pages, the total the counter shows later.
    dialog->setPageRange(1, 2, 2);
    tapPrint();
    ASSERT_EQ(engine->jobs.size(), 1);
    EXPECT_TRUE(overlayShown());
    EXPECT_FALSE(dialog->printButton()->isEnabled());
    EXPECT_EQ(dialog->printStatus()->text(), "Printing…");
    EXPECT_EQ(dialog->pageNumberLabel()->text(), ""); // no page counter before the printer takes the job
    tick();
    EXPECT_EQ(dialog->printStatus()->text(), "Connecting…");
    EXPECT_EQ(dialog->pageNumberLabel()->text(), "");
    // The progress leaving -1 is what brings up the counter; with 3 pages begun it reads "3 / 4".
    engine->progress = 0.5f;
    engine->pagesBegun = 3;
    tick();
    EXPECT_EQ(dialog->printStatus()->text(), "Printing…");
    EXPECT_EQ(dialog->pageNumberLabel()->text(), "3 / 4");
    EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 2);
    // Copies travel as a parameter of one single job; the dialog does not start a job for each
    // copy.
    EXPECT_EQ(engine->jobs[0].value("oKarun Information Copies"), 2);

    engine->finish(PrintResult::Completed);
    // The overlay goes when the dialog handles the result, so the test runs events until then and
    // does not look right after finish.
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
    EXPECT_TRUE(dialog->printButton()->isEnabled());
    EXPECT_EQ(Application::sharedApplication().applicationIconBadgeNumber(), 0);
}

// The overlay's progress timer, rescheduled on a clock that a later test's
// clock replaces, is cancelled on its own clock when the job ends or the
// dialog goes (never on the later clock, whose ids name other tasks); a
// clock that is gone by then is let go.
TEST_P(PrintDialogTest, ProgressTimerIsCancelledOnTheClockItRunsOn)
{
    struct Case {
        bool earlierClockGone, dialogGoes;
    };
    const Case cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "clock gone " << c.earlierClockGone << ", dialog goes " << c.dialogGoes);
        Clock::setCurrent(&ui->clock.clock()); // the last case's clocks put it away when they went
        openScripted();
        tapPrint();
        // Becomes the current clock while the timer that tapPrint started still waits on the
        // fixture's clock.
        auto earlier = std::make_unique<ScopedManualClock>();
        tick(); // the timer runs on the fixture's clock and schedules its next run on the earlier one
        // Proves the setup: without a task on this clock the checks below would pass with nothing
        // to cancel.
        ASSERT_TRUE((*earlier)->hasPendingTasks());
        if (c.earlierClockGone)
            earlier.reset();
        // From here on this is the current clock, and it notes each cancel it is asked for. A
        // timer cancelled through the current clock and not its own would show up in that list.
        test::RecordingClock later;
        if (c.dialogGoes) {
            // Window, navigation controller and fixture each hold the dialog. The weak pointer
            // confirms that the last share is gone and the destructor has run, since that is where
            // this case expects the cancel.
            const std::weak_ptr<PrintViewController> gone = dialog;
            ui->window->setRootViewController(nullptr);
            nav.reset();
            dialog.reset();
            ASSERT_TRUE(gone.expired());
        } else {
            engine->finish(PrintResult::Completed);
            ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
        }
        EXPECT_TRUE(later.cancelled.empty());
        if (earlier) {
            EXPECT_FALSE((*earlier)->hasPendingTasks());
            (*earlier)->advance(5000);
        }
        if (dialog) {
            EXPECT_FALSE(overlayShown());
        }
    }
}

TEST_P(PrintDialogTest, ResultCodesAndTheirAlerts)
{
    struct Case {
        int result;
        PrintAlert alert;
        bool overlayStays;
    };
    using A = PrintAlert;
    // The two results the user can act on, by retrying or continuing, keep the overlay up behind
    // their alert. The bare -17 stands for a code without a name here and gets the general print
    // error.
    const Case cases[] = {{PrintResult::Cancelled, A::None, false},
                          {PrintResult::Unreachable, A::ConnectError, true},
                          {PrintResult::CommunicationError, A::CommunicationError, false},
                          {PrintResult::OutOfMemory, A::PrintError, false},
                          {PrintResult::PrinterStopped, A::PrinterStopped, true},
                          {-17, A::PrintError, false}};
    // Supplies are switched on so that the count of zero at the end means something: the printer
    // could be asked, and none of these results asks it.
    openScripted(2, 4, true);
    int supplies = 0;
    dialog->printerQueries().setSuppliesReader([&](const PrinterTarget &) {
        ++supplies;
        return QVariantList{};
    });
    // All cases run in one dialog, so each must leave the overlay hidden before the next tap on
    // Print.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        tapPrint();
        engine->finish(c.result);
        // Some results end in an alert and some only in a hidden overlay, so either one ends the
        // wait.
        ASSERT_TRUE(runEventsUntil([&] { return dialog->shownAlert() != A::None || !overlayShown(); }));
        EXPECT_EQ(dialog->shownAlert(), c.alert);
        EXPECT_EQ(overlayShown(), c.overlayStays);
        if (c.alert != A::None)
            answerAlert(0);
        EXPECT_FALSE(overlayShown());
    }
    EXPECT_EQ(supplies, 0);
}

TEST_P(PrintDialogTest, CompletedJobReadsSuppliesIntoTheRecordInPlace)
{
    QVariantMap office = printerRecord("office", 4), other = printerRecord("other", 4);
    office["Can Supplies Status"] = true;
    // The two printers differ in address, and the reader below has levels only for the first, so
    // asking the wrong one would give an empty list.
    other["Printer IPAddress"] = "127.0.0.2";
    setPrinters({office, other});
    defaults->setObject("office", "Default Printer");
    engine = std::make_shared<ScriptedEngine>();
    open(engine, 2, photos({Qt::red}), {"0"});
    const QVariantList levels{QVariantMap{{"Name", "Black Toner"}, {"Level", 40}}};
    // Starts as true, so the check fails too if the reader was never called.
    std::atomic<bool> onMainThread{true};
    dialog->printerQueries().setSuppliesReader([&](const PrinterTarget &p) {
        onMainThread = QThread::currentThread() == qApp->thread();
        return p.address == "127.0.0.1" ? levels : QVariantList{};
    });
    tapPrint();
    engine->finish(PrintResult::Completed);
    ASSERT_TRUE(runEventsUntil([&] { return suppliesRead(); }));
    EXPECT_FALSE(onMainThread);
    // The view deletes itself after closing; a QPointer then turns null where a plain pointer
    // would dangle.
    QPointer<SuppliesView> shown = dialog->suppliesView();
    EXPECT_EQ(shown->supplies(), levels);
    EXPECT_TRUE(shown->isNew());
    // The view that comes up by itself after a job carries a time of 5; the one asked for with the
    // button, further down, carries 0.
    EXPECT_EQ(shown->continuousTime(), 5.0);
    // A second reader on the same path shows that the levels reached the file and not only the
    // dialog's own defaults object.
    UserDefaults again(defaults->path());
    const QVariantList printers = again.arrayForKey("Printers");
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers[0].toMap().value("Host Name"), "office");
    EXPECT_EQ(printers[0].toMap().value("Supplies Level").toList(), levels);
    EXPECT_EQ(printers[0].toMap().value("Supplies Level Date").toString(), shown->date());
    // The levels go into the record of the printer that was read; its neighbour must come out
    // unchanged and in the same place.
    EXPECT_EQ(printers[1].toMap(), other);
    closeSupplies();

    // From the button, a failed reading shows the last known levels.
    dialog->printerQueries().setSuppliesReader([](const PrinterTarget &) { return QVariantList{}; });
    dialog->suppliesButton()->trigger();
    ASSERT_TRUE(dialog->suppliesView());
    EXPECT_TRUE(dialog->suppliesView()->date().isNull()); // reading
    ASSERT_TRUE(runEventsUntil([&] { return suppliesRead(); }));
    shown = dialog->suppliesView();
    // The reading came back empty, so the levels and the date are those saved after the job, and
    // the view says they are not new.
    EXPECT_FALSE(shown->isNew());
    EXPECT_EQ(shown->supplies(), levels);
    EXPECT_FALSE(shown->date().isEmpty());
    EXPECT_EQ(shown->continuousTime(), 0.0);
    closeSupplies(true);
}

// Ink Levels is off while a job prints, where its sheet would cover the
// progress and Cancel; a click on it shows nothing. It is on again once the
// job has ended.
TEST_P(PrintDialogTest, InkLevelsAreOffWhileAJobPrints)
{
    openScripted(2, 4, true);
    dialog->printerQueries().setSuppliesReader([](const PrinterTarget &) { return QVariantList{}; });
    const QString inkLevels = dialog->suppliesButton()->title();
    ASSERT_TRUE(person->find(inkLevels));
    tapPrint();
    ASSERT_TRUE(overlayShown());
    // Searched for again after Print, because the click must land where the button is now, with
    // the overlay up.
    const QList<test::Spot> shown = person->findAll(inkLevels);
    ASSERT_FALSE(shown.isEmpty());
    ASSERT_TRUE(person->tapOver(shown.first()));
    ui->settle();
    EXPECT_EQ(dialog->suppliesView(), nullptr);
    EXPECT_EQ(dialog->presentedViewController(), nullptr);
    EXPECT_FALSE(dialog->suppliesButton()->isEnabled());
    engine->finish(PrintResult::Completed);
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    EXPECT_TRUE(dialog->suppliesButton()->isEnabled());
    // The levels read after the job, put away.
    ASSERT_TRUE(runEventsUntil([&] { return suppliesRead(); }));
    closeSupplies(true);
}

// The supplies asked while the dialog shows another screen (a reading after
// a job, or the button pressed from the keyboard behind a sheet): on a pad
// they have no sheet to show in, on a phone they show over the screen; the
// record takes the reading either way.
TEST_P(PrintDialogTest, SuppliesAskedWhileTheDialogShowsAnotherScreenAreStillRead)
{
    openScripted(2, 4, true);
    const QVariantList levels{QVariantMap{{"Name", "Black Toner"}, {"Level", 40}}};
    dialog->printerQueries().setSuppliesReader([&](const PrinterTarget &) { return levels; });
    // A bare screen that has nothing to do with supplies, presented without animation so that it
    // is in place once events have settled.
    auto other = std::make_shared<ViewController>();
    other->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    dialog->presentViewController(other, false);
    ui->settle();
    // Triggered directly, as a click could not reach the button behind the sheet.
    dialog->suppliesButton()->trigger();
    // Null until a reading has been written into the first record. On a pad no supplies view
    // appears, so this record is what the test can wait for.
    auto stored = [&] { return defaults->arrayForKey("Printers").value(0).toMap().value("Supplies Level"); };
    ASSERT_TRUE(runEventsUntil([&] { return !stored().isNull(); }));
    EXPECT_EQ(stored().toList(), levels);
    EXPECT_EQ(dialog->presentedViewController(), other.get());
    if (Device::isPad()) {
        EXPECT_EQ(dialog->suppliesView(), nullptr);
    } else {
        ASSERT_TRUE(suppliesRead());
        EXPECT_EQ(dialog->suppliesView()->supplies(), levels);
    }
    dialog->dismissViewControllerAnimated(false);
    ui->settle();
}

TEST_P(PrintDialogTest, SuppliesOfAColourLaserAfterAJob)
{
    // A separate process answers SNMP as a colour laser and prints the port it listens on as its
    // first line.
    test::Peer snmpd(QStringLiteral("snmpd.sh"), {QStringLiteral("color-laser")});
    ASSERT_TRUE(snmpd.started()) << snmpd.error().toStdString();
    SnmpOptions options;
    options.port = quint16(snmpd.lines().value(0).toUInt());
    // A missing or unreadable line turns into 0, so this also catches a peer that printed nothing.
    ASSERT_GT(options.port, 0);
    QVariantMap laser = printerRecord("laser", 4), other = printerRecord("other", 4);
    laser["Can Supplies Status"] = true;
    // The laser comes second, so levels written to the first record by mistake would be noticed.
    setPrinters({other, laser});
    defaults->setObject("laser", "Default Printer");
    engine = std::make_shared<ScriptedEngine>();
    open(engine, 2, photos({Qt::red}), {"0"});
    // Set before the job ends, because the completed job starts the query at once.
    dialog->printerQueries().setSnmpOptions(options);
    tapPrint();
    engine->finish(PrintResult::Completed);
    ASSERT_TRUE(runEventsUntil([&] { return suppliesRead(); }));
    QPointer<SuppliesView> shown = dialog->suppliesView();
    EXPECT_GE(shown->supplies().size(), 4); // toner of four colours at least
    const QVariantList printers = defaults->arrayForKey("Printers");
    ASSERT_EQ(printers.size(), 2);
    EXPECT_EQ(printers[0].toMap(), other);
    EXPECT_EQ(printers[1].toMap().value("Host Name"), "laser");
    EXPECT_EQ(printers[1].toMap().value("Supplies Level").toList(), shown->supplies());
    closeSupplies();
}

TEST_P(PrintDialogTest, RefusedStartHidesTheOverlayWithAnAlert)
{
    openScripted();
    engine->accept = false;
    tapPrint();
    // No events are run here: the refusal comes back from doPrint itself, so the overlay is
    // already hidden when the tap returns.
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::PrintError);
}

TEST_P(PrintDialogTest, ContinueSendsNoConnectionCheckOnce)
{
    openScripted();
    tapPrint();
    engine->finish(PrintResult::PrinterStopped);
    ASSERT_TRUE(runEventsUntil([&] { return dialog->shownAlert() != PrintAlert::None; }));
    answerAlert(1); // Continue
    // The answer starts the second job directly, within the click.
    ASSERT_EQ(engine->jobs.size(), 2);
    engine->finish(PrintResult::Completed);
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    tapPrint();
    ASSERT_EQ(engine->jobs.size(), 3);
    EXPECT_EQ(engine->jobs[0].value("oKarun Connection Check"), true);
    // Continue skips the check for that one job only. The third job, started with Print, has it on
    // again, so the setting does not stick.
    EXPECT_EQ(engine->jobs[1].value("oKarun Connection Check"), false);
    EXPECT_EQ(engine->jobs[2].value("oKarun Connection Check"), true);
}

TEST_P(PrintDialogTest, CancelTellsTheEngineAndWaitsForTheResult)
{
    openScripted();
    tapPrint();
    ASSERT_TRUE(person->tap(dialog->cancelButton()));
    EXPECT_EQ(engine->cancels, 1);
    EXPECT_EQ(dialog->printStatus()->text(), "Canceling…");
    EXPECT_FALSE(dialog->cancelButton()->isEnabled());
    // Would turn the status to "Printing…" at the next tick if the dialog were not cancelling.
    engine->progress = 0.5f;
    tick(); // the timer leaves the status alone while cancelling
    EXPECT_EQ(dialog->printStatus()->text(), "Canceling…");
    // Pressing Cancel ends nothing by itself; the overlay waits for the engine's Cancelled result,
    // and that brings no alert.
    EXPECT_TRUE(overlayShown());
    engine->finish(PrintResult::Cancelled);
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
}

TEST_P(PrintDialogTest, RunningJobKeepsThePreviewOffTheRenderer)
{
    openScripted();
    const int draws = dialog->previewDrawCount();
    tapPrint();
    // Three roads to a drawing, each tried while the job owns the renderer; none may add to the
    // draw count.
    dialog->refresh(0);
    dialog->previewTapped();
    dialog->reload();
    EXPECT_EQ(dialog->previewDrawCount(), draws);
    EXPECT_TRUE(dialog->renderer().inJob());
    engine->finish(PrintResult::Completed);
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    EXPECT_FALSE(dialog->renderer().inJob());
    dialog->refresh(0);
    // Shows that refresh does draw once the job is over, so the unchanged count above was due to
    // the job.
    EXPECT_EQ(dialog->previewDrawCount(), draws + 1);
}

TEST_P(PrintDialogTest, SettingsComeBackForTheSameModeAndSurviveARestart)
{
    openScripted();
    // Component 1 is the format wheel: the stored formatRow and the later checks come back to this
    // row.
    pickRow(dialog->pickerView(), 2, 1);
    ASSERT_TRUE(person->tap(dialog->colorButton()));
    ASSERT_FALSE(dialog->colorButton()->isOn());
    tapPrint();
    engine->finish(PrintResult::Completed);
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));

    UserDefaults again(defaults->path());
    // Settings are filed under printer name and mode, so they are looked up with the same pair the
    // dialog printed with.
    const auto stored = LastPrintSettings(again).load("office", 2, false);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->formatRow, 2);
    EXPECT_FALSE(stored->color);
    EXPECT_EQ(again.stringForKey("Default Printer"), "office");

    // Nothing has been stored for mode 3, so its format starts at row 0. Going back to mode 2
    // brings row 2 and the switched-off colour from the saved settings.
    dialog->setMode(3);
    dialog->reload();
    EXPECT_EQ(dialog->pickerView()->selectedRowInComponent(1), 0);
    dialog->setMode(2);
    dialog->reload();
    EXPECT_EQ(dialog->pickerView()->selectedRowInComponent(1), 2);
    EXPECT_FALSE(dialog->colorButton()->isOn());
}

TEST_P(PrintDialogTest, MonochromePrinterIgnoresAStoredColourChoice)
{
    QVariantMap mono = printerRecord("mono", 4);
    mono["Printer Colorants"] = 1;
    setPrinters({mono});
    // Saved before the dialog opens, under the printer and mode it will use, so the dialog finds
    // it. The single colourant in the record must still win over what was saved.
    LastPrintSettings(*defaults).save("mono", 2, false, {0, 0, 0, 0, 1, 0, false, true});
    engine = std::make_shared<ScriptedEngine>();
    open(engine, 2, photos({Qt::red}), {"0"});
    EXPECT_FALSE(dialog->colorButton()->isOn());
    EXPECT_FALSE(dialog->colorButton()->isEnabled());
    EXPECT_FALSE(dialog->sepiaButton()->isEnabled());
    tapPrint();
    ASSERT_EQ(engine->jobs.size(), 1);
    EXPECT_EQ(engine->jobs[0].value("oKarun Color"), false);
}

TEST_P(PrintDialogTest, PreviewTapsAndPages)
{
    openScripted();
    EXPECT_EQ(dialog->page(), 0);
    dialog->doForward();
    EXPECT_EQ(dialog->page(), 1);
    // Index sheet: both photos on one page, back to the first page.
    const int draws = dialog->previewDrawCount();
    // Both photos fit on this one sheet, so page 1 no longer exists and the dialog returns to page
    // 0, with a single drawing for the whole change.
    pickRow(dialog->pickerView(), 1, 1);
    EXPECT_EQ(dialog->currentFormat(), 1u);
    EXPECT_EQ(dialog->page(), 0);
    EXPECT_EQ(dialog->previewDrawCount(), draws + 1);

    dialog->previewTapped();
    EXPECT_TRUE(dialog->isLargeView());
    EXPECT_FALSE(dialog->largePreviewView()->image().isNull());
    // A tap 500 ms after opening is ignored, so a double tap does not close the preview at once;
    // after another 500 ms, 1000 in all, a tap closes it.
    ui->clock->advance(500);
    dialog->previewTapped(); // too soon: still open
    EXPECT_TRUE(dialog->isLargeView());
    ui->clock->advance(500);
    dialog->previewTapped();
    EXPECT_FALSE(dialog->isLargeView());
}

TEST_P(PrintDialogTest, EnlargedPreviewShowsTheSmallPictureUntilTheSharpPhotoComes)
{
    HeldDecoder held;
    openTwoColourPhoto(held);
    dialog->previewTapped();
    ASSERT_TRUE(dialog->isLargeView());
    const QImage standIn = dialog->largePreviewView()->image().CGImage();
    const auto [x0, x1] = pictureColumns(standIn);
    // Makes sure a picture was found at all: an empty row would give -1 and -1, a width of 0.
    ASSERT_GT(x1 - x0, 100);
    EXPECT_TRUE(near(standIn.pixel((x0 + x1) / 2, standIn.height() / 2), QColor(30, 160, 60)));
    // The sharp photo has been asked for but is held back, so what is on screen can only be the
    // small picture.
    EXPECT_EQ(dialog->previewDecoder().pending(), 1);

    const int draws = dialog->previewDrawCount();
    held.release = true;
    ASSERT_TRUE(runEventsUntil([&] { return dialog->previewDrawCount() > draws; }));
    const QImage sharp = dialog->largePreviewView()->image().CGImage();
    EXPECT_EQ(pictureColumns(sharp), std::make_pair(x0, x1)); // the same rectangle
    // Samples at one and three quarters of the width stay clear of the seam in the middle: with
    // edges 100 and 500 they lie at 200 and 400, and red meets blue at 300.
    const int y = sharp.height() / 2, quarter = (x1 - x0) / 4;
    EXPECT_TRUE(near(sharp.pixel(x0 + quarter, y), QColor(200, 30, 40)));
    EXPECT_TRUE(near(sharp.pixel(x1 - quarter, y), QColor(30, 40, 200)));
    for (const QRgb outside : {sharp.pixel(x0 - 1, y), sharp.pixel(x1 + 1, y)}) // page white or view black
        EXPECT_TRUE(outside == qRgb(255, 255, 255) || outside == qRgb(0, 0, 0)) << std::hex << outside;
    EXPECT_EQ(dialog->previewDrawCount(), draws + 1); // one drawing for the swap
}

TEST_P(PrintDialogTest, LateDecodesOfAClosedPreviewAreDropped)
{
    HeldDecoder held;
    openTwoColourPhoto(held);
    dialog->previewTapped();
    // Without this second the next tap would come too soon after the opening and leave the preview
    // open.
    ui->clock->advance(1000);
    dialog->previewTapped();
    ASSERT_FALSE(dialog->isLargeView());
    const int draws = dialog->previewDrawCount();
    held.release = true;
    ASSERT_TRUE(runEventsUntil([&] { return held.done == 1; }));
    // The decode is over, but its result may still be queued for the main thread; this lets it
    // arrive, so a late drawing would be counted below.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog->previewDrawCount(), draws);
    EXPECT_TRUE(dialog->largePreviewView()->image().isNull());

    // The dialog gone while a decode runs.
    held.release = false;
    ui->clock->advance(1000);
    dialog->previewTapped();
    ASSERT_TRUE(dialog->isLargeView());
    ui->window->setRootViewController(nullptr);
    nav.reset();
    dialog.reset();
    held.release = true;
    // Also keeps held alive until the decode has left it, since the decode still reads its fields.
    ASSERT_TRUE(runEventsUntil([&] { return held.done == 2; }));
    QCoreApplication::processEvents();
}

TEST_P(PrintDialogTest, ControlsPerKindOfPrinter)
{
    struct Case {
        int kind;
        bool color, duplex, media, tray;
    };
    const Case cases[] = {{3, true, false, true, false},
                          {9, true, false, true, true},
                          {100, false, false, false, false},
                          {11, true, false, false, false},
                          {4, true, true, false, false}};
    // Each kind opens a new dialog, so nothing shown or hidden for the previous kind can carry
    // over.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        setPrinters({printerRecord("p", c.kind)});
        engine = std::make_shared<ScriptedEngine>();
        open(engine, 2, photos({Qt::red}), {"0"});
        EXPECT_EQ(!dialog->colorButton()->isHidden(), c.color);
        EXPECT_EQ(!dialog->sepiaButton()->isHidden(), c.color);
        EXPECT_EQ(!dialog->duplexButton()->isHidden(), c.duplex);
        EXPECT_EQ(!dialog->mediaButton()->isHidden(), c.media);
        EXPECT_EQ(!dialog->qualityControl()->isHidden(), c.media);
        EXPECT_EQ(!dialog->trayControl()->isHidden(), c.tray);
        // Fixed positions are checked on the phone only, against the table the layout takes them
        // from. The tray's place counts just where it shows, since other kinds have -1.
        if (GetParam() == UIUserInterfaceIdiom::Phone) {
            const PhoneOptionLayout y = phoneOptionLayout(c.kind);
            EXPECT_EQ(dialog->printerButton()->frame().origin.y, y.printerButton);
            EXPECT_EQ(dialog->colorButton()->frame().origin.y, y.colorSwitch);
            EXPECT_EQ(dialog->mediaButton()->frame().origin.y, y.mediaButton);
            if (c.tray) {
                EXPECT_EQ(dialog->trayControl()->frame().origin.y, 100);
            }
        }
    }
}

// The page range and the media list open in the popover on a pad and as
// modal screens on a phone; coming back keeps the range and copies.
TEST_P(PrintDialogTest, PageRangeAndMediaListScreens)
{
    QVariantMap record = printerRecord("ink", 3);
    // The codes have gaps, so row and code differ: row 1 holds code 3, and a row sent by mistake
    // would be noticed in the job.
    record["Printer Media List"] = QVariantList{0, 3, 5};
    setPrinters({record});
    engine = std::make_shared<ScriptedEngine>();
    open(engine, 2, photos({Qt::red, Qt::green, Qt::blue}), {"0", "1", "2"});
    const bool pad = GetParam() == UIUserInterfaceIdiom::Pad;
    // Covers both ways of opening, so the rest of the test can ask one question in either idiom.
    const auto childShown = [&] { return pad ? dialog->popover() != nullptr : dialog->presentedViewController() != nullptr; };

    ASSERT_TRUE(person->tap(dialog->pageButton()));
    ui->settle();
    ASSERT_TRUE(childShown());
    const auto pages = dialog->pageSelectController();
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->pageNumber(), 3);
    for (const auto &[row, component] : {std::pair{1, 0}, std::pair{1, 1}}) // two copies from page 2
        pickRow(pages->picker(), row, component);
    ui->settle();
    ASSERT_TRUE(person->tap(pages->navigationItem().rightBarButtonItem()->title()));
    ui->settle();
    EXPECT_FALSE(childShown());
    // Row 1 is the second choice on each wheel, hence start page 2 and 2 copies. The end stays at
    // page 3, and the preview moves to page 2, which page() counts from zero as 1.
    EXPECT_EQ(dialog->startPage(), 2);
    EXPECT_EQ(dialog->endPage(), 3);
    EXPECT_EQ(dialog->copies(), 2);
    EXPECT_EQ(dialog->page(), 1);

    ASSERT_TRUE(person->tap(dialog->mediaButton()));
    ui->settle();
    ASSERT_TRUE(childShown());
    const auto media = dialog->selectMediaController();
    EXPECT_EQ(media->mediaName(), "oKarunMediaName");
    ASSERT_TRUE(person->tapRow(media->tableView(), IndexPath::indexPathForRow(1, 0)));
    if (pad)
        test::clickAt(ui->window.get(), QPoint(4, 1000)); // outside the popover
    else
        ASSERT_TRUE(person->tap(media->navigationItem().rightBarButtonItem()->title()));
    ui->settle();
    EXPECT_FALSE(childShown());
    EXPECT_EQ(dialog->mediaButton()->currentTitle(), "Media Type 3");
    // Coming back from the media list must not reset what the page screen set before it.
    EXPECT_EQ(dialog->startPage(), 2);
    EXPECT_EQ(dialog->endPage(), 3);
    EXPECT_EQ(dialog->copies(), 2);
    tapPrint();
    ASSERT_EQ(engine->jobs.size(), 1);
    // The job gets the media code 3 and not the tapped row 1.
    EXPECT_EQ(engine->jobs[0].value("oKarun Media"), 3);
    EXPECT_EQ(engine->jobs[0].value("oKarun Information Copies"), 2);
}

// Whether view shows whole: no view it lies in, up to its window, cuts it.
bool showsWhole(QWidget *view)
{
    for (QWidget *outer = view->parentWidget(); outer; outer = outer->parentWidget()) {
        // The view's rectangle is carried into the coordinates of each outer view; lying even
        // partly outside one of them means it is cut there.
        if (!outer->rect().contains(QRect(view->mapTo(outer, QPoint(0, 0)), view->size())))
            return false;
        // Stops here because a window can itself have a parent, which does not clip it.
        if (outer->isWindow())
            break;
    }
    return true;
}

// The page screen's wheels show whole, on a pad inside the popover's box.
TEST_P(PrintDialogTest, PageScreenShowsItsWholePicker)
{
    openScripted();
    ASSERT_TRUE(person->tap(dialog->pageButton()));
    ui->settle();
    const auto pages = dialog->pageSelectController();
    ASSERT_NE(pages, nullptr);
    // The whole picker is measured, so a popover box too small for it fails even when the rows
    // near the top still show.
    EXPECT_TRUE(showsWhole(pages->picker()));
    ASSERT_TRUE(person->tap(pages->navigationItem().rightBarButtonItem()->title()));
}

TEST_P(PrintDialogTest, PrinterListShowsHowEachPrinterIsReached)
{
    QVariantMap shared = printerRecord("shared", 4);
    shared["Bonjour Mode"] = true;
    shared["Bonjour Information"] = QVariantMap{{"Domain", "local."}, {"Type", "_ipp._tcp."}, {"Name", "Laser @ host"}};
    // The typed printer comes first and so is the default; it has the checkmark until the other
    // row is tapped.
    setPrinters({printerRecord("typed", 4), shared});
    engine = std::make_shared<ScriptedEngine>();
    open(engine, 2, photos({Qt::red}), {"0"});
    const bool pad = GetParam() == UIUserInterfaceIdiom::Pad;
    ASSERT_TRUE(person->tap(dialog->printerButton()));
    ui->settle();
    EXPECT_EQ(dialog->popover() != nullptr, pad);
    const auto list = dialog->printerList();
    ASSERT_NE(list, nullptr);
    const auto cell = [&](int row) {
        // Asks the list to build the cell, so a row is checked without having to be on screen. The
        // cast relies on the list making no other type of cell.
        return static_cast<PrinterViewCell *>(list->cellForRowAtIndexPath(list->tableView(), IndexPath::indexPathForRow(row, 0)));
    };
    EXPECT_EQ(cell(0)->categoryView()->category(), "IP");
    EXPECT_EQ(cell(0)->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(cell(1)->categoryView()->category(), "Shared");
    EXPECT_EQ(cell(1)->accessoryType(), UITableViewCellAccessoryType::None);
    ASSERT_TRUE(person->tapRow(list->tableView(), IndexPath::indexPathForRow(1, 0)));
    if (pad)
        test::clickAt(ui->window.get(), QPoint(4, 1000)); // outside the popover: the choice stands
    else
        ASSERT_TRUE(person->tap(list->navigationItem().rightBarButtonItem()->title()));
    ui->settle();
    // What comes back is the host name from the record, not its IP address, which is the same for
    // both printers here.
    EXPECT_EQ(dialog->printerAddress(), "shared");
    EXPECT_EQ(dialog->popover(), nullptr);
    EXPECT_EQ(dialog->presentedViewController(), nullptr);
}

// A pad lays the dialog out again when it turns, closing the enlarged preview; a phone stays upright.
TEST_P(PrintDialogTest, RotationLaysTheDialogOutAgain)
{
    openScripted();
    const bool pad = GetParam() == UIUserInterfaceIdiom::Pad;
    const CGRect portraitPicker = dialog->pickerView()->frame();
    dialog->previewTapped();
    ASSERT_TRUE(dialog->isLargeView());
    const int draws = dialog->previewDrawCount();
    // The return value says whether the window turned: a pad does and a phone refuses.
    EXPECT_EQ(ui->window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft), pad);
    if (!pad) {
        EXPECT_TRUE(dialog->isLargeView());
        return;
    }
    ui->settle();
    EXPECT_FALSE(dialog->isLargeView());
    // Closing the enlarged preview and laying out again together cost one drawing.
    EXPECT_EQ(dialog->previewDrawCount(), draws + 1);
    const CGRect picker = dialog->pickerView()->frame();
    // In landscape the window is 1024 wide: the picker ends at its right edge, the preview stays
    // to the left of the picker, and the overlay covers the full width.
    EXPECT_EQ(CGRectGetMaxX(picker), 1024);
    EXPECT_NE(picker, portraitPicker);
    EXPECT_LE(CGRectGetMaxX(dialog->previewView()->frame()), picker.origin.x);
    EXPECT_EQ(dialog->printingView()->frame().size.width, 1024);
}

// Every control of the dialog reads and lies in its room, for each group of
// printers, and on a pad in both orientations, turned there and back.
TEST_P(PrintDialogTest, EveryControlReadsInEachOrientation)
{
    // Joins the findings into one text, so a failure prints each of them and an empty text means
    // there were none.
    const auto findings = [this] {
        QStringList found;
        for (const LayoutFinding &finding : checkLayout(ui->window.get())) {
            if (!finding.path.contains(QLatin1String("NavigationBar"))) // the bar is the navigation's own
                found << describe(finding);
        }
        return found.join(u'\n').toStdString();
    };
    const bool pad = GetParam() == UIUserInterfaceIdiom::Pad;
    for (const int kind : {KindEscPR, KindPcl3Gui, KindPdf, KindPostScript}) {
        SCOPED_TRACE(kind);
        openScripted(2, kind);
        EXPECT_EQ(findings(), "");
        if (!pad)
            continue;
        // Turning back to portrait is checked as well, as it shows whether the landscape layout
        // leaves something behind.
        for (const UIInterfaceOrientation turn : {UIInterfaceOrientation::LandscapeLeft, UIInterfaceOrientation::Portrait}) {
            ASSERT_TRUE(ui->window->setInterfaceOrientation(turn));
            ui->settle();
            EXPECT_EQ(findings(), "") << (turn == UIInterfaceOrientation::Portrait ? "portrait" : "landscape");
        }
    }
}

TEST_P(PrintDialogTest, LabelsOnMPrintPaperAreRefused)
{
    setPrinters({printerRecord("labels", 10)});
    engine = std::make_shared<ScriptedEngine>();
    // Built by hand because open() hands over photos, and labels need contacts in mode 0.
    dialog = std::make_shared<PrintViewController>(engine, defaults.get());
    dialog->setContacts({1, 2});
    dialog->setMode(0);
    dialog->reload();
    nav = std::make_shared<NavigationController>(dialog);
    ui->window->setRootViewController(nav);
    ui->window->makeKeyAndVisible();
    ui->settle();
    EXPECT_EQ(dialog->renderer().paperCode(), 13u);
    // The refusal comes with the layout, before Print is touched, and the button stays disabled so
    // no job can start.
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::UnsupportedPaper);
    EXPECT_FALSE(dialog->printButton()->isEnabled());
}

TEST_P(PrintDialogTest, PhotosPrintThroughTheEngineToARawPort)
{
    test::RawPort port;
    ASSERT_GT(port.port(), 0);
    // The default printer points at port 9 and only the second record at the listener, so pages
    // arrive only if the choice made in the list is used for the job.
    setPrinters({printerRecord("far", 4, 9), printerRecord("near", 4, port.port())});
    open(std::make_shared<oKarunPrintEngine>(), 2, photos({QColor(220, 30, 30), QColor(30, 60, 220)}), {"0", "1"});
    dialog->setPageRange(1, 2, 1);
    ASSERT_TRUE(person->tap(dialog->printerButton()));
    ui->settle();
    const auto list = dialog->printerList();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(person->tapRow(list->tableView(), IndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(person->tap(list->navigationItem().rightBarButtonItem()->title()));
    ui->settle();
    EXPECT_EQ(dialog->printerAddress(), "near");
    EXPECT_EQ(dialog->presentedViewController(), nullptr);
    dialog->printAction();
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
    const QList<QImage> pages = test::renderPostScript(port.bytes());
    // One page for each photo; the loop below indexes both, so a different number ends the test
    // here.
    ASSERT_EQ(pages.size(), 2);
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 60, 220)};
    for (int i = 0; i < 2; ++i) {
        const QImage &page = pages[i];
        EXPECT_TRUE(test::closeTo(page.pixel(page.width() / 2, page.height() / 2), colours[i], 24)) << i;
        // A point 100 pixels below the top margin must still be paper white, which shows that the
        // photo sits in the middle and does not spill over the sheet.
        EXPECT_TRUE(test::closeTo(page.pixel(page.width() / 2, test::kPostScriptMargin + 100), Qt::white, 8)) << i;
    }
}

TEST_P(PrintDialogTest, RetryPrintsOnceAListenerIsUp)
{
    // Nothing listens on this port yet, so the first attempt fails to connect.
    const int port = test::closedPort(test::PortRange::Raw);
    ASSERT_GT(port, 0);
    setPrinters({printerRecord("late", 4, port)});
    open(std::make_shared<oKarunPrintEngine>(), 2, photos({Qt::red}), {"0"});
    tapPrint();
    ASSERT_TRUE(runEventsUntil([&] { return dialog->shownAlert() != PrintAlert::None; }));
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::ConnectError);
    EXPECT_TRUE(overlayShown());
    test::RawPort listener(port);
    // The port was only free when it was picked; if something else has taken it since, the retry
    // would prove nothing.
    ASSERT_EQ(listener.port(), port);
    answerAlert(1); // Retry
    // Retry goes on under the same overlay, which was kept up behind the alert.
    EXPECT_TRUE(overlayShown());
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
}

TEST_P(PrintDialogTest, CancelAgainstAPrinterThatStopsReading)
{
    const int port = test::closedPort(test::PortRange::Raw);
    test::StalledPort listener(port);
    ASSERT_TRUE(listener.ok());
    setPrinters({printerRecord("stuck", 4, port)});
    open(std::make_shared<oKarunPrintEngine>(), 2, photos({Qt::red}), {"0"});
    int supplies = 0;
    dialog->printerQueries().setSuppliesReader([&](const PrinterTarget &) {
        ++supplies;
        return QVariantList{};
    });
    tapPrint();
    // Sending: the page has begun and the printer has stopped taking bytes.
    ASSERT_TRUE(runEventsUntil([&] {
        tick();
        // The counter stays empty until the engine reports progress, so text in it shows the job
        // is past connecting and Cancel meets a connection in use.
        return !dialog->pageNumberLabel()->text().isEmpty();
    }));
    ASSERT_TRUE(person->tap(dialog->cancelButton()));
    EXPECT_EQ(dialog->printStatus()->text(), "Canceling…");
    // The listener does not read on, so the cancel itself has to end the blocked sending for this
    // wait to finish.
    ASSERT_TRUE(runEventsUntil([&] { return !overlayShown(); }));
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
    EXPECT_EQ(supplies, 0);
}

// A printer that takes the connection and never reads fails the job once
// the transports' stall limit has passed, as printjob fails it, and the
// alert says why in the engine's words. The test waits for the job's own end.
TEST_P(PrintDialogTest, PrinterThatNeverReadsFailsTheJobWithTheEnginesReason)
{
    test::Peer stalled = test::faultPrinter("raw-never-read");
    ASSERT_TRUE(stalled.started()) << stalled.error().toStdString();
    const QString port = stalled.lines().value(0);
    setPrinters({printerRecord("silent", 4)});
    // The record keeps port 9100, and the factory leads the connection to the peer's port instead.
    // This local engine hides the fixture's member, as the test needs the real engine's
    // failureReason later.
    auto engine = std::make_shared<oKarunPrintEngine>(std::make_shared<test::PeerPortFactory>(port.toInt()));
    open(engine, 2, photos({Qt::red}), {"0"});
    tapPrint();
    // The wait has practically no limit of its own: the engine's stall limit of 120 s must end the
    // job, and a shorter wait here would fail first.
    ASSERT_TRUE(runEventsUntil(
        [&] {
            tick();
            return dialog->shownAlert() != PrintAlert::None;
        },
        std::numeric_limits<int>::max()));
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::CommunicationError);
    EXPECT_FALSE(overlayShown());
    const QString reason = engine->failureReason();
    EXPECT_TRUE(reason.contains("127.0.0.1:" + port)) << reason.toStdString();
    EXPECT_TRUE(reason.contains("120 s")) << reason.toStdString();
    ASSERT_NE(dialog->alertView(), nullptr);
    const QString message = dialog->alertView()->message();
    EXPECT_TRUE(message.startsWith(localizedString("PrintView_CommunicationErrorMsg"))) << message.toStdString();
    // The reason is compared from its second character on, so the message may start it with a
    // different letter case.
    EXPECT_TRUE(message.contains(reason.mid(1))) << message.toStdString();
    answerAlert(0);
}

// Without this the TEST_P tests would not run. It runs each of them twice, and the names end in
// Phone or Pad in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Idioms, PrintDialogTest, idioms, [](const auto &info) {
    return info.param == UIUserInterfaceIdiom::Phone ? std::string("Phone") : std::string("Pad");
});
