// The printer edit screen against snmpd printers on loopback: Check, Add,
// Update, a silent printer, leaving the form, the pad's Apply, and the
// supplies road.
#include "PrinterPeers.h"
#include "SetupScreenSupport.h"

#include "engine/job/JobCodes.h"
#include "engine/job/PrinterKind.h"
#include "engine/query/TWStatus.h"
#include "pcl/PclDecoder.h"
#include "platform/ui/PickerView.h"
#include "printdialog/AddPrinterViewController.h"
#include "printdialog/AdvancedSettingViewController.h"
#include "printdialog/PrintViewController.h"
#include "printdialog/PrinterLanguageListController.h"
#include "printdialog/SuppliesLayout.h"
#include "printdialog/SuppliesView.h"
#include "support/PrintCapture.h"

#include <QApplication>
#include <QListWidget>

#include <QTimer>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

using Action = PrinterInfoViewController::Action;

// Types an address, presses Check and waits for the answer.
void checkAddress(PrinterInfoViewController &form, const QString &address)
{
    SetupScreens::type(form.hostName(), address);
    SetupScreens::click(form.checkButton());
    // This is an EXPECT, so a missing answer is reported but the caller goes on; what the caller
    // checks next then fails as well.
    EXPECT_TRUE(SetupScreens::answered(form));
}

// Types an address and checks it as a person does: the address field, then
// Check; waits for the answer.
void checkByHand(SetupScreens &s, PrinterInfoViewController &form, const char *address)
{
    // An ASSERT here leaves only this helper, not the test that called it. Callers that must stop
    // with it wrap the call in ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(s.person.typeInto(localizedString("PrinterInfo_IPAddress"), address));
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Check")));
    ASSERT_TRUE(SetupScreens::answered(form));
}

// Chooses a language on the form's list as a person does: the Language
// button, the language's row, Done.
void chooseLanguage(SetupScreens &s, PrinterInfoViewController &form, const char *language)
{
    ASSERT_TRUE(s.person.tap(form.languageButton()));
    ASSERT_TRUE(s.person.untilSees(localizedString("PrinterInfo_Select PDL title")));
    // The title can be seen while the screen is still sliding in; a click aimed at a row then
    // could miss it.
    s.person.waitForStillScreen();
    // The search is limited to the list's table, because the language button of the form can carry
    // the same text as the row.
    ASSERT_TRUE(s.person.tap(localizedString(language), form.languageList()->tableView()));
    ASSERT_TRUE(s.person.tap(localizedString("Done")));
    ASSERT_TRUE(s.person.untilGone(localizedString("PrinterInfo_Select PDL title")));
    EXPECT_EQ(form.languageButton()->currentTitle(), localizedString(language));
}

// Sets the raw port digit by digit on the advanced screen (a click on a
// wheel's row, then the arrow keys to the digit), then Done.
void setRawPort(SetupScreens &s, PrinterInfoViewController &form, int port)
{
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Advanced")));
    ASSERT_TRUE(s.person.untilSees(localizedString("Port9100 Setting")));
    s.person.waitForStillScreen();
    PickerView *picker = form.advancedScreen()->picker();
    // Each of the three wheels shows one digit of the port, and portDigit tells which row that
    // digit has on the given wheel.
    for (int wheel = 0; wheel < 3; ++wheel) {
        // The wheel is moved one row for each key press: from row 1 to row 4 takes three presses
        // of Down, from 4 to 1 three of Up, and with from equal to to the loop sends no key.
        const int from = picker->selectedRowInComponent(wheel), to = portDigit(port, wheel);
        // The row tapped is the one already selected, so the click brings the keys to this wheel
        // without changing its digit.
        ASSERT_TRUE(s.person.tap(picker->wheel(wheel)->item(from)->text(), picker->wheel(wheel)));
        for (int row = from; row != to; row += to > from ? 1 : -1)
            s.person.key(to > from ? Qt::Key_Down : Qt::Key_Up);
        // The wheel must have arrived before the next one is touched, or the remaining key presses
        // could go to the wrong wheel.
        ASSERT_TRUE(s.person.until([&] { return picker->selectedRowInComponent(wheel) == to; }));
    }
    ASSERT_TRUE(s.person.tap(localizedString("Done")));
    ASSERT_TRUE(s.person.untilGone(localizedString("Port9100 Setting")));
    // Reads the whole number back from the form, so a digit set on the wrong wheel, or a port the
    // wheels cannot show, fails here and not later in the job.
    EXPECT_EQ(form.form().port9100Number, port);
}

