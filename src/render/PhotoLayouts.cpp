// The four photo layouts: one photo a page, the index sheet, two photos a
// page and the borderless photo.
#include "render/DrawContents.h"
#include "render/PageLayout.h"

#include <algorithm>

namespace tw {

void DrawContents::callBackDrawImageNormal(CGContext &ctx)
{
    fillWhite(ctx);
    // Stays 0 when the picture is invalid, since that path returns before the count is set to 1.
    setDrawImageCount(0);
    if (isWebPictureFormat(m_format)) {
        drawSourcePage(ctx, contentRect());
        return;
    }
    PagePicture &pic = picture(m_imageIndex);
    if (!pic.valid)
        return;
    const CGRect rect = normalPhotoRect(pic.size, contentRect().size, m_orientation);
    drawPicture(ctx, pic, rect);
    recordImageRect(0, rect);
    setDrawImageCount(1);
    ctx.flush();
}

void DrawContents::callBackDrawIndexImage(CGContext &ctx)
{
    fillWhite(ctx);
    const IndexSheet sheet = indexSheetGeometry(m_pageRect, m_orientation, m_resolution);
    ctx.setStrokeColor(0, 0, 0, 1);
    ctx.setLineWidth(sheet.frameLineWidth);
    ctx.strokeRect(m_pageRect);
    ctx.setLineWidth(sheet.lineWidth);
    // The page's share is [first, end): with 20 a page and 45 images, page 2 runs from 40 to 45. A
    // page past the last image has first at or beyond end, so the loop does not run.
    const unsigned first = m_pageCounter * unsigned(sheet.perPage);
    const unsigned end = std::min(first + unsigned(sheet.perPage), unsigned(m_photos.images.size()));
    unsigned drawn = 0;
    for (unsigned i = first; i < end; ++i) {
        const CGRect box = indexBoxRect(sheet, m_pageRect, int(i));
        // The box is stroked before the validity test, so an invalid picture leaves an empty box
        // in its place.
        ctx.strokeRect(box);
        PagePicture &pic = picture(i);
        m_imageIndex = i;
        if (!pic.valid)
            continue;
        const CGRect rect = indexPictureRect(sheet, box, pic.size);
        drawPicture(ctx, pic, rect);
        // The counter advances for drawn pictures alone, so the records have no gaps: if image 41
        // is invalid, 40 is record 0 and 42 is record 1.
        recordImageRect(drawn++, rect);
    }
    setDrawImageCount(drawn);
    ctx.flush();
}

void DrawContents::callBackDrawLayouts(CGContext &ctx)
{
    fillWhite(ctx);
    unsigned drawn = 0;
    const unsigned first = m_pageCounter * 2;
    for (unsigned i = first; i < first + 2 && i < unsigned(m_photos.images.size()); ++i) {
        PagePicture &pic = picture(i);
        if (!pic.valid)
            continue;
        // The slot, 0 or 1, comes from the image's index and not from drawn, so the second photo
        // keeps its own place when the first is invalid.
        const CGRect rect = twoUpPhotoRect(pic.size, contentRect().size, m_pageRect, m_orientation, int(i - first));
        if (CGRectIsEmpty(rect))
            continue;
        drawPicture(ctx, pic, rect);
        recordImageRect(drawn++, rect);
    }
    setDrawImageCount(drawn);
    ctx.flush();
}

void DrawContents::callBackDrawImageAutoRotate(CGContext &ctx)
{
    fillWhite(ctx);
    setDrawImageCount(0);
    PagePicture &pic = picture(m_imageIndex);
    if (!pic.valid)
        return;
    // No orientation is passed here, unlike in the other layouts; the photo's and the content's
    // sizes alone decide the rectangle.
    const CGRect rect = autoRotatePhotoRect(pic.size, contentRect().size);
    drawPicture(ctx, pic, rect);
    recordImageRect(0, rect);
    setDrawImageCount(1);
    ctx.flush();
}

} // namespace tw
