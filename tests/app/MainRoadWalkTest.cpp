// The main road walked as a person walks it, from the application's start,
// in both idioms: every step is a click, a drag or typing at the place on
// screen where the view is shown, through the desktop frame that scales
// the canvas.
#include "WalkPrinter.h"

#include "platform/core/LocalizedStrings.h"
#include "printdialog/AddPrinterViewController.h"
#include "printdialog/PrinterInfoViewController.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/PickerView.h"
#include "printdialog/PrinterPeers.h"
#include "printdialog/PrinterStore.h"
#include "printdialog/SuppliesView.h"
#include "platform/ui/TextField.h"
#include "shell/ImageViewController.h"
#include "shell/ManualCache.h"
#include "shell/QMTextAlertView.h"
#include "shell/RootViewController.h"
#include "support/AvahiPeer.h"
#include "support/PrintCapture.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

using namespace tw;
using namespace tw::test;

namespace {

class MainRoadWalk : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

std::string idiomName(const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info)
{
    return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
}

} // namespace

// Waits for the printer's ink levels to show, then puts them away with a tap.
void putAwayInkLevels(ClickDriver &person)
{
    QPointer<SuppliesView> levels;
    ASSERT_TRUE(person.until([&] {
        const auto views = Window::keyWindow()->findChildren<SuppliesView *>();
        levels = views.isEmpty() ? nullptr : views.last();
        return levels && person.whyNotClickable(person.spotOf(levels)).isEmpty();
    }));
    ASSERT_TRUE(person.find(text("Done")) ? person.tap(text("Done")) : person.tap(levels.data()));
    ASSERT_TRUE(person.until([&] { return !levels || !levels->isVisible(); })) << person.visibleTexts().join(" | ").toStdString();
}

// The print dialog's page button, "page / pages"; empty while it is not shown.
QString pageButtonText(const ClickDriver &person)
{
    for (const QString &shown : person.visibleTexts()) {
        if (QRegularExpression(QStringLiteral("^\\d+ / \\d+$")).match(shown).hasMatch())
            return shown;
    }
    return {};
}

// The three wheels of the page range screen: copies (1 to 100), first page, last page.
PickerView *pageRangeWheels()
{
    for (PickerView *picker : Window::keyWindow()->findChildren<PickerView *>()) {
        if (picker->isVisible() && picker->numberOfComponents() == 3 && picker->numberOfRowsInComponent(0) == 100)
            return picker;
    }
    return nullptr;
}