// Follows one printer from Check to the store, then adds the same address again. The form's button
// changes its meaning on the way: it checks first, and after a good answer the same button adds.
TEST(PrinterEditScreen, CheckShowsTheColourLaserAndAddStoresIt)
{
    START_SNMPD(snmpd, "color-laser");
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    EXPECT_EQ(form->action(), Action::Check);

    SetupScreens::type(form->hostName(), "127.0.0.1");
    SetupScreens::click(form->checkButton());
    // The question runs in the background: the click has returned and the answer is still to come.
    // The clicks below rely on this, as they must fall into the time of the query.
    ASSERT_TRUE(form->isQuerying());
    // Meanwhile the window takes no click: not the form's buttons, not the back button.
    clickAt(s.ui.window.get(), form->bonjourButton()->mapTo(s.ui.window.get(), QPoint(20, 10)));
    clickAt(s.ui.window.get(), QPoint(30, 40));
    EXPECT_EQ(form->presentedViewController(), nullptr);
    EXPECT_EQ(s.nav->topViewController(), form.get());
    int beats = 0;
    QTimer heartbeat;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { ++beats; });
    heartbeat.start(0); // fires on every pass of the event loop while the question runs
    ASSERT_TRUE(SetupScreens::answered(*form));
    // At least one beat proves that the event loop kept running during the query, so the window
    // was never frozen by a blocking wait.
    EXPECT_GT(beats, 0);

    EXPECT_EQ(SetupScreens::shownAlert(), nullptr);
    EXPECT_EQ(form->action(), Action::Add);
    EXPECT_EQ(form->modelView()->text(), "Laser 9");
    EXPECT_EQ(form->form().kind, 8);
    // Three languages are offered, and kind 8, the one the form has selected, is among them. The
    // stored record must later hold the same number of entries.
    EXPECT_EQ(form->form().langDict.keys(), (QStringList{"4", "8", "9"}));
    EXPECT_TRUE(form->languageButton()->isEnabled());
    EXPECT_EQ(form->languageButton()->currentTitle(), localizedString("PCL"));
    EXPECT_TRUE(form->colorSwitch()->isOn());
    EXPECT_TRUE(form->duplexSwitch()->isOn());
    EXPECT_FALSE(form->suppliesButton()->isHidden());

    SetupScreens::click(form->checkButton()); // Add
    // The form closes itself after Add; settling lets that finish before the top screen is looked
    // at.
    s.ui.settle();
    EXPECT_EQ(s.nav->topViewController()->title(), "home");
    ASSERT_EQ(s.store.count(), 1);
    const QVariantMap r = s.store.printerAt(0);
    EXPECT_EQ(r.value(PrinterKey::HostName), "127.0.0.1");
    EXPECT_EQ(r.value(PrinterKey::PrinterIPAddress), "127.0.0.1");
    EXPECT_EQ(r.value(PrinterKey::PrinterName), "Laser 9");
    EXPECT_EQ(r.value(PrinterKey::PrinterKindID), 8);
    EXPECT_EQ(r.value(PrinterKey::Manufacture), "ACME");
    EXPECT_EQ(r.value(PrinterKey::CanSuppliesStatus), true);
    EXPECT_EQ(r.value(PrinterKey::PrinterColorants).toInt(), 4);
    EXPECT_EQ(r.value(PrinterKey::PrinterResolution), 300);
    EXPECT_EQ(r.value(PrinterKey::PrinterLanguage).toMap().size(), 3);
    EXPECT_EQ(s.store.defaultPrinter(), "127.0.0.1");

    auto second = s.pushForm({}, snmpd.options());
    checkAddress(*second, "127.0.0.1");
    SetupScreens::click(second->checkButton());
    s.ui.settle();
    EXPECT_EQ(s.store.printerAt(1).value(PrinterKey::HostName), "127.0.0.1-1");
    EXPECT_EQ(s.store.defaultPrinter(), "127.0.0.1-1");
}

// The counterpart of the colour laser: what the form shows after Check follows the answer, here
// with the duplex switch off and a list of media.
TEST(PrinterEditScreen, InkjetHasNoDuplexAndAMediaList)
{
    START_SNMPD(snmpd, "flat-inkjet");
    SetupScreens s(UIUserInterfaceIdiom::Pad);
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    checkAddress(*form, "127.0.0.1");
    EXPECT_EQ(form->action(), Action::Add);
    EXPECT_EQ(form->form().kind, 9);
    EXPECT_FALSE(form->duplexSwitch()->isOn());
    EXPECT_FALSE(form->form().mediaList.isEmpty());
    EXPECT_FALSE(form->msgLabel()->isHidden());
    // Apply stays hidden even on the pad as long as the printer is new; it has to be saved with
    // Add first.
    EXPECT_TRUE(form->applyButton()->isHidden());
}

