// Contact pages: name and address texts, captions, the list's pagination,
// label sheets, one contact a page, and the sound forms (pagination dropped
// together, a contact taller than a page, unknown identifiers, pagination
// at the job's resolution, pages that draw nothing say so, every rule
// of the label grid, an address that stops above the name).
#include "platform/contacts/AddressBook.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/UserDefaults.h"
#include "render/ContactText.h"
#include "render/DrawContents.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tw;

namespace {

// Returns the identifiers of the records that the import added, in the form that setContacts
// takes. A failed import is reported by a non-fatal check, so the calling test goes on with
// whatever identifiers came back, and the error text stands in its output.
QVariantList import(const QByteArray &cards)
{
    const AddressBook::ImportResult r = AddressBook::importData(cards);
    EXPECT_TRUE(r.ok) << r.error.toStdString();
    QVariantList ids;
    for (ABRecordID id : r.added)
        ids << id;
    return ids;
}

// Each card its own UID: the store adds every one, also one like a card imported before.
QByteArray card(const QByteArray &body)
{
    // The counter is static, so it runs on through all the tests of the process, and two cards
    // with the same body still differ in UID. The body has to end in a newline, since END:VCARD is
    // appended directly to it.
    static int made = 0;
    return "BEGIN:VCARD\nVERSION:3.0\nUID:card-" + QByteArray::number(++made) + "\n" + body + "END:VCARD\n";
}

// Contacts with n postal addresses between them, one address a card.
QVariantList withAddresses(int n)
{
    // Card 24 has the last name Label, the first name "Person 24", the street "24 Main St" and the
    // code 100024. Laid out first name first, it reads "Person 24 Label", the text that the label
    // test looks for.
    QByteArray cards;
    for (int i = 0; i < n; ++i)
        cards += card("N:Label;Person " + QByteArray::number(i) + ";;;\nADR:;;" + QByteArray::number(i) +
                      " Main St;Town;ST;1000" + QByteArray::number(i) + ";\n");
    return import(cards);
}

// Some tests call this again on a renderer already used, to change its format and contacts. They
// call beginJob after it, so that the pages are counted for the new settings before any count is
// read.
void prepare(DrawContents &dc, unsigned format, const QVariantList &contacts, int resolution = 300)
{
    dc.setFormat(format);
    dc.setMode(0);
    dc.setResolution(resolution);
    dc.setPrinterKind(4);
    dc.setContacts(contacts);
}

// Keeps the layout's order, which the tests of contact order rely on. Null items give an empty
// list, the same as a page that has items but no text among them.
QStringList texts(const PageItems *items)
{
    QStringList out;
    if (items)
        for (const PageItem &item : items->items())
            if (item.kind == PageItem::Text)
                out << item.text;
    return out;
}

// Draws the current page into a bitmap of the content size.
QImage drawPage(DrawContents &dc, QRgb background = 0xffffffff)
{
    // One content unit becomes one pixel here, so rectangles from the layout can be compared with
    // pixel positions directly. The background shows through wherever the page paints nothing:
    // tests pass grey or black to prove that white was really painted.
    const CGSize size = dc.contentRect().size;
    QImage image(int(size.width), int(size.height), QImage::Format_RGB32);
    image.fill(background);
    auto ctx =
        CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
    dc.callback()(*ctx);
    return image;
}

// Middle name and suffix stay empty, so that tests can compare the name line before and after
// adding them.
ABPerson person()
{
    ABPerson p;
    p.prefix = "Dr.";
    p.firstName = "John";
    p.lastName = "Doe";
    return p;
}

} // namespace

