// The contacts store: vCard files made by python3-vobject read field for
// field, an import split into one file a card and read back by vobject,
// malformed cards reported by line and skipped, labels, groups and order,
// and date-only birthdays in any time zone.
#include "platform/contacts/AddressBook.h"
#include "platform/core/UserDefaults.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ctime>

using namespace tw;

namespace {

// The path of the helper script, run with "write" to print the sample cards and with "read" and a
// folder to print what vobject finds in the files there.
QString oracle() { return test::sourceDir() + QStringLiteral("/tests/platform/contacts/vcard-oracle.py"); }

// Runs the script and gives back its standard output. A non-zero exit is recorded with EXPECT,
// because GoogleTest's ASSERT macros return without a value and cannot stand in a function that
// returns one. The caller therefore goes on after a failure and has to check the bytes itself.
QByteArray vobjectCards()
{
    QByteArray out;
    EXPECT_EQ(test::run(QStringLiteral("/usr/bin/python3"), {oracle(), QStringLiteral("write")}, &out), 0)
        << "python3-vobject is needed: " << out.constData();
    return out;
}

QString folderIn(const QTemporaryDir &dir) { return dir.filePath(QStringLiteral("AddressBook")); }

// Takes the labels out of the rows in order, so that one comparison covers their number, order and
// content. Used beside values() on the same rows, it ties label and value by position.
QStringList labels(const std::vector<ABLabelled<QString>> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.label;
    return out;
}

QStringList values(const std::vector<ABLabelled<QString>> &rows)
{
    QStringList out;
    for (const auto &r : rows)
        out << r.value;
    return out;
}

} // namespace

// The sample cards go through an import into an empty folder and are then looked up by identifier
// in the opened book. Identifiers follow the order of the cards from 1, which is why the lookups
// below can name 1, 2 and 3.
TEST(AddressBook, ReadsVobjectCardsFieldForField)
{
    QTemporaryDir dir;
    const QByteArray cards = vobjectCards();
    // Stops here if the script printed nothing, since the later checks would then fail without
    // showing the cause.
    ASSERT_FALSE(cards.isEmpty());
    const AddressBook::ImportResult imported = AddressBook::importData(cards, folderIn(dir));
    ASSERT_TRUE(imported.ok) << imported.error.toStdString();
    ASSERT_EQ(imported.added, (std::vector<ABRecordID>{1, 2, 3}));
    EXPECT_TRUE(imported.skipped.empty());

    // The import result carries identifiers and not people, so the fields are checked through the
    // book opened on the same folder.
    const auto book = AddressBook::open(folderIn(dir));
    EXPECT_TRUE(book->problems().isEmpty()) << book->problems().join(u'\n').toStdString();
    const ABPerson *john = book->personWithRecordID(1);
    ASSERT_NE(john, nullptr);
    EXPECT_EQ(john->recordID, 1);
    EXPECT_EQ(john->lastName, u"Doe");
    EXPECT_EQ(john->firstName, u"John");
    EXPECT_EQ(john->middleName, u"Quincy");
    EXPECT_EQ(john->prefix, u"Dr.");
    EXPECT_EQ(john->suffix, u"Jr.");
    EXPECT_EQ(john->nickname, u"Johnny");
    EXPECT_EQ(john->organization, u"Acme");
    EXPECT_EQ(john->department, u"Research");
    EXPECT_EQ(john->jobTitle, u"Engineer");
    EXPECT_EQ(john->birthday, QDate(1990, 5, 17));
    // vCard text escapes line breaks, commas and semicolons inside a value; the person holds them
    // plain.
    EXPECT_EQ(john->note, u"Line one\nLine, two; three");
    EXPECT_EQ(john->phoneticFirstName, u"Jon");
    EXPECT_EQ(john->phoneticMiddleName, u"Kwin");
    EXPECT_EQ(john->phoneticLastName, u"Doh");
    // Groups stay in the order the card gives, not sorted.
    EXPECT_EQ(john->groups, (QStringList{QStringLiteral("Friends"), QStringLiteral("B")}));
    // The expected photo is 4 runs of the values 0 to 255, 1024 bytes, so a zero byte or one above
    // 127 that is lost or altered on the way shows up.
    QByteArray photo;
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 256; ++i)
            photo += char(i);
    EXPECT_EQ(john->imageData, photo);

    ASSERT_EQ(john->addresses.size(), 2u);
    const ABAddress &home = john->addresses[0].value;
    EXPECT_EQ(john->addresses[0].label, ABLabel::Home);
    EXPECT_EQ(home.street, u"1 Main St\nApt 2");
    EXPECT_EQ(home.city, u"Springfield");
    EXPECT_EQ(home.state, u"IL");
    EXPECT_EQ(home.zip, u"62701");
    EXPECT_EQ(home.country, u"USA");
    EXPECT_EQ(home.countryCode, u"us");
    EXPECT_EQ(john->addresses[1].label, ABLabel::Work);
    // Qt compares a null and an empty string as equal, so this holds for either form of "no
    // country code".
    EXPECT_EQ(john->addresses[1].value.countryCode, QString());

    // Values and labels are matched by position: +1 555 0101, the second, is the work fax, and +1
    // 555 0104, the fifth, has the label Other.
    EXPECT_EQ(values(john->phones),
              (QStringList{"+1 555 0100", "+1 555 0101", "+1 555 0102", "+1 555 0103", "+1 555 0104", "+1 555 0105"}));
    EXPECT_EQ(labels(john->phones),
              (QStringList{ABLabel::Mobile, ABLabel::WorkFAX, ABLabel::HomeFAX, ABLabel::Pager, ABLabel::Other, ABLabel::Home}));
    EXPECT_EQ(values(john->emails), QStringList{"john@example.org"});
    EXPECT_EQ(labels(john->emails), QStringList{ABLabel::Work});
    EXPECT_EQ(values(john->urls), QStringList{"https://example.org/john"});
    EXPECT_EQ(labels(john->urls), QStringList{ABLabel::Home});

    const ABPerson *org = book->personWithRecordID(2);
    ASSERT_NE(org, nullptr);
    // A card with only an organization keeps its name fields empty; the organization is not copied
    // into them.
    EXPECT_TRUE(org->firstName.isEmpty() && org->lastName.isEmpty());
    EXPECT_EQ(org->organization, u"Widgets Ltd");

    const ABPerson *taro = book->personWithRecordID(3);
    ASSERT_NE(taro, nullptr);
    EXPECT_EQ(taro->lastName, u"山田");
    EXPECT_EQ(taro->phoneticFirstName, u"たろう");
    ASSERT_EQ(taro->addresses.size(), 1u);
    EXPECT_EQ(taro->addresses[0].value.countryCode, u"jp");
    EXPECT_EQ(taro->addresses[0].label, ABLabel::Other);
    // Three cards were read, so identifier 4 is unknown, and the lookup answers with a null
    // pointer.
    EXPECT_EQ(book->personWithRecordID(4), nullptr);
}

