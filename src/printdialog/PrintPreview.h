#pragma once
// The preview: the renderer's current page drawn once, whole, into an RGB32
// bitmap the size of the preview view, black around a white page, with the
// colour switch and sepia applied as the ink-jet encoder applies them.
#include "render/DrawContents.h"

#include <QImage>
#include <QSize>

namespace tw {

struct PreviewRequest {
    QSize viewSize; // points, truncated to whole pixels
    bool drawPage = true; // false: only the empty white page
    bool color = true; // off: every pixel grey
    bool sepia = false; // with colour: the page's pictures in sepia
};

// Runs beginPage, one drawing call and endPage on the renderer (which the
// caller has set up and started with beginJob) and answers the bitmap.
QImage drawPreviewPage(DrawContents &draw, const PreviewRequest &request);

// Every pixel to its grey level.
void greyImage(QImage &image);
// Pixels inside the rectangles (view pixels, y up from the bottom of the
// image) toned sepia from their grey level; the others kept.
void sepiaImage(QImage &image, const CGRect *rects, unsigned count);

} // namespace tw