TEST(PrinterEditScreen, ExpansionPagePrinterGetsTheRawPortAndItsQueue)
{
    START_SNMPD(snmpd, "expansion-page");
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    // LPR is chosen before the check, so the raw port seen afterwards can only come from the
    // answer. For this kind of printer the answer overrides the choice, while for the colour laser
    // a port chosen by hand stands.
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_LPR"), form->portControl()));
    checkAddress(*form, "127.0.0.1");
    EXPECT_EQ(SetupScreens::shownAlert(), nullptr);
    EXPECT_EQ(form->form().kind, 12);
    EXPECT_EQ(form->action(), Action::Add);
    EXPECT_EQ(form->portControl()->selectedSegmentIndex(), int(PortRaw));
    // The queue name also comes from the check, as nothing was typed for it, and it has to reach
    // the stored record along with the port.
    EXPECT_EQ(form->form().queueName, "diveza0");
    SetupScreens::click(form->checkButton());
    s.ui.settle();
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::QueueName), "diveza0");
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterPort), int(PortRaw));
}

// A printer that gives no answer may still be added if the person insists, but a saved one is not
// updated without an answer: the two halves of the test show the difference.
TEST(PrinterEditScreen, SilentPrinterAsksBeforeAddingAndFailsAnUpdate)
{
    SilentPrinter silent;
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto form = s.pushForm({}, silent.options());
    checkAddress(*form, "127.0.0.1");
    AlertView *alert = SetupScreens::shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), localizedString("PrinterInfo_No answer."));
    // The alert alone changes nothing: the form still waits for a check until "Add Anyway" is
    // chosen.
    EXPECT_EQ(form->action(), Action::Check);
    // "Add Anyway" takes the printer as it is: its language is chosen before Add.
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Add anyway")));
    // "Add Anyway" only turns the button into Add. Nothing is stored until that button is pressed,
    // which leaves time to choose a language or port.
    EXPECT_EQ(form->action(), Action::Add);
    EXPECT_EQ(s.store.count(), 0);
    ASSERT_TRUE(s.person.tap(form->checkButton()));
    ASSERT_TRUE(s.person.until([&] { return s.store.count() == 1; })) << s.person.visibleTexts().join(" | ").toStdString();
    EXPECT_EQ(form->action(), Action::Check);
    const QVariantMap saved = s.store.printerAt(0);

    s.ui.settle();
    // A form opened with a stored record starts with Update, not Check.
    auto edit = s.pushForm(saved, silent.options());
    EXPECT_EQ(edit->action(), Action::Update);
    SetupScreens::click(edit->checkButton());
    ASSERT_TRUE(SetupScreens::answered(*edit));
    alert = SetupScreens::shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), localizedString("PrinterInfo_Update failed."));
    SetupScreens::answer(alert, 0);
    // The whole record is compared, so a failed update must not have changed a single entry.
    EXPECT_EQ(s.store.printerAt(0), saved);
}

// The tests of this suite run once for the phone and once for the pad, since the two lay out the
// same form differently.
class PrinterEditIdioms : public testing::TestWithParam<UIUserInterfaceIdiom> {};

// The function at the end gives the runs readable names; without it gtest would number them 0 and
// 1. Such a name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Idioms, PrinterEditIdioms, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Phone ? "Phone" : "Pad"; });

// Whether the keyboard focus is on view or inside it.
bool hasFocus(const QWidget *view)
{
    // There may be no focused widget at all, hence the test for null. A control made of several
    // widgets keeps the focus in one of its children, so a focused descendant counts as the
    // control having it.
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == view || view->isAncestorOf(focus));
}