// Text copied in another program, the Clipboard entry of the ring, and the print dialog it opens.
void openClipboardMemo(ClickDriver &person, const QString &memo)
{
    QGuiApplication::clipboard()->setText(memo);
    ASSERT_TRUE(person.tap(text("Clipboard")));
    ASSERT_TRUE(person.untilSees(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
}

TEST_P(MainRoadWalk, AddsAPrinterByAddressEditsItAndReadsItsSupplies)
{
    START_SNMPD(snmpd, "color-laser");
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openNewPrinterForm(app);
    if (Device::isPad()) { // side by side
        EXPECT_TRUE(person.sees(text("<Add Printer>")));
    }
    form(app).queries().setSnmpOptions(snmpd.options());

    ASSERT_TRUE(person.typeInto(text("PrinterInfo_IPAddress"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Add"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.sees(QStringLiteral("Laser 9")));
    EXPECT_TRUE(person.sees(text("PCL")));

    // Another language: the list, a row, the model list if any, Done; the form keeps what it had.
    choosePostScript(person);
    EXPECT_TRUE(person.sees(text("PS")));
    EXPECT_TRUE(person.sees(QStringLiteral("Laser 9")));
    EXPECT_TRUE(person.sees(QStringLiteral("127.0.0.1")) || person.sees(text("PrinterInfo_Add")));
    ASSERT_TRUE(person.sees(text("PrinterInfo_Add")));

    ASSERT_TRUE(person.tap(text("PrinterInfo_Add")));
    PrinterStore store;
    ASSERT_TRUE(person.until([&] { return store.count() == 1; })) << person.visibleTexts().join(" | ").toStdString();
    const QVariantMap saved = store.printerAt(0);
    EXPECT_EQ(saved.value(PrinterKey::PrinterIPAddress).toString(), "127.0.0.1");
    EXPECT_EQ(saved.value(PrinterKey::PrinterKindID).toInt(), 4);
    const QString row = QStringLiteral("127.0.0.1") + text(" (Default)");
    ASSERT_TRUE(person.untilSees(row));

    // Edit it: its disclosure button opens it in the form, which asks the printer again on Update;
    // a person waits until the list, just shown, takes a click there.
    ASSERT_TRUE(person.until([&] {
        const QList<Spot> spots = person.findAll(QStringLiteral("More Info"));
        return std::count_if(spots.begin(), spots.end(), [&](const Spot &s) { return person.whyNotClickable(s).isEmpty(); }) > 1;
    }));
    ASSERT_TRUE(person.tapNth(QStringLiteral("More Info"), 1));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Update"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("PrinterInfo_Supplies")));
    // The levels are drawn, not written: the view is on screen and holds the printer's reading.
    SuppliesView *supplies = nullptr;
    ASSERT_TRUE(person.until([&] {
        const auto views = Window::keyWindow()->findChildren<SuppliesView *>();
        supplies = views.isEmpty() ? nullptr : views.last();
        return supplies && !supplies->supplies().isEmpty();
    }));
    EXPECT_EQ(person.whyNotClickable(person.spotOf(supplies)), "");
    EXPECT_TRUE(supplies->isNew());
}

TEST_P(MainRoadWalk, HomeShowsLogoVersionAndItsButtons)
{
    // A manual server that takes the request and never answers: the download stays under way.
    QTcpServer silentServer;
    ASSERT_TRUE(silentServer.listen(QHostAddress::LocalHost));
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    UserDefaults::standard().setObject(QStringLiteral("https://127.0.0.1:%1/manual.pdf").arg(silentServer.serverPort()),
                                       kManualURLKey);
    EXPECT_TRUE(person.sees(QStringLiteral("Version:0.1")));
    // The information page asks before it goes to the server; declined, it offers to ask again.
    ASSERT_TRUE(person.tap(text("Information")));
    const QString askTitle = localizedString(QStringLiteral("ConfirmUpdate_title"), QStringLiteral("QPLocalizable"));
    ASSERT_TRUE(person.untilSees(askTitle));
    ASSERT_TRUE(person.tap(localizedString(QStringLiteral("Cancel"), QStringLiteral("QPLocalizable"))));
    ASSERT_TRUE(person.untilSees(localizedString(QStringLiteral("Get latest info"), QStringLiteral("QPLocalizable"))));
    ASSERT_TRUE(person.tap(QStringLiteral("Done")));
    ASSERT_TRUE(person.untilSees(text("Setup Manual")));
    // The manual downloads behind its busy panel; Cancel closes it.
    ASSERT_TRUE(person.tap(text("Setup Manual")));
    ASSERT_TRUE(person.untilSees(text("Cancel")));
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Version:0.1")));
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

TEST_P(MainRoadWalk, ASilentPrinterShowsItsWaitCanBeCancelledAndIsSavedOnlyWhenChosen)
{
    SilentPrinter silent;
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openNewPrinterForm(app);
    PrinterStore store;
    SnmpOptions patient = silent.options();
    patient.tryTimeoutMs = 15000; // long enough to watch the wait and give it up
    form(app).queries().setSnmpOptions(patient);
    ASSERT_TRUE(person.typeInto(text("PrinterInfo_IPAddress"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Asking printer")));
    EXPECT_NE(person.whyNotClickable(person.find(text("PrinterInfo_Check"))), ""); // the wait covers the form
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.untilGone(text("PrinterInfo_Asking printer")));
    EXPECT_TRUE(person.sees(text("PrinterInfo_Check")));
    EXPECT_FALSE(person.sees(text("PrinterInfo_Add")));

    form(app).queries().setSnmpOptions(silent.options());
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_No answer."))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.untilGone(text("PrinterInfo_No answer.")));
    EXPECT_FALSE(person.sees(text("PrinterInfo_Add")));
    EXPECT_EQ(store.count(), 0);

    person.key(Qt::Key_Return); // the form's default button: Check
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_No answer.")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Add anyway"))); // taken as it is: its language may be chosen before Add
    EXPECT_EQ(store.count(), 0);
    ASSERT_TRUE(person.tap(text("PrinterInfo_Add")));
    EXPECT_TRUE(person.until([&] { return store.count() == 1; })) << person.visibleTexts().join(" | ").toStdString();
}

TEST_P(MainRoadWalk, DiscoveryListShowsItsSearchCancelsBackAndFillsTheForm)
{
    AvahiPeer avahi;
    ASSERT_TRUE(avahi.started()) << avahi.error().toStdString();
    START_SNMPD(snmpd, "color-laser");
    ASSERT_GE(avahi.publish("Raw Laser", "_pdl-datastream._tcp", 9100, {"pdl=application/postscript"}, AvahiPeer::loopbackHost()),
              0)
        << avahi.error().toStdString();
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openNewPrinterForm(app);
    form(app).queries().setSnmpOptions(snmpd.options());

    ASSERT_TRUE(person.tap(text("Search printers")));
    ASSERT_TRUE(person.untilSees(text("Searching for printers")));
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.untilGone(text("Searching for printers")));
    // Back to a form for a typed address: port and advanced settings shown, nothing to check yet.
    EXPECT_TRUE(person.sees(text("PrinterInfo_Port")));
    EXPECT_TRUE(person.sees(text("PrinterInfo_Advanced")));
    EXPECT_TRUE(person.sees(text("Search printers")));
    EXPECT_EQ(person.whyNotClickable(person.findAll(text("PrinterInfo_Check")).value(0)), "disabled");

    // Escape gives up the search too, and on pad so does a tap beside the list.
    const Spot beside{Window::keyWindow(), QRect(4, Window::keyWindow()->height() - 24, 20, 20), QString()};
    for (const bool tapBeside : {false, true}) {
        if (tapBeside && !Device::isPad())
            continue;
        ASSERT_TRUE(person.tap(text("Search printers")));
        ASSERT_TRUE(person.untilSees(text("Searching for printers")));
        if (tapBeside) {
            ASSERT_TRUE(person.tapOver(beside));
        } else {
            person.key(Qt::Key_Escape);
        }
        ASSERT_TRUE(person.untilGone(text("Searching for printers"))) << tapBeside;
        EXPECT_TRUE(person.sees(text("PrinterInfo_Port"))) << tapBeside;
        EXPECT_TRUE(person.sees(text("PrinterInfo_Advanced"))) << tapBeside;
        EXPECT_EQ(person.whyNotClickable(person.findAll(text("PrinterInfo_Check")).value(0)), "disabled");
    }

    ASSERT_TRUE(person.tap(text("Search printers")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Raw Laser")));
    ASSERT_TRUE(person.tap(QStringLiteral("Raw Laser")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Laser 9"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.untilGone(text("Searching for printers")));
    EXPECT_TRUE(person.sees(text("PrinterInfo_Add")));
    EXPECT_TRUE(person.sees(QStringLiteral("Raw Laser")));
}

// What a screen that asks for a folder name and a place hears from the text-entry alert.
class TypedAnswers : public QObject, public QMTextAlertViewDelegate {
public:
    QStringList heard;
    void qMTextAlertView(QMTextAlertView *alert, int buttonIndex) override
    {
        heard << QStringLiteral("%1 %2 %3").arg(buttonIndex).arg(alert->textField()->text(), alert->textField2()->text());
    }
};

TEST_P(MainRoadWalk, TheTextEntryAlertShowsItsPanelTakesTypingAndAnswers)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    TypedAnswers answers;
    QPointer<QMTextAlertView> alert;
    const auto ask = [&] {
        alert = new QMTextAlertView(QStringLiteral("Create Folder"), QStringLiteral("Input Folder Name"), &answers,
                                    text("Cancel"), text("OK"), 2);
        alert->textField()->setPlaceholder(QStringLiteral("folder"));
        alert->textField2()->setPlaceholder(QStringLiteral("place"));
        alert->show();
        // The keyboard comes to the first field once the panel has bounced to rest.
        return person.until([&] { return alert && alert->textField()->isFirstResponder(); });
    };
    const auto answered = [&](const QString &heard) {
        return person.until([&] { return !answers.heard.isEmpty(); }) && answers.heard.takeFirst() == heard &&
            person.untilGone(QStringLiteral("Create Folder"));
    };

    ASSERT_TRUE(ask());
    // The panel with its title, message, fields and buttons, over the dimmed home menu.
    for (const QString &shown : {QStringLiteral("Create Folder"), QStringLiteral("Input Folder Name"), QStringLiteral("folder"),
                                 QStringLiteral("place"), text("Cancel"), text("OK")})
        EXPECT_TRUE(person.sees(shown)) << shown.toStdString() << ": " << person.visibleTexts().join(" | ").toStdString();
    EXPECT_FALSE(person.find(text("Album")));
    person.type(QStringLiteral("Receipts"));
    person.key(Qt::Key_Tab);
    person.type(QStringLiteral("Home"));
    ASSERT_TRUE(person.tap(text("OK")));
    EXPECT_TRUE(answered(QStringLiteral("1 Receipts Home")));

    ASSERT_TRUE(ask());
    ASSERT_TRUE(person.typeInto(QStringLiteral("place"), QStringLiteral("Office")));
    ASSERT_TRUE(person.tap(text("Cancel")));
    EXPECT_TRUE(answered(QStringLiteral("0  Office")));

    // From the keyboard: Return answers OK, Escape Cancel.
    ASSERT_TRUE(ask());
    person.type(QStringLiteral("Bills"));
    person.key(Qt::Key_Return);
    EXPECT_TRUE(answered(QStringLiteral("1 Bills ")));
    ASSERT_TRUE(ask());
    person.key(Qt::Key_Escape);
    EXPECT_TRUE(answered(QStringLiteral("0  ")));
    EXPECT_TRUE(person.find(text("Album")));
}

TEST_P(MainRoadWalk, PrintsTwoOfThreePickedPhotos)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    QTemporaryDir home;
    ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral("Pictures")));
    const QColor colours[] = {QColor(220, 30, 30), QColor(30, 60, 220), QColor(30, 180, 60)};
    const QStringList names = {QStringLiteral("red.jpg"), QStringLiteral("blue.jpg"), QStringLiteral("green.jpg")};
    for (int i = 0; i < 3; ++i) {
        QImage photo(600, 400, QImage::Format_RGB32);
        photo.fill(colours[i]);
        ASSERT_TRUE(photo.save(home.filePath(QStringLiteral("Pictures/") + names[i])));
    }
    qputenv("HOME", home.path().toUtf8());

    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(person.tap(text("Album")));
    // The file dialog, a window of its own: three photos chosen by clicking them.
    ASSERT_TRUE(person.untilSees(names[0])) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(names[0]));
    ASSERT_TRUE(person.tap(names[1], nullptr, Qt::ControlModifier));
    ASSERT_TRUE(person.tap(names[2], nullptr, Qt::ControlModifier));
    ASSERT_TRUE(person.tap(QStringLiteral("Open")));
    auto photos = app.delegate->rootView()->pickedPhotos();
    ASSERT_TRUE(person.until([&] { return photos->keys.size() == 3; })) << person.visibleTexts().join(" | ").toStdString();
    // The second photo's mark goes with a click on its thumbnail.
    const auto thumbnails = app.delegate->rootView()->imageViewController()->thumbnailView()->contentView()->subviews();
    ASSERT_EQ(thumbnails.size(), 3);
    ASSERT_TRUE(photos->marks.value(1));
    ASSERT_TRUE(person.tap(person.spotOf(thumbnails[1])));
    ASSERT_TRUE(person.until([&] { return !photos->marks.value(1); }));
    EXPECT_TRUE(photos->marks.value(0));
    EXPECT_TRUE(photos->marks.value(2));

    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(person.untilSees(text("Print")));

    // The preview grows with a tap and comes back with another.
    const auto previewWidth = [&] {
        const Spot shown = person.find(text("PrintView_Preview"));
        return shown ? shown.widget->width() : 0;
    };
    const int small = previewWidth();
    ASSERT_GT(small, 0) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("PrintView_Preview")));
    ASSERT_TRUE(person.until([&] { return previewWidth() > small; }));
    person.pause(1000); // the dialog takes one tap on the preview in 0.8 s
    ASSERT_TRUE(person.tap(text("PrintView_Preview")));
    ASSERT_TRUE(person.until([&] { return previewWidth() == small; }));

    // Paper and layout on the pickers' wheels.
    ASSERT_TRUE(person.tap(QStringLiteral("Letter")));
    ASSERT_TRUE(person.tap(QStringLiteral("One Photo")));

    // Ink levels from the toolbar.
    ASSERT_TRUE(person.tap(text("PrintView_Supplies")));
    putAwayInkLevels(person);

    person.until([&] { return bool(person.find(text("Print"))); });
    ASSERT_TRUE(person.tap(text("Print")));
    const QByteArray job = printer.bytes();
    ASSERT_FALSE(job.isEmpty());
    const QList<QImage> pages = renderPostScript(job);
    ASSERT_EQ(pages.size(), 2);
    const auto shows = [](const QImage &page, QColor colour) {
        for (int y = 0; y < page.height(); y += 8)
            for (int x = 0; x < page.width(); x += 8)
                if (closeTo(page.pixel(x, y), colour, 40))
                    return true;
        return false;
    };
    EXPECT_TRUE(shows(pages[0], colours[0]));
    EXPECT_TRUE(shows(pages[1], colours[2]));
    for (const QImage &page : pages)
        EXPECT_FALSE(shows(page, colours[1]));
}

// The print dialog comes onto the home screen's stack and brings the tool bar
// with it: its wheels end above the bar, so the last row a wheel shows, even
// in part, is where a click picks it, and nothing of the dialog lies under a bar.
TEST_P(MainRoadWalk, TheDialogsWheelsEndAboveTheToolBar)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openClipboardMemo(person, QStringLiteral("A memo of one line"));
    person.waitForStillScreen();
    PickerView *picker = Window::keyWindow()->findChild<PickerView *>();
    ASSERT_TRUE(picker && picker->isVisible());

    QStringList findings;
    for (const LayoutFinding &finding : checkLayout(Window::keyWindow()))
        findings << describe(finding);
    EXPECT_TRUE(findings.isEmpty()) << findings.join("\n").toStdString();

    QListWidget *papers = picker->wheel(0);
    QWidget *rows = papers->viewport();
    const int last = papers->indexAt(QPoint(rows->width() / 2, rows->height() - 1)).row();
    ASSERT_GT(last, 0);
    ASSERT_NE(picker->selectedRowInComponent(0), last);
    const Spot lastShown{rows, papers->visualRect(papers->model()->index(last, 0)) & rows->rect(), papers->item(last)->text()};
    ASSERT_TRUE(person.tap(lastShown));
    EXPECT_TRUE(person.until([&] { return picker->selectedRowInComponent(0) == last; })) << picker->selectedRowInComponent(0);
}

