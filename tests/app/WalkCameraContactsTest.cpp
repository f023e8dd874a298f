// The camera and the contacts walked from the home menu in both idioms, as a
// person walks them: a shot taken with the (fixture) camera, stamped, shown
// in the print dialog and printed; contacts of one group picked and printed.
// Each ends at a loopback printer, what it got drawn by Ghostscript.
#include "WalkPrinter.h"

#include "../shell/FixtureCamera.h"
#include "platform/contacts/AddressBook.h"
#include "shell/ShellKeys.h"
#include "support/PrintCapture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

class WalkCameraContacts : public ::testing::TestWithParam<UIUserInterfaceIdiom> {};

// A dark shot with a light sky, upright 900 x 1200.
UIImage darkShot()
{
    QImage pixels(900, 1200, QImage::Format_RGB32);
    pixels.fill(QColor(20, 30, 40));
    QPainter(&pixels).fillRect(QRect(0, 0, 900, 300), QColor(170, 200, 240));
    return UIImage(pixels);
}

// The dialog's Print, once it takes clicks, and the page the printer got.
QImage printFromDialog(ClickDriver &person, RawPort &printer)
{
    EXPECT_TRUE(person.untilSees(text("Print"))) << person.visibleTexts().join(" | ").toStdString();
    EXPECT_TRUE(person.untilTappable(text("Print")));
    EXPECT_TRUE(person.tap(text("Print")));
    const QList<QImage> printed = renderPostScript(printer.bytes());
    return printed.value(0);
}

} // namespace

TEST_P(WalkCameraContacts, TakesAStampedShotAndPrintsIt)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    installFixtureCamera(darkShot());
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    UserDefaults::standard().setBool(true, kCameraDateKey);
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(person.tap(text("Camera")));
    ASSERT_TRUE(person.tap(QStringLiteral("Take")));
    const QImage page = printFromDialog(person, printer);
    ImagePickerController::setImageSource(UIImagePickerControllerSourceType::Camera, nullptr);
    ASSERT_FALSE(page.isNull());
    // The dark shot covers much of the page.
    EXPECT_GT(darkPixels(page), 20000);
}

TEST_P(WalkCameraContacts, PicksContactsOfAGroupAndPrintsThem)
{
    START_SNMPD(snmpd, "color-laser");
    RawPort printer;
    QDir(AddressBook::defaultFolder()).removeRecursively();
    ASSERT_TRUE(AddressBook::importFile(sourceDir() + QStringLiteral("/tests/shell/contacts/groups.vcf")).ok);
    WalkApp app(GetParam());
    ClickDriver &person = app.person;
    addPrinterWithRawPort(app, snmpd.options(), printer.port());

    ASSERT_TRUE(person.tap(text("Contacts")));
    ASSERT_TRUE(person.untilSees(text("AllContacts"))) << person.visibleTexts().join(" | ").toStdString();
    person.waitForStillScreen();
    ASSERT_TRUE(person.tap(QStringLiteral("a")));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Dee Dunn")));
    person.waitForStillScreen();
    ASSERT_TRUE(person.tap(QStringLiteral("Dee Dunn"))); // Ann only
    ASSERT_TRUE(person.untilTappable(text("Print Settings")));
    ASSERT_TRUE(person.tap(text("Print Settings")));
    const QImage page = printFromDialog(person, printer);
    ASSERT_FALSE(page.isNull());
    // Ann's name and number reached the paper.
    EXPECT_GT(darkPixels(page), 100);
}

INSTANTIATE_TEST_SUITE_P(, WalkCameraContacts, ::testing::Values(UIUserInterfaceIdiom::Pad, UIUserInterfaceIdiom::Phone),
                         [](const ::testing::TestParamInfo<UIUserInterfaceIdiom> &info) {
                             return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone";
                         });
