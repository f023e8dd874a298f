/*
 * Turns a format number into a drawing family with a variant number, and turns that pair into the
 * name of the DrawContents method that draws it. The two functions share no state: the first picks
 * the pair by single cases and then by ranges, and the second puts the number into the name only
 * for families that come in variants.
 */
#include "render/FormatTable.h"

namespace tw {

DrawOperation drawOperationForFormat(unsigned f)
{
    using D = DrawOperation;
    // Formats matched here return at once; the rest leave through default and are tried against
    // the ranges below.
    switch (f) {
    case 0:
        return {D::ImageNormal};
    case 1:
        return {D::IndexImage};
    case 2:
        return {D::LetterLineON};
    case 3:
        return {D::LetterLineOFF};
    case 4:
        return {D::StarFrameMatON};
    case 5:
        return {D::StarFrameMatOFF};
    case 6:
        return {D::ColorDoubleFrame};
    case 21:
        return {D::Layouts};
    case 100:
        return {D::AddressList};
    case 101:
        return {D::IndividualAddress};
    case 102:
        return {D::AddressLabel};
    case 103:
        return {D::IndividualFullAddress};
    case 300:
    case 301:
        return {D::ImageAutoRotate};
    case 608:
    case 609:
        return {D::ImageNormal};
    case 610:
    case 611:
        return {D::Web, 3};
    case 700:
    case 701:
    case 702:
        // The variant counts from 1, so 700 to 702 give the plain mail forms 1 to 3.
        return {D::PlainMail, int(f) - 699};
    case 703:
    case 704:
        return {D::HtmlMail, int(f) - 702};
    case 705:
    case 706:
        return {D::MailAttachment, 1};
    case 707:
    case 708:
        return {D::MailAttachment, 2};
    default:
        break;
    }
    // Each frame takes two consecutive formats, odd with the mat and even without: 7 and 8 give
    // frame 1, 19 and 20 give frame 7.
    if (f >= 7 && f <= 20)
        return {f % 2 ? D::ColorFrameMatON : D::ColorFrameMatOFF, int(f - 7) / 2 + 1};
    // Pairs again, but they start on an even number, so here even means no title: 200 is size 1
    // without it, 205 is size 3 with it.
    if (f >= 200 && f <= 205)
        return {f % 2 ? D::MemoTitleON : D::MemoTitleOFF, int(f - 200) / 2 + 1};
    // The rest of the 200s fall back to the smallest memo without a title, not to a photo page.
    if (f >= 206 && f <= 299)
        return {D::MemoTitleOFF, 1};
    if (f >= 400 && f <= 404)
        return {D::Calendar, int(f) - 399};
    if (f >= 500 && f <= 512)
        return {D::Card, int(f) - 499};
    // 608 to 611 have already returned from the switch.
    if (f >= 600 && f <= 607)
        return {D::Web, f < 604 ? 1 : 2};
    // Any number not matched above, such as 22 or 405, prints as one photo a page.
    return {D::ImageNormal};
}

QString drawOperationName(DrawOperation op)
{
    using D = DrawOperation;
    const QString n = QString::number(op.number);
    switch (op.family) {
    case D::ImageNormal:
        return QStringLiteral("callBackDrawImageNormal");
    case D::IndexImage:
        return QStringLiteral("callBackDrawIndexImage");
    case D::LetterLineON:
        return QStringLiteral("callBackDrawLetterLineON");
    case D::LetterLineOFF:
        return QStringLiteral("callBackDrawLetterLineOFF");
    case D::StarFrameMatON:
        return QStringLiteral("callBackDrawStarFrameMatON");
    case D::StarFrameMatOFF:
        return QStringLiteral("callBackDrawStarFrameMatOFF");
    case D::ColorDoubleFrame:
        return QStringLiteral("callBackDrawColorDoubleFrame");
    case D::ColorFrameMatON:
        return QStringLiteral("callBackDrawColorFrame%1_MatON").arg(n);
    case D::ColorFrameMatOFF:
        return QStringLiteral("callBackDrawColorFrame%1_MatOFF").arg(n);
    case D::Layouts:
        return QStringLiteral("callBackDrawLayouts");
    case D::AddressList:
        return QStringLiteral("callBackDrawAddressList");
    case D::IndividualAddress:
        return QStringLiteral("callBackDrawIndividualAddress");
    case D::AddressLabel:
        return QStringLiteral("callBackDrawAddressLabel");
    case D::IndividualFullAddress:
        return QStringLiteral("callBackDrawIndividualFullAddress");
    case D::MemoTitleOFF:
        // Memo, calendar and card methods are spelled with a small b in "callback", the others
        // with "callBack"; the names must keep that difference to match the methods.
        return QStringLiteral("callbackDrawMemo%1_TitleOFF").arg(n);
    case D::MemoTitleON:
        return QStringLiteral("callbackDrawMemo%1_TitleON").arg(n);
    case D::ImageAutoRotate:
        return QStringLiteral("callBackDrawImageAutoRotate");
    case D::Calendar:
        return QStringLiteral("callbackDrawCalendar%1").arg(n);
    case D::Card:
        return QStringLiteral("callbackDrawCard%1").arg(n);
    case D::Web:
        return QStringLiteral("callBackDrawWeb%1").arg(n);
    case D::PlainMail:
        return QStringLiteral("callBackDrawPlainMail%1").arg(n);
    case D::HtmlMail:
        return QStringLiteral("callBackDrawHtmlMail%1").arg(n);
    case D::MailAttachment:
        return QStringLiteral("callBackDrawMailAttachment%1").arg(n);
    }
    // A family without a case gives a null string.
    return {};
}

} // namespace tw
