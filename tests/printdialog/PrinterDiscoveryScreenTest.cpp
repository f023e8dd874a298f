// The discovery list against a private avahi-daemon: services come and go,
// and a tap fills the edit screen in Bonjour mode.
#include "PrinterPeers.h"
#include "SetupScreenSupport.h"

#include "printdialog/PrinterDiscoverViewController.h"
#include "printdialog/PrinterViewCell.h"
#include "support/AvahiPeer.h"

#include <gtest/gtest.h>

namespace tw::test {
namespace {

// Gives each row of section 0 as "label | category", for example "Raw Laser | " and the localized
// category. The texts are sorted, so comparisons do not depend on the order in which the daemon
// reported the services. A row without a cell is left out.
QStringList rows(PrinterDiscoverViewController &list)
{
    QStringList shown;
    TableView *table = list.tableView();
    for (int row = 0; row < table->numberOfRowsInSection(0); ++row) {
        auto *cell = static_cast<PrinterViewCell *>(table->cellForRowAtIndexPath({0, row}));
        if (cell)
            shown << cell->printerLabel()->text() + " | " + cell->categoryView()->category();
    }
    shown.sort();
    return shown;
}

TEST(PrinterDiscoveryScreen, ListsServicesDropsAWithdrawnOneAndATapFillsTheForm)
{
    AvahiPeer avahi;
    ASSERT_TRUE(avahi.started()) << avahi.error().toStdString();
    START_SNMPD(snmpd, "color-laser");
    // The two services differ in type, which is what the category column is checked by: the raw
    // one is listed as a printer, the ipp one as shared. Both ids must be 0 or more, and the id of
    // the shared one is needed again to withdraw it.
    const int raw =
        avahi.publish("Raw Laser", "_pdl-datastream._tcp", 9100, {"pdl=application/postscript"}, AvahiPeer::loopbackHost());
    const int shared = avahi.publish("Jet @ Office-Mac", "_ipp._tcp", 631, {"rp=printers/jet"}, AvahiPeer::loopbackHost());
    ASSERT_GE(raw, 0) << avahi.error().toStdString();
    ASSERT_GE(shared, 0) << avahi.error().toStdString();

    SetupScreens s(UIUserInterfaceIdiom::Phone);
    s.showNavigation();
    auto form = s.pushForm({}, snmpd.options());
    form->doBonjour();
    s.ui.settle();
    auto list = form->discoverList();
    ASSERT_TRUE(list);
    list->view();
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(*list).size() == 2; }, workWaitMs())) << rows(*list).join(", ").toStdString();
    EXPECT_EQ(rows(*list),
              (QStringList{"Jet @ Office-Mac | " + localizedString("Category_Shared"),
                           "Raw Laser | " + localizedString("Category_Printer")}));

    // With the shared service gone, row 0 can only be "Raw Laser", so the tap below does not
    // depend on how the list orders its rows.
    avahi.unpublish(shared);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows(*list).size() == 1; }, workWaitMs()));

    // Two clicks on the row with no event handled between them, so that the
    // answer cannot come first: the second is ignored.
    TableViewCell *row = list->tableView()->cellForRowAtIndexPath({0, 0});
    ASSERT_NE(row, nullptr);
    const Spot spot = s.person.spotOf(row);
    ASSERT_EQ(s.person.whyNotClickable(spot), "");
    QWidget *window = ClickDriver::topLevelOf(row);
    clickAt(window, ClickDriver::centreInTopLevel(spot));
    // The flag is already set when the first click returns; this is what lets the list ignore the
    // second one.
    EXPECT_TRUE(list->isResolving());
    clickAt(window, ClickDriver::centreInTopLevel(spot));
    s.ui.clock->advance(200);
    EXPECT_NE(list->spinnerView(), nullptr); // until the answer
    ASSERT_TRUE(SetupScreens::answered(*form));
    EXPECT_FALSE(list->isResolving());
    EXPECT_EQ(list->spinnerView(), nullptr);
    s.ui.settle();
    EXPECT_EQ(form->presentedViewController(), nullptr); // the list closed itself
    EXPECT_EQ(SetupScreens::shownAlert(), nullptr);
    EXPECT_TRUE(form->bonjourMode());
    EXPECT_EQ(form->action(), PrinterInfoViewController::Action::Add);
    EXPECT_EQ(form->bonjourButton()->currentTitle(), "Raw Laser");
    EXPECT_EQ(form->modelView()->text(), "Laser 9");

    SetupScreens::click(form->checkButton()); // Add
    ASSERT_EQ(s.store.count(), 1);
    // The record is stored under the service name and keeps domain, type and name of the service.
    // It has no address entry at all, not an empty one, although the test knows the printer is on
    // loopback.
    const QVariantMap r = s.store.printerAt(0);
    EXPECT_EQ(r.value(PrinterKey::HostName), "Raw Laser");
    EXPECT_EQ(r.value(PrinterKey::PrinterBonjourName), "Raw Laser");
    EXPECT_EQ(r.value(PrinterKey::BonjourMode), true);
    EXPECT_EQ(r.value(PrinterKey::BonjourInformation).toMap(),
              (QVariantMap{{"Domain", "local."}, {"Type", "_pdl-datastream._tcp."}, {"Name", "Raw Laser"}}));
    EXPECT_FALSE(r.contains(PrinterKey::PrinterIPAddress));
}

} // namespace
} // namespace tw::test
