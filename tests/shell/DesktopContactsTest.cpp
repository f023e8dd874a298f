// The desktop's address book in the contact pickers: Evolution Data Server
// on a private session bus, its built-in address book filled with fixture
// cards through its own bindings, and the pickers opened from the ring as a
// person opens them. The desktop's people stand beside the store's own, in
// their groups, and go to the print dialog with identifiers the renderer
// finds.
#include "ShellTestSupport.h"

#include "platform/contacts/AddressBook.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "shell/ContactGroupViewController.h"
#include "shell/ContactViewController.h"
#include "support/ClickDriver.h"
#include "support/SessionBus.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::text;

namespace {

class DesktopContacts : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    static inline int counter = 0;
};

TEST_P(DesktopContacts, TheDesktopsPeopleStandBesideTheStoresOwn)
{
    test::SessionBusPeer eds(test::sourceDir() + QStringLiteral("/tests/shell/contacts/desktop.vcf"));
    ASSERT_TRUE(eds.started()) << eds.error().toStdString();
    QDir(AddressBook::defaultFolder()).removeRecursively();
    ASSERT_TRUE(AddressBook::importData("BEGIN:VCARD\r\nVERSION:3.0\r\nN:Archer;Ann;;;\r\nEND:VCARD\r\n").ok);

    test::HomeScreens home(GetParam(), QStringLiteral("desktop-contacts-%1.plist").arg(++counter));
    test::ClickDriver person(&home.ui->clock.clock());
    RootViewController *root = home.root.get();
    const int i = indexOfEntry(root->entries(), QStringLiteral("Contacts"));
    ASSERT_GE(i, 0);
    ASSERT_TRUE(person.tap(qobject_cast<Button *>(root->iconViews()[i]->subviews().first())));
    // The desktop's group shows once its address book has been read.
    ASSERT_TRUE(person.untilSees(QStringLiteral("Desk"))) << person.visibleTexts().join(" | ").toStdString();

    ASSERT_TRUE(person.tap(text("AllContacts"), root->contactGroupViewController()->tableView()));
    ASSERT_TRUE(person.untilSees(QStringLiteral("Ida Ibsen")));
    EXPECT_TRUE(person.sees(QStringLiteral("Jan Jones")));
    EXPECT_TRUE(person.sees(QStringLiteral("Ann Archer")));
    ASSERT_TRUE(person.tap(text("Print Settings")));
    ASSERT_TRUE(home.waitFor([&] { return home.nav->topViewController() == home.dialog.get(); }));
    const QVariantList picked = home.dialog->renderer().contacts();
    ASSERT_EQ(picked.size(), 3);
    const auto book = AddressBook::open();
    QStringList names;
    for (const QVariant &id : picked) {
        const ABPerson *p = book->personWithRecordID(id.toInt());
        ASSERT_NE(p, nullptr) << id.toInt();
        names << p->firstName;
        EXPECT_EQ(id.toInt() >= AddressBook::kFirstDesktopRecordID, p->firstName != QLatin1String("Ann"));
    }
    EXPECT_EQ(names, QStringList({"Ann", "Ida", "Jan"}));
}

INSTANTIATE_TEST_SUITE_P(Idioms, DesktopContacts, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });

} // namespace