// Tab (or Shift+Tab) until view has the focus, at most once around the window.
::testing::AssertionResult tabTo(ClickDriver &person, const QWidget *view, bool backwards = false)
{
    // The focus is tested before each press, so a view that already has it gets no Tab. The limit
    // of 40 keeps a view outside the tab order from looping for ever.
    for (int press = 0; press < 40; ++press) {
        if (hasFocus(view))
            return ::testing::AssertionSuccess();
        person.key(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
    }
    return ::testing::AssertionFailure() << "Tab never reached " << view->metaObject()->className();
}

// Keyboard alone after the address is typed: Return checks it, the focus
// stays in the address field, and Tab goes round the whole form, through
// the address field again, to Add, which the checked printer is saved by.
TEST_P(PrinterEditIdioms, TabGoesThroughTheCheckedFormToAdd)
{
    START_SNMPD(snmpd, "color-laser");
    SetupScreens s(GetParam());
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    ASSERT_TRUE(s.person.typeInto(localizedString("PrinterInfo_IPAddress"), "127.0.0.1"));
    // Return in the address field does the same as pressing Check; no button is touched in this
    // test.
    s.person.key(Qt::Key_Return);
    ASSERT_TRUE(SetupScreens::answered(*form));
    ASSERT_EQ(form->action(), Action::Add);
    EXPECT_TRUE(hasFocus(form->hostName()));
    // The language button is the next stop only because the check has enabled it.
    s.person.key(Qt::Key_Tab);
    EXPECT_TRUE(hasFocus(form->languageButton()));

    // Backwards past the address field, then forwards through it and on to Add.
    s.person.key(Qt::Key_Tab, Qt::ShiftModifier);
    ASSERT_TRUE(hasFocus(form->hostName()));
    s.person.key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_FALSE(hasFocus(form->hostName()));
    // The way to Add leads through the address field once more. Merely passing the focus through
    // it must not count as an edit, or the action would fall back to Check and the model and
    // language would be lost; the three checks below guard this.
    ASSERT_TRUE(tabTo(s.person, form->checkButton()));
    EXPECT_EQ(form->action(), Action::Add);
    EXPECT_EQ(form->modelView()->text(), "Laser 9");
    EXPECT_EQ(form->languageButton()->currentTitle(), localizedString("PCL"));
    // Space presses the focused button, so this also proves that the focus really is on Add.
    s.person.key(Qt::Key_Space);
    ASSERT_TRUE(s.person.until([&] { return s.store.count() == 1; }));
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterName), "Laser 9");
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterKindID), 8);
}

// Typing a new address is what makes the form a new printer again.
TEST_P(PrinterEditIdioms, EditingTheAddressStartsANewPrinter)
{
    START_SNMPD(snmpd, "color-laser");
    SetupScreens s(GetParam());
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    checkAddress(*form, "127.0.0.1");
    ASSERT_EQ(form->action(), Action::Add);
    // A click into the field changes no text and so must leave the checked printer as it is. The
    // Backspace after it is the first real edit.
    ASSERT_TRUE(s.person.tap(form->hostName()));
    EXPECT_EQ(form->action(), Action::Add);
    s.person.key(Qt::Key_Backspace);
    // One changed character drops everything learnt from the old address: the action, the model
    // name, the languages and the language button all go back to the unchecked state. Otherwise
    // the old printer's details could be saved under the new address.
    EXPECT_EQ(form->action(), Action::Check);
    EXPECT_TRUE(form->modelView()->text().isEmpty());
    EXPECT_FALSE(form->languageButton()->isEnabled());
    EXPECT_TRUE(form->form().langDict.isEmpty());
}

// "Make default" is offered on a saved printer that is not the default yet.
TEST_P(PrinterEditIdioms, MakeDefaultOnlyOnAnotherPrinter)
{
    SetupScreens s(GetParam());
    for (const char *address : {"10.0.0.1", "10.0.0.2"}) {
        PrinterForm f;
        f.address = address;
        s.store.addPrinter(makePrinterRecord(f, {}), address);
    }
    ASSERT_EQ(s.store.defaultPrinter(), "10.0.0.2");
    s.showNavigation();
    auto current = s.pushForm(s.store.printerAt(1));
    EXPECT_FALSE(current->defaultButton()->isEnabled());
    s.nav->popViewControllerAnimated(false);
    s.ui.settle();

    auto other = s.pushForm(s.store.printerAt(0));
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Default")));
    // The new default is stored by the tap itself, with no Update or Apply, and the button goes
    // off at once because there is nothing left for it to do.
    EXPECT_EQ(s.store.defaultPrinter(), "10.0.0.1");
    EXPECT_FALSE(other->defaultButton()->isEnabled());
}

