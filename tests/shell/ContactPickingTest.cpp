// The contact pickers' lists without screens, on a store filled from a vCard
// fixture (read by python3-vobject as the oracle): groups in literal order,
// everybody picked in a fresh list, marks kept while the same row is shown,
// the pick-all button's two ways, identifiers in list order, and a group
// deleted after the menu was made giving nobody else's people.
#include "shell/ContactPicking.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tw;

namespace {

QString fixture() { return test::sourceDir() + QStringLiteral("/tests/shell/contacts/groups.vcf"); }

// Name and groups of each card, as vobject reads the fixture.
QStringList vobjectCards()
{
    static const char *kScript = R"(
import sys, vobject
for c in vobject.readComponents(open(sys.argv[1]).read()):
    cats = c.categories.value if hasattr(c, "categories") else []
    print(c.fn.value + "\t" + ",".join(cats))
)";
    QByteArray out;
    EXPECT_EQ(
        test::run(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(kScript), fixture()}, &out), 0)
        << "python3-vobject is needed: " << out.constData();
    return QString::fromUtf8(out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

class ContactPicking : public ::testing::Test {
protected:
    void SetUp() override
    {
        const AddressBook::ImportResult imported = AddressBook::importFile(fixture(), folder());
        ASSERT_TRUE(imported.ok) << imported.error.toStdString();
        ASSERT_EQ(imported.added.size(), 5u);
    }
    QString folder() const { return dir.filePath(QStringLiteral("AddressBook")); }
    std::shared_ptr<const AddressBook> book() const { return AddressBook::open(folder()); }
    QStringList names(const ContactSelection &list) const
    {
        QStringList out;
        for (int row = 0; row < list.count(); ++row)
            out << list.name(row);
        return out;
    }
    QList<bool> marks(const ContactSelection &list) const
    {
        QList<bool> out;
        for (int row = 0; row < list.count(); ++row)
            out << list.isSelectedForLow(row);
        return out;
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ContactPicking, StoreReadsTheFixtureAsVobjectDoes)
{
    QStringList ours;
    for (const ABPerson *p : book()->people())
        ours << compositeName(*p) + QLatin1Char('\t') + p->groups.join(QLatin1Char(','));
    EXPECT_EQ(ours, vobjectCards());
}

TEST_F(ContactPicking, GroupMenuListsAllThenGroupsInLiteralOrder)
{
    QStringList titles;
    for (const ContactGroupRow &row : contactGroupMenu(*book(), QStringLiteral("All Contacts")))
        titles << row.title;
    EXPECT_EQ(titles, QStringList({"All Contacts", "B", "a", "b"}));
}

TEST_F(ContactPicking, MarksStayWhileTheSameRowIsShown)
{
    const auto menu = contactGroupMenu(*book(), QStringLiteral("All"));
    ContactSelection list;
    EXPECT_EQ(list.lastRow(), -1);
    ASSERT_TRUE(list.groupName(menu[0], 0, *book()));
    EXPECT_EQ(list.title(), "All");
    EXPECT_EQ(names(list), QStringList({"Ann Archer", "Bob Baker", "Cid Cole", "Dee Dunn", "Eve Ennis"}));
    EXPECT_EQ(marks(list), QList<bool>({true, true, true, true, true}));

    list.setSelectArray(1, false);
    EXPECT_FALSE(list.groupName(menu[0], 0, *book())); // the same row: kept
    EXPECT_EQ(marks(list), QList<bool>({true, false, true, true, true}));

    ASSERT_TRUE(list.groupName(menu[3], 3, *book())); // "b"
    EXPECT_EQ(list.title(), "b");
    EXPECT_EQ(names(list), QStringList({"Ann Archer", "Cid Cole"}));
    ASSERT_TRUE(list.groupName(menu[0], 0, *book())); // back: everybody again
    EXPECT_EQ(marks(list), QList<bool>({true, true, true, true, true}));
}

TEST_F(ContactPicking, PickAllPicksEverybodyOrClearsEverybody)
{
    const auto menu = contactGroupMenu(*book(), QStringLiteral("All"));
    ContactSelection list;
    list.groupName(menu[2], 2, *book()); // "a": Ann, Dee
    list.setAllSelectState();
    EXPECT_FALSE(list.allSelect());
    // One picked: the button clears everybody.
    list.setSelectArray(0, false);
    list.setAllSelectState();
    EXPECT_FALSE(list.allSelect());
    list.setAllSelectArray();
    list.setAllSelectState();
    EXPECT_EQ(marks(list), QList<bool>({false, false}));
    EXPECT_TRUE(list.allSelect());
    EXPECT_TRUE(list.contacts().isEmpty());
    // Nobody picked: it picks everybody.
    list.setAllSelectArray();
    list.setAllSelectState();
    EXPECT_EQ(marks(list), QList<bool>({true, true}));
}

TEST_F(ContactPicking, IdentifiersFollowTheListNotTheTaps)
{
    const auto menu = contactGroupMenu(*book(), QStringLiteral("All"));
    ContactSelection list;
    list.groupName(menu[0], 0, *book());
    for (int row = 0; row < list.count(); ++row)
        list.setSelectArray(row, false);
    for (int row : {4, 0, 2})
        list.setSelectArray(row, true);
    EXPECT_EQ(list.contacts(), QVariantList({list.recordID(0), list.recordID(2), list.recordID(4)}));
    EXPECT_EQ(list.contacts(), QVariantList({1, 3, 5})); // the fixture's cards in file order
}

// The menu was made with "a"; the group is gone before its row is chosen.
TEST_F(ContactPicking, GroupDeletedAfterListingGivesNobodyElse)
{
    const auto menu = contactGroupMenu(*book(), QStringLiteral("All"));
    ASSERT_EQ(menu[2].title, "a");
    for (const QString &name : QDir(folder()).entryList({QStringLiteral("*.vcf")})) {
        QFile card(QDir(folder()).filePath(name));
        ASSERT_TRUE(card.open(QIODevice::ReadOnly));
        QByteArray text = card.readAll();
        card.close();
        text.replace("CATEGORIES:a,b", "CATEGORIES:b").replace("CATEGORIES:a\r\n", "");
        // Replaced, as a contacts program saves a card.
        QSaveFile saved(card.fileName());
        ASSERT_TRUE(saved.open(QIODevice::WriteOnly));
        saved.write(text);
        ASSERT_TRUE(saved.commit());
    }
    ASSERT_EQ(book()->groups(), QStringList({"B", "b"}));
    ContactSelection list;
    list.groupName(menu[2], 2, *book());
    EXPECT_EQ(list.count(), 0);
    EXPECT_TRUE(list.contacts().isEmpty());
    list.groupName(menu[3], 3, *book());
    EXPECT_EQ(names(list), QStringList({"Ann Archer", "Cid Cole"}));
}
