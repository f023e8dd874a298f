// The advanced settings, the language, model, media and page pickers, and
// the printer list's rows.
#include "SetupScreenSupport.h"

#include "platform/core/NotificationCenter.h"
#include "printdialog/PrinterLanguage.h"
#include "printdialog/AddPrinterViewController.h"
#include "printdialog/AdvancedSettingViewController.h"
#include "printdialog/ModelSelectViewController.h"
#include "printdialog/PageSelectViewController.h"
#include "printdialog/PrinterLanguageListController.h"
#include "printdialog/PrinterSetupNotifications.h"
#include "printdialog/PrinterViewCell.h"
#include "printdialog/SelectMediaController.h"

#include <QListWidget>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Clicks the middle of a row as a person would. visualItemRect() answers in viewport coordinates,
// so the click has to go to the viewport and not to the list widget.
void pick(PickerView *picker, int component, int row)
{
    QListWidget *wheel = picker->wheel(component);
    QTest::mouseClick(wheel->viewport(), Qt::LeftButton, {}, wheel->visualItemRect(wheel->item(row)).center());
}

TEST(AdvancedSettings, PortPickedDigitByDigitReachesTheForm)
{
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto form = s.pushForm();
    form->doAdvanced();
    s.ui.settle();
    auto advanced = form->advancedScreen();
    ASSERT_TRUE(advanced);
    PickerView *picker = advanced->picker();
    ASSERT_NE(picker, nullptr);
    // The wheels hold the last three digits of the port, the row being the digit: 9100 shows as 1,
    // 0, 0. The leading 9 has no wheel.
    EXPECT_EQ(picker->selectedRowInComponent(0), 1);
    EXPECT_EQ(picker->selectedRowInComponent(1), 0);
    EXPECT_EQ(picker->selectedRowInComponent(2), 0);
    pick(picker, 0, 9);
    EXPECT_EQ(advanced->portField()->text(), "9900");
    // Wheel 2 holds the ones, and the tens stay at 0: 9000 + 9 * 100 + 0 * 10 + 5 = 9905.
    pick(picker, 2, 5);
    EXPECT_EQ(advanced->portField()->text(), "9905");
    advanced->doneAction();
    s.ui.settle();
    EXPECT_EQ(form->form().port9100Number, 9905);
    EXPECT_EQ(s.nav->topViewController(), form.get());
    EXPECT_EQ(form->action(), PrinterInfoViewController::Action::Check); // the form kept its state
}

TEST(AdvancedSettings, LprFieldsAreCheckedAndEmptyOnesStored)
{
    SetupScreens s(UIUserInterfaceIdiom::Pad);
    s.showNavigation();
    auto form = s.pushForm();
    // LPR has to be chosen before the advanced settings open, since the queue name field is wanted
    // here and not the port wheels of the test above.
    ASSERT_TRUE(s.person.tap(localizedString("PrinterInfo_LPR"), form->portControl()));
    form->doAdvanced();
    auto advanced = form->advancedScreen();
    ASSERT_TRUE(advanced && advanced->queueNameField());
    EXPECT_TRUE(form->popover()->isPopoverVisible());

    // LPR's control file is made of lines that start with a letter, H being the one for the host.
    // A line break inside a name would therefore begin a line of its own, so the name must be
    // refused.
    advanced->queueNameField()->setText("lp\nH evil");
    advanced->doneAction();
    AlertView *alert = SetupScreens::shownAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), localizedString("PrinterInfo_Invalid LPR setting"));
    SetupScreens::answer(alert, 0);
    EXPECT_EQ(advanced->queueNameField()->text(), "lp\nH evil"); // kept for correcting
    EXPECT_TRUE(form->popover()->isPopoverVisible());
    // Done checks before it stores, so the refused name never reached the form.
    EXPECT_EQ(form->form().queueName, "");

    advanced->queueNameField()->setText("raw_1");
    // The queue name is now good, so the second alert can only come from the user ID: 32
    // characters are too many. With "anna" the same queue name passes and the popover closes.
    advanced->lprUserIDField()->setText(QString(32, 'u'));
    advanced->doneAction();
    ASSERT_NE(SetupScreens::shownAlert(), nullptr);
    SetupScreens::answer(SetupScreens::shownAlert(), 0);
    advanced->lprUserIDField()->setText("anna");
    advanced->doneAction();
    EXPECT_EQ(form->form().queueName, "raw_1");
    EXPECT_EQ(form->form().lprUserID, "anna");
    EXPECT_FALSE(form->popover()->isPopoverVisible());

    // The screen is asked for again from the form after each opening, not reached through the
    // earlier pointer. Empty fields are valid and replace "raw_1" and "anna"; they don't mean
    // "leave as it was".
    form->doAdvanced();
    form->advancedScreen()->queueNameField()->setText("");
    form->advancedScreen()->lprUserIDField()->setText("");
    form->advancedScreen()->doneAction();
    EXPECT_EQ(form->form().queueName, "");
    EXPECT_EQ(form->form().lprUserID, "");
}

