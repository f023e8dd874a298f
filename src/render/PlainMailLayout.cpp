/*
 * Wraps the body once, then deals the lines out to column windows in a single pass, each window
 * starting at the index where the one before it ended. Lengths given in points are scaled by the
 * resolution first, so type, insets and shifts grow together. The result keeps its own arguments
 * for isFor to compare, and sheetWindows finds a sheet's columns by position alone, which relies
 * on the windows staying in reading order.
 */
#include "render/PlainMailLayout.h"

#include "platform/graphics/StringDrawing.h"

#include <algorithm>
#include <cmath>

namespace tw {

namespace {

// Lengths in points.
const float kInset = 20;
const float kHeaderRoom = 60;
const float kColumnShift = 10; // the left column stands this far left of the box, the right one as far right
const float kHeaderRight = 380; // the header block's right end on a landscape sheet

unsigned linesIn(float height, float lineHeight)
{
    if (height <= 0 || lineHeight <= 0)
        return 0;
    // The small allowance keeps a height that is an exact multiple of the line height from losing
    // a line when the division comes out just under the whole number.
    return unsigned(std::floor(double(height) / lineHeight + 1e-4));
}

} // namespace

float plainMailPoints(unsigned form)
{
    switch (form) {
    case 2:
        return 12;
    case 3:
        return 14;
    default:
        return 10;
    }
}

PlainMailLayout layoutPlainMail(const QString &text, unsigned form, unsigned orientation, CGRect content, int resolution)
{
    PlainMailLayout m;
    m.text = text;
    m.form = form;
    m.orientation = orientation;
    m.content = content;
    m.resolution = resolution;
    const float pt = float(resolution) / 72;
    m.font = UIFont::systemFontOfSize(plainMailPoints(form) * pt);
    m.lineHeight = m.font.lineHeight();

    const CGRect box = CGRectInset(content, kInset * pt, kInset * pt);
    const bool landscape = orientation == 1;
    const float columnWidth = landscape ? box.size.width / 2 : box.size.width;
    const float leftX = landscape ? box.origin.x - kColumnShift * pt : box.origin.x;
    // Works out as the box's left edge plus one column plus 10 pt, which leaves a 20 pt gap
    // between the columns.
    const float rightX = box.origin.x - kColumnShift * pt + columnWidth + 2 * kColumnShift * pt;
    const bool headerReachesRight = landscape && kHeaderRight * pt > rightX;

    for (const QString &line : textLines(text, m.font, CGSizeMake(columnWidth, 0)))
        m.lines.push_back(line);

    // A page too small for one line still takes one, so the windows always advance.
    const unsigned fullLines = std::max(1u, linesIn(box.size.height, m.lineHeight));
    // The loop body runs before its test, so an empty body still gets one window.
    size_t next = 0;
    do {
        const size_t k = m.windows.size();
        const bool firstSheet = landscape ? k < 2 : k == 0;
        const bool right = landscape && k % 2 == 1;
        const bool room = firstSheet && (!right || headerReachesRight);
        PlainMailWindow w;
        w.box = CGRectMake(right ? rightX : leftX, box.origin.y + (room ? kHeaderRoom * pt : 0), columnWidth,
                           box.size.height - (room ? kHeaderRoom * pt : 0));
        // Under the header the capacity may be 0, which leaves that window empty. The loop still
        // ends, because at most the first two windows have this room and later ones take at least
        // one line.
        const unsigned capacity = room ? linesIn(w.box.size.height, m.lineHeight) : fullLines;
        w.first = next;
        w.last = std::min(m.lines.size(), next + capacity);
        next = w.last;
        m.windows.push_back(w);
    } while (next < m.lines.size());
    // Rounded up in landscape: three windows need two sheets.
    m.sheetCount = unsigned(landscape ? (m.windows.size() + 1) / 2 : m.windows.size());
    return m;
}

std::vector<PlainMailWindow> PlainMailLayout::sheetWindows(unsigned p) const
{
    const size_t perSheet = orientation == 1 ? 2 : 1;
    std::vector<PlainMailWindow> out;
    for (size_t k = size_t(p) * perSheet; k < windows.size() && k < size_t(p + 1) * perSheet; ++k)
        out.push_back(windows[k]);
    return out;
}

} // namespace tw
