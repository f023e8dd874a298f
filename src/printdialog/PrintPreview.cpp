/*
 * Draws the renderer's current page into a bitmap, scaled to fit and centred, then tones the
 * finished pixels. Grey covers the whole image, while sepia is limited to the picture rectangles
 * the renderer recorded during drawing, which therefore have to be read before the page is ended.
 */
#include "printdialog/PrintPreview.h"

#include "engine/raster/BandConversion.h"
#include "render/FormatTable.h"

#include <algorithm>
#include <vector>

namespace tw {

namespace {

QRgb greyPixel(QRgb p)
{
    const int g = exactGrey(qRed(p), qGreen(p), qBlue(p));
    return qRgb(g, g, g);
}

QRgb sepiaPixel(QRgb p)
{
    const int g = exactGrey(qRed(p), qGreen(p), qBlue(p));
    // Level 128 becomes 120, 100, 72, and level 255 becomes 240, 200, 145.
    return qRgb(g * 240 / 255, g * 200 / 255, g * 145 / 255);
}

} // namespace

void greyImage(QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        std::transform(row, row + image.width(), row, greyPixel);
    }
}

void sepiaImage(QImage &image, const CGRect *rects, unsigned count)
{
    const CGRect view = CGRectMake(0, 0, float(image.width()), float(image.height()));
    ImageRectSpans spans;
    // The rectangles are turned into pixel spans per row first, so the loop below touches only
    // covered pixels.
    spans.build(rects, count, view, image.width(), 0, image.height());
    if (spans.empty())
        return;
    for (int y = 0; y < image.height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (const ImageRectSpans::Span *s = spans.begin(y); s != spans.end(y); ++s)
            std::transform(row + s->begin, row + s->end, row + s->begin, sepiaPixel);
    }
}

QImage drawPreviewPage(DrawContents &draw, const PreviewRequest &r)
{
    QImage image(r.viewSize, QImage::Format_RGB32);
    image.fill(Qt::black);
    auto ctx =
        CGContext::createBitmap(image.bits(), image.width(), image.height(), int(image.bytesPerLine()), PixelFormat::RGB32);
    if (!ctx)
        return image;

    const float margin = previewMarginForFormat(draw.format());
    draw.beginPage();
    CGSize content = draw.contentRect().size;
    // A rotated page is shown turned, so its width and height change places.
    if (draw.isRotate())
        content = CGSizeMake(content.height, content.width);
    const float boxW = content.width + 2 * margin, boxH = content.height + 2 * margin;
    const float viewW = float(image.width()), viewH = float(image.height());
    // The smaller ratio lets the whole page fit. A 600 x 800 box in a 300 x 300 view gives 0.375;
    // the view is then 800 units wide, and the box is moved right by 100 to centre it.
    const float s = std::min(viewW / boxW, viewH / boxH);

    ctx->saveGState();
    ctx->scaleCTM(s, s);
    ctx->translateCTM((viewW / s - boxW) / 2, (viewH / s - boxH) / 2);
    ctx->setFillColor(1, 1);
    ctx->fillRect(CGRectMake(0, 0, boxW, boxH));
    ctx->translateCTM(margin, margin);
    ctx->clipToRect(CGRectMake(0, 0, content.width, content.height));
    // Taken after the margin shift and before the page draws, so it maps page coordinates to view
    // pixels whatever the drawing does to the context.
    const CGAffineTransform pageToView = ctx->getCTM();
    if (r.drawPage)
        draw.callback()(*ctx);
    ctx->restoreGState();
    // The context writes into the image's own memory and is released before the pixels are toned.
    ctx.reset();
    // Grey wins over sepia when colour is off.
    if (r.drawPage && !r.color) {
        greyImage(image);
    } else if (r.drawPage && r.sepia) {
        std::vector<CGRect> rects;
        for (unsigned i = 0; i < draw.drawImageCount(); ++i)
            rects.push_back(CGRectApplyAffineTransform(draw.drawImageRectArray()[i], pageToView));
        sepiaImage(image, rects.data(), unsigned(rects.size()));
    }
    draw.endPage();
    return image;
}

} // namespace tw