// The form of a saved colour page printer of three languages, ESC/Page-Color in use.
std::shared_ptr<PrinterInfoViewController> pushColourPagePrinter(SetupScreens &s)
{
    PrinterForm f;
    f.address = "10.0.0.7";
    f.printerKind = "ESC/Page-Color,ESC/Page,PostScript";
    f.kind = 1;
    // The languages are derived from printerKind, so this has to follow the line that sets it.
    f.langDict = setLanguage(f.printerKind);
    s.showNavigation();
    // The record is saved first because pushForm() looks up its index in the store by host name.
    // The saved record is passed on, not the form, so that the name is the one the store gave.
    return s.pushForm(s.store.addPrinter(makePrinterRecord(f, {}), f.address));
}

TEST(LanguageList, ChoosingAKindRecomputesResolutionAndModelsComeBackByNotification)
{
    SetupScreens s(UIUserInterfaceIdiom::Pad);
    auto form = pushColourPagePrinter(s);
    EXPECT_TRUE(form->languageButton()->isEnabled());
    form->changePrinter();
    auto list = form->languageList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(list->selectedKind(), 1);
    // A row is not a kind: row 2, the third, is PostScript, and the form ends up with kind 4.
    ASSERT_TRUE(s.person.tapRow(list->tableView(), {0, 2}));
    // The form takes over the choice here, so the kind and the button title are checked only after
    // this call.
    form->selectPDLDone();
    EXPECT_EQ(form->form().kind, 4);
    EXPECT_EQ(form->languageButton()->currentTitle(), localizedString("PS"));

    // No model screen is open. The form takes the name from the notification's object whoever
    // posts it, here with no sender.
    NotificationCenter::defaultCenter().post(TidewrenModelSelect, nullptr, QStringLiteral("LP-S5000"));
    EXPECT_EQ(form->modelView()->text(), "LP-S5000");
}

// The parameter is the idiom, so the same steps run once on the phone and once on the pad.
class LanguageListTest : public testing::TestWithParam<UIUserInterfaceIdiom> {};

// Every opening shows the whole list: the list is kept between openings
// while each one wraps it in a navigation controller of its own, and the
// one of an earlier opening lets go of it when it goes.
TEST_P(LanguageListTest, ShowsItsLanguagesEveryTimeItOpens)
{
    SetupScreens s(GetParam());
    auto form = pushColourPagePrinter(s);
    // The rows that the language button does not show as well.
    const QStringList rows = {localizedString("ESC/Page"), localizedString("PS")};
    // Three openings, so that on the pad the list is shown again after each way of closing: after
    // Done in the second round and after Escape in the third.
    for (int opening = 1; opening <= 3; ++opening) {
        SCOPED_TRACE(opening);
        ASSERT_TRUE(s.person.tap(form->languageButton()));
        ASSERT_TRUE(s.person.untilSees(localizedString("PrinterInfo_Select PDL title")));
        s.person.waitForStillScreen();
        for (const QString &row : rows)
            EXPECT_TRUE(s.person.sees(row)) << row.toStdString() << " | " << s.person.visibleTexts().join(" | ").toStdString();
        // The pad's popover closed once by a key, as by a click beside it.
        if (GetParam() == UIUserInterfaceIdiom::Pad && opening == 2)
            s.person.key(Qt::Key_Escape);
        else
            ASSERT_TRUE(s.person.tap(localizedString("Done")));
        // The next round waits for the same title to appear. Without this wait the title of the
        // closing screen could satisfy it too early.
        ASSERT_TRUE(s.person.untilGone(localizedString("PrinterInfo_Select PDL title")));
    }
}

