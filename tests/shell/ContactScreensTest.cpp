// The contact pickers on screen, in both idioms, opened from the ring and
// used with clicks: the groups in literal order, a group's people all
// picked, a tap unpicking one, the pick-all button's two titles and the
// print button following them, the marks kept when the same group comes
// back, and the picked identifiers in list order in the print dialog. On
// pad the two lists stand side by side in the contacts container, laid out
// from its geometry table on every turn; on phone nothing moves.
#include "ShellTestSupport.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "printdialog/PrintModes.h"
#include "shell/ContactGroupViewController.h"
#include "shell/ContactSplitViewController.h"
#include "shell/ContactViewController.h"
#include "support/ClickDriver.h"

#include <QApplication>
#include <QDir>
#include <gtest/gtest.h>

using namespace tw;
using tw::test::text;

namespace {

class ContactScreens : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        QDir(AddressBook::defaultFolder()).removeRecursively();
        const auto imported = AddressBook::importFile(test::sourceDir() + QStringLiteral("/tests/shell/contacts/groups.vcf"));
        ASSERT_TRUE(imported.ok) << imported.error.toStdString();
        home = std::make_unique<test::HomeScreens>(GetParam(), QStringLiteral("contacts-%1.plist").arg(++counter));
        person = std::make_unique<test::ClickDriver>(&home->ui->clock.clock());
        root = home->root.get();
    }
    void TearDown() override
    {
        person.reset();
        home.reset();
    }
    bool waitFor(const std::function<bool()> &done) { return home->waitFor(done); }
    bool settled()
    {
        return waitFor([] { return !View::isAnyViewAnimating(); });
    }
    void openContacts()
    {
        const int i = indexOfEntry(root->entries(), QStringLiteral("Contacts"));
        ASSERT_GE(i, 0);
        ASSERT_TRUE(person->tap(qobject_cast<Button *>(root->iconViews()[i]->subviews().first())));
        ASSERT_TRUE(waitFor([&] { return bool(root->contactGroupViewController()) && person->sees(text("AllContacts")); }));
        ASSERT_TRUE(settled());
    }
    void chooseGroup(const QString &title)
    {
        ASSERT_TRUE(person->tap(title, root->contactGroupViewController()->tableView()));
        ASSERT_TRUE(waitFor([&] { return root->contactViewController()->selection().title() == title; }));
        ASSERT_TRUE(settled());
    }
    void tapPerson(const QString &name)
    {
        ASSERT_TRUE(person->tap(name, root->contactViewController()->tableView()));
        ASSERT_TRUE(settled());
    }
    BarButtonItemPtr printButton() const
    {
        auto people = root->contactViewController();
        return Device::isPad() ? people->printButton() : people->navigationItem().rightBarButtonItem();
    }
    QList<bool> marks() const
    {
        QList<bool> out;
        const ContactSelection &list = root->contactViewController()->selection();
        for (int row = 0; row < list.count(); ++row)
            out << list.isSelectedForLow(row);
        return out;
    }
    // The texts of the group list's rows, top to bottom.
    QStringList groupRows() const
    {
        QStringList out;
        for (const ContactGroupRow &row : root->contactGroupViewController()->groupMenu())
            if (person->find(row.title, root->contactGroupViewController()->tableView()))
                out << row.title;
        return out;
    }

    static inline int counter = 0;
    std::unique_ptr<test::HomeScreens> home;
    std::unique_ptr<test::ClickDriver> person;
    RootViewController *root = nullptr;
};

} // namespace

