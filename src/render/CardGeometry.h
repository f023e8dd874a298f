#pragma once
// The greeting card pages' arithmetic: where the photograph goes (y up, as
// drawn) and where the message goes (in text coordinates, flipped so that y
// grows downwards from the top of the page), in device pixels.
#include "platform/graphics/Geometry.h"
#include "platform/graphics/UIFont.h"

#include <QString>

namespace tw {

struct CardLayout {
    CGRect photo; // zero without a photograph
    CGRect textArea; // flipped text coordinates
    float pageHeight = 0; // the height the text coordinates are flipped by
};

// The stepped fit of formats 501 to 506: a photograph whose long side lies
// along the box's long side (the page's orientation says which) tries that
// side at the box's less 0, 5, 10 ... pixels until its short side fits; any
// other is scaled to the box's short side. Zero for an orientation other
// than 0 and 1, or without a photograph.
CGSize cardSteppedFit(CGSize picture, CGSize box, unsigned orientation);

// Format 500: photograph and message side by side (above and below in portrait).
CardLayout cardSideBySideLayout(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation);
// Formats 501 to 506: the photograph fitted into pageRect, centred on the
// page, the message over its lower half. Without a photograph the message
// takes the place it would have over a photograph filling pageRect.
CardLayout cardFullImageLayout(CGSize picture, CGSize content, CGRect pageRect, unsigned orientation);
// Formats 507 to 512: the photograph covers the page (turned for a
// photograph wider than high), the message over the page's lower half.
CardLayout cardBorderlessLayout(CGSize picture, CGSize content);

// The message's size: from the start size down by half a point while the
// text, wrapped by words at the area's width (no taller than heightLimit),
// is taller than the area; 10.5 pt at the least. `rect` is where to draw it,
// centred vertically in the area; when even 10.5 pt does not fit it starts
// at the area's top and is to be clipped to the area.
struct CardMessage {
    float points = 0;
    UIFont font;
    float height = 0; // the wrapped text's height at that size
    bool fits = true;
    CGRect rect;
};
// fontName empty: the italic system font.
CardMessage fitCardMessage(const QString &text, const QString &fontName, float startPoints, CGRect area, float heightLimit,
                           int resolution);

inline constexpr float kCardSmallestPoints = 10.5f;

} // namespace tw