// A printer that does not answer SNMP is added by hand as a PCL printer:
// every language is offered before Add and after, and its job comes in PCL.
TEST_P(PrinterEditIdioms, SilentPrinterAddedAsPclPrintsPcl)
{
    // Two peers on loopback play one printer: the first stays silent to SNMP, the second takes the
    // print job on a port of its own. That port is not known beforehand, so it has to be set on
    // the wheels.
    SilentPrinter silent;
    RawPort printer;
    ASSERT_GT(printer.port(), 0);
    SetupScreens s(GetParam());
    s.showNavigation();
    auto form = s.pushForm({}, silent.options());
    ASSERT_NO_FATAL_FAILURE(checkByHand(s, *form, "127.0.0.1"));
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Add anyway")));
    chooseLanguage(s, *form, "PCL");
    setRawPort(s, *form, printer.port());
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Add")));
    ASSERT_TRUE(s.person.until([&] { return s.store.count() == 1; }));
    const QVariantMap saved = s.store.printerAt(0);
    // With no answer to go by, the kind comes from the language chosen by hand: PCL gives 8, the
    // same kind the colour laser reports.
    EXPECT_EQ(saved.value(PrinterKey::PrinterKindID), 8);
    EXPECT_EQ(saved.value(PrinterKey::Port9100Number), printer.port());
    s.ui.settle();
    // The form may already have closed itself after Add. Popping only while it is still on top
    // avoids removing the screen below it.
    if (s.nav->topViewController() == form.get())
        s.nav->popViewControllerAnimated(false);
    s.ui.settle();

    // Saved, it may still take another language.
    auto edit = s.pushForm(saved, silent.options());
    EXPECT_TRUE(edit->languageButton()->isEnabled());
    EXPECT_EQ(edit->languageButton()->currentTitle(), localizedString("PCL"));
    s.nav->popViewControllerAnimated(false);
    s.ui.settle();

    // The dialog is told no printer. It has to find the saved one through the shared defaults, and
    // the job reaches the raw port only if the port number set on the wheels was stored and used.
    auto dialog = std::make_shared<PrintViewController>(std::make_shared<oKarunPrintEngine>(), &s.defaults);
    auto photos = std::make_shared<TmpFileManager>();
    photos->prepare();
    QImage red(400, 300, QImage::Format_RGB32);
    red.fill(QColor(220, 30, 30));
    dialog->setTmpFile(photos);
    dialog->setImages({photos->addImage(UIImage(red), UIImage(red.scaled(188, 141)))});
    dialog->setMode(ModePhotos);
    dialog->reload();
    s.nav->pushViewController(dialog, false);
    s.ui.settle();
    ASSERT_TRUE(s.person.tap(localizedString("Print")));
    ASSERT_TRUE(s.person.until([&] { return dialog->printingView()->isHidden(); }));
    // The printing view also goes away when a job fails, so the absence of an alert is checked
    // separately.
    EXPECT_EQ(dialog->shownAlert(), PrintAlert::None);
    QString error;
    const auto pages = decoders::decodePcl(printer.bytes(), &error);
    // The pages may be used only after this: when the bytes are not readable as PCL there are
    // none, and the decoder's message explains why.
    ASSERT_TRUE(pages) << error.toStdString();
    ASSERT_EQ(pages->size(), 1u);
    const decoders::PclPage &page = pages->front();
    EXPECT_EQ(page.settings.rasterResolution, 300);
    ASSERT_EQ(page.channels, 3);
    // Pixels lie row after row, three bytes each, so the middle of a page 8 wide and 4 high would
    // start at (2 * 8 + 4) * 3 = 60. The operands are widened to size_t before multiplying, so a
    // large page cannot overflow an int.
    const size_t middle = (size_t(page.height / 2) * size_t(page.width) + size_t(page.width / 2)) * 3;
    // The photo was filled with 220, 30, 30. The limits are wide because JPEG and the conversion
    // for the printer shift the colour; it only has to be clearly red, not grey or white.
    EXPECT_GT(page.pixels[middle], 150) << "the photo's red";
    EXPECT_LT(page.pixels[middle + 1], 100);
}