TEST(AddressBook, ImportWritesOneFileACardThatVobjectReadsBack)
{
    QTemporaryDir dir;
    const QString folder = folderIn(dir);
    ASSERT_TRUE(AddressBook::importData(vobjectCards(), folder).ok);
    // A second import continues above the highest identifier.
    const QByteArray more = "BEGIN:VCARD\nVERSION:3.0\nN:Roe;Jane;;;\nTEL;TYPE=CELL:+44 20\nEND:VCARD\n";
    const AddressBook::ImportResult second = AddressBook::importData(more, folder);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.added, std::vector<ABRecordID>{4});
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name), (QStringList{"1.vcf", "2.vcf", "3.vcf", "4.vcf"}));
    QByteArray out;
    ASSERT_EQ(test::run(QStringLiteral("/usr/bin/python3"), {oracle(), QStringLiteral("read"), folder}, &out), 0)
        << out.constData();
    // Each row is the file name, a tab, then last name, first name, organization, numbers and
    // street between bars. Empty fields keep their bars, as in "Roe|Jane||+44 20|", and the line
    // break in a street is printed as a slash so that a card stays on one row.
    EXPECT_EQ(QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts),
              (QStringList{
                  "1.vcf\tDoe|John|Acme|+1 555 0100,+1 555 0101,+1 555 0102,+1 555 0103,+1 555 0104,+1 555 0105|1 Main St/Apt 2",
                  "2.vcf\t||Widgets Ltd||", "3.vcf\t山田|太郎|||千代田1-1", "4.vcf\tRoe|Jane||+44 20|"}));
    // The snapshot sees the new card.
    EXPECT_NE(AddressBook::open(folder)->personWithRecordID(4), nullptr);
}

