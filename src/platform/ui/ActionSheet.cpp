/*
 * Shows a column of choice buttons over the key window and passes one answer to a delegate. Both
 * public show calls lead to show(), which lays out either a popover beside a rectangle or a sheet
 * along the bottom edge. Button clicks, clicks outside a popover and dismissal from code meet in
 * answer(), which calls the delegate and then disposes of the overlay and the sheet. m_overlay is
 * also the state: while it is set another show is ignored, and while it is null an answer is.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/core/Logging.h"

#include "platform/graphics/UIColor.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPushButton>

namespace tw {

namespace {

constexpr float kPadWidth = 272;
constexpr float kButtonHeight = 44;
constexpr float kPadding = 12;

} // namespace

ActionSheet::ActionSheet(const QString &title, ActionSheetDelegate *delegate, const QString &cancelButtonTitle,
                         const QString &destructiveButtonTitle, const QStringList &otherButtonTitles)
    : m_title(title), m_delegate(delegate)
{
    // A null title leaves the button out, while an empty one still makes a button. With a
    // destructive title, two others and a cancel title the indexes are 0, 1 and 2, and 3; without
    // the destructive one the cancel index is 2.
    if (!destructiveButtonTitle.isNull()) {
        m_destructiveIndex = 0;
        m_buttons << destructiveButtonTitle;
    }
    m_buttons << otherButtonTitles;
    if (!cancelButtonTitle.isNull()) {
        m_cancelIndex = int(m_buttons.size());
        m_buttons << cancelButtonTitle;
    }
}

// The QPointer is null if the overlay has already been destroyed elsewhere, and deleting null does
// nothing.
ActionSheet::~ActionSheet() { delete m_overlay.data(); }

QAbstractButton *ActionSheet::buttonAtIndex(int index) const { return m_buttonWidgets.value(index); }

void ActionSheet::showInView(View *) { show(std::nullopt); }

void ActionSheet::showFromRect(CGRect rect, View *view, bool)
{
    Window *window = Window::keyWindow();
    // The popover is placed in window coordinates. Without a view, rect is taken to be in them
    // already.
    show(view && window ? std::optional(view->convertRectToView(rect, window)) : std::optional(rect));
}

void ActionSheet::show(std::optional<CGRect> anchor)
{
    Window *window = Window::keyWindow();
    if (m_overlay || !window) {
        if (!window)
            qCWarning(lcUi, "ActionSheet: no window to show the sheet in");
        return;
    }
    // The popover needs a rectangle to stand beside, so showInView() gives the bottom sheet on pad
    // too.
    const bool pad = Device::isPad() && anchor;
    const CGRect b = window->bounds();
    m_overlay = new TouchCatcher(b, [this, pad] {
        // With no cancel title this answers -1, and as a click, so the delegate hears
        // clickedButtonAtIndex as well.
        if (pad)
            answer(m_cancelIndex, true);
    });
    m_overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    if (!pad)
        m_overlay->setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
    const float width = pad ? kPadWidth : b.size.width;
    auto *box = new Panel(CGRectZero, pad ? QColor(32, 45, 70) : QColor(40, 50, 70, 235), QColor(10, 20, 40), 1);
    const int inner = int(width - 2 * kPadding);
    int y = int(kPadding);
    if (!m_title.isEmpty()) {
        auto *label = new QLabel(m_title, box);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setStyleSheet(QStringLiteral("color: #dde3ee;"));
        QFont font = label->font();
        font.setPixelSize(14);
        label->setFont(font);
        const int h = label->heightForWidth(inner);
        label->setGeometry(int(kPadding), y, inner, h);
        y += h + 8;
    }
    m_buttonWidgets.clear();
    for (int i = 0; i < m_buttons.size(); ++i) {
        // A popover on pad has no cancel button: a click outside cancels.
        if (pad && i == m_cancelIndex) {
            // The empty place keeps this list in step with m_buttons, so buttonAtIndex() takes the
            // same indexes.
            m_buttonWidgets << nullptr;
            continue;
        }
        const char *fill = i == m_destructiveIndex ? "#c8281e" : i == m_cancelIndex ? "#39404c" : "#e8e8ea";
        const char *text = i == m_destructiveIndex || i == m_cancelIndex ? "white" : "black";
        auto *button = new QPushButton(m_buttons[i], box);
        button->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; font-weight: bold;"
                                             " font-size: 18px; border: 1px solid #111; border-radius: 8px; }"
                                             "QPushButton:pressed { background: #2f64c4; color: white; }")
                                  .arg(QLatin1String(text), QLatin1String(fill)));
        if (i == m_cancelIndex)
            y += 6;
        button->setGeometry(int(kPadding), y, inner, int(kButtonHeight));
        y += int(kButtonHeight) + 8;
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { answer(i, true); });
        m_buttonWidgets << button;
    }
    // y already includes a gap of 8 after the last button, which gives way to the padding. Two
    // buttons without a title: y is 12 + 2 * 52 = 116 and the height 120.
    const float height = float(y) + kPadding - 8;
    CGRect frame = CGRectMake(0, b.size.height - height, width, height);
    if (pad) {
        // Below the rectangle, or above it when there is no room below.
        const CGRect r = *anchor;
        // Centred on the rectangle but kept inside the window: in one 1024 wide, a middle at 50
        // gives -86, so 0, and the furthest x is 752. The clamp needs a window at least as wide as
        // the popover.
        const float x = std::clamp(CGRectGetMidX(r) - width / 2, 0.0f, b.size.width - width);
        const float below = CGRectGetMaxY(r) + 8;
        const float top =
            below + height <= b.size.height ? below : std::max(Device::applicationFrame().origin.y, r.origin.y - 8 - height);
        frame = CGRectMake(x, top, width, height);
    }
    box->setFrame(frame);
    m_overlay->addSubview(box);
    window->addSubview(m_overlay);
}

void ActionSheet::answer(int index, bool clicked)
{
    if (!m_overlay)
        return;
    // Hidden first, so the buttons take no more clicks while the delegate works.
    m_overlay->hide();
    if (clicked && m_delegate)
        m_delegate->clickedButtonAtIndex(this, index);
    if (m_delegate)
        m_delegate->willDismissWithButtonIndex(this, index);
    // Deleted later because this may be running inside the clicked signal of a button in the
    // overlay. Clearing the pointer before the last call makes isVisible() false in
    // didDismissWithButtonIndex.
    m_overlay->deleteLater();
    m_overlay = nullptr;
    if (m_delegate)
        m_delegate->didDismissWithButtonIndex(this, index);
    deleteLater();
}

void ActionSheet::dismissWithClickedButtonIndex(int index, bool) { answer(index, false); }

} // namespace tw