// The lambda makes the test names end in Phone or Pad instead of an index.
INSTANTIATE_TEST_SUITE_P(Idioms, LanguageListTest, testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Phone ? "Phone" : "Pad"; });

TEST(ModelSelect, LeavingByTheBackButtonPostsTheHighlightedModel)
{
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto list = std::make_shared<ModelSelectViewController>();
    list->setModels({"A", "B", "C"});
    s.nav->pushViewController(list, false);
    s.ui.settle();
    ASSERT_TRUE(s.person.tapRow(list->tableView(), {0, 2}));
    EXPECT_EQ(list->tableView()->cellForRowAtIndexPath({0, 2})->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    QString posted;
    // The observer is added after the tap, so a post made by the tap itself would go unnoticed.
    // What arrives can only come from leaving the screen.
    auto token = NotificationCenter::defaultCenter().addObserver(TidewrenModelSelect,
                                                                 [&](const Notification &n) { posted = n.object.toString(); });
    QTest::mouseClick(s.nav->navigationBar()->backButton(), Qt::LeftButton);
    s.ui.settle();
    EXPECT_EQ(posted, "C");
}

TEST(MediaSelect, RowsAreNamedByKeyAndTheTapMovesTheCheckmark)
{
    SetupScreens s(UIUserInterfaceIdiom::Pad);
    auto media = std::make_shared<SelectMediaController>();
    media->setMediaName("oKarunMediaName");
    // These are media codes, not rows. Row 1 holds code 7, and its text key is the media name, an
    // underscore and the code: "oKarunMediaName_7".
    media->setMediaList({0, 7});
    media->reload();
    s.show(media);
    TableView *table = media->tableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->textLabel()->text(), localizedString("oKarunMediaName_7"));
    ASSERT_TRUE(s.person.tapRow(table, {0, 1}));
    // select() gives the row, 1, and not the media code, 7.
    EXPECT_EQ(media->select(), 1);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1})->accessoryType(), UITableViewCellAccessoryType::Checkmark);
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 0})->accessoryType(), UITableViewCellAccessoryType::None);
}

TEST(PageSelect, StartAboveEndMovesTheEndAndOnePageHasOneRow)
{
    // endRows follows from the end wheel starting at the chosen start page: pages - start + 1, so
    // 10 - 7 + 1 = 4 and 10 - 4 + 1 = 7. A single page leaves one row.
    const struct {
        int pages, start, end, pickStart;
        int endAfter, endRows;
    } cases[] = {
        {10, 2, 4, 7, 7, 4}, // start 7 above end 4: end becomes 7
        {10, 2, 9, 4, 9, 7}, // below: end stays
        {1, 1, 1, 1, 1, 1},
    };
    for (const auto &c : cases) {
        SetupScreens s(UIUserInterfaceIdiom::Phone);
        s.showNavigation();
        auto picker = std::make_shared<PageSelectViewController>();
        picker->setPageNumber(c.pages);
        picker->setStartPage(c.start);
        picker->setEndPage(c.end);
        picker->setCopies(3);
        s.nav->pushViewController(picker, false);
        s.ui.settle();
        PickerView *wheels = picker->picker();
        EXPECT_EQ(wheels->numberOfRowsInComponent(0), 100);
        // Row 0 stands for one copy, so the 3 copies set above select row 2.
        EXPECT_EQ(wheels->selectedRowInComponent(0), 2);
        EXPECT_EQ(wheels->numberOfRowsInComponent(1), c.pages);
        // Pages count from 1 and rows from 0: page 7 is row 6.
        pick(wheels, 1, c.pickStart - 1);
        s.ui.settle();
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->startPage(), c.pickStart) << c.pages;
        EXPECT_EQ(picker->endPage(), c.endAfter) << c.pickStart;
        EXPECT_EQ(picker->endField()->text(), QString::number(c.endAfter));
        EXPECT_EQ(wheels->numberOfRowsInComponent(2), c.endRows);
        // Rows of the end wheel count from the start page, so its selection shifts when the start
        // does: 7 - 7 = 0 in the first case, 9 - 4 = 5 in the second.
        EXPECT_EQ(wheels->selectedRowInComponent(2), c.endAfter - c.pickStart);
        bool done = false;
        // The sender is compared too, so a post by anything but this picker leaves done false.
        auto token = NotificationCenter::defaultCenter().addObserver(
            TidewrenPageSelectDone, [&](const Notification &n) { done = n.sender == picker.get(); });
        picker->doneAction();
        EXPECT_TRUE(done);
    }
}

