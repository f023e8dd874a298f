/*
 * Wraps Qt's own editors in the UIKit-style TextField and TextView, each holding one child widget
 * that takes the typing. Setters forward to that child and keep a copy of what Qt cannot hand back
 * in the same form. Focus is the driving signal: an event filter on the child sees it come and go
 * and turns that into delegate calls. TextField also tracks an editing flag, so a focus change by
 * code and one by the user end in the same begin and end steps, and sends control events
 * alongside. TextView has no such flag and reports straight from the focus events.
 */
#include "platform/ui/TextField.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QTextBlock>
#include <QTextCursor>

namespace tw {

namespace {

// What each keyboard lets the user type.
QString acceptedPattern(UIKeyboardType type)
{
    switch (type) {
    case UIKeyboardType::NumberPad:
        return QStringLiteral("[0-9]*");
    case UIKeyboardType::DecimalPad:
        // At most one separator, point or comma, with digits optional on either side: "3.14", ",5"
        // and "7." pass, while "1.2.3" is refused at the second point.
        return QStringLiteral("[0-9]*[.,]?[0-9]*");
    case UIKeyboardType::PhonePad:
        return QStringLiteral("[0-9+*#]*");
    case UIKeyboardType::NamePhonePad:
        return QStringLiteral("[^\\n]*");
    case UIKeyboardType::ASCIICapable:
    case UIKeyboardType::URL:
    case UIKeyboardType::EmailAddress:
        return QStringLiteral("[\\x20-\\x7e]*");
    case UIKeyboardType::NumbersAndPunctuation:
    case UIKeyboardType::Default:
        // These two break out to the null string below, which setKeyboardType reads as no
        // restriction.
        break;
    }
    return {};
}

Qt::Alignment qtAlignment(UITextAlignment alignment)
{
    switch (alignment) {
    case UITextAlignment::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case UITextAlignment::Right:
        return Qt::AlignRight | Qt::AlignVCenter;
    case UITextAlignment::Left:
        break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

// The member defaults are set before this body runs, so m_font already holds its 17 point font
// when the line takes it.
TextField::TextField(CGRect frame) : Control(frame), m_edit(new QLineEdit(this))
{
    // The line inside takes the focus and the typing.
    setFocusPolicy(Qt::NoFocus);
    m_edit->setFrame(false);
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    // A transparent line lets the box drawn by TextField::paintEvent show through; an opaque one
    // would cover most of it.
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
    m_edit->installEventFilter(this);
    m_edit->setFont(widgetFont(m_font));
    // textEdited fires for the user's typing and not for setText, so code that fills the field
    // does not trigger EditingChanged.
    QObject::connect(m_edit, &QLineEdit::textEdited, this, [this] { sendActionsForControlEvents(UIControlEventEditingChanged); });
    QObject::connect(m_edit, &QLineEdit::returnPressed, this, [this] { returnPressed(); });
    // Also gives the line its first geometry, through resizeEvent, without waiting for Qt to send
    // a resize.
    setBorderStyle(UITextBorderStyle::None);
}

QString TextField::text() const { return m_edit->text(); }
void TextField::setText(const QString &text) { m_edit->setText(text); }
QString TextField::placeholder() const { return m_edit->placeholderText(); }
void TextField::setPlaceholder(const QString &placeholder) { m_edit->setPlaceholderText(placeholder); }

void TextField::setFont(const UIFont &font)
{
    m_font = font;
    m_edit->setFont(widgetFont(font));
}

void TextField::setTextColor(const QColor &color)
{
    // Works on a copy of the line's palette, so the roles other than Text keep their colours.
    QPalette palette = m_edit->palette();
    palette.setColor(QPalette::Text, color);
    m_edit->setPalette(palette);
}

void TextField::setTextAlignment(UITextAlignment alignment) { m_edit->setAlignment(qtAlignment(alignment)); }

void TextField::setBorderStyle(UITextBorderStyle style)
{
    m_border = style;
    // The inset depends on the border, so the line is placed again although the size is unchanged.
    // The null event tells resizeEvent to skip the base class.
    resizeEvent(nullptr);
    update();
}

void TextField::setSecureTextEntry(bool secure)
{
    m_secure = secure;
    m_edit->setEchoMode(secure ? QLineEdit::Password : QLineEdit::Normal);
}

void TextField::setKeyboardType(UIKeyboardType type)
{
    m_keyboard = type;
    const QString pattern = acceptedPattern(type);
    // setValidator does not delete the previous validator, which would stay behind as a child of
    // the line until the field goes. Deleting null is harmless, so the first call needs no check.
    delete m_edit->validator();
    m_edit->setValidator(pattern.isEmpty() ? nullptr : new QRegularExpressionValidator(QRegularExpression(pattern), m_edit));
}

void TextField::setClearButtonMode(UITextFieldViewMode mode)
{
    // The button is simply on for every mode but Never; the field does not switch it as editing
    // begins and ends.
    m_edit->setClearButtonEnabled(mode != UITextFieldViewMode::Never);
}

void TextField::setEnabled(bool enabled)
{
    Control::setEnabled(enabled);
    m_edit->setEnabled(enabled);
}

// Returns false when the field is disabled or the delegate refuses, leaving the focus where it
// was.
bool TextField::becomeFirstResponder()
{
    if (!isEnabled() || (m_delegate && !m_delegate->textFieldShouldBeginEditing(this)))
        return false;
    m_edit->setFocus(Qt::OtherFocusReason);
    // Setting the focus can already have begun editing through eventFilter. When no focus event
    // arrived, for example because the window is not active, editing begins here instead.
    if (!m_editing)
        beginEditing();
    return true;
}

bool TextField::resignFirstResponder()
{
    if (!m_editing)
        return true;
    if (m_delegate && !m_delegate->textFieldShouldEndEditing(this))
        return false;
    // Editing ends before the focus is cleared: the FocusOut that follows then finds m_editing
    // false, and the delegate hears of the end once.
    endEditing();
    m_edit->clearFocus();
    return true;
}

bool TextField::isFirstResponder() const { return m_editing; }

// Has no guard of its own, so callers check m_editing first. The text is cleared before the
// delegate and the actions run, so both see the empty field.
void TextField::beginEditing()
{
    m_editing = true;
    if (m_clearsOnBegin)
        m_edit->clear();
    if (m_delegate)
        m_delegate->textFieldDidBeginEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidBegin);
}

void TextField::endEditing()
{
    if (!m_editing)
        return;
    m_editing = false;
    if (m_delegate)
        m_delegate->textFieldDidEndEditing(this);
    sendActionsForControlEvents(UIControlEventEditingDidEnd);
}

// Does not end editing itself: the delegate may call resignFirstResponder from
// textFieldShouldReturn. Answering false there also holds back the EditingDidEndOnExit action.
void TextField::returnPressed()
{
    if (m_autoReturn && m_edit->text().isEmpty())
        return;
    if (m_delegate && !m_delegate->textFieldShouldReturn(this))
        return;
    sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}

// Catches focus that arrives by click or Tab, without becomeFirstResponder. A refusal drops the
// focus and returns true, so the line never handles the event. A FocusOut ends editing without
// asking textFieldShouldEndEditing; that question belongs to resignFirstResponder.
bool TextField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn && !m_editing) {
            if (m_delegate && !m_delegate->textFieldShouldBeginEditing(this)) {
                m_edit->clearFocus();
                return true;
            }
            beginEditing();
        } else if (event->type() == QEvent::FocusOut && m_editing) {
            endEditing();
        }
    }
    return Control::eventFilter(watched, event);
}