// A language chosen by hand for a printer that does not answer stands
// through the next Check and "Add Anyway"; a new address, or the printer
// answering at last, gives the form the languages of what answers.
TEST_P(PrinterEditIdioms, LanguageChosenByHandStandsUntilTheAddressChangesOrThePrinterAnswers)
{
    enum class Then { CheckAgain, NewAddress, PrinterAnswers };
    struct Case {
        const char *name;
        const char *chosen;
        Then then;
        const char *shown; // the language after the next Check
        int savedKind;
    };
    // Each case chooses a language that tells the outcomes apart. PCL on the same silent address
    // stays PCL. With a new address the form falls back to PS and an unknown kind, so the choice
    // was dropped. LIPS is chosen where the printer answers, so that PCL afterwards can only come
    // from the answer.
    const Case cases[] = {
        {"the same silent printer", "PCL", Then::CheckAgain, "PCL", KindPcl},
        {"another address", "PCL", Then::NewAddress, "PS", KindUnknown},
        {"the printer answers", "LIPS", Then::PrinterAnswers, "PCL", KindPcl},
    };
    START_SNMPD(snmpd, "color-laser");
    SilentPrinter silent;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Screens and store are new for each case, which is why every case may wait for a count of
        // exactly 1 and read index 0.
        SetupScreens s(GetParam());
        s.showNavigation();
        auto form = s.pushForm({}, silent.options());
        ASSERT_NO_FATAL_FAILURE(checkByHand(s, *form, "127.0.0.1"));
        ASSERT_TRUE(s.person.untilSees(localizedString("PrinterInfo_No answer.")));
        // Cancel leaves the action at Check. "Add Anyway" would turn the button into Add, and the
        // second check below would have no button to press.
        ASSERT_TRUE(s.person.tap(localizedString("Cancel")));
        ASSERT_TRUE(s.person.untilGone(localizedString("PrinterInfo_No answer.")));
        chooseLanguage(s, *form, c.chosen);
        if (c.then == Then::NewAddress) {
            ASSERT_TRUE(s.person.tap(form->hostName()));
            s.person.key(Qt::Key_End);
            s.person.key(Qt::Key_Backspace);
            s.person.type(QStringLiteral("2"));
        } else if (c.then == Then::PrinterAnswers) {
            // Only the options for the next question change; the address stays the same, so a
            // difference in the language is due to the answer and not to an edit.
            form->queries().setSnmpOptions(snmpd.options()); // the printer is switched on
        }
        ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Check")));
        ASSERT_TRUE(SetupScreens::answered(*form));
        EXPECT_EQ(form->languageButton()->currentTitle().toStdString(), localizedString(c.shown).toStdString());
        // The alert with "Add Anyway" comes up only without an answer; an answering printer leads
        // straight to Add.
        if (c.then != Then::PrinterAnswers) {
            ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Add anyway")));
        }
        ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Add")));
        ASSERT_TRUE(s.person.until([&] { return s.store.count() == 1; }));
        EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterKindID).toInt(), c.savedKind);
    }
}

// The port a person chose before Check stays through the answer, whether
// the printer answers or not, and the printer is added with it.
TEST_P(PrinterEditIdioms, PortChosenByHandStandsThroughCheck)
{
    // Unlike the expansion page printer, whose answer switches the form to the raw port, neither
    // the colour laser nor a silent printer may touch the port chosen by hand.
    START_SNMPD(snmpd, "color-laser");
    SilentPrinter silent;
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "the printer answers" : "a silent printer");
        SetupScreens s(GetParam());
        s.showNavigation();
        auto form = s.pushForm({}, answers ? snmpd.options() : silent.options());
        ASSERT_TRUE(s.person.typeInto(localizedString("PrinterInfo_IPAddress"), "127.0.0.1"));
        ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_LPR"), form->portControl()));
        ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Check")));
        ASSERT_TRUE(SetupScreens::answered(*form));
        EXPECT_EQ(form->portControl()->selectedSegmentIndex(), int(PortLpr));
        if (!answers) {
            ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Add anyway")));
        }
        ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_Add")));
        ASSERT_TRUE(s.person.until([&] { return s.store.count() == 1; }));
        // The record is checked as well as the control, since the port shown and the port saved
        // could differ.
        EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterPort).toInt(), int(PortLpr));
    }
}

// The space and the semicolon make the address invalid. It is refused before any question is sent,
// so the form needs no printer and is not querying right after the click.
TEST(PrinterEditScreen, BadAddressGetsAMessageAndNoQuestion)
{
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto form = s.pushForm();
    SetupScreens::type(form->hostName(), "bad host;rm");
    SetupScreens::click(form->checkButton());
    EXPECT_FALSE(form->isQuerying());
    AlertView *alert = SetupScreens::shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), localizedString("PrinterInfo_Invalid address"));
    SetupScreens::answer(alert, 0);
}

// On the phone, leaving the form is a way of saving: a checked printer is added and an edited one
// updated, without the form's button being pressed.
TEST(PrinterEditScreen, PhoneBackSavesNewAfterCheckAndUpdatesAnEditWithoutAsking)
{
    START_SNMPD(snmpd, "color-laser");
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    checkAddress(*form, "127.0.0.1");
    ASSERT_TRUE(s.person.tap(form->lprDataLength()));
    ASSERT_TRUE(form->lprDataLength()->isOn());
    s.nav->popViewControllerAnimated(false); // the back button
    // The count is read with no waiting in between, so the record must be stored by the time the
    // pop returns.
    ASSERT_EQ(s.store.count(), 1);
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::LprData), true);

    // Editing shows the stored LPR data switch; leaving saves the edit, with no question asked.
    SilentPrinter silent;
    // The edit is opened against a silent printer on purpose: if leaving asked it anything, the
    // form would still be querying, and the edit could not be saved from an answer.
    auto edit = s.pushForm(s.store.printerAt(0), silent.options());
    EXPECT_TRUE(edit->lprDataLength()->isOn());
    ASSERT_TRUE(s.person.tap(edit->colorSwitch()));
    ASSERT_FALSE(edit->colorSwitch()->isOn());
    s.nav->popViewControllerAnimated(false);
    EXPECT_FALSE(edit->isQuerying());
    // Switching colour off is stored as 1 colorant, where the checked laser had 4. The name and
    // the count of 1 show that the existing record was changed in place.
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterColorants).toInt(), 1);
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterName), "Laser 9");
    EXPECT_EQ(s.store.count(), 1);
}

