// Mail pages (formats 700 to 708): the header block on a mail's first sheet
// and the page number on every sheet; the plain-text body laid out once a
// job in column windows of whole lines; the captured HTML body and an
// attachment (a PDF or an image through the drawing layer, any other
// document captured like a web page) one or two pages a sheet.
#include "platform/core/LocalizedStrings.h"
#include "render/DrawContents.h"
#include "render/PlainMailLayout.h"
#include "render/WebLayout.h"

namespace tw {

namespace {

const float kDarkGrey = 1.0f / 3;

// Takes its figures in points; `pt` is the number of device pixels in a point.
CGRect pointsRect(float pt, float x, float y, float w, float h) { return CGRectMake(x * pt, y * pt, w * pt, h * pt); }

// The rectangle moved down (y up) by d.
CGRect movedDown(CGRect r, float d) { return CGRectOffset(r, 0, -d); }

} // namespace

// The header block, the page number, the attachment name.

void DrawContents::DrawMailHeader(PageItems &items, bool isLand) const
{
    // Builds the block from points scaled to the job's resolution. The four rows start at 20, 32,
    // 44 and 56 points and are 10 high, so they end at 66, just short of the rule at 70.
    const float pt = float(m_resolution) / 72;
    const float CW = contentRect().size.width;
    const bool landscape = m_orientation == 1;
    const UIFont bold = UIFont::boldSystemFontOfSize(8 * pt);
    const UIFont regular = UIFont::systemFontOfSize(8 * pt);
    const char *const labels[] = {"From:", "Subject:", "Date:", "To:"};
    for (int i = 0; i < 4; ++i)
        items.addText(localizedString(QString::fromLatin1(labels[i])), pointsRect(pt, 20, 20 + 12 * float(i), 40, 10), bold,
                      UITextAlignment::Right, UILineBreakMode::WordWrap, kDarkGrey);

    // In landscape without isLand the block keeps to the left part of the sheet: the rule ends at
    // 380 points and the values at 65 + 310 = 375, which leaves the right half to a second page.
    const float ruleEnd = !landscape || isLand ? CW - 20 * pt : 380 * pt;
    items.addLine(20 * pt, 70 * pt, ruleEnd, 70 * pt, float(m_resolution) / 300);

    // The values end inside the page on paper narrower than the block.
    const float width = std::min(!landscape ? 480 * pt : isLand ? 710 * pt : 310 * pt, CW - 85 * pt);
    QString values[4];
    // Without a header the values stay empty and the labels are still printed. A missing date
    // likewise leaves just its own row blank.
    if (m_mail.header) {
        const MailHeader &h = *m_mail.header;
        values[0] = h.from.join(u',');
        values[1] = h.subject.isEmpty() ? localizedString(QStringLiteral("< No Sbject >")) : h.subject;
        if (h.date.isValid())
            values[2] = h.date.toLocalTime().toString(QStringLiteral("yy/MM/dd HH:mm"));
        values[3] = h.to.join(u',');
    }
    for (int i = 0; i < 4; ++i)
        items.addText(values[i], CGRectMake(65 * pt, (20 + 12 * float(i)) * pt, width, 10 * pt), regular, UITextAlignment::Left,
                      UILineBreakMode::TailTruncation);
}

// The sheet counter starts at 0, so the first of three sheets reads "1 / 3". The total has to be
// set before this runs; for plain text plainMailLayout does that.
void DrawContents::DrawPageNumber(PageItems &items) const
{
    const float pt = float(m_resolution) / 72;
    const CGSize size = contentRect().size;
    items.addText(QStringLiteral("%1 / %2").arg(m_pageCounter + 1).arg(m_memoPageCount),
                  CGRectMake(0, size.height - 10 * pt, size.width, size.height - 20 * pt), UIFont::boldSystemFontOfSize(8 * pt),
                  UITextAlignment::Center, UILineBreakMode::WordWrap, kDarkGrey);
}

void DrawContents::DrawMailAttachmentName(PageItems &items, float R) const
{
    // Other formats add nothing, yet the caller still keeps the empty item list, so this is not
    // tried again on each draw.
    if (m_format != 705 && m_format != 707)
        return;
    const float pt = R / 72;
    items.addText(m_mail.attachmentName, CGRectMake(24 * pt, 6 * pt, contentRect().size.width, 4.8f * pt),
                  UIFont::boldSystemFontOfSize(12 * pt), UITextAlignment::Left, UILineBreakMode::Clip);
}

void DrawContents::drawAttachmentName(CGContext &ctx, float R)
{
    // The items are built once and then redrawn as they are; a different R has no effect until
    // m_pageItems is cleared.
    if (!m_pageItems) {
        m_pageItems = std::make_unique<PageItems>();
        DrawMailAttachmentName(*m_pageItems, R);
    }
    drawPageItems(ctx);
}

void DrawContents::drawMailText(CGContext &ctx, bool isLand)
{
    // The sheet counter is read just while building, so m_pageItems has to be cleared before
    // another sheet is drawn, or the previous sheet's number and header would appear again.
    if (!m_pageItems) {
        m_pageItems = std::make_unique<PageItems>();
        if (m_pageCounter == 0)
            DrawMailHeader(*m_pageItems, isLand);
        DrawPageNumber(*m_pageItems);
    }
    drawPageItems(ctx);
}

// Plain text.

const PlainMailLayout &DrawContents::plainMailLayout(unsigned form)
{
    // Laying out the whole body is costly to repeat, so one layout serves every sheet until isFor
    // reports that the text, form, orientation, content rectangle or resolution no longer fits.
    if (!m_mail.plainLayout || !m_mail.plainLayout->isFor(m_mail.plainText, form, m_orientation, contentRect(), m_resolution)) {
        m_mail.plainLayout = std::make_shared<const PlainMailLayout>(
            layoutPlainMail(m_mail.plainText, form, m_orientation, contentRect(), m_resolution));
        // The kept items hold lines placed by the previous layout, so they go with it, and the
        // sheet total is renewed at the same moment.
        m_pageItems.reset();
        m_memoPageCount = m_mail.plainLayout->sheetCount;
    }
    return *m_mail.plainLayout;
}

void DrawContents::DrawPlainMail(CGContext &ctx, unsigned form)
{
    // Has to come before the m_pageItems test: it may clear the items, and it sets the total that
    // DrawPageNumber prints.
    const PlainMailLayout &mail = plainMailLayout(form);
    setDrawImageCount(0);
    if (!m_pageItems) {
        m_pageItems = std::make_unique<PageItems>();
        for (const PlainMailWindow &w : mail.sheetWindows(m_pageCounter))
            for (size_t i = w.first; i < w.last; ++i)
                m_pageItems->addText(mail.lines[i],
                                     CGRectMake(w.box.origin.x, w.box.origin.y + float(i - w.first) * mail.lineHeight,
                                                w.box.size.width, mail.lineHeight),
                                     mail.font);
        DrawPageNumber(*m_pageItems);
        if (m_pageCounter == 0)
            DrawMailHeader(*m_pageItems, false);
    }
    fillWhite(ctx);
    drawPageItems(ctx);
}

// HTML.

void DrawContents::DrawHTMLMail1(CGContext &ctx)
{
    fillWhite(ctx);
    setDrawImageCount(0);
    const float pt = float(m_resolution) / 72;
    const bool first = m_pageCounter == 0, landscape = m_orientation == 1;
    const CGRect content = contentRect();
    // The first sheet's page is inset and then moved down to clear the header. In portrait its top
    // lies 40 + 30 = 70 points below the content's top, level with the rule, and 10 points remain
    // at the bottom; in landscape the figures are 80 and 20.
    CGRect r;
    if (!landscape)
        r = first ? movedDown(CGRectInset(content, 40 * pt, 40 * pt), 30 * pt) : CGRectInset(content, 15 * pt, 15 * pt);
    else
        r = first ? movedDown(CGRectInset(content, 50 * pt, 50 * pt), 30 * pt) : content;
    drawWeb1Image(ctx, r, m_pageCounter);
    // One page a sheet leaves nothing beside the header, so in landscape it may use the full
    // width.
    drawMailText(ctx, landscape);
}

void DrawContents::DrawHTMLMail2(CGContext &ctx)
{
    fillWhite(ctx);
    setDrawImageCount(0);
    const float pt = float(m_resolution) / 72;
    const bool first = m_pageCounter == 0, landscape = m_orientation == 1;
    const CGRect r = CGRectInset(contentRect(), 24 * pt, 24 * pt);
    CGRect a, b;
    if (!first) {
        std::tie(a, b) = sheetHalves(r, landscape ? 1 : 0);
    } else if (!landscape) {
        // Both pages below the header block, inside the page.
        std::tie(a, b) = sheetHalves(CGRectMake(r.origin.x, r.origin.y, r.size.width, r.size.height - 70 * pt), 0);
    } else {
        // Both pages stand on the same lower edge, and the left one is shorter because the header
        // lies above it. On content 595 points high, r is 547 high: the left page gets min(460,
        // 477) = 460 and the right one min(520, 547) = 520.
        a = CGRectMake(r.origin.x, r.origin.y, r.size.width / 2, std::min(460 * pt, r.size.height - 70 * pt));
        b = CGRectMake(r.origin.x + r.size.width / 2, r.origin.y, r.size.width / 2, std::min(520 * pt, r.size.height));
    }
    // Sheet n shows pages 2n and 2n + 1, counted from 0, so sheet 3 has pages 6 and 7.
    drawWeb1Image(ctx, a, 2 * m_pageCounter);
    drawWeb1Image(ctx, b, 2 * m_pageCounter + 1);
    // Passing false keeps a landscape header narrow, clear of the right-hand page that reaches up
    // beside it.
    drawMailText(ctx, false);
}

// Attachments.

CGRect DrawContents::attachmentRect(float R, bool raised) const
{
    const float pt = R / 72;
    CGRect r = CGRectInset(contentRect(), 24 * pt, 24 * pt);
    // Moves up the lower edge alone: the height shrinks by what the origin gains. On content 842
    // points high the area runs from 33.6 to 818 instead of from 24.
    if (raised) {
        r.origin.y += 9.6f * pt;
        r.size.height -= 9.6f * pt;
    }
    return r;
}

void DrawContents::DrawMailAttachment1(CGContext &ctx)
{
    const float R = float(webResolution());
    // Format 706 gives a PDF the whole content area; other sources keep the inset even in that
    // format.
    const CGRect rect = webSource() == WebSource::PDF && m_format == 706 ? contentRect() : attachmentRect(R, true);
    fillWhiteBesideSourcePage(ctx, rect);
    setDrawImageCount(0);
    drawSourcePage(ctx, rect);
    drawAttachmentName(ctx, R);
}

void DrawContents::DrawMailAttachment2(CGContext &ctx)
{
    const float R = float(webResolution());
    // Here 708 joins 706 in giving PDF pages the full area. Otherwise the inset area is split
    // without being raised.
    const bool whole = webSource() == WebSource::PDF && (m_format == 706 || m_format == 708);
    const auto [a, b] = sheetHalves(whole ? contentRect() : attachmentRect(R, false), m_orientation == 1 ? 1 : 0);
    fillWhiteBesideSourcePages(ctx, a, b);
    setDrawImageCount(0);
    drawSourcePages(ctx, a, b);
    // Drawn last so that the name lies over the pages and the white around them.
    drawAttachmentName(ctx, R);
}

} // namespace tw
