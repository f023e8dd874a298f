// Month calendars, formats 400 to 404, one month a page: a photograph beside
// or above the month, the year and the month's name, and a grid of the
// weeks (with framed, plain or tinted day cells, and a ruled memo area for
// 402 and 403) or the month's days in two columns (404).
#include "render/DrawContents.h"

#include "platform/graphics/UIColor.h"
#include "render/CalendarMath.h"

#include <algorithm>

namespace tw {

namespace {

// These columns must agree with WeekOfDay, which puts Sunday at 6 and Saturday at 5 when the week
// starts on Monday.
int sundayColumn(bool fromMonday) { return fromMonday ? 6 : 0; }
int saturdayColumn(bool fromMonday) { return fromMonday ? 5 : 6; }

// The text's height when drawn in the box, centred across.
float drawCentred(CGContext &ctx, const QString &text, CGRect box, const UIFont &font)
{
    return drawInRect(ctx, text, box, font, UILineBreakMode::WordWrap, UITextAlignment::Center).height;
}

// The picture's size with its longer side `side`, in its proportions.
CGSize longSide(CGSize picture, float side)
{
    // A picture without width or height would divide by zero below.
    if (picture.width <= 0 || picture.height <= 0)
        return CGSizeZero;
    return picture.width >= picture.height ? CGSizeMake(side, picture.height * side / picture.width)
                                           : CGSizeMake(picture.width * side / picture.height, side);
}

CGRect centredIn(CGRect box, CGSize size)
{
    return CGRectMake(box.origin.x + (box.size.width - size.width) / 2, box.origin.y + (box.size.height - size.height) / 2,
                      size.width, size.height);
}

} // namespace

void DrawContents::callbackDrawCalendar1(CGContext &ctx) { DrawNomalCalendarLeyout(ctx, true); }
void DrawContents::callbackDrawCalendar2(CGContext &ctx) { DrawNomalCalendarLeyout(ctx, false); }
void DrawContents::callbackDrawCalendar3(CGContext &ctx) { DrawMemoCalendarLeyout(ctx, true, false); }
// The frame flag has no effect here, as DrawCalendar checks color first and the tinted cells take
// no frame.
void DrawContents::callbackDrawCalendar4(CGContext &ctx) { DrawMemoCalendarLeyout(ctx, true, true); }
void DrawContents::callbackDrawCalendar5(CGContext &ctx) { DrawDivisionCalendarLeyout(ctx); }

// Takes a column as WeekOfDay counts it for the same fromMonday setting, not a fixed weekday
// number. The extra value 7 stands for a day of a neighbouring month and is tested first, so such
// a day is grey even on a weekend.
QColor DrawContents::ColorWithWeek(int week) const
{
    if (week == 7)
        return UIColor::grayColor();
    if (week == sundayColumn(m_calendar.fromMonday))
        return m_color ? UIColor::redColor() : UIColor::grayColor();
    if (week == saturdayColumn(m_calendar.fromMonday))
        return m_calendar.saturdayIsBlue ? UIColor::blueColor() : UIColor::blackColor();
    return UIColor::blackColor();
}

// The year and below it the month's name, centred in the area (y down) from
// its top; answers their height.
float DrawContents::drawCalendarHeadings(CGContext &ctx, CGRect area, float side, float yearDivisor, float monthDivisor)
{
    // The month is derived again from the page counter on each call; drawHeadingsAndGrid and
    // DrawDivisionCalendarLeyout use the same arguments, which keeps the heading and the days on
    // the same month.
    const CalendarMonth cm = calendarMonthForPage(m_calendar.year, m_calendar.month, m_calendar.since, m_pageCounter);
    ctx.saveGState();
    flipForText(ctx, contentRect().size.height, m_isPreview);
    ctx.setFillColor(UIColor::blackColor());
    // The font sizes are fractions of `side`: with 1680 and a divisor of 16.8 the year is set at
    // 100 pixels. The measured height of the year then decides where the month's name starts.
    const float yearH = drawCentred(ctx, QString::number(cm.year), area, UIFont::italicSystemFontOfSize(side / yearDivisor));
    const CGRect below = CGRectMake(area.origin.x, area.origin.y + yearH, area.size.width, area.size.height - yearH);
    const float monthH = drawCentred(ctx, MonthLangage(cm.month), below, UIFont::italicSystemFontOfSize(side / monthDivisor));
    ctx.restoreGState();
    return yearH + monthH;
}

// The page's photograph in the box (y up): its longer side the box's, or
// for the day list, shrinking in steps until both sides fit.
void DrawContents::drawCalendarPhoto(CGContext &ctx, CGRect box, bool shrinkInSteps)
{
    PagePicture &pic = picture(m_imageIndex);
    CGSize size = CGSizeZero;
    if (pic.valid && !shrinkInSteps) {
        // The longer side gets the box's shorter side, so the picture fits whichever way it lies
        // and no shrinking is needed.
        size = longSide(pic.size, std::min(box.size.width, box.size.height));
    } else if (pic.valid) {
        const bool wide = pic.size.width >= pic.size.height;
        float length = wide ? box.size.width : box.size.height;
        size = wide ? CGSizeMake(length, pic.size.height * length / pic.size.width)
                    : CGSizeMake(pic.size.width * length / pic.size.height, length);
        // The side that was matched to the box fits from the start; the other may not. A 3000 x
        // 2000 picture in a 600 x 300 box starts at 600 x 400 and loses 5 pixels of width a step
        // until 450 x 300. The test on length ends the loop for a box that no step can fit.
        while (length > 0 && (size.width > box.size.width || size.height > box.size.height)) {
            length -= 5;
            size = wide ? CGSizeMake(length, pic.size.height * length / pic.size.width)
                        : CGSizeMake(pic.size.width * length / pic.size.height, length);
        }
        // The last step may have gone to zero or below, which would leave a negative size.
        if (length <= 0)
            size = CGSizeZero;
    }
    // Without a usable size the zero rectangle is still passed on, so the drawing and the record
    // of the photograph are made in either case and agree with each other.
    const CGRect rect = CGRectIsEmpty(CGRectMake(0, 0, size.width, size.height)) ? CGRectZero : centredIn(box, size);
    drawPicture(ctx, pic, rect);
    recordSinglePhoto(rect);
}

// The headings in their area (y down), and below them the month grid from
// the page rectangle's bottom, between x and x + w.
void DrawContents::drawHeadingsAndGrid(CGContext &ctx, CGRect area, float x, float w, bool frame, bool color)
{
    // The headings are drawn first because their measured height sets how much is left for the
    // grid. The grid's rectangle is y up and starts at the page rectangle's bottom; its top lies
    // directly below the headings when the margins above and below the page rectangle are equal.
    const CGRect pr = m_pageRect;
    const float headings = drawCalendarHeadings(ctx, area, std::min(area.size.width, area.size.height), 16.8f, 12);
    const CalendarMonth cm = calendarMonthForPage(m_calendar.year, m_calendar.month, m_calendar.since, m_pageCounter);
    DrawCalendar(ctx, CGRectMake(x, pr.origin.y, w, pr.size.height + pr.origin.y - (area.origin.y + headings)), cm.year, cm.month,
                 frame, color);
}

void DrawContents::DrawNomalCalendarLeyout(CGContext &ctx, bool frame)
{
    // This comes before the checks, so a month outside 1 to 12 or an orientation above 1 still
    // gets what DrawLetter draws, but no calendar.
    DrawLetter(ctx, false);
    if (m_calendar.month < 1 || m_calendar.month > 12 || m_orientation > 1)
        return;
    const CGRect pr = m_pageRect;
    const float px = pr.origin.x, py = pr.origin.y, pw = pr.size.width, ph = pr.size.height;
    const float cw = contentRect().size.width, ch = contentRect().size.height;
    const bool landscape = m_orientation == 1;
    // The area is y down: the right half of a landscape page, or the lower half of a portrait one.
    const CGRect area = landscape ? CGRectMake(px + cw / 2, 2 * py, pw / 2, ph) : CGRectMake(px, py + ch / 2, pw, ph / 2 - py);
    drawHeadingsAndGrid(ctx, area, landscape ? px + cw / 2 : px, landscape ? pw / 2 - px : pw, frame, false);
}

void DrawContents::DrawMemoCalendarLeyout(CGContext &ctx, bool frame, bool color)
{
    fillWhite(ctx);
    ctx.setStrokeColor(UIColor::blackColor());
    // The page is already white here, so settings that cannot be laid out give an empty page.
    if (m_calendar.month < 1 || m_calendar.month > 12 || m_orientation > 1)
        return;
    const CGRect pr = m_pageRect;
    const float px = pr.origin.x, py = pr.origin.y, pw = pr.size.width, ph = pr.size.height;
    const float cw = contentRect().size.width, ch = contentRect().size.height;
    const bool landscape = m_orientation == 1;
    // The photograph's square is half the page rectangle's shorter side, less 10 pixels. It is y
    // up, so in both orientations it lies at the upper left.
    const float q = landscape ? ph / 2 - 10 : pw / 2 - 10;
    const CGRect square = landscape ? CGRectMake(2 * px, py + ph / 2, q, q) : CGRectMake(px, ph + py - pw / 2, q, q);
    drawCalendarPhoto(ctx, square, false);

    // The memo area, ruled into six bands.
    const CGRect memo = landscape ? CGRectMake(2 * px, py, q, ph / 2 - py)
                                  : CGRectMake(cw / 2 + px, ph + py - pw / 2, pw / 2 - px, ch - py - (ph + py - pw / 2));
    ctx.saveGState();
    ctx.setLineWidth(float(m_resolution) / 300);
    ctx.setStrokeColor(UIColor::blackColor());
    // Five rules make six bands; the outer edges get none. For a memo area 600 high they lie 100,
    // 200, 300, 400 and 500 above its bottom.
    for (int i = 1; i <= 5; ++i) {
        const float y = memo.origin.y + float(i) * memo.size.height / 6;
        DrawLine(ctx, memo.origin.x, y, CGRectGetMaxX(memo), y);
    }
    ctx.restoreGState();

    // Here y runs down again, which is why the portrait top is the content height less the
    // square's y up bottom edge, plus one margin.
    const CGRect area = landscape ? CGRectMake(3 * px + q, 2 * py, pw - (2 * px + q), ph)
                                  : CGRectMake(px, py + ch - (ph + py - pw / 2), pw, ph - pw / 2);
    drawHeadingsAndGrid(ctx, area, landscape ? area.origin.x : px, landscape ? area.size.width : pw, frame, color);
}

void DrawContents::DrawDivisionCalendarLeyout(CGContext &ctx)
{
    fillWhite(ctx);
    if (m_calendar.month < 1 || m_calendar.month > 12 || m_orientation > 1)
        return;
    const CGRect pr = m_pageRect;
    const float px = pr.origin.x, py = pr.origin.y, pw = pr.size.width, ph = pr.size.height;
    const float ch = contentRect().size.height, pt = float(m_resolution) / 72;
    const bool landscape = m_orientation == 1;
    const CalendarMonth cm = calendarMonthForPage(m_calendar.year, m_calendar.month, m_calendar.since, m_pageCounter);
    const float headings = drawCalendarHeadings(ctx, CGRectMake(px, 2 * py, pw, ph), landscape ? ph : pw, 19.2f, 14.4f);
    // The end of the headings, y down. Their area started at 2 * py, so that offset has to be
    // counted in.
    const float Y = 2 * py + headings;

    const float q = pw / 4;
    // The rules are 3 * q / 4 long, so the second column ends at the page rectangle's right edge.
    // With a width of 800, q is 200, the columns start 0 and 650 from the left, and the photograph
    // has 200 to 600 between them.
    const float columnX[2] = {px, px + 3 * q + q / 4};
    // In landscape the columns run beside the headings and may use the full height; in portrait
    // they start below them.
    const float top = landscape ? py : py + Y, height = landscape ? ph : ph - Y;
    float size = 11 * pt;
    // The size grows by a point at a time and stops at the first whose line height exceeds a
    // seventeenth of the column, so the rows come out slightly higher than that. The longer column
    // has 16 rows, the 16th to the 31st. The guard bounds the loop should the line height never
    // get past the limit.
    for (int guard = 0; guard < 10000 && UIFont::italicSystemFontOfSize(size).lineHeight() <= height / 17; ++guard)
        size += pt;
    const float rowHeight = UIFont::italicSystemFontOfSize(size).lineHeight();
    // Both fonts are smaller than the one that set the row height, which leaves room between the
    // rules.
    const UIFont dayFont = UIFont::italicSystemFontOfSize(0.7f * size), nameFont = UIFont::italicSystemFontOfSize(0.35f * size);

    ctx.saveGState();
    flipForText(ctx, ch, m_isPreview);
    ctx.setLineWidth(float(m_resolution) / 300);
    ctx.setStrokeColor(UIColor::blackColor());
    float y = top;
    for (int day = 1, last = MonthLastDay(cm.year, cm.month); day <= last; ++day) {
        const int column = day <= 15 ? 0 : 1;
        const float x = columnX[column];
        // Each column starts again at the top with a rule over its first row; after that every row
        // draws just the rule beneath it.
        if (day == 1 || day == 16) {
            y = top;
            DrawLine(ctx, x, y, x + 3 * q / 4, y);
        }
        // Sunday is kept at 0 whatever fromMonday says, because WeekLangage and the tests for 6
        // and 0 below count that way. ColorWithWeek would expect a column instead.
        const int week = WeekOfDay(cm.year, cm.month, day, false);
        ctx.setFillColor(week == 6       ? (m_calendar.saturdayIsBlue ? UIColor::blueColor() : UIColor::blackColor())
                             : week == 0 ? (m_color ? UIColor::redColor() : UIColor::grayColor())
                                         : UIColor::blackColor());
        const CGSize number = drawInRect(ctx, QString::number(day), CGRectMake(x, y, q, rowHeight), dayFont);
        // The weekday's name follows the number directly, so its position depends on the number's
        // measured width, and it starts halfway down the number.
        drawAtPoint(ctx, WeekLangage(week), CGPointMake(x + number.width, y + number.height / 2), nameFont);
        y += rowHeight;
        DrawLine(ctx, x, y, x + 3 * q / 4, y);
    }
    ctx.restoreGState();
    // This has to follow restoreGState, as the box is y up. Its top lies one margin below the
    // headings.
    drawCalendarPhoto(ctx, CGRectMake(px + pw / 4, 2 * py, pw / 2, ch - Y - 3 * py), true);
}

CGRect DrawContents::DrawCalendar(CGContext &ctx, CGRect R, int year, int month, bool frame, bool color)
{
    // The shorter side gives seven cells, so the seven columns always fit the width.
    const float c = std::min(R.size.width, R.size.height) / 7;
    ctx.saveGState();
    // y grows downward from R's top edge, which lies at y = R.y.
    ctx.translateCTM(0, 2 * R.origin.y + R.size.height);
    ctx.scaleCTM(1, -1);
    ctx.setShouldAntialias(m_isPreview);
    // Centres a block of seven columns by six rows. In a rectangle 700 wide and 630 high c is 90,
    // and the block moves 35 to the right and 45 down.
    ctx.translateCTM((R.size.width - 7 * c) / 2, (R.size.height - 6 * c) / 2);
    const UIFont header = UIFont::italicSystemFontOfSize(c / 3.36f);
    float v = 0;
    for (int k = 0; k < 7; ++k) {
        ctx.setFillColor(ColorWithWeek(k));
        // With Monday first, column 0 asks for weekday 1 and column 6 for (6 + 1) % 7 = 0, Sunday.
        // The colour takes the column itself, since ColorWithWeek allows for the first day of the
        // week.
        const QString name = WeekLangage(m_calendar.fromMonday ? (k + 1) % 7 : k);
        v = std::max(v, drawCentred(ctx, name, CGRectMake(R.origin.x + float(k) * c, R.origin.y, c, c), header));
    }
    for (const CalendarCell &cell : calendarCells(year, month, m_calendar.fromMonday, color)) {
        // The rows start one and a half times the tallest weekday name below the top, leaving half
        // its height as a gap. All names must therefore be measured before the first cell is
        // placed.
        const CGRect rect = CGRectMake(R.origin.x + float(cell.column) * c, R.origin.y + 1.5f * v + float(cell.row) * c, c, c);
        if (color)
            DrawDayColorImage(ctx, rect, cell.year, cell.month, cell.day, cell.neighbour);
        else
            DrawDayImage(ctx, rect, cell.year, cell.month, cell.day, cell.neighbour, frame);
    }
    ctx.restoreGState();
    return CGRectMake(R.origin.x, R.origin.y + R.size.height - (6 * c + v), R.size.width, 6 * c + v);
}

void DrawContents::DrawDayImage(CGContext &ctx, CGRect rect, int year, int month, int day, bool dummy, bool frame)
{
    // A twentieth is taken off each side, which leaves a tenth of a cell between neighbours.
    const CGRect inner = CGRectInset(rect, rect.size.width / 20, rect.size.height / 20);
    // A blank cell has day 0 and gets some weekday's colour here, which does not show because its
    // text is a space.
    ctx.setFillColor(ColorWithWeek(dummy ? 7 : WeekOfDay(year, month, day, m_calendar.fromMonday)));
    const QString text = day == 0 ? QStringLiteral(" ") : QString::number(day);
    const UIFont font = UIFont::italicSystemFontOfSize(inner.size.width / 2.4f);
    if (frame) {
        // The number goes first because DrawDayImageFrame sets its own fill colour; that one saves
        // and restores the state around its work.
        drawInRect(ctx, text, inner, font);
        DrawDayImageFrame(ctx, inner);
        return;
    }
    const float h = sizeWithFont(text, font, inner.size).height;
    // The box is moved down by half the spare height, which centres the number vertically;
    // drawCentred itself centres only across.
    drawCentred(ctx, text,
                CGRectMake(inner.origin.x, inner.origin.y + (inner.size.height - h) / 2, inner.size.width, inner.size.height),
                font);
}

void DrawContents::DrawDayColorImage(CGContext &ctx, CGRect rect, int year, int month, int day, bool dummy)
{
    const CGRect inner = CGRectInset(rect, rect.size.width / 20, rect.size.height / 20);
    // Blank cells carry 100 and more, and the remainder gives back the day of the next month: 104
    // is tinted as the 4th. The month may be 13 here, which WeekOfDay reads as January.
    const int week = WeekOfDay(year, month, day % 100, m_calendar.fromMonday);
    if (week == saturdayColumn(m_calendar.fromMonday))
        ctx.setFillColor(m_calendar.saturdayIsBlue ? QColor::fromRgbF(0, 0, 1, 0.2f) : QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.2f));
    else if (week == sundayColumn(m_calendar.fromMonday))
        ctx.setFillColor(m_color ? QColor::fromRgbF(1, 0, 0, 0.2f) : QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.4f));
    else
        ctx.setFillColor(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.2f));
    ctx.fillRect(inner);
    // Only the number turns grey for a neighbouring month; the tint above still follows the
    // weekday.
    ctx.setFillColor(ColorWithWeek(dummy ? 7 : week));
    // Numbers from 100 up mark blank cells, which keep their tint but show no text.
    const QString text = day >= 1 && day <= 99 ? QString::number(day) : QStringLiteral(" ");
    drawInRect(ctx, text, inner, UIFont::italicSystemFontOfSize(inner.size.width / 2.4f));
}