TEST_P(MainRoadWalk, PrintsAMemoFromTheClipboardFromAChosenPage)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());
    QStringList lines;
    for (int i = 1; i <= 240; ++i)
        lines << QStringLiteral("Line %1 of a memo long enough for several pages").arg(i);
    openClipboardMemo(person, lines.join(QLatin1Char('\n')));

    // From page 2 on, set on the page range screen's wheels, opened from the page button.
    QString pages;
    ASSERT_TRUE(person.until([&] {
        pages = pageButtonText(person);
        return pages.section(QStringLiteral(" / "), 1).toInt() >= 3;
    })) << pages.toStdString();
    ASSERT_TRUE(person.tap(pages));
    PickerView *wheels = nullptr;
    ASSERT_TRUE(person.until([&] { return (wheels = pageRangeWheels()) != nullptr; }));
    // A click on the first page's wheel, then the page number typed, as on
    // the port's wheels. A memo's range runs on to its last page, whatever
    // the last page's wheel says: it follows the page count.
    ASSERT_TRUE(person.tap(wheels->wheel(1)));
    person.type(QStringLiteral("2"));
    ASSERT_EQ(wheels->selectedRowInComponent(1), 1);
    ASSERT_TRUE(person.tap(text("Done")));
    ASSERT_TRUE(person.until([] { return !pageRangeWheels(); }));

    ASSERT_TRUE(person.tap(text("Print")));
    const QList<QImage> printed = renderPostScript(printer.bytes());
    EXPECT_EQ(printed.size(), pages.section(QStringLiteral(" / "), 1).toInt() - 1);
}

