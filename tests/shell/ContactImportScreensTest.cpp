// vCard files imported from the contact list with "Import…", in both
// idioms: the list shows the people at once (on pad, where no group was
// chosen yet, all contacts), a card's own name order stands (渡辺 健), the
// same file again adds nobody twice and says so, and a long import shows
// how far it is until it ends; the group list says so while it reads the
// desktop's address books.
#include "ShellTestSupport.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "platform/ui/ActivityBGView.h"
#include "shell/ContactGroupViewController.h"
#include "shell/ContactViewController.h"
#include "support/ClickDriver.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;
using namespace tw::test;

namespace {

QByteArray vcard(const QByteArray &lines) { return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n"; }

class ContactImportScreens : public ::testing::TestWithParam<UIUserInterfaceIdiom> {
protected:
    void SetUp() override
    {
        QDir(AddressBook::defaultFolder()).removeRecursively();
        home = std::make_unique<HomeScreens>(GetParam(), QStringLiteral("import-%1.plist").arg(++counter));
        person = std::make_unique<ClickDriver>(&home->ui->clock.clock());
        root = home->root.get();
    }
    void TearDown() override
    {
        person.reset();
        home.reset();
        QDir(AddressBook::defaultFolder()).removeRecursively();
    }
    bool settled()
    {
        return home->waitFor([] { return !View::isAnyViewAnimating(); });
    }
    // The contacts entry; on phone the person list (and its Import…) comes with a group.
    void openContacts()
    {
        const int i = indexOfEntry(root->entries(), QStringLiteral("Contacts"));
        ASSERT_GE(i, 0);
        ASSERT_TRUE(person->tap(root->iconViews()[i]->subviews().first()));
        ASSERT_TRUE(home->waitFor([&] { return bool(root->contactGroupViewController()) && person->sees(text("AllContacts")); }));
        ASSERT_TRUE(settled());
        if (!Device::isPad()) {
            ASSERT_TRUE(person->tap(text("AllContacts"), root->contactGroupViewController()->tableView()));
            ASSERT_TRUE(home->waitFor([&] { return home->nav->topViewController() == root->contactViewController().get(); }));
            ASSERT_TRUE(settled());
        }
    }
    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // "Import…", the path typed into the file dialog and Return.
    void importThroughTheDialog(const QString &path)
    {
        ASSERT_TRUE(person->tap(text("Import...")));
        ASSERT_NE(person->answerFileDialog(path), nullptr);
    }
    // The answer of the import, read and closed with OK.
    void answerSays(const QString &line)
    {
        ASSERT_TRUE(home->waitFor([&] { return person->sees(text("Contacts Imported")); }));
        EXPECT_TRUE(person->sees(line)) << person->visibleTexts().join(u'|').toStdString();
        ASSERT_TRUE(person->tap(QStringLiteral("OK")));
        ASSERT_TRUE(settled());
    }
    QStringList listed() const
    {
        QStringList out;
        const ContactSelection &list = root->contactViewController()->selection();
        for (int row = 0; row < list.count(); ++row)
            out << list.name(row);
        return out;
    }

    static inline int counter = 0;
    QTemporaryDir files;
    std::unique_ptr<HomeScreens> home;
    std::unique_ptr<ClickDriver> person;
    RootViewController *root = nullptr;
};

} // namespace

TEST_P(ContactImportScreens, TheListShowsTheImportAndTheSameFileAgainAddsNobody)
{
    openContacts();
    const QString path = writeFile(QStringLiteral("people.vcf"),
                                   vcard("FN:渡辺 健\r\nN:渡辺;健;;;\r\nTEL:+81 3 1234 5678\r\n") +
                                       vcard("UID:urn:uuid:7\r\nFN:Ann Archer\r\nN:Archer;Ann;;;\r\n") +
                                       "BEGIN:VCARD\r\nnot a property\r\nEND:VCARD\r\n");
    // The card that cannot be read is told, with its line.
    const QString leftOut = text("; %1 left out (line %2: %3)").arg("1", "14", "line without a property");
    importThroughTheDialog(path);
    answerSays(text("%1: %2 contacts added").arg("people.vcf").arg(2) + leftOut);
    // Shown at once, each in its own name order.
    EXPECT_EQ(listed(), (QStringList{"Ann Archer", "渡辺 健"}));
    for (const char *name : {"Ann Archer", "渡辺 健"})
        EXPECT_TRUE(person->sees(QString::fromUtf8(name))) << name;

    importThroughTheDialog(path);
    answerSays(text("%1: %2 contacts added, %3 already there").arg("people.vcf").arg(0).arg(2) + leftOut);
    EXPECT_EQ(listed(), (QStringList{"Ann Archer", "渡辺 健"}));
    EXPECT_EQ(QDir(AddressBook::defaultFolder()).entryList(QDir::Files).size(), 2);
}

TEST_P(ContactImportScreens, ALongImportShowsHowFarItIs)
{
    openContacts();
    constexpr int kCards = 8000;
    QByteArray cards;
    for (int i = 0; i < kCards; ++i)
        cards += vcard("N:Person;Number " + QByteArray::number(i) + ";;;\r\n");
    importThroughTheDialog(writeFile(QStringLiteral("many.vcf"), cards));

    // The panel comes at once and counts the cards as they go in.
    const QString total = QLocale().toString(kCards);
    ProgressPanel *panel = nullptr;
    ASSERT_TRUE(home->waitFor([&] {
        const auto panels = Window::keyWindow()->findChildren<ProgressPanel *>();
        panel = panels.isEmpty() ? nullptr : panels.first();
        return panel != nullptr;
    }));
    EXPECT_TRUE(person->sees(text("Adding Contacts")));
    const QRegularExpression count(QStringLiteral("^[\\d,.\\s]+ of ") + QRegularExpression::escape(total) + u'$');
    const QString whole = text("%1 of %2").arg(total, total);
    QPointer<ProgressPanel> guard(panel);
    ASSERT_TRUE(home->waitFor([&] { return guard && guard->bar()->progress() > 0 && guard->countText() != whole; }));
    EXPECT_TRUE(count.match(guard->countText()).hasMatch()) << guard->countText().toStdString();
    EXPECT_LT(guard->bar()->progress(), 1.0f);

    answerSays(text("%1: %2 contacts added").arg("many.vcf", total));
    EXPECT_TRUE(Window::keyWindow()->findChildren<ProgressPanel *>().isEmpty());
    EXPECT_EQ(root->contactViewController()->selection().count(), kCards);
}

// The desktop's address books can take as long as their services take to
// start: the group list says it is reading them from the moment it shows
// until the read has ended (its answer comes through the event loop, which
// has not run yet right after the push).
TEST_P(ContactImportScreens, TheGroupListSaysWhileTheDesktopsBooksAreRead)
{
    auto groups = std::make_shared<ContactGroupViewController>(nullptr);
    home->nav->pushViewController(groups, false);
    const View *line = groups->tableView()->tableFooterView();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isHidden());
    EXPECT_TRUE(home->waitFor([&] { return line->isHidden(); }));
    ASSERT_TRUE(settled());
    EXPECT_FALSE(person->sees(text("Reading Desktop Contacts")));
    EXPECT_TRUE(person->sees(text("AllContacts")));
}

INSTANTIATE_TEST_SUITE_P(Idioms, ContactImportScreens, ::testing::Values(UIUserInterfaceIdiom::Phone, UIUserInterfaceIdiom::Pad),
                         [](const auto &info) { return info.param == UIUserInterfaceIdiom::Pad ? "Pad" : "Phone"; });
