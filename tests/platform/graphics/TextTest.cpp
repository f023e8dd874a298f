/*
 * Checks how font names resolve to installed families, how text is measured, wrapped and
 * shortened, and where its ink lands in a bitmap. Expected widths and heights mostly come from
 * measuring the same font at run time, with its line height as the unit, so few numbers depend on
 * the exact font. textLines shows where lines break, sizeWithFont gives their extent, and
 * drawInRect paints into grey buffers that are read back pixel by pixel. Very long paragraphs are
 * compared with line breaks taken directly from Qt's own layout.
 */
#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTextLayout>
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <set>

using namespace tw;

TEST(UIFont, EveryNameResolvesToAnInstalledFamily)
{
    // Without the foundry that Qt adds to a family name found more than once.
    const auto base = [](QString f) { return f.remove(QRegularExpression(QStringLiteral(" \\[.*\\]$"))); };
    // The same suffix is stripped from the installed names and from the resolved ones below;
    // stripping one side only would make a family that several foundries supply look missing.
    QStringList installed;
    for (const QString &f : QFontDatabase::families())
        installed << base(f);
    QStringList names = UIFont::knownNames();
    // An unknown name must also end at an installed family, so the fallback goes through the same
    // checks as the known names.
    names << QStringLiteral("No Such Font");
    for (const QString &name : names) {
        const QString family = UIFont::familyForName(name);
        EXPECT_TRUE(installed.contains(base(family))) << name.toStdString() << " -> " << family.toStdString();
        const UIFont f = UIFont::fontWithName(name, 20);
        // QFontInfo reports the font Qt really picked, not the one requested, so a silent
        // substitution by Qt shows up here even when familyForName gave the right answer.
        EXPECT_EQ(base(QFontInfo(f.qfont()).family()), base(family)) << name.toStdString();
    }
    EXPECT_EQ(base(UIFont::familyForName(QStringLiteral("Helvetica"))), QStringLiteral("Nimbus Sans"));
    EXPECT_EQ(base(UIFont::familyForName(QStringLiteral("Zapfino"))), QStringLiteral("Z003"));
    EXPECT_TRUE(QFontInfo(UIFont::boldSystemFontOfSize(12).qfont()).bold());
    EXPECT_TRUE(QFontInfo(UIFont::italicSystemFontOfSize(12).qfont()).italic());
}

TEST(UIFont, SizesAreDeviceUnits)
{
    const UIFont small = UIFont::systemFontOfSize(10), big = UIFont::systemFontOfSize(100);
    // Ten times the size must give ten times the line height within 5 percent, which a size scaled
    // by some screen resolution at only one end would break.
    EXPECT_NEAR(big.lineHeight(), 10 * small.lineHeight(), 0.05 * big.lineHeight());
    // Nimbus Sans has 1.08 em above and 0.3 em below the baseline.
    EXPECT_GT(big.lineHeight(), 100);
    // 1.08 + 0.3 = 1.38 em makes about 138 units at size 100, inside the bounds of 100 and 145.
    EXPECT_LT(big.lineHeight(), 145);
    EXPECT_GT(big.ascender(), 0);
    // The descender is a signed distance from the baseline, negative below it, so code that adds
    // up a line's height must subtract it.
    EXPECT_LT(big.descender(), 0);
}

