// Importing into the contacts store the person keeps: a card the store
// holds already (its UID, else its full name and first number) is not
// added twice; a card's own name order (渡辺 健) is kept; a long import
// tells how far it is and stops when asked, keeping what it wrote; what is
// not a regular file is refused without waiting.
#include "platform/contacts/AddressBook.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tw;

namespace {

QByteArray cardOf(const QByteArray &lines) { return "BEGIN:VCARD\r\nVERSION:3.0\r\n" + lines + "END:VCARD\r\n"; }

QString storeIn(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("AddressBook")); }

} // namespace

TEST(AddressBookImport, TheSameFileTwiceAddsNobodyTwice)
{
    QTemporaryDir dir;
    const QString folder = storeIn(dir);
    const QByteArray file = cardOf("N:Archer;Ann;;;\r\nTEL:+1 555 0100\r\n") + cardOf("UID:urn:uuid:1\r\nN:Baker;Bob;;;\r\n") +
        cardOf("N:;;;;\r\nORG:Nameless Inc\r\n");
    const AddressBook::ImportResult first = AddressBook::importData(file, folder);
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    EXPECT_EQ(first.added.size(), 3u);
    EXPECT_EQ(first.alreadyThere, 0);

    const AddressBook::ImportResult second = AddressBook::importData(file, folder);
    ASSERT_TRUE(second.ok) << second.error.toStdString();
    // A card without a name tells nobody: it is added again.
    EXPECT_EQ(second.added, std::vector<ABRecordID>{4});
    EXPECT_EQ(second.alreadyThere, 2);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 4);
}

TEST(AddressBookImport, ACardIsThereByItsUidElseByNameAndFirstNumber)
{
    const QByteArray held = cardOf("UID:a-1\r\nFN:Ann Archer\r\nN:Archer;Ann;;;\r\nTEL:+1 555 0100\r\n") +
        cardOf("N:Baker;Bob;;;\r\nTEL;TYPE=CELL:+81 3-1234-5678\r\nTEL:999\r\n");
    struct Case {
        const char *what;
        QByteArray card;
        bool there;
    };
    const Case cases[] = {
        {"the same UID, another name", cardOf("UID:a-1\r\nN:Other;Anna;;;\r\n"), true},
        {"another UID, the same name and number", cardOf("UID:a-2\r\nN:Archer;Ann;;;\r\nTEL:+1 555 0100\r\n"), false},
        {"the same name, the number written otherwise", cardOf("FN:Bob Baker\r\nN:Baker;Bob;;;\r\nTEL:+81312345678\r\n"), true},
        {"a UID against a card without one", cardOf("UID:b-9\r\nN:Baker;Bob;;;\r\nTEL:+81 3 1234 5678\r\n"), true},
        {"the same name, another first number", cardOf("N:Baker;Bob;;;\r\nTEL:999\r\n"), false},
        {"the same name without a number", cardOf("N:Baker;Bob;;;\r\n"), false},
        {"another name, the same number", cardOf("N:Baker;Rob;;;\r\nTEL:+81 3-1234-5678\r\n"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(AddressBook::importData(held, storeIn(dir)).ok);
        const AddressBook::ImportResult r = AddressBook::importData(c.card, storeIn(dir));
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.alreadyThere, c.there ? 1 : 0);
        EXPECT_EQ(r.added.size(), c.there ? 0u : 1u);
    }
    // One card twice in one file is added once.
    QTemporaryDir dir;
    const QByteArray twice = cardOf("N:Cole;Cid;;;\r\nTEL:1\r\n");
    EXPECT_EQ(AddressBook::importData(twice + twice, storeIn(dir)).alreadyThere, 1);
}

TEST(AddressBookImport, ACardKeepsTheNameOrderItGives)
{
    struct Case {
        const char *what;
        QByteArray lines;
        std::optional<int> order;
    };
    const Case cases[] = {
        {"FN with the family name first", "FN:渡辺 健\r\nN:渡辺;健;;;\r\n", 1},
        {"FN with the given name first", "FN:Ken Watanabe\r\nN:Watanabe;Ken;;;\r\n", 0},
        {"FN written without a blank", "FN:渡辺健\r\nN:渡辺;健;;;\r\n", 1},
        {"a middle name and titles", "FN:Dr. John Q. Smith Jr.\r\nN:Smith;John;Q.;Dr.;Jr.\r\n", 0},
        {"Han names without FN", "N:山田;太郎;;;\r\n", 1},
        {"Hangul given first in FN", "FN:지민 김\r\nN:김;지민;;;\r\n", 0},
        {"Latin names without FN", "N:Doe;John;;;\r\n", std::nullopt},
        {"an FN that is neither order", "FN:Johnny\r\nN:Doe;John;;;\r\n", std::nullopt},
    };
    for (const Case &c : cases) {
        const VCardReadResult r = readVCards(cardOf(c.lines));
        ASSERT_EQ(r.cards.size(), 1u) << c.what;
        EXPECT_EQ(r.cards[0].person.nameOrder, c.order) << c.what;
    }
    // The card's order wins over the setting; the setting holds where the card says nothing.
    const ABPerson ken = readVCards(cardOf("FN:渡辺 健\r\nN:渡辺;健;;;\r\n")).cards[0].person;
    const ABPerson john = readVCards(cardOf("N:Doe;John;;;\r\n")).cards[0].person;
    EXPECT_EQ(AddressBook::compositeNameFormat(ken), 1);
    EXPECT_EQ(AddressBook::compositeNameFormat(john), 0);
    UserDefaults::standard().setInteger(1, QStringLiteral("Composite Name Format"));
    EXPECT_EQ(AddressBook::compositeNameFormat(john), 1);
    UserDefaults::standard().removeObjectForKey(QStringLiteral("Composite Name Format"));
}

TEST(AddressBookImport, TellsItsProgressAndStopsWhenAsked)
{
    QByteArray file;
    constexpr int kCards = 1000;
    for (int i = 0; i < kCards; ++i)
        file += cardOf("N:Person;Number " + QByteArray::number(i) + ";;;\r\n");

    QTemporaryDir dir;
    std::vector<std::pair<qint64, qint64>> told;
    const auto whole =
        AddressBook::importData(file, storeIn(dir), [&](qint64 done, qint64 total) { told.emplace_back(done, total); });
    ASSERT_TRUE(whole.ok);
    ASSERT_GE(told.size(), 2u);
    EXPECT_EQ(told.front(), std::make_pair(qint64(0), qint64(kCards)));
    EXPECT_EQ(told.back(), std::make_pair(qint64(kCards), qint64(kCards)));
    EXPECT_LE(told.size(), 202u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));

    // Stopped a tenth of the way in: what was written stays, nothing more is.
    QTemporaryDir other;
    const auto stopped = AddressBook::importData(file, storeIn(other), [](qint64 done, qint64 total) {
        if (done >= total / 10)
            AddressBook::stopImports();
    });
    EXPECT_TRUE(stopped.stopped);
    EXPECT_FALSE(stopped.ok);
    EXPECT_GE(stopped.added.size(), size_t(kCards / 10));
    EXPECT_LT(stopped.added.size(), size_t(kCards));
    EXPECT_EQ(QDir(storeIn(other)).entryList(QDir::Files).size(), qsizetype(stopped.added.size()));
    // A stop ends the imports running then, not the next one.
    EXPECT_TRUE(AddressBook::importData(cardOf("N:Later;Lee;;;\r\n"), storeIn(other)).ok);
}

