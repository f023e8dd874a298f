// The main road walked as a person walks it, from the application's start,
// in both idioms: every step is a click, a drag or typing at the place on
// screen where the view is shown, through the desktop frame that scales
// the canvas.
#include "WalkSupport.h"

#include "platform/core/LocalizedStrings.h"
#include "printdialog/AddPrinterViewController.h"
#include "printdialog/PrinterInfoViewController.h"
#include "platform/ui/PickerView.h"
#include "printdialog/PrinterPeers.h"
#include "printdialog/PrinterStore.h"
#include "printdialog/SuppliesView.h"
#include "shell/ImageViewController.h"
#include "shell/RootViewController.h"
#include "support/AvahiPeer.h"
#include "support/PrintCapture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QListWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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

QString text(const char *key)
{
    return localizedString(QString::fromLatin1(key));
}

// The printer screens opened from the ring, at the empty form for a new printer.
void openNewPrinterForm(WalkApp &app)
{
    ClickDriver &person = app.person;
    ASSERT_TRUE(person.tap(text("Add Printer")));
    ASSERT_TRUE(person.untilSees(text("<Add Printer>")));
    // On pad the form stands beside the list already; on phone the add row opens it.
    if (!Device::isPad())
        ASSERT_TRUE(person.tap(text("<Add Printer>")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_IPAddress")));
}

PrinterInfoViewController &form(WalkApp &app)
{
    return *app.delegate->rootView()->addPrinterViewController()->printerInfoViewController();
}

// Chooses PostScript on the form's language list (and the model the list offers).
void choosePostScript(ClickDriver &person)
{
    ASSERT_TRUE(person.tap(text("PCL")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Select PDL title")));
    ASSERT_TRUE(person.tap(text("PS")));
    if (person.until([&] { return person.sees(QStringLiteral("Laser 9")) && !person.sees(text("Done")); }, 2000))
        ASSERT_TRUE(person.tap(QStringLiteral("Laser 9")));
    ASSERT_TRUE(person.untilSees(text("Done")));
    ASSERT_TRUE(person.tap(text("Done")));
    ASSERT_TRUE(person.untilGone(text("PrinterInfo_Select PDL title")));
}

// Adds the snmpd printer at 127.0.0.1 printing PostScript raw to port, as a person does it.
void addPrinterWithRawPort(WalkApp &app, const SnmpOptions &snmp, int port)
{
    ClickDriver &person = app.person;
    openNewPrinterForm(app);
    form(app).queries().setSnmpOptions(snmp);
    ASSERT_TRUE(person.typeInto(text("PrinterInfo_IPAddress"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Add"), 60000));
    choosePostScript(person);
    ASSERT_TRUE(person.tap(text("PrinterInfo_Advanced")));
    // The last three digits on the picker's wheels: a click on a wheel, then the digit typed.
    ASSERT_TRUE(person.untilSees(text("Port9100 Setting")));
    const auto pickers = Window::keyWindow()->findChildren<PickerView *>();
    ASSERT_FALSE(pickers.isEmpty());
    const QString digits = QString::number(port).right(3);
    for (int wheel = 0; wheel < 3; ++wheel) {
        QListWidget *list = pickers.last()->wheel(wheel);
        ASSERT_TRUE(person.tap(person.find(QStringLiteral("1"), list)));
        person.type(digits.mid(wheel, 1));
    }
    ASSERT_TRUE(person.untilSees(QString::number(port)));
    ASSERT_TRUE(person.tap(text("Done")));
    ASSERT_TRUE(person.untilGone(text("Port9100 Setting")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Add")));
    ASSERT_TRUE(person.until([] { return PrinterStore().count() == 1; }));
    EXPECT_EQ(PrinterStore().printerAt(0).value(PrinterKey::Port9100Number).toInt(), port);
    // Back to the home menu.
    ASSERT_TRUE(person.tap(QStringLiteral("‹ ") + text("Main")));
    ASSERT_TRUE(person.untilSees(text("Album")));
}

TEST_P(MainRoadWalk, AddsAPrinterByAddressEditsItAndReadsItsSupplies)
{
    START_SNMPD(snmpd, "color-laser");
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openNewPrinterForm(app);
    if (Device::isPad())   // side by side
        EXPECT_TRUE(person.sees(text("<Add Printer>")));
    form(app).queries().setSnmpOptions(snmpd.options());

    ASSERT_TRUE(person.typeInto(text("PrinterInfo_IPAddress"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Add"), 60000)) << person.visibleTexts().join(" | ").toStdString();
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

    // Edit it: its disclosure button opens it in the form, which asks the printer again on Update.
    ASSERT_TRUE(person.tapNth(QStringLiteral("More Info"), 1));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Update"))) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("PrinterInfo_Supplies")));
    // The levels are drawn, not written: the view is on screen and holds the printer's reading.
    SuppliesView *supplies = nullptr;
    ASSERT_TRUE(person.until([&] {
        const auto views = Window::keyWindow()->findChildren<SuppliesView *>();
        supplies = views.isEmpty() ? nullptr : views.last();
        return supplies && !supplies->supplies().isEmpty();
    }, 60000));
    EXPECT_EQ(person.whyNotClickable(person.spotOf(supplies)), "");
    EXPECT_TRUE(supplies->isNew());
}

TEST_P(MainRoadWalk, HomeShowsLogoVersionAndItsButtons)
{
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    EXPECT_TRUE(person.sees(QStringLiteral("Version:0.1")));
    ASSERT_TRUE(person.tap(text("Information")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("‹ ") + text("Main")));
    ASSERT_TRUE(person.tap(QStringLiteral("‹ ") + text("Main")));
    ASSERT_TRUE(person.untilSees(text("Setup Manual")));
    ASSERT_TRUE(person.tap(text("Setup Manual")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("‹ ") + text("Main")));
}

TEST_P(MainRoadWalk, ASilentPrinterShowsItsWaitCanBeCancelledAndIsSavedOnlyWhenChosen)
{
    SilentPrinter silent;
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    openNewPrinterForm(app);
    PrinterStore store;
    SnmpOptions patient = silent.options();
    patient.tryTimeoutMs = 15000;   // long enough to watch the wait and give it up
    form(app).queries().setSnmpOptions(patient);
    ASSERT_TRUE(person.typeInto(text("PrinterInfo_IPAddress"), QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_Asking printer")));
    EXPECT_NE(person.whyNotClickable(person.find(text("PrinterInfo_Check"))), "");   // the wait covers the form
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.untilGone(text("PrinterInfo_Asking printer")));
    EXPECT_TRUE(person.sees(text("PrinterInfo_Check")));
    EXPECT_FALSE(person.sees(text("PrinterInfo_Add")));

    form(app).queries().setSnmpOptions(silent.options());
    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_No answer."), 60000)) << person.visibleTexts().join(" | ").toStdString();
    ASSERT_TRUE(person.tap(text("Cancel")));
    ASSERT_TRUE(person.untilGone(text("PrinterInfo_No answer.")));
    EXPECT_FALSE(person.sees(text("PrinterInfo_Add")));
    EXPECT_EQ(store.count(), 0);

    ASSERT_TRUE(person.tap(text("PrinterInfo_Check")));
    ASSERT_TRUE(person.untilSees(text("PrinterInfo_No answer."), 60000));
    ASSERT_TRUE(person.tap(text("PrinterInfo_Add anyway")));
    EXPECT_EQ(store.count(), 0);   // not yet: the form is ready to add
    ASSERT_TRUE(person.tap(text("PrinterInfo_Add")));
    EXPECT_TRUE(person.until([&] { return store.count() == 1; }));
}

TEST_P(MainRoadWalk, DiscoveryListShowsItsSearchCancelsBackAndFillsTheForm)
{
    AvahiPeer avahi;
    ASSERT_TRUE(avahi.started()) << avahi.error().toStdString();
    START_SNMPD(snmpd, "color-laser");
    ASSERT_GE(avahi.publish("Raw Laser", "_pdl-datastream._tcp", 9100, {"pdl=application/postscript"},
                            AvahiPeer::loopbackHost()), 0) << avahi.error().toStdString();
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

    ASSERT_TRUE(person.tap(text("Search printers")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Raw Laser"), 20000));
    ASSERT_TRUE(person.tap(QStringLiteral("Raw Laser")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Laser 9"), 60000)) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.untilGone(text("Searching for printers")));
    EXPECT_TRUE(person.sees(text("PrinterInfo_Add")));
    EXPECT_TRUE(person.sees(QStringLiteral("Raw Laser")));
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
    ASSERT_TRUE(person.tap(person.find(names[1]), Qt::ControlModifier));
    ASSERT_TRUE(person.tap(person.find(names[2]), Qt::ControlModifier));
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
    person.pause(1000);   // the dialog takes one tap on the preview in 0.8 s
    ASSERT_TRUE(person.tap(text("PrintView_Preview")));
    ASSERT_TRUE(person.until([&] { return previewWidth() == small; }));

    // Paper and layout on the pickers' wheels.
    ASSERT_TRUE(person.tap(QStringLiteral("Letter")));
    ASSERT_TRUE(person.tap(QStringLiteral("One Photo")));

    // Ink levels from the toolbar; a tap on the levels puts them away.
    ASSERT_TRUE(person.tap(text("PrintView_Supplies")));
    QPointer<SuppliesView> levels;
    ASSERT_TRUE(person.until([&] {
        const auto views = Window::keyWindow()->findChildren<SuppliesView *>();
        levels = views.isEmpty() ? nullptr : views.last();
        return levels && person.whyNotClickable(person.spotOf(levels)).isEmpty();
    }, 60000));
    ASSERT_TRUE(person.find(text("Done")) ? person.tap(text("Done")) : person.tap(levels.data()));
    ASSERT_TRUE(person.until([&] { return !levels || !levels->isVisible(); })) << person.visibleTexts().join(" | ").toStdString();

    person.until([&] { return bool(person.find(text("Print"))); }, 60000);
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

INSTANTIATE_TEST_SUITE_P(, MainRoadWalk,
                         ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone), idiomName);