// Each malformed text is read between two good cards, to show that the error names the right line
// and that the damage does not reach the good card before it.
TEST(AddressBook, MalformedCardsAreReportedByLineAndSkipped)
{
    const QByteArray good = "BEGIN:VCARD\r\nN:Good;One;;;\r\nEND:VCARD\r\n";
    struct Case {
        const char *name;
        QByteArray text;
        int line; // of the first reported problem
    };
    // Lines are counted within the bad text, from 1. A card left open is reported at its own
    // BEGIN, even when a second BEGIN inside it reveals the fault. The long line exceeds the limit
    // by the five characters of "NOTE:".
    const Case cases[] = {
        {"a line without a colon", "BEGIN:VCARD\r\nN:Bad;;;;\r\nthis is not a property\r\nEND:VCARD\r\n", 3},
        {"a card without its end", "BEGIN:VCARD\r\nN:Bad;;;;\r\n", 1},
        {"a card inside a card", "BEGIN:VCARD\r\nN:Bad;;;;\r\nBEGIN:VCARD\r\nEND:VCARD\r\n", 1},
        {"text outside a card", "hello\r\n", 1},
        {"a folded line too long", "BEGIN:VCARD\r\nNOTE:" + QByteArray(VCardLimits::kMaxLineLength, 'x') + "\r\nEND:VCARD\r\n",
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The bad card stands between two good ones.
        const QByteArray text = good + c.text + good;
        const VCardReadResult r = readVCards(text);
        ASSERT_FALSE(r.errors.empty());
        EXPECT_EQ(r.errors.front().line, c.line + 3);
        int kept = 0;
        for (const VCardCard &card : r.cards)
            kept += card.person.lastName == u"Good";
        // One good card is enough: after a card without its end, the next BEGIN arrives while the
        // bad card is still open, so the second good card may be lost with it.
        EXPECT_GE(kept, 1);
        for (const VCardCard &card : r.cards)
            EXPECT_NE(card.person.lastName, u"Bad");
    }
}

// A photo over the limit costs the card its picture only: the person and all 300 numbers stay, and
// one error is reported.
TEST(AddressBook, BoundsPhotosAndKeepsManyNumbers)
{
    QByteArray card = "BEGIN:VCARD\nN:Many;Numbers;;;\n";
    for (int i = 0; i < 300; ++i)
        card += "TEL;TYPE=WORK:+1 555 " + QByteArray::number(1000 + i) + "\n";
    // Four base64 characters carry three bytes, so the first part decodes to the limit, less at
    // most two bytes from the division, and the 400 more add 300 bytes. The photo is over the
    // limit whatever its value.
    card += "PHOTO;ENCODING=b:" + QByteArray(VCardLimits::kMaxPhotoBytes / 3 * 4 + 400, 'A') + "\nEND:VCARD\n";
    const VCardReadResult r = readVCards(card);
    ASSERT_EQ(r.cards.size(), 1u);
    EXPECT_EQ(r.cards[0].person.phones.size(), 300u);
    EXPECT_TRUE(r.cards[0].person.imageData.isEmpty());
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.errors[0].line, 303);
}

TEST(AddressBook, TypesGiveStandardLabels)
{
    struct Case {
        const char *property;
        QStringList types;
        QString label;
    };
    // A fax type joins with work or home in either order, and alone gives Other. Types such as
    // voice, pref and internet do not change the label, and an unknown or absent type gives Other.
    const Case cases[] = {
        {"TEL", {"cell"}, ABLabel::Mobile},
        {"TEL", {"voice", "mobile"}, ABLabel::Mobile},
        {"TEL", {"fax", "work"}, ABLabel::WorkFAX},
        {"TEL", {"home", "fax"}, ABLabel::HomeFAX},
        {"TEL", {"fax"}, ABLabel::Other},
        {"TEL", {"pager"}, ABLabel::Pager},
        {"TEL", {"main"}, ABLabel::Main},
        {"TEL", {"pref", "work"}, ABLabel::Work},
        {"EMAIL", {"internet", "home"}, ABLabel::Home},
        {"EMAIL", {"x-school"}, ABLabel::Other},
        {"URL", {"homepage"}, ABLabel::HomePage},
        {"URL", {}, ABLabel::Other},
        {"ADR", {"work"}, ABLabel::Work},
    };
    for (const Case &c : cases)
        EXPECT_EQ(labelForTypes(QString::fromLatin1(c.property), c.types), c.label)
            << c.property << " " << c.types.join(u',').toStdString();
    // vCard 2.1 bare types and quoted-printable values.
    const VCardReadResult r = readVCards("BEGIN:VCARD\nVERSION:2.1\nN:Old;Style;;;\nTEL;HOME;FAX:123\n"
                                         "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caf=C3=A9 =\nau lait\n"
                                         "END:VCARD\n");
    // HOME and FAX stand without "TYPE=" and still combine. In the note =C3=A9 is the two UTF-8
    // bytes of é, and the = at the line's end joins the next line on, keeping the blank before it.
    ASSERT_EQ(r.cards.size(), 1u);
    EXPECT_EQ(labels(r.cards[0].person.phones), QStringList{ABLabel::HomeFAX});
    EXPECT_EQ(r.cards[0].person.note, QStringLiteral("café au lait"));
}

