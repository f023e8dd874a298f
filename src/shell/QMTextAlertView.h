#pragma once
// The application's own alert for typing text: a title, a message, zero,
// one or two text fields and two buttons on a drawn blue panel over the
// dimmed window. show() fades it in and bounces the panel (82 %, full,
// 82 %, full, 0.08 s each), then puts the keyboard in the first field. A
// button calls the delegate once with its index (0 cancel, 1 other), then
// the alert removes itself. The delegate is held weakly: a delegate that
// has gone is not called. From its making to its end the alert turns with
// every turn of the window (UIApplicationDidChangeStatusBarOrientationNotification).
// On a desktop keyboard Return answers the other button and Escape the
// cancel button; from show() on the alert holds the keyboard focus, so
// typing never reaches the screen behind it, and what is typed before the
// first field has the keyboard goes into that field.
#include "platform/core/NotificationCenter.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <QVariant>

namespace tw {

class Button;
class Label;
class QMTextAlertView;
class TextField;

class QMTextAlertViewDelegate {
public:
    virtual ~QMTextAlertViewDelegate() = default;
    virtual void qMTextAlertView(QMTextAlertView *alert, int buttonIndex) = 0;
};

// The panel behind the controls: it draws the rounded body, its gloss and border.
class QMTextAlertContainerView : public View {
    Q_OBJECT
public:
    using View::View;
    void drawRect(CGContext &ctx, CGRect rect) override;
};

class QMTextAlertView : public View {
    Q_OBJECT
public:
    // delegate: a QObject that is a QMTextAlertViewDelegate (or null).
    // A count of 1 or 2 makes that many fields; any other none.
    QMTextAlertView(const QString &title, const QString &message, QObject *delegate, const QString &cancelButtonTitle,
                    const QString &otherButtonTitle, int textFieldCount);
    ~QMTextAlertView() override;

    void show();

    TextField *textField() const { return m_textField; }
    TextField *textField2() const { return m_textField2; }
    QObject *delegate() const { return m_delegate; }
    void setDelegate(QObject *delegate) { m_delegate = delegate; }
    QVariant userRef() const { return m_userRef; }
    void setUserRef(const QVariant &ref) { m_userRef = ref; }

    QMTextAlertContainerView *container() const { return m_container; }
    CGRect alertRect() const { return m_alertRect; }
    Button *buttonAtIndex(int index) const { return index == 0 ? m_cancel : index == 1 ? m_other : nullptr; }
    Label *titleLabel() const { return m_title; }
    Label *messageLabel() const { return m_message; }

    // Turns the alert to the status bar's orientation.
    void didRotate();
    void doButton(Button *button);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    CGRect makeControls(const QString &title, const QString &message, const QString &cancel, const QString &other);
    void bounce(double seconds, float scale, std::function<void()> next);

    TextField *m_textField = nullptr;
    TextField *m_textField2 = nullptr;
    CGRect m_alertRect;
    QPointer<QObject> m_delegate;
    QMTextAlertContainerView *m_container = nullptr;
    QVariant m_userRef;
    Label *m_title = nullptr;
    Label *m_message = nullptr;
    Button *m_cancel = nullptr;
    Button *m_other = nullptr;
    bool m_answered = false;
    NotificationCenter::Token m_turns;
};

} // namespace tw
