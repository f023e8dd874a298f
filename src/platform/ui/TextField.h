/*
 * Declares the single-line and multi-line text entry views with their option enums and delegate
 * interfaces. Both views own a Qt editor as a child and hold the text there, not in a member, so
 * text() reads what is on screen. Options Qt has no matching value for stay in members beside it.
 * Delegates are plain pointers that the views call but never delete.
 */
#pragma once
// Text entry. The keyboard type becomes what the field accepts (digits for
// the number pad, and so on); the return key ends editing through the
// delegate, and is ignored on an empty field when the return key is enabled
// automatically. Autocorrection and capitalisation have no desktop meaning
// and are only kept.
#include "platform/graphics/StringDrawing.h"
#include "platform/graphics/UIFont.h"
#include "platform/ui/Controls.h"

class QLineEdit;
class QPlainTextEdit;

namespace tw {

class TextField;
class TextView;

// acceptedPattern turns these into the allowed characters. ASCIICapable, URL and EmailAddress
// share one pattern, while Default and NumbersAndPunctuation leave typing unrestricted. A value
// added here without a case there would be unrestricted too.
enum class UIKeyboardType {
    Default,
    ASCIICapable,
    NumbersAndPunctuation,
    URL,
    NumberPad,
    PhonePad,
    NamePhonePad,
    EmailAddress,
    DecimalPad,
};
enum class UIReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
// None draws no box and lets the text use the full width. The others share a white box and the
// same inset: Line has a black outline, Bezel a grey one, and RoundedRect a grey one with round
// corners.
enum class UITextBorderStyle { None, Line, Bezel, RoundedRect };
enum class UITextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class UITextAutocorrectionType { Default, No, Yes };
enum class UITextAutocapitalizationType { None, Words, Sentences, AllCharacters };

// The questions answer true and the notices do nothing by default, so a delegate overrides just
// what it cares about. Calls come synchronously from inside the field's focus and key handling.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField *) { return true; }
    virtual void textFieldDidBeginEditing(TextField *) {}
    virtual bool textFieldShouldEndEditing(TextField *) { return true; }
    virtual void textFieldDidEndEditing(TextField *) {}
    virtual bool textFieldShouldClear(TextField *) { return true; }
    virtual bool textFieldShouldReturn(TextField *) { return true; }
};

// Editing runs from beginEditing to endEditing, whether started by code or by the user's focus.
// Both private steps change m_editing before they call out, so a delegate asking isEditing()
// already gets the new answer.
class TextField : public Control {
    Q_OBJECT
public:
    explicit TextField(CGRect frame = CGRectZero);

    QString text() const;
    void setText(const QString &text);
    QString placeholder() const;
    void setPlaceholder(const QString &placeholder);
    UIFont font() const { return m_font; }
    void setFont(const UIFont &font);
    void setTextColor(const QColor &color);
    void setTextAlignment(UITextAlignment alignment);
    UITextBorderStyle borderStyle() const { return m_border; }
    void setBorderStyle(UITextBorderStyle style);
    bool isSecureTextEntry() const { return m_secure; }
    void setSecureTextEntry(bool secure);
    UIKeyboardType keyboardType() const { return m_keyboard; }
    void setKeyboardType(UIKeyboardType type);
    UIReturnKeyType returnKeyType() const { return m_returnKey; }
    void setReturnKeyType(UIReturnKeyType type) { m_returnKey = type; }
    bool enablesReturnKeyAutomatically() const { return m_autoReturn; }
    void setEnablesReturnKeyAutomatically(bool on) { m_autoReturn = on; }
    bool clearsOnBeginEditing() const { return m_clearsOnBegin; }
    void setClearsOnBeginEditing(bool on) { m_clearsOnBegin = on; }
    void setClearButtonMode(UITextFieldViewMode mode);
    void setAutocorrectionType(UITextAutocorrectionType type) { m_autocorrection = type; }
    void setAutocapitalizationType(UITextAutocapitalizationType type) { m_autocapitalization = type; }
    void setAdjustsFontSizeToFitWidth(bool on) { m_adjustsFont = on; }
    void setMinimumFontSize(float size) { m_minimumFontSize = size; }
    void setEnabled(bool enabled);

    TextFieldDelegate *delegate() const { return m_delegate; }
    // The delegate must outlive the field or be reset to null first, since the pointer is used at
    // later focus changes and key presses.
    void setDelegate(TextFieldDelegate *delegate) { m_delegate = delegate; }

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    bool isEditing() const { return m_editing; }
    // The line belongs to the field and is deleted with it. Changes made directly on it bypass the
    // members here: a different echo mode, for instance, leaves isSecureTextEntry() unchanged.
    QLineEdit *lineEdit() const { return m_edit; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void beginEditing();
    void endEditing();
    void returnPressed();

    // Declared first, and so created before the other members receive their defaults.
    QLineEdit *m_edit;
    // Kept because the line stores a QFont, from which font() could not return the UIFont it was
    // given.
    UIFont m_font = UIFont::systemFontOfSize(17);
    // Read by both resizeEvent and paintEvent; setBorderStyle refreshes the two together so that
    // inset and outline agree.
    UITextBorderStyle m_border = UITextBorderStyle::None;
    bool m_secure = false;
    UIKeyboardType m_keyboard = UIKeyboardType::Default;
    UIReturnKeyType m_returnKey = UIReturnKeyType::Default;
    UITextAutocorrectionType m_autocorrection = UITextAutocorrectionType::Default;
    UITextAutocapitalizationType m_autocapitalization = UITextAutocapitalizationType::Sentences;
    bool m_autoReturn = false;
    bool m_clearsOnBegin = false;
    bool m_adjustsFont = false;
    float m_minimumFontSize = 0;
    // The field's own record of editing, apart from Qt's focus. The two can differ for a moment,
    // as in resignFirstResponder, and the flag decides whether a focus event still has work to do.
    bool m_editing = false;
    TextFieldDelegate *m_delegate = nullptr;
};

// Notices only, so unlike a text field's delegate it cannot refuse a change of focus. The begin
// and end calls come while the view is editable.
class TextViewDelegate {
public:
    virtual ~TextViewDelegate() = default;
    virtual void textViewDidBeginEditing(TextView *) {}
    virtual void textViewDidChange(TextView *) {}
    virtual void textViewDidEndEditing(TextView *) {}
};

// Taking and giving up the focus always report success here, as there is no delegate to ask and no
// disabled check.
class TextView : public View {
    Q_OBJECT
public:
    explicit TextView(CGRect frame = CGRectZero);
    QString text() const;
    void setText(const QString &text);
    UIFont font() const { return m_font; }
    void setFont(const UIFont &font);
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable);
    void flashScrollIndicators() {}
    // Takes a character position, clamped to the text, and moves the caret there as the means of
    // scrolling.
    void scrollRangeToVisible(int location);
    TextViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(TextViewDelegate *delegate) { m_delegate = delegate; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    QPlainTextEdit *textEdit() const { return m_edit; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPlainTextEdit *m_edit;
    UIFont m_font = UIFont::systemFontOfSize(17);
    // Mirrors the editor's read-only state, inverted; the event filter reads it to decide whether
    // focus changes concern the delegate.
    bool m_editable = true;
    TextViewDelegate *m_delegate = nullptr;
};

} // namespace tw
