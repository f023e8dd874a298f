#pragma once
// An alert over the whole window: a title, a message and buttons (the
// cancel button first, then the others). show() returns at once; a button
// tells the delegate its index (0 the cancel button when there is one),
// then the alert goes. While it shows, nothing else in the window takes a
// click, and it holds the keyboard focus; the control that had the focus
// before gets it back as the alert goes.
#include "platform/ui/KeyFocus.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <QStringList>

#include <optional>

class QAbstractButton;

namespace tw {

class AlertView;

class AlertViewDelegate {
public:
    virtual ~AlertViewDelegate() = default;
    virtual void clickedButtonAtIndex(AlertView *, int) {}
    virtual void willDismissWithButtonIndex(AlertView *, int) {}
    virtual void didDismissWithButtonIndex(AlertView *, int) {}
    virtual void alertViewCancel(AlertView *) {}
};

class AlertView : public QObject {
    Q_OBJECT
public:
    AlertView(const QString &title, const QString &message, AlertViewDelegate *delegate, const QString &cancelButtonTitle,
              const QStringList &otherButtonTitles = {});
    ~AlertView() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    AlertViewDelegate *delegate() const { return m_delegate; }
    void setDelegate(AlertViewDelegate *delegate) { m_delegate = delegate; }
    QString buttonTitleAtIndex(int index) const { return m_buttons.value(index); }
    int numberOfButtons() const { return int(m_buttons.size()); }
    int cancelButtonIndex() const { return m_cancelIndex; }
    bool isVisible() const { return m_overlay != nullptr; }

    // Shows the alert in the key window; the alert deletes itself once a
    // button has been answered (or on dismiss), like the platform's alerts
    // that the caller releases right after showing them.
    void show();
    // Dismisses as if the button had been tapped, without clickedButtonAtIndex.
    void dismissWithClickedButtonIndex(int index, bool animated);
    // A key of a desktop keyboard, as its button's tap: Return the last
    // button (the one the alert leads to), Escape the escape button. False
    // for other keys.
    bool answerKey(int key);
    // The button Escape taps: by default the cancel button (the only button
    // when there is no cancel button). kNoButton: Escape closes the alert
    // with no answer (the delegate hears alertViewCancel, then the dismiss
    // calls with kNoButton), for a question whose cancel button destroys work.
    static constexpr int kNoButton = -1;
    void setEscapeButtonIndex(int index) { m_escapeIndex = index; }
    // Whether layer, a view of the window, is the alert's.
    bool isShownIn(const QWidget *layer) const { return layer && layer == m_overlay; }

    // The alerts on show, oldest first.
    static QList<AlertView *> visibleAlerts();
    // The button showing index (tests and the gallery).
    QAbstractButton *buttonAtIndex(int index) const;

private:
    void buttonTapped(int index);
    void finish(int index);

    QString m_title, m_message;
    AlertViewDelegate *m_delegate;
    QStringList m_buttons;
    int m_cancelIndex = -1;
    std::optional<int> m_escapeIndex;
    int m_tag = 0;
    QPointer<View> m_overlay;
    QList<QAbstractButton *> m_buttonWidgets;
    FocusReturn m_opener;
};

} // namespace tw
