#pragma once
// Format numbers and the page drawing operation each one selects.
#include "engine/job/JobCodes.h"

#include <QString>

namespace tw {

struct DrawOperation {
    enum Family {
        ImageNormal,
        IndexImage,
        LetterLineON,
        LetterLineOFF,
        StarFrameMatON,
        StarFrameMatOFF,
        ColorDoubleFrame,
        ColorFrameMatON,
        ColorFrameMatOFF,
        Layouts,
        AddressList,
        IndividualAddress,
        AddressLabel,
        IndividualFullAddress,
        MemoTitleOFF,
        MemoTitleON,
        ImageAutoRotate,
        Calendar,
        Card,
        Web,
        PlainMail,
        HtmlMail,
        MailAttachment,
    };
    Family family = ImageNormal;
    int number = 0; // frame, memo, calendar, card, web or mail variant (from 1); 0 when the family has one

    friend bool operator==(const DrawOperation &, const DrawOperation &) = default;
};

// Every number outside the listed ranges draws one photo a page.
DrawOperation drawOperationForFormat(unsigned format);

// The operation's name as DrawContents spells it ("callBackDrawColorFrame3_MatON").
QString drawOperationName(DrawOperation op);

// Format groups.
inline bool isImageFormat(unsigned f) { return f < 100 || (f >= 300 && f < 400) || (f >= 400 && f < 600); }
inline bool isContactFormat(unsigned f) { return f >= 100 && f < 200; }
inline bool isMemoFormat(unsigned f) { return f >= 200 && f < 300; }
// The "Picture" formats of web pages and documents: their one-photo layout
// draws the document's page, one a sheet.
inline bool isWebPictureFormat(unsigned f) { return f == 608 || f == 609; }

// What the print dialog and the engine make of a format number.
// Formats printed upright only: the orientation list is just "Portrait".
inline bool isPortraitOnlyFormat(unsigned f) { return (f >= 300 && f < 400) || (f >= 507 && f <= 512) || f == 610 || f == 611; }
// The engine's "oKarun Layout" of a format.
inline PrintLayout engineLayoutForFormat(unsigned f)
{
    if (f == 300 || (f >= 507 && f <= 512) || f == 610)
        return LayoutBorderless;
    return f == 301 || f == 611 ? LayoutBorderlessShrunk : LayoutMargins;
}
// The white margin the preview draws around the page, in preview units.
inline float previewMarginForFormat(unsigned f)
{
    const PrintLayout layout = engineLayoutForFormat(f);
    return layout == LayoutBorderless ? 0.0f : layout == LayoutBorderlessShrunk ? 35.4f : 60.0f;
}
// Whether a change of format from `from` to `to` can change the orientation
// list: across the portrait-only boundary of a group, or away from a mail format.
inline bool formatChangeRebuildsOrientations(unsigned from, unsigned to)
{
    auto across = [&](bool (*a)(unsigned), bool (*b)(unsigned)) { return (a(from) && b(to)) || (b(from) && a(to)); };
    return across([](unsigned f) { return f < 100; }, [](unsigned f) { return f >= 300 && f < 400; }) ||
        across([](unsigned f) { return f >= 500 && f < 600; }, [](unsigned f) { return f >= 507 && f <= 512; }) ||
        across([](unsigned f) { return f >= 600 && f < 700; }, [](unsigned f) { return f == 610 || f == 611; }) ||
        (from >= 700 && from <= 708);
}

} // namespace tw