TEST(ContactText, NamesInBothCompositeOrders)
{
    // The second argument swaps the first and last name around the middle one: 0 gives John Q Doe,
    // 1 gives Doe Q John. Prefix and suffix keep their places at the two ends in both orders.
    ABPerson p = person();
    EXPECT_EQ(nameLine(p, 0), u"Dr. John Doe");
    EXPECT_EQ(nameLine(p, 1), u"Dr. Doe John");
    p.middleName = "Q";
    p.suffix = "Jr.";
    EXPECT_EQ(nameLine(p, 0), u"Dr. John Q Doe Jr.");
    EXPECT_EQ(nameLine(p, 1), u"Dr. Doe Q John Jr.");

    // Phonetic names don't stand in for missing ordinary ones: the name line stays empty, and the
    // phonetic line follows the same two orders.
    ABPerson phonetic;
    phonetic.phoneticFirstName = "Taro";
    phonetic.phoneticLastName = "Yamada";
    EXPECT_EQ(nameLine(phonetic, 0), QString());
    EXPECT_EQ(phoneticLine(phonetic, 0), u"Taro Yamada");
    EXPECT_EQ(phoneticLine(phonetic, 1), u"Yamada Taro");
}

TEST(ContactText, AddressesCaptionsAndBirthday)
{
    // The fields are street, city, state, postal code, country and country code. The country is
    // filled in here, yet none of the expected texts below contains it.
    const ABAddress a{"1 Main St", "Springfield", "IL", "62701", "USA", "us"};
    struct Case {
        int format;
        bool list;
        const char *text;
    };
    // Each part is followed by one space, hence the space at the end of the texts. Format 0 puts
    // the postal code last, format 2 puts it after the street, and format 1 puts it first and
    // reverses the rest. In format 1 the list variant also breaks the line after the code.
    const Case cases[] = {
        {0, true, "1 Main St Springfield IL 62701 "},   {0, false, "1 Main St Springfield IL 62701 "},
        {1, true, "62701 \nIL Springfield 1 Main St "}, {1, false, "62701 IL Springfield 1 Main St "},
        {2, false, "1 Main St 62701 Springfield IL "},  {3, false, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(addressText(a, c.format, c.list), QString::fromUtf8(c.text)) << c.format << c.list;
    // An empty part drops its space as well: with the town alone the result is "Town ", with no
    // space in front and a single one behind.
    EXPECT_EQ(addressText(ABAddress{"", "Town", "", "", "", ""}, 0, true), u"Town ");

    EXPECT_EQ(AddressLabelString(ABLabel::Mobile), localizedString(" Mobile : "));
    // A label of the user's own and a null label both fall back to the caption for Other.
    for (const QString &other : {ABLabel::Other, QStringLiteral("Boat"), QString()})
        EXPECT_EQ(AddressLabelString(other), localizedString(" Other : "));
    EXPECT_EQ(birthdayText(QDate(1990, 5, 7)), u"1990-05-07");
    EXPECT_EQ(birthdayText(QDate()), QString());
}

TEST(ContactText, PostalMarkOnlyForFormatOneAndJapaneseOrAbsentCodes)
{
    const QString mark = localizedStringOrEmpty("addressMark");
    // With an empty mark, the marked and unmarked cases below would expect the same text and the
    // loop would prove nothing, so the test stops here.
    ASSERT_FALSE(mark.isEmpty());
    struct Case {
        int format;
        const char *code;
        bool marked;
    };
    // Both conditions are varied on their own: format 1 with "us" fails on the code, format 2 with
    // "jp" fails on the format, and an absent code counts as Japanese under format 1 but not under
    // format 0.
    const Case cases[] = {{1, "", true},  {1, "jp", true},  {1, "ja", true}, {1, "us", false},
                          {0, "", false}, {2, "jp", false}, {0, "de", false}};
    for (const Case &c : cases) {
        const ABAddress a{"1-1\nChiyoda", "Chiyoda-ku", "Tokyo", "100-0001", "Japan", QString::fromLatin1(c.code)};
        const PersonStatus s = labelFor(person(), a, c.format);
        EXPECT_EQ(s.zip(), (c.marked ? mark : QString()) + "100-0001 ") << c.format << c.code;
        // The line break inside the street becomes a space, so "1-1\nChiyoda" reads as a single
        // line.
        EXPECT_EQ(s.street(), u"1-1 Chiyoda ");
    }
    // A record without a personal name is labelled with its organization, and nothing is added to
    // that. A person's name under format 1 gets a space and the localized "dear" text after it.
    ABPerson org;
    org.organization = "Widgets Ltd";
    const PersonStatus s = labelFor(org, ABAddress{}, 1);
    EXPECT_EQ(labelName(s, 1, 0), u"Widgets Ltd");
    EXPECT_EQ(labelName(labelFor(person(), ABAddress{}, 1), 1, 0),
              QStringLiteral("Dr. John Doe ") + localizedStringOrEmpty("dear"));
    // The postal code 9 is missing from this text: a label's status holds it apart, as zip(), and
    // the address consists of state, city and street.
    EXPECT_EQ(labelAddress(labelFor(person(), ABAddress{"St", "City", "State", "9", "", "us"}, 1), 1), u"State City St ");
}

TEST(ContactPages, EmptyListHasOnePageOfWhite)
{
    DrawContents dc;
    prepare(dc, 100, {});
    dc.beginJob();
    // No contacts still make one page, whose draw count is 0.
    EXPECT_EQ(dc.contactsListArray(), (std::vector<unsigned>{0, 0}));
    EXPECT_EQ(dc.contactsListDrawCountArray(), std::vector<unsigned>{0});
    EXPECT_EQ(dc.pageNumber(), 1u);
    dc.beginPage();
    // The grey start value matters: a page that painted nothing would leave 0x808080 in the
    // middle, not white.
    const QImage page = drawPage(dc, 0xff808080);
    EXPECT_EQ(page.pixel(page.width() / 2, page.height() / 2), 0xffffffffu);
    EXPECT_TRUE(texts(dc.pageItems()).isEmpty());
}

// A7 (paper 13) prints its records as every other paper does, over a white
// ground (a raster printer's band starts black).
TEST(ContactPages, PaperThirteenPrintsItsRecords)
{
    for (unsigned format : {100u, 101u, 102u, 103u}) {
        SCOPED_TRACE(format);
        DrawContents dc;
        prepare(dc, format, withAddresses(2));
        // The paper is set before beginJob because the page count depends on it: two contacts need
        // two list pages on this size. Formats 101 and 103 need two pages for two contacts anyway,
        // and both labels share one sheet.
        dc.setPaperCode(13);
        dc.beginJob();
        EXPECT_EQ(dc.pageNumber(), format == 102 ? 1u : 2u); // an A7 list page holds one of these
        dc.beginPage();
        const QImage page = drawPage(dc, 0xff000000);
        EXPECT_TRUE(texts(dc.pageItems()).join(u' ').contains(u"Person 0"));
        EXPECT_FALSE(dc.pageDrewNothing());
        EXPECT_EQ(page.pixel(page.width() - 1, page.height() - 1), 0xffffffffu);
        // Proves ink on the page and not just items in the layout. A 32-bit image has no padding
        // at the ends of its rows, so its pixels can be read as one run of width times height
        // values.
        EXPECT_GT(std::count_if(reinterpret_cast<const QRgb *>(page.constBits()),
                                reinterpret_cast<const QRgb *>(page.constBits()) + page.width() * page.height(),
                                [](QRgb p) { return qGray(p) < 128; }),
                  100);
    }
}

// A page whose records give nothing to draw says so, so that the job fails
// instead of printing an empty sheet: a list of identifiers naming nobody,
// labels of contacts without a postal address. A page with a record does not.
TEST(ContactPages, APageWhoseRecordsGiveNothingSaysItDrewNothing)
{
    // This contact has a name and a telephone number but no postal address, so it gives something
    // to a list or a single page and nothing to a label sheet.
    const QVariantList nameOnly = import(card("N:Lovelace;Ada;;;\nTEL:+44 20 7946 0000\n"));
    const struct {
        unsigned format;
        QVariantList contacts;
        bool nothing;
    } cases[] = {
        {100, {777777}, true}, {100, {}, true}, {102, nameOnly, true}, {100, nameOnly, false}, {101, nameOnly, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.contacts.size());
        DrawContents dc;
        prepare(dc, c.format, c.contacts);
        dc.beginJob();
        dc.beginPage();
        drawPage(dc, 0xff000000);
        // Read after the drawing, since it reports what the page just drawn has put on paper.
        EXPECT_EQ(dc.pageDrewNothing(), c.nothing);
    }
}

TEST(ContactPages, AllDetailsFormatLaysOutAsOneContactAPage)
{
    const QVariantList ids = import(card("N:Doe;John;;;\nORG:Acme\nADR;TYPE=HOME:;;1 St;Town;;9;\nTEL:123\nNOTE:Tea\n") +
                                    card("N:Roe;Jane;;;\nEMAIL:j@r.example\n"));
    std::vector<QStringList> pages[2];
    for (int i = 0; i < 2; ++i) {
        DrawContents dc;
        // The unknown identifier stands between two known ones, so the expected two pages also
        // show that it takes no page of its own in either format.
        prepare(dc, i == 0 ? 101 : 103, QVariantList{ids[0], 777777, ids[1]});
        dc.beginJob();
        EXPECT_EQ(dc.pageNumber(), 2u);
        while (!dc.isEndPage()) {
            dc.beginPage();
            const QImage page = drawPage(dc, 0xff000000);
            EXPECT_EQ(page.pixel(2, 2), 0xffffffffu);
            pages[i].push_back(texts(dc.pageItems()));
            dc.endPage();
        }
    }
    // Fatal, because the lines below index both pages.
    ASSERT_EQ(pages[1].size(), 2u);
    EXPECT_TRUE(pages[1][0].contains(u"John Doe")) << pages[1][0].join(u'|').toStdString();
    EXPECT_TRUE(pages[1][0].contains(u"Tea"));
    EXPECT_TRUE(pages[1][1].contains(u"j@r.example"));
    // Compares the texts and their order, page by page, not their positions.
    EXPECT_EQ(pages[0], pages[1]);
}

// A sheet holds 2 columns of 6 labels, 12 in all, so 25 labels fill two sheets and leave one label
// for the third. With two texts a label that is 24, 24 and 2 texts.
TEST(ContactPages, TwentyFiveLabelsMakeThreeSheets)
{
    DrawContents dc;
    prepare(dc, 102, withAddresses(25));
    dc.beginJob();
    EXPECT_EQ(dc.contactsLabelArray().size(), 25u);
    EXPECT_EQ(dc.pageNumber(), 3u);
    for (unsigned p = 0; p < 3; ++p) {
        dc.beginPage();
        drawPage(dc);
        const QStringList t = texts(dc.pageItems());
        // Each label: its address and its name.
        EXPECT_EQ(t.size(), p < 2 ? 24 : 2) << "sheet " << p;
        if (p == 2) {
            EXPECT_TRUE(t.contains(u"Person 24 Label")) << t.join(u'|').toStdString();
            // The only label stands in the top-left cell.
            const float cw = std::floor(dc.pageRect().size.width / 2), ch = std::floor(dc.pageRect().size.height / 6);
            // Looks at items of every kind, not just texts. A rectangle with a negative width is
            // turned round first, so that its right edge is really the larger x.
            for (const PageItem &item : dc.pageItems()->items()) {
                EXPECT_LE(CGRectGetMaxX(CGRectStandardize(item.rect)), cw);
                EXPECT_LE(item.rect.origin.y, ch);
            }
        }
        dc.endPage();
    }
    EXPECT_TRUE(dc.isEndPage());
}

// Dark pixels along a rule, from (x0, y0) to (x1, y1) on the page's pixels
// (one of them constant), within a pixel either side.
double ruleCoverage(const QImage &page, int x0, int y0, int x1, int y1)
{
    // Since one coordinate is constant, the two loops walk along a single line. The result is the
    // share of positions on it that have ink, from 0 to 1.
    int dark = 0, length = 0;
    for (int x = std::min(x0, x1); x <= std::max(x0, x1); ++x)
        for (int y = std::min(y0, y1); y <= std::max(y0, y1); ++y) {
            ++length;
            bool any = false;
            for (int d = -1; d <= 1; ++d) {
                // The offset d moves across the rule: sideways for a vertical one, up and down for
                // a horizontal one. This absorbs a rounding difference of one pixel. Positions
                // beyond the image's edge count as white and aren't read.
                const QPoint p = x0 == x1 ? QPoint(x + d, y) : QPoint(x, y + d);
                any = any || (page.rect().contains(p) && qGray(page.pixel(p)) < 128);
            }
            dark += any;
        }
    return length ? double(dark) / length : 0;
}

TEST(ContactPages, LabelGridHasAllItsRules)
{
    DrawContents dc;
    // Twelve labels fill the sheet, so all the cells are there to draw their edges.
    prepare(dc, 102, withAddresses(12));
    dc.beginJob();
    dc.beginPage();
    const QImage page = drawPage(dc);
    const CGRect pr = dc.pageRect();
    // Cell sizes are rounded down to whole units, and the right and bottom edges below are
    // computed from them, not from the page rectangle. With a width of 2361 a cell is 1180 wide
    // and the right edge lies 2360 from the left one.
    const float cw = std::floor(pr.size.width / 2), ch = std::floor(pr.size.height / 6);
    // The grid's top left on the page's pixels, y down.
    const int left = int(pr.origin.x), top = int(pr.origin.y);
    const int right = left + int(2 * cw), bottom = top + int(6 * ch);
    struct Rule {
        const char *name;
        int x0, y0, x1, y1;
    };
    // The four outer edges have to come first: the upper limit on ink below applies to indexes 0
    // to 3.
    std::vector<Rule> rules = {{"left edge", left, top, left, bottom},
                               {"right edge", right, top, right, bottom},
                               {"top edge", left, top, right, top},
                               {"bottom edge", left, bottom, right, bottom},
                               {"middle", left + int(cw), top, left + int(cw), bottom}};
    for (int row = 1; row < 6; ++row)
        rules.push_back({"between rows", left, top + row * int(ch), right, top + row * int(ch)});
    // Dashes and gaps of 2.4 points each: about half of an outer rule is
    // ink (the inner ones are two cells' edges over each other).
    for (size_t i = 0; i < rules.size(); ++i) {
        const Rule &r = rules[i];
        // A horizontal rule gets across = 2 and down = 0, a vertical one the reverse, so both ends
        // are shortened along the rule and the ink of the rules it meets isn't counted.
        const int across = r.y0 == r.y1 ? 2 : 0, down = 2 - across; // off the rules' crossings
        const double covered = ruleCoverage(page, r.x0 + across, r.y0 + down, r.x1 - across, r.y1 - down);
        // At 300 dpi a dash of 2.4 points is 10 pixels, and so is a gap, which gives a share near
        // 0.5. The lower limit finds a missing rule. The upper one finds a solid rule, and is left
        // out for inner rules, where the dashes of two cells can fill each other's gaps.
        EXPECT_GT(covered, 0.35) << r.name << " at " << r.x0 << "," << r.y0;
        if (i < 4) {
            EXPECT_LT(covered, 0.75) << r.name << " at " << r.x0 << "," << r.y0;
        }
    }
}

TEST(ContactPages, LongAddressStopsAboveTheName)
{
    // The 40 words make about 510 characters, far more than the address part of a label can hold.
    QByteArray street;
    for (int i = 0; i < 40; ++i)
        street += "Longstreet" + QByteArray::number(i) + " ";
    // Format 0 starts the address with the street and format 1 ends it with the street, so the
    // overflow is tested at both places.
    for (int addressFormat : {0, 1}) {
        SCOPED_TRACE(addressFormat);
        DrawContents dc;
        prepare(dc, 102, import(card("N:Name;Under;;;\nADR:;;" + street + ";Town;ST;12345;\n")));
        dc.setAddressFormat(addressFormat);
        dc.beginJob();
        dc.beginPage();
        drawPage(dc);
        ASSERT_TRUE(dc.pageItems());
        float addressEnd = 0, nameTop = -1, lineHeight = 0;
        // Any text that isn't the name counts as address. Its end is taken from the extent of the
        // laid-out text, not from the height of its rectangle, and y grows downwards here.
        for (const PageItem &item : dc.pageItems()->items()) {
            if (item.kind != PageItem::Text)
                continue;
            if (item.text.contains(u"Under Name"))
                nameTop = item.rect.origin.y;
            else
                addressEnd = std::max(addressEnd, item.rect.origin.y + item.extent);
            if (item.text.contains(u"Longstreet"))
                lineHeight = item.font.lineHeight();
        }
        // The start values of -1 and 0 remain if the name or the street was not laid out, and the
        // comparisons below would then mean nothing.
        ASSERT_GE(nameTop, 0);
        ASSERT_GT(lineHeight, 0);
        // The two limits belong together. The second alone would also accept an address cut down
        // to nothing; the first demands that less than one line's height is left free above the
        // name.
        EXPECT_GT(addressEnd, nameTop - lineHeight); // the address fills its box
        EXPECT_LE(addressEnd, nameTop);
    }
}

TEST(ContactPages, ListPaginationDroppedTogetherOnRefreshAndNewContacts)
{
    DrawContents dc;
    prepare(dc, 100, withAddresses(3));
    dc.beginJob();
    ASSERT_FALSE(dc.contactsListArray().empty());
    // The refresh is requested while the list's pagination is still held, and the format changes
    // without a new beginJob. Drawing the label sheet must then drop both list arrays and count
    // the three labels itself.
    dc.setRefresh(true);
    dc.setFormat(102);
    dc.beginPage();
    drawPage(dc); // the label sheet takes the refresh
    EXPECT_TRUE(dc.contactsListArray().empty());
    EXPECT_TRUE(dc.contactsListDrawCountArray().empty());
    EXPECT_EQ(dc.contactsLabelArray().size(), 3u);
    // New contacts drop the label pagination at once, before any beginJob.
    dc.setContacts(withAddresses(1));
    EXPECT_TRUE(dc.contactsLabelArray().empty());
    dc.setFormat(100);
    dc.beginJob();
    EXPECT_EQ(dc.contactsListDrawCountArray(), std::vector<unsigned>{1});
}

TEST(ContactPages, ListPagesHoldEveryContactOnceInOrder)
{
    QByteArray cards;
    for (int i = 0; i < 60; ++i)
        cards += card("N:;Item " + QByteArray::number(1000 + i) + ";;;\nTEL;TYPE=CELL:555\nEMAIL:a@b.c\n");
    const QVariantList ids = import(cards);
    // The job's resolution is part of the pagination, so the count made before drawing has to
    // match the pages drawn at either value.
    for (int resolution : {300, 600}) {
        SCOPED_TRACE(resolution);
        DrawContents dc;
        prepare(dc, 100, ids, resolution);
        dc.beginJob(); // counted here, before anything is drawn
        const unsigned pages = dc.pageNumber();
        EXPECT_GE(pages, 2u);
        QStringList names;
        for (unsigned p = 0; p < pages; ++p) {
            dc.beginPage();
            drawPage(dc);
            // Telephone numbers and mail addresses are texts too; the prefix keeps the names
            // alone.
            for (const QString &t : texts(dc.pageItems()))
                if (t.startsWith(u"Item"))
                    names << t;
            dc.endPage();
        }
        // Sixty names, compared one by one with 1000 to 1059, leave no room for a contact that is
        // lost, repeated or moved at a page break.
        ASSERT_EQ(names.size(), 60);
        for (int i = 0; i < 60; ++i)
            EXPECT_EQ(names[i], QStringLiteral("Item %1").arg(1000 + i));
        EXPECT_TRUE(dc.isEndPage());
    }
}

TEST(ContactPages, ContactTallerThanAPageStaysOnItsPage)
{
    // With 300 numbers the contact can't fit on a page. It stands between two short ones, so the
    // count shows that neither of them shares its page.
    QByteArray many = "N:Tall;Person;;;\n";
    for (int i = 0; i < 300; ++i)
        many += "TEL;TYPE=WORK:+1 555 " + QByteArray::number(1000 + i) + "\n";
    const QVariantList ids = import(card("N:Before;One;;;\n") + card(many) + card("N:After;One;;;\n"));
    DrawContents dc;
    prepare(dc, 100, ids);
    dc.beginJob();
    EXPECT_EQ(dc.contactsListDrawCountArray(), (std::vector<unsigned>{1, 1, 1}));
    EXPECT_EQ(dc.pageNumber(), 3u);

    // One contact a page: the numbers run off the bottom of their one page.
    prepare(dc, 101, QVariantList{ids[1]});
    dc.beginJob();
    EXPECT_EQ(dc.pageNumber(), 1u);
    dc.beginPage();
    drawPage(dc);
    EXPECT_TRUE(texts(dc.pageItems()).contains(u"+1 555 1000"));
    dc.endPage();
    EXPECT_TRUE(dc.isEndPage());
}

TEST(ContactPages, IdentifiersNamingNobodyAreSkipped)
{
    const QVariantList known = import(card("N:Known;Anna;;;\nADR:;;1 St;Town;;1;\n") + card("N:Known;Ben;;;\n"));
    // Unknown identifiers sit at places 0 and 2, known ones at 1 and 3. That is why the pages
    // below report 1 and 3, although the index still reads 0 after beginJob.
    const QVariantList contacts{999999, known[0], 888888, known[1]};
    DrawContents dc;
    prepare(dc, 101, contacts);
    dc.beginJob();
    EXPECT_EQ(dc.pageNumber(), 2u);
    EXPECT_EQ(dc.contactsIndex(), 0u);
    QStringList names;
    std::vector<unsigned> firsts; // each page's contact, by its place in the contacts
    while (!dc.isEndPage()) {
        dc.beginPage();
        // Read after beginPage, which moves the index past identifiers that name nobody.
        firsts.push_back(dc.contactsIndex());
        drawPage(dc);
        names << texts(dc.pageItems()).filter(u"Known");
        dc.endPage();
    }
    EXPECT_EQ(names, (QStringList{"Anna Known", "Ben Known"}));
    EXPECT_EQ(firsts, (std::vector<unsigned>{1, 3}));

    prepare(dc, 100, contacts);
    dc.beginJob();
    dc.beginPage();
    drawPage(dc);
    EXPECT_EQ(texts(dc.pageItems()).filter(u"Known"), (QStringList{"Anna Known", "Ben Known"}));
    prepare(dc, 102, contacts);
    dc.beginJob();
    // Ben has no postal address, so Anna's label is the only one.
    EXPECT_EQ(dc.contactsLabelArray().size(), 1u);
}

TEST(ContactPages, IndividualPageSections)
{
    const QVariantList ids = import(card("N:Doe;John;;;\nNICKNAME:Johnny\nBDAY:1990-05-17\nADR;TYPE=HOME:;;1 St;Town;;9;\n"
                                         "TEL;TYPE=X-BOAT:123\nNOTE:Call after six\n"));
    DrawContents dc;
    prepare(dc, 101, ids);
    // This setting is shared by the whole process. It is removed right after the drawing and ahead
    // of the checks, so that a later test doesn't get the last name first.
    UserDefaults::standard().setInteger(1, QStringLiteral("Composite Name Format"));
    dc.beginJob();
    dc.beginPage();
    drawPage(dc);
    UserDefaults::standard().removeObjectForKey(QStringLiteral("Composite Name Format"));
    const QStringList t = texts(dc.pageItems());
    // The label X-BOAT isn't a known one and gets the caption for Other. The captions are looked
    // up in the string table, so the test holds in any language.
    for (const QString &expected :
         {QStringLiteral("Doe John"), QStringLiteral("Johnny"), QStringLiteral("1990-05-17"), localizedString("address"),
          localizedString(" Home : "), QStringLiteral("1 St Town 9 "), localizedString("phone"), localizedString(" Other : "),
          QStringLiteral("123"), localizedString("memo"), QStringLiteral("Call after six")})
        EXPECT_TRUE(t.contains(expected)) << expected.toStdString() << " in " << t.join(u'|').toStdString();
    // A section without content has no heading either: the card has neither a mail address nor a
    // URL.
    EXPECT_FALSE(t.contains(localizedString("mail")));
    EXPECT_FALSE(t.contains(localizedString("url")));
}