// A printer that is not there yet: Cannot Connect, and Retry once it listens;
// then a printer that stops taking data: Cancel ends the job, and nothing says it printed.
TEST_P(MainRoadWalk, CannotConnectThenRetryAndCancelMidJob)
{
    START_SNMPD(snmpd, "color-laser");
    const int port = closedPort(PortRange::Raw);
    ASSERT_GT(port, 0);
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), port);
    openClipboardMemo(person, QStringLiteral("Bring the blue folder."));

    ASSERT_TRUE(person.tap(text("Print")));
    ASSERT_TRUE(person.untilSees(text("PrintView_ConnectError"))) << person.visibleTexts().join(" | ").toStdString();
    {
        RawPort printer(port);
        ASSERT_EQ(printer.port(), port);
        ASSERT_TRUE(person.tap(text("Retry")));
        EXPECT_EQ(renderPostScript(printer.bytes()).size(), 1);
    }
    // After the job the printer's ink levels show.
    putAwayInkLevels(person);

    StalledPort stalled(port);
    ASSERT_TRUE(stalled.ok());
    ASSERT_TRUE(person.tap(text("Print")));
    ASSERT_TRUE(person.untilSees(text("Cancel")));
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.until([&] { return bool(person.find(text("Print"))); }))
        << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(AlertView::visibleAlerts().isEmpty());
}