void DrawContents::DrawDayImageFrame(CGContext &ctx, CGRect r)
{
    // The frame lies outside r and must stay within the margin DrawDayImage left. For a cell of
    // 100, r is 90 wide, the frame is 3 thick and the margin 5.
    const float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height, t = h / 30;
    ctx.saveGState();
    ctx.setLineWidth(float(m_resolution) / 300);
    ctx.setStrokeColor(0, 0, 0, 0.1f);
    // Four trapezoids that meet along the corners' diagonals, so the translucent fills do not
    // overlap. The order matters: the loop below fills the first two, right and bottom, more
    // strongly than the other two.
    const CGPoint quads[4][4] = {
        {{x + w + t, y - t}, {x + w + t, y + h + t}, {x + w, y + h}, {x + w, y}}, // right
        {{x + w + t, y + h + t}, {x - t, y + h + t}, {x, y + h}, {x + w, y + h}}, // bottom
        {{x - t, y + h + t}, {x - t, y - t}, {x, y}, {x, y + h}}, // left
        {{x - t, y - t}, {x + w + t, y - t}, {x + w, y}, {x, y}}, // top
    };
    for (int i = 0; i < 4; ++i) {
        ctx.setFillColor(0.7f, 0.7f, 0, i < 2 ? 0.7f : 0.2f);
        ctx.beginPath();
        ctx.moveTo(quads[i][0].x, quads[i][0].y);
        for (int k = 1; k < 4; ++k)
            ctx.lineTo(quads[i][k].x, quads[i][k].y);
        ctx.closePath();
        ctx.drawPath(CGPathDrawingMode::FillStroke);
    }
    ctx.restoreGState();
}

} // namespace tw
