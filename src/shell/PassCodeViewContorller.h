#pragma once
// The passcode screen of the restrictions lock: four boxes filled one digit
// per keystroke, in one of four modes (0 new passcode, 1 verify it, 2 open
// the restrictions, 3 turn the lock off). It lives in a navigation
// controller presented modally; success posts the mode's notification and
// closes the lock screens, a failure says so and starts the entry again, as
// often as the user likes.
//
// The keystrokes reach the hidden-in-plain-sight field: one digit per key
// press, a deletion clears every box, and everything else (letters, pastes
// by key, menu or middle button, drops, input methods) is dropped.
#include "platform/core/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "shell/Passcode.h"

namespace tw {

class Button;
class Label;
class TextField;

class PassCodeViewContorller : public ViewController {
    Q_OBJECT
public:
    explicit PassCodeViewContorller(UserDefaults &defaults = UserDefaults::standard());

    // Presents a passcode screen of mode from presenter, in its own navigation controller.
    static void present(ViewController &presenter, int mode, UserDefaults &defaults);

    int mode() const { return m_mode; }
    void setMode(int mode) { m_mode = mode; }
    QString verify() const { return m_verify; }
    void setVerify(const QString &code) { m_verify = code; }

    // The screen's parts, for the gallery and tests.
    TextField *passCodeField() const { return m_passCodeField; }
    Label *errorLabel() const { return m_errorLabel; }
    int place() const { return m_entry.place(); }

    // Empties the field and the four boxes.
    void clearField();
    void doCancel();
    // One keystroke's text: a digit, or empty for a deletion.
    void keystroke(const QString &replacement);

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    void complete(const QString &code);
    void closeLock();

    UserDefaults &m_defaults;
    int m_mode = 0;
    QString m_verify;
    PasscodeEntry m_entry;
    QList<Button *> m_passCode;
    TextField *m_passCodeField = nullptr;
    Label *m_messageLabel = nullptr;
    Label *m_errorLabel = nullptr;
};

} // namespace tw