TEST(PrinterList, RowsMarkTheDefaultAndTheBadge)
{
    SetupScreens s(UIUserInterfaceIdiom::Phone);
    PrinterForm ip;
    ip.address = "10.0.0.1";
    ip.printerName = "Laser 9";
    s.store.addPrinter(makePrinterRecord(ip, {}), ip.address);
    PrinterForm jet;
    jet.bonjourMode = true;
    jet.bonjourName = "Jet";
    jet.serviceDict = {{"Domain", "local."}, {"Type", "_riousbprint._tcp."}, {"Name", "Jet"}};
    // Added last, so Jet is the default and its row carries the suffix checked below.
    s.store.addPrinter(makePrinterRecord(jet, {}), "Jet");
    auto list = std::make_shared<AddPrinterViewController>(s.defaults);
    auto nav = std::make_shared<NavigationController>(list);
    s.show(nav);
    TableView *table = list->tableView();
    // Row 0 is the add row, so the two printers sit at rows 1 and 2, and a record's index in the
    // store is its row minus 1.
    ASSERT_EQ(table->numberOfRowsInSection(0), 3);
    // The cast is unchecked: it relies on the table making a PrinterViewCell for each row asked
    // for here, the add row included.
    const auto cell = [&](int row) { return static_cast<PrinterViewCell *>(table->cellForRowAtIndexPath({0, row})); };
    EXPECT_EQ(cell(0)->printerLabel()->text(), localizedString("<Add Printer>"));
    // The key has angle brackets and its text must not, so this fails if the key itself reaches
    // the row.
    EXPECT_FALSE(cell(0)->printerLabel()->text().contains(QRegularExpression("[<>]"))) << "the add row reads as words";
    EXPECT_EQ(cell(0)->categoryView()->category(), "");
    EXPECT_EQ(cell(1)->printerLabel()->text(), "10.0.0.1");
    EXPECT_EQ(cell(1)->modelLabel()->text(), "Laser 9");
    EXPECT_EQ(cell(1)->categoryView()->category(), localizedString("Category_IP"));
    EXPECT_EQ(cell(2)->printerLabel()->text(), "Jet" + localizedString(" (Default)"));
    EXPECT_EQ(cell(2)->categoryView()->category(), localizedString("Category_AirPort"));
    EXPECT_TRUE(list->navigationItem().rightBarButtonItem()->isEnabled());

    ASSERT_TRUE(s.person.tapRow(table, {0, 1}));
    EXPECT_EQ(s.store.defaultPrinter(), "10.0.0.1");
    // A second reader of the file shows that the tap was written at once, without leaving the
    // screen.
    UserDefaults reread(s.defaults.path());
    EXPECT_EQ(PrinterStore(reread).defaultPrinter(), "10.0.0.1");

    list->setEditing(true, false);
    list->commitEditingStyle(table, UITableViewCellEditingStyle::Delete, {0, 1});
    // The same row twice on purpose: once the first printer is gone, Jet moves up from row 2 to
    // row 1.
    list->commitEditingStyle(table, UITableViewCellEditingStyle::Delete, {0, 1});
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    EXPECT_FALSE(s.defaults.hasKey(kDefaultPrinterKey));
    // With nothing left to delete, the button goes dead and the editing begun above ends by
    // itself.
    EXPECT_FALSE(list->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_FALSE(list->isEditing());

    // The add row opens a new form.
    ASSERT_TRUE(s.person.tapRow(table, {0, 0}));
    s.ui.settle();
    EXPECT_EQ(nav->topViewController(), list->printerInfoViewController().get());
    EXPECT_EQ(list->printerInfoViewController()->action(), PrinterInfoViewController::Action::Check);
}

} // namespace
} // namespace tw::test