TEST(StringDrawing, MeasuresWholeLinesWithinTheLimits)
{
    const UIFont font = UIFont::systemFontOfSize(20);
    const float lh = font.lineHeight();
    const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven twelve");
    const float wordsWidth = sizeWithFont(words, font).width;
    // The text is 3.5 limits wide, so it cannot fit three lines; a word moved down whole may push
    // it to a fifth.
    const float lineW = wordsWidth / 3.5f;
    const int n = int(textLines(words, font, {lineW, 0}).size()); // 4 or 5, by where words break
    // The cases below that stop at 2 and 3 lines need a longer text, or the height limit would not
    // be what ends them.
    ASSERT_GE(n, 4);
    // A limit of 0 in height means no limit. The expected count is of whole lines: a height of 2.9
    // lines holds 2, yet a height below one line still gives 1. A final line break opens no
    // further line, while a blank paragraph between two others counts as one.
    struct Case {
        const char *name;
        QString text;
        CGSize limit;
        int lines;
    } cases[] = {
        {"empty", QString(), {100, 100}, 0},
        {"one word", QStringLiteral("one"), {500, 500}, 1},
        {"wrapped, no height limit", words, {lineW, 0}, n},
        {"wrapped, room for more", words, {lineW, lh * 10}, n},
        {"wrapped, the largest height", words, {lineW, FLT_MAX}, n},
        {"wrapped, room for 2.9", words, {lineW, lh * 2.9f}, 2},
        {"wrapped, room for exactly 3", words, {lineW, lh * 3}, 3},
        {"lower than a line", words, {lineW, lh / 3}, 1},
        {"a line break", QStringLiteral("\n"), {500, 500}, 1},
        {"two paragraphs", QStringLiteral("a\nb"), {500, 500}, 2},
        {"trailing line break", QStringLiteral("a\n"), {500, 500}, 1},
        {"blank paragraph", QStringLiteral("a\n\nb"), {500, 500}, 3},
        {"CR LF", QStringLiteral("a\r\nb"), {500, 500}, 2},
    };
    for (const Case &c : cases) {
        const CGSize s = sizeWithFont(c.text, font, c.limit);
        // The height is made of whole lines and never the limit itself: with room for 2.9 lines
        // the answer is 2 line heights.
        EXPECT_NEAR(s.height, c.lines * lh, 1e-3) << c.name;
        EXPECT_LE(s.width, c.limit.width > 0 ? c.limit.width : 1e9) << c.name;
        EXPECT_EQ(textLines(c.text, font, c.limit).size(), c.lines) << c.name;
    }
    EXPECT_NEAR(sizeWithFont(words, font).height, lh, 1e-3);
    EXPECT_EQ(sizeWithFont(QString(), font), CGSizeZero);
}

TEST(StringDrawing, ALongWordBreaksInsideTheWord)
{
    const UIFont font = UIFont::systemFontOfSize(20);
    const QString word = QStringLiteral("Pneumonoultramicroscopicsilicovolcanoconiosis");
    // The word alone fills three full widths, so together with the a and b around it at least four
    // lines are needed.
    const float width = sizeWithFont(word, font).width / 3;
    const QStringList lines = textLines(QStringLiteral("a ") + word + QStringLiteral(" b"), font, {width, 0});
    ASSERT_GE(lines.size(), 4);
    // Joining the lines again shows that no letter is lost or repeated at a break; spaces are left
    // out because they may fall at line ends.
    EXPECT_EQ(lines.join(QString()).remove(QLatin1Char(' ')), QStringLiteral("a") + word + QStringLiteral("b"));
    for (const QString &l : lines)
        EXPECT_LE(sizeWithFont(l.trimmed(), font).width, width + 0.01f) << l.toStdString();
    // Character wrap breaks ordinary words too.
    const QStringList chars =
        textLines(QStringLiteral("abcdef abcdef"), font, {sizeWithFont(QStringLiteral("abcdef abc"), font).width + 1, 0},
                  UILineBreakMode::CharacterWrap);
    // The width holds ten characters and one unit to spare. Wrapping at words would have ended the
    // line after the first abcdef.
    EXPECT_EQ(chars.first(), QStringLiteral("abcdef abc"));
}

