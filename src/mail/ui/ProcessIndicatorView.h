#pragma once
// The busy overlay of the mail screens (and the home menu's mail print
// entry): a transparent sheet that covers the screen it is added to, so no
// tap reaches the screen below, with a rounded black box in its middle
// holding a spinner and a one-line message.
//
// Everything here runs on the main thread; a step that runs on a worker
// shows the overlay before it starts and hides it when its result is back.
#include "platform/ui/View.h"

#include <QString>

namespace tw {

class ActivityIndicatorView;
class Label;

class ProcessIndicatorView : public View {
    Q_OBJECT
public:
    // The overlay as its layout defines it: the message "Loading..." (in
    // the user's language), the spinner stopped.
    ProcessIndicatorView();

    View *containerView() const { return m_containerView; }
    Label *messageLabel() const { return m_messageLabel; }
    ActivityIndicatorView *indicatorView() const { return m_indicatorView; }
    // Kept for the screens that show the overlay; the view shows the label's text.
    QString message() const { return m_message; }
    void setMessage(const QString &message) { m_message = message; }

    void messageSetting(const QString &text);
    void startAnimating();
    void stopAnimating();

    // Covers host (sized to its bounds, in front of its subviews) and spins;
    // hide() stops the spinner and takes the overlay off again.
    void showIn(View *host);
    void hide();
    bool isShown() const { return superview() != nullptr; }

    // Taps on the sheet stop here: the screen below waits for the step.
    void touchesBegan(const TouchSet &) override {}
    void touchesMoved(const TouchSet &) override {}
    void touchesEnded(const TouchSet &) override {}
    void touchesCancelled(const TouchSet &) override {}

private:
    View *m_containerView;
    Label *m_messageLabel;
    ActivityIndicatorView *m_indicatorView;
    QString m_message;
};

} // namespace tw
