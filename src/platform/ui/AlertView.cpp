/*
 * Lays a box with a title, a message and buttons over the key window and turns clicks, keys and
 * calls from code into delegate calls. show() builds the overlay, takes the focus and enters the
 * alert in the list of shown ones. Clicks and most answering keys pass through buttonTapped(), and
 * every way out ends in finish(), which gives the focus back, drops the alert from the list and
 * disposes of it. A set m_overlay means the alert is on show, and the entry points test it first.
 */
#include "platform/ui/AlertView.h"

#include "platform/core/Logging.h"

#include "platform/graphics/UIColor.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ShownText.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/Window.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace tw {

namespace {

// Holds plain pointers and owns nothing; finish() and the destructor both take the alert out, so
// none is left dangling.
QList<AlertView *> shown;

constexpr float kBoxWidth = 284;
constexpr float kPadding = 16;
constexpr float kButtonHeight = 43;
constexpr int kButtonPixels = 17;
// Two buttons stand side by side while both titles read at this size there.
constexpr qreal kLeastSideBySidePixels = 14;

// A text wraps at words; one word wider than the box shrinks the whole text.
QLabel *textLabel(QWidget *parent, const QString &text, int pixelSize, bool bold, int width)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    // The height of 1e6 is there to be out of the way, so that only the width limits the font.
    label->setFont(fontToFit(text, font, QRectF(0, 0, width, 1e6), 0));
    label->setStyleSheet(QStringLiteral("color: white;"));
    return label;
}

// Where a button of that width lays out its title.
QRectF buttonTextRect(int width)
{
    return QRectF(QRect(0, 0, width, int(kButtonHeight)).adjusted(kButtonTextMargin, 0, -kButtonTextMargin, 0));
}

} // namespace

AlertView::AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate, const QString &cancelButtonTitle,
                     const QStringList &otherButtonTitles)
    : m_title(title), m_message(message), m_delegate(delegate)
{
    // A null title means no cancel button and an index of -1, and the others then start at 0
    // instead of 1. An empty title still makes a button.
    if (!cancelButtonTitle.isNull()) {
        m_buttons << cancelButtonTitle;
        m_cancelIndex = 0;
    }
    m_buttons << otherButtonTitles;
}

AlertView::~AlertView()
{
    // Needed for an alert destroyed while still on show; after finish() both steps find nothing to
    // do.
    shown.removeAll(this);
    delete m_overlay.data();
}

QList<AlertView *> AlertView::visibleAlerts() { return shown; }

QAbstractButton *AlertView::buttonAtIndex(int index) const { return m_buttonWidgets.value(index); }

