// Contact pages: the list of contacts in three columns, several a page
// (format 100), and one contact a page with all of its data (101). Both are
// laid out once a page into page items that every band replays.
#include "render/DrawContents.h"

#include "platform/contacts/AddressBook.h"
#include "platform/core/LocalizedStrings.h"
#include "render/ContactText.h"

#include <algorithm>
#include <numeric>

namespace tw {

// The measures of the three-column page, in device pixels. The measuring pass and the drawing pass
// each get them from contactsListDrawInfo; they must be the same in both, or the page breaks found
// by the first would not suit the second.
struct DrawContents::ContactsListDrawInfo {
    int left = 0; // L
    int addressColumn = 0; // A
    int thirdColumn = 0; // T
    float boldSize = 0, regularSize = 0, lineSpacing = 0;
    CGSize photoSize;
    UIFont boldFont, regularFont;
};

namespace {

QImage photoOf(const ABPerson &p) { return p.imageData.isEmpty() ? QImage() : QImage::fromData(p.imageData); }

// The name column's lines after the photo: phonetic, name (bold), nickname,
// organization, department, job title, birthday.
float addNameColumn(PageItems &items, const ABPerson &p, CGRect box, const UIFont &regular, const UIFont &bold)
{
    const int nameFormat = AddressBook::compositeNameFormat(p);
    const QString lines[] = {
        phoneticLine(p, nameFormat), nameLine(p, nameFormat), p.nickname, p.organization, p.department, p.jobTitle,
        birthdayText(p.birthday)};
    float y = box.origin.y;
    // addText answers the height it used, and that moves the next line down. Index 1 is the name,
    // the one line set in bold, so the order of the array matters.
    for (int i = 0; i < 7; ++i)
        y += items.addText(lines[i], CGRectMake(box.origin.x, y, box.size.width, box.size.height), i == 1 ? bold : regular);
    return y;
}

// Rows of captions (right-aligned, ending at the value's left edge) and
// values, from y down; answers where they end.
template <typename T, typename ValueText>
float addRows(PageItems &items, const std::vector<ABLabelled<T>> &rows, float y, float valueX, float valueWidth, float height,
              const UIFont &font, ValueText valueText)
{
    for (const auto &row : rows) {
        items.addText(AddressLabelString(row.label), CGRectMake(0, y, valueX, height), font, UITextAlignment::Right);
        // Only the value's height moves y on; the caption shares the value's top and adds nothing.
        // Wrapped values thus push the next row down.
        y += items.addText(valueText(row.value), CGRectMake(valueX, y, valueWidth, height), font);
    }
    return y;
}

// Hands a value through unchanged, for the rows whose values are already text; addRows needs a
// function in every case.
const QString &plain(const QString &s) { return s; }

} // namespace

// Needs m_pageItems to be set. The items are laid out y down from the top of the page, so the
// context is flipped around the replay.
void DrawContents::drawPageItems(CGContext &ctx)
{
    ctx.saveGState();
    flipForText(ctx, contentRect().size.height, m_isPreview);
    m_pageItems->draw(ctx);
    ctx.restoreGState();
    ctx.flush();
}

void DrawContents::setContacts(const QVariantList &v)
{
    m_contacts.people = v;
    // The page breaks and the known contacts hold positions in the list of people, so they mean
    // nothing once that list is replaced.
    dropAddressPagination();
}

void DrawContents::dropAddressPagination()
{
    // An empty listArray is what makes paginateAddressList measure again.
    m_contacts.listArray.clear();
    m_contacts.listDrawCountArray.clear();
    m_contacts.labelArray.clear();
    m_contacts.known.reset();
}

const AddressBook &DrawContents::addressBook()
{
    // A book of its own takes precedence; otherwise one is opened at the first use and kept for
    // later calls.
    if (m_contacts.ownBook)
        return *m_contacts.ownBook;
    if (!m_contacts.addressBook)
        m_contacts.addressBook = AddressBook::open();
    return *m_contacts.addressBook;
}

const std::vector<unsigned> &DrawContents::knownContacts()
{
    if (!m_contacts.known) {
        // Collects positions in people, not record identifiers, leaving out those the address book
        // does not know. The result is stored only when complete and kept until
        // dropAddressPagination.
        std::vector<unsigned> known;
        for (qsizetype i = 0; i < m_contacts.people.size(); ++i)
            if (addressBook().personWithRecordID(m_contacts.people[i].toInt()))
                known.push_back(unsigned(i));
        m_contacts.known = std::move(known);
    }
    return *m_contacts.known;
}

DrawContents::ContactsListDrawInfo DrawContents::contactsListDrawInfo() const
{
    const CGRect pr = m_pageRect;
    const float r = float(m_resolution);
    ContactsListDrawInfo info;
    info.left = int(pr.origin.x);
    // The address column starts a tenth of the width before the first third. On a page rectangle
    // 3000 wide at x = 0 the columns begin at 0, 700 and 2000.
    info.addressColumn = int(pr.origin.x + pr.size.width / 3 - pr.size.width / 10);
    info.thirdColumn = int(pr.origin.x + 2 * pr.size.width / 3);
    info.boldSize = r * 12 / 72;
    // Points become pixels: 10 points at 300 pixels an inch are about 41.7.
    info.regularSize = r * 10 / 72;
    info.lineSpacing = 1.5f * info.regularSize;
    info.photoSize = CGSizeMake(pr.size.height / 20, pr.size.height / 20);
    info.boldFont = UIFont::boldSystemFontOfSize(info.boldSize);
    info.regularFont = UIFont::systemFontOfSize(info.regularSize);
    return info;
}

void DrawContents::paginateAddressList()
{
    // The flag is cleared at once, so that one request causes one new pagination and not one for
    // every band.
    if (m_refresh) {
        dropAddressPagination();
        m_refresh = false;
    }
    // A finished pass leaves at least two entries, even without contacts, so an empty array means
    // that nothing has been measured yet.
    if (m_contacts.listArray.empty()) {
        PageItems measure;
        measure.setMeasuring(true);
        // Runs the code that also draws, starting at contact 0, with items that only measure.
        // Sharing the code is what keeps the measured heights and the drawn ones alike.
        DrawAddressList(0, contactsListDrawInfo(), false, measure);
    }
}

void DrawContents::callBackDrawAddressList(CGContext &ctx)
{
    fillWhite(ctx);
    paginateAddressList();
    // The items are built for the first band of a page and replayed for the others. Whoever moves
    // to another page has to reset them.
    if (!m_pageItems) {
        m_pageItems = std::make_unique<PageItems>();
        // The last entry of listArray is an end mark, not a page: {0, 3, 0} describes two pages,
        // starting at contacts 0 and 3. A page counter beyond them leaves the items empty and the
        // page white.
        if (m_pageCounter + 1 < m_contacts.listArray.size()) {
            m_contacts.index = m_contacts.listArray[m_pageCounter];
            DrawAddressList(m_contacts.index, contactsListDrawInfo(), true, *m_pageItems);
        }
    }
    drawPageItems(ctx);
}

// Lays out contacts one below the other from `index`. With mode false it goes through all of them
// and records the page breaks in listArray and listDrawCountArray; with mode true it lays out the
// page at m_pageCounter and reads the counts recorded before, so the measuring pass has to come
// first.
void DrawContents::DrawAddressList(unsigned index, const ContactsListDrawInfo &info, bool mode, PageItems &items)
{
    const float s = info.regularSize, W = contentRect().size.width, H = contentRect().size.height;
    const float L = float(info.left), A = float(info.addressColumn), T = float(info.thirdColumn);
    const float pw = m_pageRect.size.width, ph = m_pageRect.size.height;
    const CGRect nameBox = CGRectMake(L, 0, A - 5 * s, ph);
    // Captions are right-aligned and end at the column's value edge, so the 5 * s before each
    // edge, and the end of the column to its left, give them room.
    const float addressX = A + 5 * s, addressW = T - A - 5 * s - pw / 10;
    const float thirdX = T + 5 * s, thirdW = W - L - (T + 5 * s);
    const unsigned total = unsigned(m_contacts.people.size());
    const AddressBook &book = addressBook();
    const int addressFormat = m_contacts.addressFormat;

    float bottom = 0;
    unsigned count = 0, first = index;
    for (unsigned i = index; i < total; ++i) {
        const ABPerson *person = book.personWithRecordID(m_contacts.people[int(i)].toInt());
        ++count;
        if (!person) // an identifier naming nobody takes no room
            continue;
        const float top = bottom + s;
        items.addLine(L, top, W - L, top, float(m_resolution) / 300, float(m_resolution) / 150);
        float textTop = top + s;
        if (!person->imageData.isEmpty()) {
            // Measuring skips decoding the picture, but the photo's height is added below in both
            // modes, or the breaks would come out too late.
            if (mode)
                items.addPhoto(CGRectMake(L, top + s, info.photoSize.width, info.photoSize.height), photoOf(*person));
            textTop += info.photoSize.height;
        }
        bottom = std::max(bottom,
                          addNameColumn(items, *person, CGRectMake(nameBox.origin.x, textTop, nameBox.size.width, ph),
                                        info.regularFont, info.boldFont));
        const float addressEnd = addRows(items, person->addresses, top + s, addressX, addressW, ph, info.regularFont,
                                         [&](const ABAddress &a) { return addressText(a, addressFormat, true); });
        bottom = std::max(bottom, addressEnd);
        // Mail addresses, phone numbers and URLs share the third column, each group going on where
        // the one before ended. The postal addresses start at the top again in their own column,
        // and the tallest of the three columns sets `bottom` for the next contact.
        float y = addRows(items, person->emails, top + s, thirdX, thirdW, ph, info.regularFont, plain);
        y = addRows(items, person->phones, y, thirdX, thirdW, ph, info.regularFont, plain);
        y = addRows(items, person->urls, y, thirdX, thirdW, ph, info.regularFont, plain);
        bottom = std::max(bottom, y);

        // A contact taller than a page stays, clipped, on the page it starts.
        if (!mode && bottom > H - m_pageRect.origin.y && count > 1) {
            m_contacts.listDrawCountArray.push_back(count - 1);
            m_contacts.listArray.push_back(first);
            count = 0;
            bottom = 0;
            first = i;
            --i;
            continue;
        }
        if (mode && m_pageCounter < m_contacts.listDrawCountArray.size() && count >= m_contacts.listDrawCountArray[m_pageCounter])
            break;
    }
    if (!mode) {
        // Records the last page, which no overflow has closed, and then the end mark. The example
        // above ends with listArray {0, 3, 0}.
        m_contacts.listArray.push_back(first);
        m_contacts.listArray.push_back(0);
        const unsigned placed = std::accumulate(m_contacts.listDrawCountArray.begin(), m_contacts.listDrawCountArray.end(), 0u);
        // The last page gets the contacts not yet counted, 5 - 3 = 2 in the example. The sum must
        // be taken before this entry is added.
        m_contacts.listDrawCountArray.push_back(total - placed);
    }
}

void DrawContents::callBackDrawIndividualAddress(CGContext &ctx)
{
    fillWhite(ctx);
    ctx.setLineWidth(float(m_resolution) / 100);
    ctx.setStrokeColor(0, 0, 0, 1);
    ctx.strokeRect(m_pageRect);
    // m_contacts.index is a position in people. When it is out of range, or the address book has
    // no such person, the page keeps just its white ground and the frame.
    const ABPerson *person = m_contacts.index < unsigned(m_contacts.people.size())
        ? addressBook().personWithRecordID(m_contacts.people[int(m_contacts.index)].toInt())
        : nullptr;
    if (!person)
        return;
    if (!m_pageItems) {
        m_pageItems = std::make_unique<PageItems>();
        layoutIndividualAddress(*person, *m_pageItems);
    }
    drawPageItems(ctx);
}

void DrawContents::layoutIndividualAddress(const ABPerson &p, PageItems &items)
{
    const float r = float(m_resolution), pt = r / 72;
    const CGRect pr = m_pageRect;
    const float y = pr.origin.y, w = pr.size.width, h = pr.size.height;
    const float W = contentRect().size.width;
    const UIFont regular = UIFont::systemFontOfSize(r * 10 / 72), bold = UIFont::boldSystemFontOfSize(r * 12 / 72);

    const bool photo = !p.imageData.isEmpty();
    // The photo sits to the right at the same top as the name column, so neither moves the other.
    if (photo)
        items.addPhoto(CGRectMake(0.7f * w, 2 * y, h / 10, h / 10), photoOf(p));
    float pos = addNameColumn(items, p, CGRectMake(w / 5, 2 * y, h / 2 - 2 * y, h), regular, bold);
    // The sections start below whichever reaches further down. With h = 3000 and y = 50 a photo
    // ends at 400.
    if (photo)
        pos = std::max(pos, 2 * y + h / 10);

    // The value column ends at W - w / 10, the same right end as the rules under the headings.
    const float valueX = w / 5, valueW = W - w / 10 - w / 5;
    // Adds a gap, a heading and a rule, then has `rows` lay out its content from the given top and
    // takes the answered end as the new pos. Because pos is shared by reference, the order of the
    // calls below is the order on the page.
    auto section = [&](const char *key, auto &&rows) {
        pos += 10 * pt;
        const QString heading = localizedString(QLatin1StringView(key));
        const float headingH = items.addText(heading, CGRectMake(w / 10, pos, 0, regular.lineHeight()), regular);
        items.addLine(w / 10, pos + headingH, W - w / 10, pos + headingH, r / 300);
        pos = rows(pos + 10 * pt + headingH);
    };
    const int addressFormat = m_contacts.addressFormat;
    // Each kind of data is tested first, so that an empty one leaves neither a heading nor a gap.
    if (!p.addresses.empty())
        section("address", [&](float top) {
            return addRows(items, p.addresses, top, valueX, valueW, h, regular,
                           [&](const ABAddress &a) { return addressText(a, addressFormat, false); });
        });
    if (!p.emails.empty())
        section("mail", [&](float top) { return addRows(items, p.emails, top, valueX, valueW, h, regular, plain); });
    if (!p.phones.empty())
        section("phone", [&](float top) { return addRows(items, p.phones, top, valueX, valueW, h, regular, plain); });
    if (!p.urls.empty())
        section("url", [&](float top) { return addRows(items, p.urls, top, valueX, valueW, h, regular, plain); });
    // The note is a single text without captions, so it bypasses addRows and answers its own end.
    if (!p.note.isEmpty())
        section("memo", [&](float top) { return top + items.addText(p.note, CGRectMake(valueX, top, valueW, h), regular); });
}

} // namespace tw
