#pragma once
// The renderer's page geometry and the photo layouts' rectangles, as plain
// functions of their inputs (device pixels at the job's resolution).
#include "platform/graphics/Geometry.h"
#include "render/PaperArea.h"

#include <vector>

namespace tw {

struct PageGeometry {
    CGRect contentRect; // the whole drawable page, origin (0, 0)
    CGRect pageRect; // the page inside the printer's margins
    CGSize paperSize; // points, swapped in landscape
};

// resolution 0 is taken as 300; extensionArea is the "Extension area" setting.
PageGeometry computePageGeometry(const PaperArea &paper, unsigned orientation, unsigned format, int printerKind, int resolution,
                                 bool extensionArea);

// The first size, trying the given length for one side (the other side in
// the picture's proportions) and `step` pixels less each time, that fits
// maxW x maxH. A picture without area, a step without size, or no fitting
// size gives 0 x 0.
CGSize shrinkInSteps(CGSize picture, float length, bool lengthIsWidth, float maxW, float maxH, float step = 5);

// One photo a page, centred in the content rectangle.
CGRect normalPhotoRect(CGSize picture, CGSize content, unsigned orientation);

// Index sheet: boxes of side `box` in a grid inside pageRect.
struct IndexSheet {
    int perPage = 12; // pictures a page
    int columns = 3;
    float box = 0; // box side
    float gapV = 0, gapH = 0;
    float pictureInset = 0; // picture inset inside its box
    float lineWidth = 0; // box outline
    float frameLineWidth = 0; // pageRect outline
};
IndexSheet indexSheetGeometry(CGRect pageRect, unsigned orientation, int resolution);
// The box of the picture at position i of the whole list.
CGRect indexBoxRect(const IndexSheet &sheet, CGRect pageRect, int i);
// The picture's rectangle, centred in its box inside the picture inset.
CGRect indexPictureRect(const IndexSheet &sheet, CGRect box, CGSize picture);

// Two photos a page; position 0 or 1 on the page. Zero for an orientation
// other than portrait (0) or landscape (1).
CGRect twoUpPhotoRect(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation, int position);

// Borderless: the picture covers the box (the content, turned for a picture
// wider than high), centred; what overflows is cut off by the page.
CGRect autoRotatePhotoRect(CGSize picture, CGSize content);

} // namespace tw