// A file's cards read into a book held in memory: identifiers from 1 in
// the file's order, a card the book holds already left out as an import
// leaves it, and nothing written anywhere.
TEST(AddressBookImport, AFileReadIntoMemoryIsStoredNowhere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("people.vcf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(cardOf("N:Archer;Ann;;;\r\nTEL:1\r\n") + cardOf("N:Baker;Bob;;;\r\n") + cardOf("N:Archer;Ann;;;\r\nTEL:1\r\n"));
    file.close();
    AddressBook::ImportResult r;
    const std::shared_ptr<const AddressBook> book = AddressBook::readFile(path, r);
    ASSERT_TRUE(book) << r.error.toStdString();
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.added, (std::vector<ABRecordID>{1, 2}));
    EXPECT_EQ(r.alreadyThere, 1);
    ASSERT_TRUE(book->personWithRecordID(2));
    EXPECT_EQ(book->personWithRecordID(2)->lastName, "Baker");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"people.vcf"});
}

// What is not a regular file is refused at once, never waited on: a FIFO
// that no program writes, a device, a folder.
TEST(AddressBookImport, RefusesWhatIsNotARegularFileWithoutWaiting)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("cards.vcf"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &path : {fifo, QStringLiteral("/dev/zero"), dir.path()}) {
        const AddressBook::ImportResult r = AddressBook::importFile(path, storeIn(dir));
        EXPECT_FALSE(r.ok) << path.toStdString();
        EXPECT_TRUE(r.error.contains(QStringLiteral("not a regular file"))) << r.error.toStdString();
        EXPECT_TRUE(r.added.empty());
    }
}