// A photo opened from the desktop while Tidewren runs: a second start hands
// it to the running instance, which shows it in the photo picker to print.
TEST_P(MainRoadWalk, PrintsAPhotoHandedToTheRunningInstance)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    QTemporaryDir dir;
    const QString photo = dir.filePath(QStringLiteral("handed.jpg"));
    QImage picture(600, 400, QImage::Format_RGB32);
    picture.fill(QColor(220, 30, 30));
    ASSERT_TRUE(picture.save(photo));

    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(startSecondInstance(app, tw::test::builtProgram(TIDEWREN_BINARY), photo));
    auto photos = app.delegate->rootView()->pickedPhotos();
    ASSERT_TRUE(person.until([&] { return photos->keys.size() == 1; })) << person.visibleTexts().join(" | ").toStdString();

    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(person.untilSees(text("Print")));
    person.until([&] { return bool(person.find(text("Print"))); });
    ASSERT_TRUE(person.tap(text("Print")));
    const QList<QImage> pages = renderPostScript(printer.bytes());
    ASSERT_EQ(pages.size(), 1);
    const QImage &page = pages[0];
    EXPECT_TRUE(closeTo(page.pixel(page.width() / 2, page.height() / 2), QColor(220, 30, 30), 40));
}

INSTANTIATE_TEST_SUITE_P(, MainRoadWalk, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone), idiomName);
