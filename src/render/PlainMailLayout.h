#pragma once
// Plain-text mail pages, laid out once a job: the body wrapped into lines at
// the column width, and the column windows that the sheets show.
//
// Pagination rule: every column page is a window of whole lines, so no line
// is cut, repeated or skipped on any paper. The text box is the content
// inset by 20 pt; the first column of the first sheet starts 60 pt lower,
// below the header block, and so does a right column that the header block
// reaches into (landscape on narrow paper). Portrait sheets show one column
// the width of the box; landscape sheets two columns half its width, the
// right one continuing exactly where the left one stopped. An empty body is
// one sheet.
#include "platform/graphics/Geometry.h"
#include "platform/graphics/UIFont.h"

#include <QString>

#include <vector>

namespace tw {

// One column page: lines [first, last) drawn from the box's top, y down.
struct PlainMailWindow {
    size_t first = 0, last = 0;
    CGRect box;
};

struct PlainMailLayout {
    // What it was laid out for.
    QString text;
    unsigned form = 0;
    unsigned orientation = 0;
    CGRect content;
    int resolution = 0;

    UIFont font;
    float lineHeight = 0;
    std::vector<QString> lines;
    std::vector<PlainMailWindow> windows; // the column pages, in reading order
    unsigned sheetCount = 1;

    bool isFor(const QString &t, unsigned f, unsigned o, CGRect c, int r) const
    {
        return form == f && orientation == o && content == c && resolution == r && text == t;
    }
    // The column pages of sheet p (from 0): one in portrait, up to two in landscape.
    std::vector<PlainMailWindow> sheetWindows(unsigned p) const;
};

PlainMailLayout layoutPlainMail(const QString &text, unsigned form, unsigned orientation, CGRect content, int resolution);

// Type size by form: 2 → 12 pt, 3 → 14 pt, any other 10 pt.
float plainMailPoints(unsigned form);

} // namespace tw