void TextField::resizeEvent(QResizeEvent *event)
{
    if (event)
        Control::resizeEvent(event);
    const int inset = m_border == UITextBorderStyle::None ? 0 : 6;
    m_edit->setGeometry(rect().adjusted(inset, 1, -inset, -1));
}

void TextField::paintEvent(QPaintEvent *event)
{
    Control::paintEvent(event);
    if (m_border == UITextBorderStyle::None)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, the one-pixel pen runs along pixel centres and the outline stays sharp and
    // inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Qt::white);
    p.setPen(m_border == UITextBorderStyle::Line ? QColor(Qt::black) : QColor(150, 150, 150));
    if (m_border == UITextBorderStyle::RoundedRect)
        p.drawRoundedRect(r, 7, 7);
    else
        p.drawRect(r);
}

TextView::TextView(CGRect frame) : View(frame), m_edit(new QPlainTextEdit(this))
{
    m_edit->setFrameShape(QFrame::NoFrame);
    m_edit->setFont(widgetFont(m_font));
    // Qt may hold back the resize event of a widget not yet shown, so the editor is sized here as
    // well.
    m_edit->setGeometry(rect());
    // Plain text, as every other field: Tab moves on rather than typing a tab.
    m_edit->setTabChangesFocus(true);
    m_edit->installEventFilter(this);
    // The focus test keeps setText on an unfocused view from reaching the delegate as if the user
    // had typed.
    QObject::connect(m_edit, &QPlainTextEdit::textChanged, this, [this] {
        if (m_delegate && m_edit->hasFocus())
            m_delegate->textViewDidChange(this);
    });
}

QString TextView::text() const { return m_edit->toPlainText(); }
void TextView::setText(const QString &text) { m_edit->setPlainText(text); }

void TextView::setFont(const UIFont &font)
{
    m_font = font;
    m_edit->setFont(widgetFont(font));
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    m_edit->setReadOnly(!editable);
}

void TextView::scrollRangeToVisible(int location)
{
    QTextCursor cursor(m_edit->document());
    // The count includes the closing paragraph mark, so the last valid position is one less: "abc"
    // counts 4 and a location of 10 becomes 3. An empty document counts 1, which leaves 0. Setting
    // the cursor moves the user's own caret and drops any selection.
    cursor.setPosition(std::clamp(location, 0, m_edit->document()->characterCount() - 1));
    m_edit->setTextCursor(cursor);
    m_edit->ensureCursorVisible();
}

bool TextView::becomeFirstResponder()
{
    m_edit->setFocus(Qt::OtherFocusReason);
    return true;
}

bool TextView::resignFirstResponder()
{
    m_edit->clearFocus();
    return true;
}

bool TextView::eventFilter(QObject *watched, QEvent *event)
{
    // A read-only view can still take the focus, for selecting and copying, but reports neither a
    // beginning nor an end of editing.
    if (watched == m_edit && m_delegate && m_editable) {
        if (event->type() == QEvent::FocusIn)
            m_delegate->textViewDidBeginEditing(this);
        else if (event->type() == QEvent::FocusOut)
            m_delegate->textViewDidEndEditing(this);
    }
    return View::eventFilter(watched, event);
}

void TextView::resizeEvent(QResizeEvent *event)
{
    View::resizeEvent(event);
    m_edit->setGeometry(rect());
}

} // namespace tw