TEST(AddressBook, GroupsAndPeopleInOrder)
{
    QTemporaryDir dir;
    const QString folder = folderIn(dir);
    const QByteArray cards = "BEGIN:VCARD\nN:Zeta;Anna;;;\nCATEGORIES:b,B\nEND:VCARD\n"
                             "BEGIN:VCARD\nN:Alpha;Zoe;;;\nCATEGORIES:a,b\nEND:VCARD\n"
                             "BEGIN:VCARD\nN:;;;;\nORG:Midway Inc\nEND:VCARD\n";
    ASSERT_TRUE(AddressBook::importData(cards, folder).ok);
    const auto book = AddressBook::open(folder);
    // Names differing only in case are separate groups, and a group named by two cards is listed
    // once. Capital B sorts before both small letters.
    EXPECT_EQ(book->groups(), (QStringList{"B", "a", "b"}));
    auto ids = [](const std::vector<const ABPerson *> &people) {
        std::vector<int> out;
        for (const ABPerson *p : people)
            out.push_back(p->recordID);
        return out;
    };
    // The same opened book answers differently after each change of the setting, so the order is
    // worked out when people() or groupMembers() is called. With 0 the first name leads, with 1
    // the last name; the card without a name sorts by its organization, Midway, in both.
    UserDefaults::standard().setInteger(0, QStringLiteral("Contacts Sort Ordering"));
    EXPECT_EQ(ids(book->people()), (std::vector<int>{1, 3, 2})); // Anna, Midway, Zoe
    EXPECT_EQ(ids(book->groupMembers(QStringLiteral("b"))), (std::vector<int>{1, 2}));
    UserDefaults::standard().setInteger(1, QStringLiteral("Contacts Sort Ordering"));
    EXPECT_EQ(ids(book->people()), (std::vector<int>{2, 3, 1})); // Alpha, Midway, Zeta
    EXPECT_EQ(ids(book->groupMembers(QStringLiteral("b"))), (std::vector<int>{2, 1}));
    // The defaults are shared by the process, so the setting is removed again for the tests that
    // follow.
    UserDefaults::standard().removeObjectForKey(QStringLiteral("Contacts Sort Ordering"));
    EXPECT_TRUE(book->groupMembers(QStringLiteral("none")).empty());
}

// A birthday is the date in the text, with time and offset left out of account. Converted instead,
// 23:30 at -08:00 would be 07:30 on 18 May in UTC, and midnight UTC would be 17:00 on 16 May in
// Los Angeles.
TEST(AddressBook, BirthdayIsTheDateAsWrittenInEveryZone)
{
    const QByteArray tz = qgetenv("TZ");
    for (const char *zone : {"Asia/Tokyo", "America/Los_Angeles", "UTC"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // The C library takes up a changed TZ for certain only once tzset() is called, so it
        // follows each change, including the restoring one at the end.
        tzset();
        for (const char *value : {"1990-05-17", "19900517", "1990-05-17T00:00:00Z", "1990-05-17T23:30:00-08:00"}) {
            const VCardReadResult r = readVCards(QByteArray("BEGIN:VCARD\nBDAY:") + value + "\nEND:VCARD\n");
            ASSERT_EQ(r.cards.size(), 1u);
            EXPECT_EQ(r.cards[0].person.birthday, QDate(1990, 5, 17)) << value;
        }
    }
    // A null value means TZ was not set before, so it is unset again rather than left as an empty
    // string.
    if (tz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", tz);
    tzset();
}
