// Greeting cards, formats 500 to 512: one photograph a page with a message
// beside it (500) or over it, on the printable area (501 to 506) or
// borderless (507 to 512).
#include "render/DrawContents.h"
#include "platform/graphics/StringDrawing.h"

#include <algorithm>

namespace tw {

namespace {

// fitCardMessage chooses the italic system font when the name is empty.
const QString kItalicSystem; // empty: the italic system font
const QString kMarkerFelt = QStringLiteral("Marker Felt");
const QString kZapfino = QStringLiteral("Zapfino");
enum : int { White = 0, Black = 1 };

const float kSideBySidePoints = 14;
const float kOverPhotoPoints = 30;

} // namespace

void DrawContents::callbackDrawCard1(CGContext &ctx)
{
    // A card has one photograph, and the layout is computed from its size anew on each call.
    // drawCard fetches the same picture again by m_imageIndex, so the index must not change in
    // between.
    PagePicture &pic = picture(m_imageIndex);
    const CardLayout layout = cardSideBySideLayout(pic.sizeOrZero(), contentRect().size, m_pageRect, m_orientation);
    drawCard(ctx, layout, kItalicSystem, kSideBySidePoints, Black);
}

void DrawContents::callbackDrawCard2(CGContext &ctx) { DrawFullImageCard(ctx, kItalicSystem, White); }
void DrawContents::callbackDrawCard3(CGContext &ctx) { DrawFullImageCard(ctx, kItalicSystem, Black); }
void DrawContents::callbackDrawCard4(CGContext &ctx) { DrawFullImageCard(ctx, kMarkerFelt, White); }
void DrawContents::callbackDrawCard5(CGContext &ctx) { DrawFullImageCard(ctx, kMarkerFelt, Black); }
void DrawContents::callbackDrawCard6(CGContext &ctx) { DrawFullImageCard(ctx, kZapfino, White); }
void DrawContents::callbackDrawCard7(CGContext &ctx) { DrawFullImageCard(ctx, kZapfino, Black); }
void DrawContents::callbackDrawCard8(CGContext &ctx) { DrawFullImageBorderLessCard(ctx, kItalicSystem, White); }
void DrawContents::callbackDrawCard9(CGContext &ctx) { DrawFullImageBorderLessCard(ctx, kItalicSystem, Black); }
void DrawContents::callbackDrawCard10(CGContext &ctx) { DrawFullImageBorderLessCard(ctx, kMarkerFelt, White); }
void DrawContents::callbackDrawCard11(CGContext &ctx) { DrawFullImageBorderLessCard(ctx, kMarkerFelt, Black); }
void DrawContents::callbackDrawCard12(CGContext &ctx) { DrawFullImageBorderLessCard(ctx, kZapfino, White); }
void DrawContents::callbackDrawCard13(CGContext &ctx) { DrawFullImageBorderLessCard(ctx, kZapfino, Black); }

// Positions the card within the page rectangle according to the page's orientation. The borderless
// variant below takes neither: it uses the whole content size and turns the page by the
// photograph's shape.
void DrawContents::DrawFullImageCard(CGContext &ctx, const QString &fontName, int stringColor)
{
    PagePicture &pic = picture(m_imageIndex);
    const CardLayout layout = cardFullImageLayout(pic.sizeOrZero(), contentRect().size, m_pageRect, m_orientation);
    drawCard(ctx, layout, fontName, kOverPhotoPoints, stringColor);
}

void DrawContents::DrawFullImageBorderLessCard(CGContext &ctx, const QString &fontName, int stringColor)
{
    PagePicture &pic = picture(m_imageIndex);
    const CardLayout layout = cardBorderlessLayout(pic.sizeOrZero(), contentRect().size);
    drawCard(ctx, layout, fontName, kOverPhotoPoints, stringColor);
}

void DrawContents::drawCard(CGContext &ctx, const CardLayout &layout, const QString &fontName, float startPoints, int stringColor)
{
    // The order is that of the layers: white paper, photograph, then the message, which would be
    // hidden if it came before the picture.
    fillWhite(ctx);
    PagePicture &pic = picture(m_imageIndex);
    drawPicture(ctx, pic, layout.photo);
    // Records the same rectangle that was drawn, which is zero when the layout holds no
    // photograph.
    recordSinglePhoto(layout.photo);
    drawCardMessage(ctx, layout, fontName, startPoints, stringColor);
    ctx.flush();
}

void DrawContents::drawCardMessage(CGContext &ctx, const CardLayout &layout, const QString &fontName, float startPoints,
                                   int stringColor)
{
    const CGRect area = layout.textArea;
    // Written as negations so that a width or height that is not a number is turned away as well.
    if (m_memo.text.isEmpty() || !(area.size.width > 0) || !(area.size.height > 0))
        return;
    // Every band of the page draws the same message: its size is found once.
    if (!m_card.message || m_card.message->fontName != fontName || m_card.message->area != area ||
        m_card.message->startPoints != startPoints) {
        const CGSize content = contentRect().size;
        m_card.message = CardMessageFit{
            fontName, area, startPoints,
            fitCardMessage(m_memo.text, fontName, startPoints, area, std::max(content.width, content.height), m_resolution)};
        ++m_card.messageFitCount;
    }
    // Refers into the stored fit, so m_card.message must not be replaced until the text is drawn.
    const CardMessage &message = m_card.message->message;
    ctx.saveGState();
    // Flips by the layout's own height rather than the content's, since a borderless card with a
    // wide photograph has a page height equal to the content's width. From here on y grows
    // downwards, as message.rect and area expect.
    ctx.translateCTM(0, layout.pageHeight);
    ctx.scaleCTM(1, -1);
    ctx.setShouldAntialias(m_isPreview);
    ctx.setLineWidth(float(m_resolution) * 0.01f);
    if (stringColor == White || stringColor == Black) {
        const float v = stringColor == White ? 1 : 0;
        ctx.setFillColor(v, v, v, 1);
        ctx.setStrokeColor(v, v, v, 1);
    } else {
        ctx.setFillColor(0, 0, 0, 1);
    }
    // At the smallest size the text may still be taller than its area. The clip cuts it off at the
    // area's edge, and restoreGState lifts it again.
    if (!message.fits)
        ctx.clipToRect(area);
    drawInRect(ctx, m_memo.text, message.rect, message.font, UILineBreakMode::WordWrap, UITextAlignment::Center);
    ctx.restoreGState();
}

} // namespace tw
