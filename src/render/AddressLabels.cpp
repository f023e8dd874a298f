// Address labels (format 102): sheets of 12 labels, 2 across and 6 down,
// one label for each postal address of each chosen contact.
#include "render/DrawContents.h"

#include "platform/contacts/AddressBook.h"
#include "render/ContactText.h"

namespace tw {

// Appends without clearing, so the array must be empty beforehand or labels would double. A
// contact with three addresses gives three labels, one without an address gives none, and an id
// that is no longer in the address book is skipped.
void DrawContents::SetContactsLabelArray()
{
    const AddressBook &book = addressBook();
    for (const QVariant &id : std::as_const(m_contacts.people)) {
        const ABPerson *person = book.personWithRecordID(id.toInt());
        if (!person)
            continue;
        for (const auto &address : person->addresses)
            m_contacts.labelArray.push_back(labelFor(*person, address.value, m_contacts.addressFormat));
    }
}

void DrawContents::callBackDrawAddressLabel(CGContext &ctx)
{
    fillWhite(ctx);
    // A refresh has to come before the two checks below, which reuse labels and page items that
    // are already there.
    if (m_refresh) {
        dropAddressPagination();
        m_refresh = false;
    }
    if (m_contacts.labelArray.empty())
        SetContactsLabelArray();
    // Sizes are in pixels at the job's resolution: at 300 per inch a 12-point font becomes 12 *
    // 300 / 72 = 50 pixels.
    const float r = float(m_resolution), pt = r / 72;
    const CGRect pr = m_pageRect;
    const float cw = std::floor(pr.size.width / 2), ch = std::floor(pr.size.height / 6);
    // The laid-out page is kept for repeated drawing, so m_pageItems must be reset before a new
    // m_pageCounter has any effect.
    if (!m_pageItems) {
        m_pageItems = std::make_unique<PageItems>();
        PageItems &items = *m_pageItems;
        const UIFont nameFont = UIFont::systemFontOfSize(12 * pt), addressFont = UIFont::systemFontOfSize(10 * pt);
        for (unsigned n = 0; n < 12; ++n) {
            // Pages count from 0: page 1 starts at label 12. A last page with fewer labels ends
            // the loop early and leaves the other cells blank, without cut lines.
            const size_t k = size_t(12) * m_pageCounter + n;
            if (k >= m_contacts.labelArray.size())
                break;
            const PersonStatus &label = m_contacts.labelArray[k];
            // Labels fill a row before moving down: n = 5 lands in the right column of the third
            // row.
            const float x = float(n % 2) * cw, y = float(n / 2) * ch;
            const float dash = r / 30, line = r / 300;
            items.addLine(x, y, x + cw, y, line, dash);
            items.addLine(x + cw, y, x + cw, y + ch, line, dash);
            items.addLine(x + cw, y + ch, x, y + ch, line, dash);
            items.addLine(x, y + ch, x, y, line, dash);

            const float boxX = x + std::floor(cw / 10), boxW = cw - std::floor(cw / 5);
            // The address ends where the name begins, so that a long address
            // loses its last lines rather than printing through the name.
            const float nameTop = y + 2 * std::floor(ch / 3);
            const float boxTop = y + std::floor(ch / 8);
            const float boxH = nameTop - boxTop;
            float top = boxTop;
            // In format 1 the zip stands above the address, and top moves down by what addText
            // returns. The address box shrinks by the same amount, so its lower edge stays at
            // nameTop.
            if (m_contacts.addressFormat == 1 && !label.zip().isEmpty())
                top += items.addText(label.zip(), CGRectMake(boxX, top, boxW, boxH), addressFont);
            items.addText(labelAddress(label, m_contacts.addressFormat), CGRectMake(boxX, top, boxW, boxH - (top - boxTop)),
                          addressFont);
            items.addText(labelName(label, m_contacts.addressFormat, label.compositeNameFormat()),
                          CGRectMake(boxX, nameTop, boxW, std::floor(ch / 2)), nameFont, UITextAlignment::Center);
        }
    }
    ctx.saveGState();
    // The grid's top left at the page rectangle's origin, y downward.
    ctx.translateCTM(pr.origin.x, contentRect().size.height - pr.origin.y);
    // The items are laid out with y downward, so the axis is flipped after moving to the top; the
    // saved state undoes both for later drawing.
    ctx.scaleCTM(1, -1);
    ctx.setShouldAntialias(m_isPreview);
    m_pageItems->draw(ctx);
    ctx.restoreGState();
    ctx.flush();
}

} // namespace tw
