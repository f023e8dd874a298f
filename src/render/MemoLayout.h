#pragma once
// Memo text: the paragraph markup, the page count and the lines of each page.
//
// Markup: a text holding "</" is read as blocks ending in "</div>" or
// "</center>"; a block's opening tag may set "text-align" (right, center,
// else left); a center block is centred. Text in front of an opening tag and
// after the last closing tag becomes a left-aligned paragraph, and so does a
// block that is not a div or center block (a tag with a blank, another tag,
// a missing opening tag) once the text holds at least one recognised block.
// A text with no recognised block is printed as typed.
#include "platform/graphics/Geometry.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"

#include <QString>

#include <vector>

namespace tw {

struct MemoParagraph {
    QString string;
    int alignment = 0; // 0 left, 1 centred, 2 right
    friend bool operator==(const MemoParagraph &, const MemoParagraph &) = default;
};

struct MemoAnalysis {
    bool hasParagraphs = false;
    std::vector<MemoParagraph> paragraphs; // when hasParagraphs
    QString plain; // otherwise: the text as typed
};

MemoAnalysis CreateAnalysisStringData(const QString &memo);

// The smallest k >= 1 such that the text, wrapped in the box's width with a
// height limit of (k + 1) box heights, is no taller than k box heights.
unsigned PageCountMemo(const UIFont &font, CGRect rect, const QString &string);

struct MemoLine {
    QString text;
    UITextAlignment alignment = UITextAlignment::Left;
};

// One memo laid out for one type size, title switch and page.
struct MemoLayout {
    // What it was laid out for.
    QString memo;
    unsigned form = 0;
    bool title = false;
    CGRect content;
    int resolution = 0;

    UIFont font;
    CGRect box; // the text box, y down, whole lines high when the memo takes several pages
    float lineHeight = 0;
    unsigned pageCount = 1;
    unsigned linesPerPage = 1;
    std::vector<MemoLine> lines;

    bool isFor(const QString &m, unsigned f, bool t, CGRect c, int r) const
    {
        return form == f && title == t && content == c && resolution == r && memo == m;
    }
    // The lines of page p (from 0).
    std::pair<size_t, size_t> pageLines(unsigned p) const;
};

MemoLayout layoutMemo(const QString &memo, unsigned form, bool title, CGRect content, int resolution);

// Type size by form: 1 → 10 pt, 2 → 12 pt, 3 → 14 pt, others 12 pt.
float memoPoints(unsigned form);

} // namespace tw
