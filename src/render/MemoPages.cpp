// Memo pages (formats 200 to 205): the memo flowed over as many pages as it
// needs in one of three type sizes, with or without a title line carrying
// the title and the page number. The memo is laid out once for its size and
// paper; each page draws its own lines, band by band.
#include "render/DrawContents.h"
#include "render/MemoLayout.h"

namespace tw {

const MemoLayout &DrawContents::memoLayout(unsigned form, bool title)
{
    if (!m_memo.layout || !m_memo.layout->isFor(m_memo.text, form, title, contentRect(), m_resolution)) {
        m_memo.layout = std::make_shared<const MemoLayout>(layoutMemo(m_memo.text, form, title, contentRect(), m_resolution));
        m_pageItems.reset();
    }
    if (m_memoPageCount != m_memo.layout->pageCount)
        m_memoPageCount = m_memo.layout->pageCount;
    return *m_memo.layout;
}

void DrawContents::DrawMemo(CGContext &ctx, unsigned form, bool title)
{
    const MemoLayout &memo = memoLayout(form, title);
    const float pt = float(m_resolution) / 72;
    if (!m_pageItems) {
        m_pageItems = std::make_unique<PageItems>();
        PageItems &items = *m_pageItems;
        const auto [first, last] = memo.pageLines(memo.pageCount < 2 ? 0 : m_pageCounter);
        for (size_t i = first; i < last; ++i) {
            const MemoLine &line = memo.lines[i];
            const float top = memo.box.origin.y + float(i - first) * memo.lineHeight;
            items.addText(line.text, CGRectMake(memo.box.origin.x, top, memo.box.size.width, memo.lineHeight), memo.font,
                          line.alignment);
        }
        if (title) {
            const CGRect area = CGRectInset(contentRect(), 20 * pt, 20 * pt);
            const UIFont bold = UIFont::boldSystemFontOfSize(16 * pt);
            const CGRect titleBox = CGRectMake(area.origin.x, area.origin.y, area.size.width, bold.lineHeight());
            items.addText(m_memo.title, titleBox, bold);
            items.addLine(area.origin.x, 40 * pt, CGRectGetMaxX(area), 40 * pt, float(m_resolution) / 300);
            items.addText(QStringLiteral("%1 / %2").arg(m_pageCounter + 1).arg(memo.pageCount), titleBox, bold,
                          UITextAlignment::Right);
        }
    }
    fillWhite(ctx);
    drawPageItems(ctx);
}

} // namespace tw