TEST(StringDrawing, TruncationModesShortenTheLastLine)
{
    const UIFont font = UIFont::systemFontOfSize(20);
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
    // Half of the text's width, so that one line can never hold it all and every mode has
    // something to cut.
    const float w = sizeWithFont(text, font).width / 2;
    const float lh = font.lineHeight();
    const QChar ellipsis(0x2026);
    // The checks are stored as plain function pointers, which only lambdas without captures
    // convert to, so the ellipsis is passed as an argument.
    struct Case {
        UILineBreakMode mode;
        bool (*check)(const QString &, QChar);
    } cases[] = {
        {UILineBreakMode::TailTruncation,
         [](const QString &l, QChar e) { return l.startsWith(QLatin1String("alpha")) && l.endsWith(e); }},
        {UILineBreakMode::HeadTruncation,
         [](const QString &l, QChar e) { return l.startsWith(e) && l.endsWith(QLatin1String("theta")); }},
        {UILineBreakMode::MiddleTruncation,
         [](const QString &l, QChar e) {
             return l.startsWith(QLatin1String("alpha")) && l.contains(e) && l.endsWith(QLatin1String("theta"));
         }},
        {UILineBreakMode::Clip,
         [](const QString &l, QChar) { return l == QLatin1String("alpha beta gamma delta epsilon zeta eta theta"); }},
    };
    for (const Case &c : cases) {
        // The height of one line keeps the text from wrapping, so the mode has to deal with all of
        // it on that line.
        const QStringList one = textLines(text, font, {w, lh}, c.mode);
        ASSERT_EQ(one.size(), 1);
        EXPECT_TRUE(c.check(one.first(), ellipsis)) << int(c.mode) << " " << one.first().toStdString();
        // This matters most for Clip, whose line keeps its full text: the size must still answer
        // the limit, not the width of the uncut string.
        EXPECT_LE(sizeWithFont(text, font, {w, lh}, c.mode).width, w + 0.01f);
        // With room for all of it nothing is cut.
        EXPECT_EQ(textLines(text, font, {0, lh}, c.mode), QStringList{text});
    }
    // Two lines: the first wraps at a word, the second takes the rest.
    const QStringList two = textLines(text, font, {w * 1.5f, 2 * lh}, UILineBreakMode::TailTruncation);
    // Each line is 0.75 of the text's width, so two have room for 1.5 times the text and nothing
    // is shortened.
    ASSERT_EQ(two.size(), 2);
    EXPECT_FALSE(two[0].contains(ellipsis));
    EXPECT_FALSE(two[1].endsWith(ellipsis)); // the rest fits the second line
    const QStringList tight = textLines(text, font, {w * 0.6f, 2 * lh}, UILineBreakMode::TailTruncation);
    // Now each line is 0.3 of the text's width, and two hold at most about 0.6 of it, so the last
    // one must end in an ellipsis.
    ASSERT_EQ(tight.size(), 2);
    EXPECT_TRUE(tight[1].endsWith(ellipsis));
}

namespace {

// The columns holding ink of a 1-line drawing.
std::pair<int, int> inkColumns(const PixelAccess &p)
{
    // Without any ink these values stay as they are, giving a left column to the right of the last
    // one.
    int minX = p.width(), maxX = -1;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            if (p.grey(x, y) < 128) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
            }
    return {minX, maxX};
}

} // namespace

