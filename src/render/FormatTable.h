#pragma once
// Format numbers and the page drawing operation each one selects.
#include <QString>

namespace tw {

struct DrawOperation {
    enum Family {
        ImageNormal, IndexImage, LetterLineON, LetterLineOFF, StarFrameMatON, StarFrameMatOFF,
        ColorDoubleFrame, ColorFrameMatON, ColorFrameMatOFF, Layouts, AddressList, IndividualAddress,
        AddressLabel, IndividualFullAddress, MemoTitleOFF, MemoTitleON, ImageAutoRotate, Calendar, Card,
        Web, PlainMail, HtmlMail, MailAttachment,
    };
    Family family = ImageNormal;
    int number = 0;   // frame, memo, calendar, card, web or mail variant (from 1); 0 when the family has one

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

} // namespace tw