// Shows which parts of a Bonjour record a person may change. The display name is free, while the
// service it stands for is fixed once saved: its button is disabled, and the address and port,
// which it does not use, are hidden.
TEST(PrinterEditScreen, BonjourRecordKeepsItsServiceAndMayBeRenamed)
{
    SetupScreens s(UIUserInterfaceIdiom::Pad);
    PrinterForm jet;
    jet.bonjourMode = true;
    jet.bonjourName = "Jet";
    jet.serviceDict = {{"Domain", "local."}, {"Type", "_pdl-datastream._tcp."}, {"Name", "Jet"}};
    jet.kind = 9;
    const QVariantMap saved = s.store.addPrinter(makePrinterRecord(jet, {}), "Jet");
    s.showNavigation();
    auto form = s.pushForm(saved);
    EXPECT_FALSE(form->bonjourButton()->isEnabled());
    EXPECT_EQ(form->bonjourButton()->currentTitle(), "Jet");
    EXPECT_TRUE(form->hostName()->isHidden());
    EXPECT_TRUE(form->portControl()->isHidden());
    EXPECT_FALSE(form->displayName()->isHidden());
    form->displayName()->setText("Front desk");
    form->doApply();
    const QVariantMap r = s.store.printerAt(0);
    // Only HostName takes the new name. The service entries still say "Jet", as that is the name
    // the service is known by on the network; the default printer is kept by HostName and so has
    // to follow the renaming.
    EXPECT_EQ(r.value(PrinterKey::HostName), "Front desk");
    EXPECT_EQ(r.value(PrinterKey::BonjourInformation).toMap(), jet.serviceDict);
    EXPECT_EQ(r.value(PrinterKey::PrinterBonjourName), "Jet");
    EXPECT_EQ(s.store.defaultPrinter(), "Front desk");
}

TEST(PrinterEditScreen, PadApplyAfterAnotherDeletionUpdatesTheRightRecord)
{
    SetupScreens s(UIUserInterfaceIdiom::Pad);
    for (const char *address : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        PrinterForm f;
        f.address = address;
        s.store.addPrinter(makePrinterRecord(f, {}), address);
    }
    auto list = std::make_shared<AddPrinterViewController>(s.defaults);
    s.show(std::make_shared<NavigationController>(list));
    auto form = list->printerInfoViewController();
    // A tap on the second printer loads it beside the list and makes it the default.
    ASSERT_TRUE(s.person.tapRow(list->tableView(), {0, 2}));
    EXPECT_EQ(form->printerDic().value(PrinterKey::HostName), "10.0.0.2");
    EXPECT_EQ(s.store.defaultPrinter(), "10.0.0.2");

    // The first printer goes; the edited one is now at index 0, another at index 1.
    list->commitEditingStyle(list->tableView(), UITableViewCellEditingStyle::Delete, {0, 1});
    // Deleting another printer must leave the edited record loaded in the form.
    EXPECT_EQ(form->printerDic().value(PrinterKey::HostName), "10.0.0.2");
    form->colorSwitch()->setOn(false);
    form->doApply();
    EXPECT_EQ(s.store.count(), 2);
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::HostName), "10.0.0.2");
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::PrinterColorants).toInt(), 1);
    EXPECT_EQ(s.store.printerAt(1).value(PrinterKey::PrinterColorants).toInt(), 4);
}

