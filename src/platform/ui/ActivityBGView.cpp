/*
 * Paints a translucent rounded panel with an optional message, and builds two working panels on
 * it. drawRect() reads the colour and the message at the time of drawing, while spinner, bar,
 * labels and button are subviews on top. busyPanel() returns a panel already spinning;
 * ProgressPanel has to be fed through setProgress() by the code doing the work, and hands a press
 * of its button to the callback it was given.
 */
#include "platform/ui/ActivityBGView.h"

#include "platform/graphics/CGContext.h"
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"
#include "platform/ui/WhiteLabel.h"

#include <QLocale>

#include <cmath>

namespace tw {

// Adds to the current path without starting one. Only the arcs are given; the straight edges come
// from joining them. For 150 x 120 at the origin and radius 10, the first arc runs from (0, 10) to
// (10, 0) and the next starts at (140, 0). The radius should be at most half the shorter side, or
// the corners overlap.
void addRoundedRect(CGContext &ctx, CGRect r, float radius)
{
    const float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    const float pi = float(M_PI);
    // Corner by corner; closing draws the last edge, so no zero-length
    // segment leaves a miter spike at the start.
    ctx.addArc(x + radius, y + radius, radius, pi, 3 * pi / 2, false);
    ctx.addArc(x + w - radius, y + radius, radius, -pi / 2, 0, false);
    ctx.addArc(x + w - radius, y + h - radius, radius, 0, pi / 2, false);
    ctx.addArc(x + radius, y + h - radius, radius, pi / 2, pi, false);
    ctx.closePath();
}

ActivityBGView::ActivityBGView(CGRect frame) : View(frame)
{
    // A filled background would show in the corners outside the rounded path.
    setBackgroundColor(Qt::transparent);
    setCustomDrawing(true);
}

void ActivityBGView::drawRect(CGContext &ctx, CGRect rect)
{
    ctx.saveGState();
    ctx.beginPath();
    // rect is taken as the whole panel, not as a part to repaint: a smaller one would give a
    // smaller panel.
    addRoundedRect(ctx, rect, 10);
    ctx.setFillColor(m_bgColor.isValid() ? m_bgColor : QColor::fromRgbF(0, 0, 0, 0.7f));
    ctx.fillPath();
    if (!m_message.isNull()) {
        ctx.setFillColor(Qt::white);
        // Centres by the font size of 17 but leaves 20 for the line: in a panel 120 high the band
        // runs from 51.5 to 71.5.
        const CGRect band = CGRectMake(rect.origin.x, rect.origin.y + (rect.size.height - 17) / 2, rect.size.width, 20);
        drawInRect(ctx, m_message, band, UIFont::systemFontOfSize(17), UILineBreakMode::TailTruncation, UITextAlignment::Center);
    }
    ctx.restoreGState();
}

ActivityBGView *ActivityBGView::busyPanel(CGRect area)
{
    auto *panel = new ActivityBGView(
        CGRectMake(area.origin.x + (area.size.width - 150) / 2, area.origin.y + (area.size.height - 120) / 2, 150, 120));
    auto *spinner = new ActivityIndicatorView(UIActivityIndicatorViewStyle::WhiteLarge);
    const CGRect s = spinner->frame();
    // 75 and 60 are half the panel's sides, so the spinner is centred whatever its own size.
    spinner->setFrame(CGRectMake(75 - s.size.width / 2, 60 - s.size.height / 2, s.size.width, s.size.height));
    panel->addSubview(spinner);
    spinner->startAnimating();
    // With all four margins flexible, the panel stays centred when the view around it changes
    // size.
    panel->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    return panel;
}

namespace {

Label *panelLabel(CGRect frame, const QString &text, const UIFont &font)
{
    Label *label = whiteLabel(frame, text, font);
    label->setTextAlignment(UITextAlignment::Center);
    return label;
}

} // namespace

// The button adds 40 to the height, and the panel is centred with it: in an area 480 high it
// starts at 165, without the button at 185.
ProgressPanel::ProgressPanel(CGRect area, const QString &title, std::function<void()> cancel)
    : ActivityBGView(CGRectMake(area.origin.x + (area.size.width - 260) / 2,
                                area.origin.y + (area.size.height - (cancel ? 150 : 110)) / 2, 260, cancel ? 150 : 110)),
      m_bar(new ProgressView(UIProgressViewStyle::Bar)),
      m_count(panelLabel(CGRectMake(15, 72, 230, 22), QString(), UIFont::systemFontOfSize(15)))
{
    setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                        UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    setMeantToCover(this); // over the screen it works for
    setBgColor(QColor::fromRgbF(0, 0, 0, 0.85f));
    addSubview(panelLabel(CGRectMake(15, 14, 230, 24), title, UIFont::boldSystemFontOfSize(17)));
    m_bar->setFrame(CGRectMake(20, 50, 220, m_bar->frame().size.height));
    addSubview(m_bar);
    addSubview(m_count);
    if (!cancel)
        return;
    m_cancel = new Button(UIButtonType::RoundedRect);
    m_cancel->setTitle(localizedString(QStringLiteral("Cancel")), UIControlStateNormal);
    // cancel is moved away here, so every test of it has to come before this line.
    m_cancel->addTarget([cancel = std::move(cancel)](Control *) { cancel(); }, UIControlEventTouchUpInside);
    m_cancel->setFrame(CGRectMake(80, 104, 100, 34));
    addSubview(m_cancel);
}

void ProgressPanel::setProgress(qint64 done, qint64 total)
{
    // Divided as doubles, since whole numbers would give 0 until the end: 1 of 4 gives 0.25. A
    // total of 0 or less never reaches the division.
    m_bar->setProgress(total > 0 ? float(double(done) / double(total)) : 0);
    // The numbered places let a translation put the total before the count.
    m_count->setText(total > 0
                         ? localizedString(QStringLiteral("%1 of %2")).arg(QLocale().toString(done), QLocale().toString(total))
                         : QString());
}

QString ProgressPanel::countText() const { return m_count->text(); }

ActivityIndicatorView *ActivityBGView::indicator() const
{
    // Looks at direct subviews only and returns the first spinner, or null for a panel without
    // one.
    for (View *v : subviews())
        if (auto *spinner = qobject_cast<ActivityIndicatorView *>(v))
            return spinner;
    return nullptr;
}

} // namespace tw