void AlertView::show()
{
    Window *window = Window::keyWindow();
    if (m_overlay || !window) {
        if (!window)
            qCWarning(lcUi, "AlertView: no window to show the alert in");
        return;
    }
    m_overlay = new TouchSink(window->bounds());
    m_overlay->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_overlay->setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
    auto *box = new Panel(CGRectZero, QColor(22, 42, 92, 235), QColor(230, 230, 240), 2);
    box->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                             UIViewAutoresizingFlexibleTopMargin | UIViewAutoresizingFlexibleBottomMargin);
    const int inner = int(kBoxWidth - 2 * kPadding);
    int y = int(kPadding);
    for (auto [text, size, bold] : {std::tuple{m_title, 18, true}, std::tuple{m_message, 16, false}}) {
        // An empty text takes no room, not even its gap.
        if (text.isEmpty())
            continue;
        QLabel *label = textLabel(box, text, size, bold, inner);
        const int h = label->heightForWidth(inner);
        label->setGeometry(int(kPadding), y, inner, h);
        y += h + 8;
    }
    y += 6;
    // The box leaves 284 - 32 = 252 inside, so two buttons get 122 each with 8 between them.
    const int halfWidth = (inner - 8) / 2;
    QFont buttonFont = box->font();
    buttonFont.setPixelSize(kButtonPixels);
    buttonFont.setBold(true);
    // fontToFit() stops at the least size even if the title is still too wide there, so the result
    // is checked with textFits(). One title that fails puts both buttons on rows of their own.
    const bool sideBySide =
        m_buttons.size() == 2 && std::ranges::all_of(m_buttons, [&](const QString &title) {
            const QString text = plainText(title);
            return textFits(text, fontToFit(text, buttonFont, buttonTextRect(halfWidth), 1, kLeastSideBySidePixels),
                            buttonTextRect(halfWidth));
        });
    m_buttonWidgets.clear();
    for (int i = 0; i < m_buttons.size(); ++i) {
        auto *button = new QPushButton(m_buttons[i], box);
        const bool cancel = i == m_cancelIndex;
        const int width = sideBySide ? halfWidth : inner;
        const QFont font = fontToFit(plainText(m_buttons[i]), buttonFont, buttonTextRect(width));
        // arg() fills the lowest numbered place first, so the colour goes to %1 and the size to %2
        // although %2 stands earlier in the text.
        button->setStyleSheet(QStringLiteral("QPushButton { color: white; font-weight: bold; font-size: %2px;"
                                             " background: %1; border: 1px solid #0c1a3a; border-radius: 6px; }"
                                             "QPushButton:pressed { background: #0c1a3a; }")
                                  .arg(QLatin1String(cancel ? "#4a5a7e" : "#6c7ea6"))
                                  .arg(font.pixelSize()));
        if (sideBySide) {
            // The two buttons start at 16 and 146. They share a row, so y moves on once, after the
            // loop.
            button->setGeometry(int(kPadding) + i * (halfWidth + 8), y, halfWidth, int(kButtonHeight));
        } else {
            button->setGeometry(int(kPadding), y, inner, int(kButtonHeight));
            y += int(kButtonHeight) + 8;
        }
        QObject::connect(button, &QPushButton::clicked, this, [this, i] { buttonTapped(i); });
        m_buttonWidgets << button;
    }
    if (sideBySide)
        y += int(kButtonHeight) + 8;
    // The gap of 8 after the last row gives way to the padding. A title 22 high and one button: y
    // is 16 + 30 + 6 + 51 = 103, and the height 111.
    const float height = float(y) + kPadding - 8;
    const CGRect b = window->bounds();
    box->setFrame(CGRectMake((b.size.width - kBoxWidth) / 2, (b.size.height - height) / 2, kBoxWidth, height));
    m_overlay->addSubview(box);
    window->addSubview(m_overlay);
    // Typing no longer reaches the screen behind.
    m_opener.take();
    // The focus moves only after m_opener has noted who held it; the other way round, the overlay
    // itself would be noted.
    m_overlay->setFocus(Qt::OtherFocusReason);
    shown << this;
}

bool AlertView::answerKey(int key)
{
    if (!m_overlay)
        return false;
    // An unset m_escapeIndex does not equal kNoButton, so this branch runs only when that value
    // was set on purpose. No button counts as clicked.
    if (key == Qt::Key_Escape && m_escapeIndex == kNoButton) {
        m_overlay->hide();
        if (m_delegate)
            m_delegate->alertViewCancel(this);
        finish(kNoButton);
        return true;
    }
    int index = -1;
    // Without buttons this gives -1, which the range check below turns into false.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        index = int(m_buttons.size()) - 1;
    else if (key == Qt::Key_Escape)
        index = m_escapeIndex ? *m_escapeIndex : m_cancelIndex >= 0 ? m_cancelIndex : m_buttons.size() == 1 ? 0 : -1;
    if (index < 0 || index >= m_buttons.size())
        return false;
    buttonTapped(index);
    return true;
}

void AlertView::buttonTapped(int index)
{
    if (!m_overlay)
        return;
    // The buttons go before the delegate runs, so a second click cannot answer
    // twice; the focus is back where it was for whatever the answer opens.
    m_overlay->hide();
    m_opener.restore();
    if (m_delegate)
        m_delegate->clickedButtonAtIndex(this, index);
    finish(index);
}

void AlertView::dismissWithClickedButtonIndex(int index, bool)
{
    if (m_overlay)
        finish(index);
}

// The last steps of every answer. The alert leaves the list and m_overlay is cleared before
// didDismissWithButtonIndex, so the delegate finds it no longer visible there and can show
// another.
void AlertView::finish(int index)
{
    m_opener.restore();
    if (m_delegate)
        m_delegate->willDismissWithButtonIndex(this, index);
    shown.removeAll(this);
    // Tested again because the delegate's calls before this may already have ended the overlay.
    if (m_overlay)
        m_overlay->deleteLater();
    m_overlay = nullptr;
    if (m_delegate)
        m_delegate->didDismissWithButtonIndex(this, index);
    // Deleted later, as a click arrives here from inside the button's own signal, and the delegate
    // has just been handed this pointer.
    deleteLater();
}

} // namespace tw