// The stored reading has one supply and the live one five, so the count alone tells which of the
// two is shown.
TEST(PrinterEditScreen, SuppliesLatestThenTheSavedReadingWhenThePrinterIsGone)
{
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    PrinterForm laser;
    laser.address = "127.0.0.1";
    laser.canSuppliesStatus = true;
    laser.suppliesLevel = {QVariantMap{{prtMarkerSuppliesDescription, "Old Toner"}}};
    laser.suppliesDate = "yesterday";
    const QVariantMap saved = s.store.addPrinter(makePrinterRecord(laser, {}), "127.0.0.1");
    s.showNavigation();
    SnmpOptions stopped;
    {
        // The printer lives only in this block. Its options are copied out, so that the second
        // form asks at the same place when nobody answers there any more.
        START_SNMPD(snmpd, "color-laser");
        stopped = snmpd.options();
        auto form = s.pushForm(saved, snmpd.options());
        EXPECT_FALSE(form->suppliesButton()->isHidden());
        // The view may be deleted while the event loop runs; the guarded pointer then becomes null
        // and the wait below does not touch a dead object. A null date means that the reading is
        // not finished.
        QPointer<SuppliesView> view = form->doSupplies();
        ASSERT_TRUE(view);
        EXPECT_TRUE(view->date().isNull()); // still reading
        ASSERT_TRUE(QTest::qWaitFor([&] { return view && !view->date().isNull(); }, workWaitMs()));
        EXPECT_TRUE(view->isNew());
        EXPECT_EQ(view->supplies().size(), 5);
        EXPECT_FALSE(view->date().isEmpty());
        view->endView();
        s.ui.settle();
        s.nav->popViewControllerAnimated(false);
    }
    // The reading was saved with the record when the form was left.
    EXPECT_EQ(s.store.printerAt(0).value(PrinterKey::SuppliesLevel).toList().size(), 5);

    // One short try is enough here, as no answer will come; it keeps the wait for the failure
    // brief.
    stopped.tries = 1;
    stopped.tryTimeoutMs = 300;
    // Leaving the first form replaced the stored reading with the five new supplies. The original
    // record is put back, so that "Old Toner" and its date are there to fall back on.
    s.store.updatePrinter("127.0.0.1", saved, "127.0.0.1");
    auto form = s.pushForm(s.store.printerAt(0), stopped);
    QPointer<SuppliesView> view = form->doSupplies();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view && !view->date().isNull(); }, workWaitMs()));
    EXPECT_FALSE(view->isNew());
    EXPECT_EQ(view->date(), "yesterday");
    EXPECT_EQ(view->supplies().size(), 1);
    view->grab(); // draws the orange "Fail" lines
}

// A toner the printer reports as "some remaining" (level -3) is drawn as
// there, in an amount not known, and not as an empty bar.
TEST(PrinterEditScreen, SuppliesWithSomeRemainingAreDrawnPresent)
{
    START_SNMPD(snmpd, "color-laser");
    SetupScreens s(UIUserInterfaceIdiom::Pad);
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    checkAddress(*form, "127.0.0.1");
    ASSERT_TRUE(s.person.tap(form->suppliesButton()));
    QPointer<SuppliesView> view;
    // The view counts as ready only when its reading is finished and it is visible; a picture
    // taken earlier could lack the bars.
    ASSERT_TRUE(s.person.until([&] {
        const auto views = s.ui.window->findChildren<SuppliesView *>();
        view = views.isEmpty() ? nullptr : views.last();
        return view && !view->date().isNull() && view->isVisible();
    }));
    s.person.settle();
    const QImage drawn = view->grab().toImage();
    // The layout is in logical units while the picture is in device pixels. At a ratio of 2 the
    // point 10, 5 is pixel 20, 10, so every coordinate is multiplied before a pixel is read.
    const double scale = drawn.devicePixelRatio();
    // The layout is computed again from the view's own supplies, state and offset, so its bars lie
    // exactly where the view has drawn them.
    const SuppliesLayout layout = suppliesLayout(view->supplies(), view->isNew(), view->offset());
    const QRgb emptyBar = drawn.pixel(int((layout.supplies[0].barAt.x + 1) * scale), int(layout.supplies[0].barAt.y * scale));
    // Pixels inside a bar that are not the empty bar's.
    const auto drawnIn = [&](const SupplyLine &line) {
        // Samples 8 rows of 200 points, 1600 in all, and counts those that differ from the empty
        // bar's colour.
        int n = 0;
        for (float y = line.barAt.y + 1; y < line.barAt.y + 9; ++y)
            for (float x = line.barAt.x + 1; x < line.barAt.x + 201; ++x)
                n += drawn.pixel(int(x * scale), int(y * scale)) != emptyBar;
        return n;
    };
    ASSERT_EQ(layout.supplies.size(), 5u);
    // Cyan has 80 of 100; yellow and the waste box some, in an amount the printer does not know.
    for (const char *description : {"Cyan Toner", "Yellow Toner", "Waste Toner Box"}) {
        const auto line = std::find_if(layout.supplies.begin(), layout.supplies.end(),
                                       [&](const SupplyLine &l) { return l.description == QLatin1String(description); });
        // A missing supply must stop the test here, since the iterator is dereferenced on the next
        // line.
        ASSERT_NE(line, layout.supplies.end()) << description;
        // More than 400 of the 1600 samples, a quarter of the area, must be coloured. A frame or a
        // thin mark would not reach that, so the bar has to be visibly filled even when the amount
        // is unknown.
        EXPECT_GT(drawnIn(*line), 400) << description;
    }
}

} // namespace
} // namespace tw::test