TEST_P(ContactScreens, PicksPeopleOfAGroupAndPrintsThemInListOrder)
{
    openContacts();
    EXPECT_EQ(groupRows(), QStringList({text("AllContacts"), "B", "a", "b"}));
    chooseGroup(text("AllContacts"));
    ASSERT_TRUE(person->sees(QStringLiteral("Eve Ennis")));
    EXPECT_TRUE(person->sees(text("AllDelete")));
    EXPECT_TRUE(printButton()->isEnabled());

    // Clear everybody: the button turns into pick-all and printing stops.
    ASSERT_TRUE(person->tap(text("AllDelete")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(marks(), QList<bool>({false, false, false, false, false}));
    EXPECT_TRUE(person->sees(text("AllSelect")));
    EXPECT_FALSE(printButton()->isEnabled());

    // Picked in another order than the list's.
    for (const char *name : {"Eve Ennis", "Ann Archer", "Cid Cole"})
        tapPerson(QString::fromLatin1(name));
    EXPECT_EQ(marks(), QList<bool>({true, false, true, false, true}));
    EXPECT_TRUE(person->sees(text("AllDelete")));
    EXPECT_TRUE(printButton()->isEnabled());

    ASSERT_TRUE(person->tap(text("Print Settings")));
    ASSERT_TRUE(waitFor([&] { return home->nav->topViewController() == home->dialog.get(); }));
    ASSERT_TRUE(settled());
    EXPECT_EQ(home->dialog->mode(), unsigned(ModeContacts));
    EXPECT_EQ(home->dialog->renderer().contacts(), QVariantList({1, 3, 5}));
}

TEST_P(ContactScreens, TheSameGroupAgainKeepsItsMarks)
{
    openContacts();
    chooseGroup(QStringLiteral("a"));
    EXPECT_EQ(root->contactViewController()->selection().count(), 2);
    tapPerson(QStringLiteral("Dee Dunn"));
    EXPECT_EQ(marks(), QList<bool>({true, false}));
    const QString back = QStringLiteral("‹ ") + text("Contacts");
    if (!Device::isPad()) {
        ASSERT_TRUE(person->tap(back));
        ASSERT_TRUE(settled());
    }
    chooseGroup(QStringLiteral("a"));
    EXPECT_EQ(marks(), QList<bool>({true, false}));
    if (!Device::isPad()) {
        ASSERT_TRUE(person->tap(back));
        ASSERT_TRUE(settled());
    }
    chooseGroup(QStringLiteral("b"));
    EXPECT_EQ(marks(), QList<bool>({true, true}));
}

// Back to the home menu and into the contacts again: the lists stand once,
// each row once, a tap flips a mark once, and what was picked is kept.
TEST_P(ContactScreens, ASecondVisitShowsTheListsOnce)
{
    openContacts();
    chooseGroup(QStringLiteral("a"));
    tapPerson(QStringLiteral("Dee Dunn"));
    if (!Device::isPad()) {
        ASSERT_TRUE(person->tap(QStringLiteral("‹ ") + text("Contacts")));
        ASSERT_TRUE(settled());
    }
    ASSERT_TRUE(person->tap(QStringLiteral("‹ ") + text("Main")));
    ASSERT_TRUE(waitFor([&] { return home->nav->topViewController() == root; }));
    ASSERT_TRUE(settled());

    openContacts();
    TableView *groups = root->contactGroupViewController()->tableView();
    for (const QString &row : {text("AllContacts"), QStringLiteral("B"), QStringLiteral("a"), QStringLiteral("b")})
        EXPECT_EQ(person->findAll(row, groups).size(), 1) << row.toStdString();
    if (Device::isPad()) {
        auto *container = dynamic_cast<ContactSplitViewController *>(home->nav->topViewController());
        ASSERT_NE(container, nullptr);
        const QList<View *> panes = container->view()->subviews();
        EXPECT_EQ(panes.count(root->contactGroupViewController()->view()), 1);
        EXPECT_EQ(panes.count(root->contactViewController()->view()), 1);
        EXPECT_EQ(root->contactViewController()->parentViewController(), container);
        EXPECT_EQ(root->contactGroupViewController()->parentViewController(), container);
        EXPECT_EQ(person->findAll(text("Print Settings")).size(), 1);
    }
    chooseGroup(QStringLiteral("a"));
    EXPECT_EQ(marks(), QList<bool>({true, false}));
    EXPECT_EQ(person->findAll(QStringLiteral("Dee Dunn"), root->contactViewController()->tableView()).size(), 1);
    tapPerson(QStringLiteral("Dee Dunn"));
    EXPECT_EQ(marks(), QList<bool>({true, true}));
    ASSERT_TRUE(person->tap(text("AllDelete")));
    ASSERT_TRUE(settled());
    EXPECT_EQ(marks(), QList<bool>({false, false}));
    EXPECT_FALSE(printButton()->isEnabled());
    tapPerson(QStringLiteral("Dee Dunn"));
    EXPECT_TRUE(printButton()->isEnabled());
    ASSERT_TRUE(person->tap(text("Print Settings")));
    ASSERT_TRUE(waitFor([&] { return home->nav->topViewController() == home->dialog.get(); }));
    EXPECT_EQ(home->dialog->renderer().contacts().size(), 1);
}

// "Import…" in the person list opens the file dialog without blocking; the
// vCard file typed there joins the store: the lists show its people and
// its group, and an alert tells how many came.
TEST_P(ContactScreens, ImportAddsTheFilesPeopleToTheLists)
{
    openContacts();
    chooseGroup(text("AllContacts"));
    ASSERT_TRUE(person->sees(QStringLiteral("Eve Ennis")));
    EXPECT_FALSE(person->sees(QStringLiteral("Fay Fox")));

    ASSERT_TRUE(person->tap(text("Import...")));
    ASSERT_NE(person->answerFileDialog(test::sourceDir() + QStringLiteral("/tests/shell/contacts/newcomers.vcf")), nullptr);

    ASSERT_TRUE(waitFor([&] { return person->sees(text("Contacts Imported")); }));
    EXPECT_TRUE(person->sees(text("%1: %2 contacts added").arg("newcomers.vcf").arg(2)));
    ASSERT_TRUE(person->tap(QStringLiteral("OK")));
    ASSERT_TRUE(settled());
    // Gus Gray's card writes his full name "Gray Gus": the list keeps that order.
    for (const char *name : {"Fay Fox", "Gray Gus", "Eve Ennis"})
        EXPECT_TRUE(person->sees(QString::fromLatin1(name))) << name;
    EXPECT_EQ(marks(), QList<bool>(7, true));
    if (!Device::isPad()) {
        ASSERT_TRUE(person->tap(QStringLiteral("‹ ") + text("Contacts")));
        ASSERT_TRUE(settled());
    }
    EXPECT_EQ(groupRows(), QStringList({text("AllContacts"), "B", "a", "b", "c"}));
}

// The pad's container: the lists side by side by the table, turned with the pad.
TEST_P(ContactScreens, ContainerLaysOutItsPanesByTheTable)
{
    openContacts();
    auto *container = dynamic_cast<ContactSplitViewController *>(home->nav->topViewController());
    if (!Device::isPad()) {
        EXPECT_EQ(container, nullptr);
        EXPECT_EQ(home->nav->topViewController(), root->contactGroupViewController().get());
        return;
    }
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->title(), text("Contacts"));
    struct Case {
        UIInterfaceOrientation orientation;
        float width, leftWidth, rightX;
    };
    const Case cases[] = {
        {UIInterfaceOrientation::LandscapeLeft, 1024, 703, 704},
        {UIInterfaceOrientation::Portrait, 768, 447, 448},
        {UIInterfaceOrientation::LandscapeRight, 1024, 703, 704},
        {UIInterfaceOrientation::PortraitUpsideDown, 768, 447, 448},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(home->ui->window->setInterfaceOrientation(c.orientation));
        ASSERT_TRUE(settled());
        const float height = container->view()->bounds().size.height;
        EXPECT_EQ(container->view()->frame().size.width, c.width);
        EXPECT_EQ(root->contactGroupViewController()->view()->frame(), CGRectMake(0, 0, c.leftWidth, height));
        EXPECT_EQ(root->contactViewController()->view()->frame(), CGRectMake(c.rightX, 0, 320, height));
    }
    // Both lists take clicks where they stand.
    chooseGroup(QStringLiteral("B"));
    EXPECT_TRUE(person->sees(QStringLiteral("Bob Baker")));
}

// The rotation rule: every orientation on pad, upright only on phone; the
// container moves nothing on phone.
TEST_P(ContactScreens, RotationRule)
{
    auto people = std::make_shared<ContactViewController>(root);
    auto groups = std::make_shared<ContactGroupViewController>(people.get());
    auto container = std::make_shared<ContactSplitViewController>(groups, people);
    for (ViewController *screen : std::initializer_list<ViewController *>{people.get(), groups.get(), container.get()})
        for (UIInterfaceOrientation o : {UIInterfaceOrientation::Portrait, UIInterfaceOrientation::PortraitUpsideDown,
                                         UIInterfaceOrientation::LandscapeLeft, UIInterfaceOrientation::LandscapeRight})
            EXPECT_EQ(screen->shouldAutorotateToInterfaceOrientation(o),
                      Device::isPad() || o == UIInterfaceOrientation::Portrait);
    if (Device::isPad())
        return;
    home->ui->window->setRootViewController(std::make_shared<NavigationController>(container));
    home->ui->settle();
    const CGRect left = groups->view()->frame(), right = people->view()->frame();
    EXPECT_FALSE(home->ui->window->setInterfaceOrientation(UIInterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(groups->view()->frame(), left);
    EXPECT_EQ(people->view()->frame(), right);
}

INSTANTIATE_TEST_SUITE_P(Idioms, ContactScreens, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
