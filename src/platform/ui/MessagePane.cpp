/*
 * Builds a centred block of up to two text lines and a button, and places it by measuring. The
 * constructor and setButton both end in layoutSubviews, which works out every position afresh from
 * the bounds, so no position is kept between calls. A hidden line or a null m_button takes no
 * room.
 */
#include "platform/ui/MessagePane.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutCheck.h"

#include <algorithm>

namespace tw {

namespace {

constexpr float kMaxWidth = 440;
constexpr float kMargin = 20;
constexpr float kLineGap = 10;
constexpr float kButtonGap = 20;
constexpr float kPaneButtonWidth = 140, kPaneButtonHeight = 40;

Label *makeLine(View *pane, const QString &text, const UIFont &font, const QColor &color)
{
    auto *label = new Label(CGRectZero);
    label->setText(text);
    label->setFont(font);
    label->setTextColor(color);
    label->setNumberOfLines(0);
    label->setTextAlignment(UITextAlignment::Center);
    label->setBackgroundColor(Qt::transparent);
    // An empty text hides its label, and layoutSubviews then counts its height as 0.
    label->setHidden(text.isEmpty());
    pane->addSubview(label);
    return label;
}

} // namespace

MessagePane::MessagePane(CGRect frame, const QString &headline, const QString &detail)
    : View(frame), m_headline(makeLine(this, headline, UIFont::boldSystemFontOfSize(18), QColor(60, 60, 70))),
      m_detail(makeLine(this, detail, UIFont::systemFontOfSize(14), QColor(90, 90, 100)))
{
    setBackgroundColor(QColor(236, 236, 240));
    setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setMeantToCover(this); // it stands in for a page that shows nothing
    layoutSubviews();
}

void MessagePane::setButton(const QString &title, std::function<void()> action)
{
    // Deleted and nulled first, so an empty title leaves no button and the layout below reserves
    // no room for one.
    delete m_button;
    m_button = nullptr;
    if (!title.isEmpty()) {
        m_button = new Button(UIButtonType::RoundedRect, CGRectZero);
        addSubview(m_button);
        m_button->setTitle(title, UIControlStateNormal);
        m_button->addTarget([action = std::move(action)](Control *) { action(); }, UIControlEventTouchUpInside);
    }
    layoutSubviews();
}

void MessagePane::layoutSubviews()
{
    const CGSize size = bounds().size;
    // A pane 320 wide gives 280 with left at 20; one 768 wide stops at 440 with left at 164. The
    // outer max keeps a very narrow pane from giving a negative width.
    const float width = std::max(0.0f, std::min(size.width - 2 * kMargin, kMaxWidth));
    const float left = (size.width - width) / 2;
    const auto height = [width](const Label *label) {
        return label->isHidden() ? 0.0f : std::ceil(label->sizeThatFits(CGSizeMake(width, 0)).height);
    };
    const float headline = height(m_headline), detail = height(m_detail);
    // Each gap counts only with the part it precedes: a headline of 22, a detail of 18 and a
    // button make 22 + 28 + 60 = 110. In a pane 480 high the block then starts at 185. One too
    // tall to centre starts at kMargin and runs on downward.
    const float block = headline + (detail > 0 ? kLineGap + detail : 0) + (m_button ? kButtonGap + kPaneButtonHeight : 0);
    float y = std::max(kMargin, (size.height - block) / 2);
    m_headline->setFrame(CGRectMake(left, y, width, headline));
    y += headline;
    if (detail > 0) {
        y += kLineGap;
        m_detail->setFrame(CGRectMake(left, y, width, detail));
        y += detail;
    }
    if (m_button)
        m_button->setFrame(CGRectMake((size.width - kPaneButtonWidth) / 2, y + kButtonGap, kPaneButtonWidth, kPaneButtonHeight));
}

} // namespace tw