TEST(StringDrawing, DrawsInAFlippedContextWithAlignmentAndAnswersTheSize)
{
    const UIFont font = UIFont::systemFontOfSize(20);
    const QString text = QStringLiteral("Hello");
    const float tw = sizeWithFont(text, font).width;
    for (UITextAlignment align : {UITextAlignment::Left, UITextAlignment::Center, UITextAlignment::Right}) {
        std::vector<uint8_t> buf(300 * 60, 255);
        auto ctx = CGContext::createBitmap(buf.data(), 300, 60, 300, PixelFormat::Gray8);
        // Moves the origin to the top left and turns y downwards, so that y = 10 in the rectangle
        // below is row 10 of the bitmap.
        ctx->translateCTM(0, 60);
        ctx->scaleCTM(1, -1);
        ctx->setFillColor(0, 1);
        ctx->setShouldAntialias(false);
        const CGSize drawn = drawInRect(*ctx, text, CGRectMake(50, 10, 200, 40), font, UILineBreakMode::WordWrap, align);
        EXPECT_NEAR(drawn.width, tw, 1e-3);
        EXPECT_NEAR(drawn.height, font.lineHeight(), 1e-3);
        const PixelAccess p = ctx->pixels();
        const auto [minX, maxX] = inkColumns(p);
        // The rectangle runs from x 50 to 250: centred text starts half its width left of 150,
        // right-aligned text its whole width left of 250.
        const float expectLeft = align == UITextAlignment::Left ? 50 : align == UITextAlignment::Center ? 150 - tw / 2 : 250 - tw;
        // Three pixels of tolerance, because a glyph's ink need not begin or end exactly where its
        // advance does.
        EXPECT_NEAR(minX, expectLeft, 3) << int(align);
        EXPECT_NEAR(maxX, expectLeft + tw, 3) << int(align);
        // Glyphs sit below the rectangle's top and are upright (ink in the upper part of the line).
        int top = 60, bottom = -1;
        for (int y = 0; y < 60; ++y)
            for (int x = 0; x < 300; ++x)
                if (p.grey(x, y) < 128) {
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        EXPECT_GE(top, 10);
        // Hello has no letter reaching below the baseline, so its ink ends one ascender under the
        // rectangle's top, with one row to spare for rounding.
        EXPECT_LE(bottom, 10 + font.ascender() + 1);
        // Only paper and text colour may occur; a third level would be a blended edge.
        std::set<int> levels(buf.begin(), buf.end());
        EXPECT_EQ(levels.size(), 2u) << "anti-aliasing off must hold for text too";
    }
}

TEST(StringDrawing, ClipModeCutsAtTheRectangleEdge)
{
    const UIFont font = UIFont::boldSystemFontOfSize(20);
    std::vector<uint8_t> buf(300 * 40, 255);
    auto ctx = CGContext::createBitmap(buf.data(), 300, 40, 300, PixelFormat::Gray8);
    ctx->translateCTM(0, 40);
    ctx->scaleCTM(1, -1);
    ctx->setFillColor(0, 1);
    // The rectangle is 2 units high, lower than a line, and far narrower than the text; it covers
    // columns 10 to 109.
    drawInRect(*ctx, QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW"), CGRectMake(10, 5, 100, 2), font, UILineBreakMode::Clip);
    const auto [minX, maxX] = inkColumns(ctx->pixels());
    EXPECT_GE(minX, 10);
    EXPECT_LE(maxX, 109);
    // The two checks above also hold for an empty bitmap, so this one proves that text was drawn,
    // and up to near the right edge.
    EXPECT_GE(maxX, 100);
}

namespace {

// The lines of one paragraph as Qt's layout of the whole paragraph wraps it.
QStringList wrappedWhole(const QString &paragraph, const UIFont &font, qreal width, QTextOption::WrapMode mode)
{
    // Font, device and design metrics together decide the glyph widths; a difference from those
    // textLines uses would move breaks and fail the comparison for the wrong reason.
    QTextLayout layout(paragraph, font.qfont(), UIFont::metricsDevice());
    QTextOption option;
    option.setUseDesignMetrics(true);
    option.setWrapMode(mode);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the line's range is read and before the next line is
        // created, as it decides how much text the line takes.
        line.setLineWidth(width);
        lines << paragraph.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

} // namespace

TEST(StringDrawing, AVeryLongParagraphWrapsAsItsWholeLayoutDoes)
{
    // A paragraph of hundreds of thousands of characters is laid out a
    // piece at a time, which must not move a single line break: the lines
    // are those of Qt's layout of the whole paragraph.
    const UIFont font = UIFont::systemFontOfSize(40);
    const qreal width = 1500;
    // Each case names a mode of textLines and the Qt mode that must match it. Word wrap pairs with
    // the one that may also break inside a word, without which the endless word would stay on a
    // single line.
    const struct {
        const char *name;
        QString paragraph;
        UILineBreakMode mode;
        QTextOption::WrapMode qtMode;
    } cases[] = {
        {"words", QStringLiteral("Printing a document lays out every glyph; the quick brown fox jumps. ").repeated(3000),
         UILineBreakMode::WordWrap, QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"emoji, no space", QStringLiteral("\U0001F600\U0001F4C4\u2764\uFE0F").repeated(50000), UILineBreakMode::WordWrap,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"Japanese, no space", QStringLiteral("印刷する文書の文字をすべて並べる。").repeated(12000), UILineBreakMode::WordWrap,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"one endless word", QStringLiteral("abcdefghij").repeated(20000), UILineBreakMode::WordWrap,
         QTextOption::WrapAtWordBoundaryOrAnywhere},
        {"character wrap", QStringLiteral("alpha beta gamma delta ").repeated(8000), UILineBreakMode::CharacterWrap,
         QTextOption::WrapAnywhere},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Counted in UTF-16 units; the shortest case, character wrap, has 23 * 8000 = 184000. A
        // shorter text might not exercise the layout in pieces.
        ASSERT_GT(c.paragraph.size(), 150000);
        const QStringList whole = wrappedWhole(c.paragraph, font, width, c.qtMode);
        const QStringList lines = textLines(c.paragraph, font, {float(width), 0}, c.mode);
        // Stops the test on a mismatch, since the loop below indexes both lists by the same
        // number.
        ASSERT_EQ(lines.size(), whole.size());
        for (qsizetype i = 0; i < lines.size(); ++i)
            ASSERT_EQ(lines[i], whole[i]) << "line " << i;
        // The first lines alone, when the height holds only them.
        const float lh = font.lineHeight();
        // A height limit may end the work early but must not alter the lines before it, so the
        // result is the first seven of the whole layout.
        EXPECT_EQ(textLines(c.paragraph, font, {float(width), 7 * lh}, c.mode), whole.mid(0, 7));
    }
}
