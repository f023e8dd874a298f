/*
 * Turns single key presses into a four-digit code and acts on the verdict for it. KeystrokeFilter
 * sits on the field's line edit and calls keystroke(), which lets PasscodeEntry count the digits
 * and shows them as dots in the boxes; the fourth digit leads to complete(), where applyPasscode()
 * decides. The digits being typed collect in m_entry, and the field itself is only given empty
 * text. setMode() has to come before the view loads, since the message and title are taken from
 * m_mode then.
 */
#include "shell/PassCodeViewContorller.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "shell/ShellKeys.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>

namespace tw {

namespace {

constexpr float kBlockWidth = 320;

struct ModeTexts {
    const char *title, *message;
};
const ModeTexts kModes[] = {
    {"Enter New Passcode", "Enter a Restrictions Passcode"},
    {"Verify Passcode", "Re-enter a Restrictions Passcode"},
    {"Enter Passcode", "Enter a Restrictions Passcode"},
    {"Turn off Passcode", "Enter a Restrictions Passcode"},
};

// A mode outside 0 to 3 gets the texts of mode 0, so the table is never read past its end:
// textsOf(7) is kModes[0]. applyPasscode() is stricter and fails such a mode.
const ModeTexts &textsOf(int mode) { return kModes[mode >= 0 && mode <= 3 ? mode : 0]; }

// Lets one key press through as one keystroke of the screen and drops every
// other way text could reach the field.
class KeystrokeFilter : public QObject {
public:
    KeystrokeFilter(PassCodeViewContorller *screen, QObject *parent) : QObject(parent), m_screen(screen) {}

protected:
    // Returning true ends the event here, before the line edit sees it; false lets it through. A
    // left click still passes, so the field can take the focus by mouse.
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
            return keyPress(static_cast<QKeyEvent *>(event));
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            // The middle button pastes the X selection.
            return static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton;
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::InputMethod:
            return true;
        default:
            return false;
        }
    }

private:
    bool keyPress(QKeyEvent *key)
    {
        // Escape and Return go on to the screen (Cancel, nothing).
        if (key->key() == Qt::Key_Escape || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return false;
        // The empty string is the sign for a deletion in keystroke(), which is why a key without
        // text must not be passed on below. Digits of the numeric keypad get through, as
        // KeypadModifier is not among the modifiers refused; letters do too and are ignored by
        // PasscodeEntry.
        if (key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete)
            m_screen->keystroke(QString());
        else if (!key->text().isEmpty() && !key->matches(QKeySequence::Paste) &&
                 !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            m_screen->keystroke(key->text()); // a key without text (Shift, arrows) is not a deletion
        return true;
    }

    PassCodeViewContorller *m_screen;
};

} // namespace

PassCodeViewContorller::PassCodeViewContorller(UserDefaults &defaults) : m_defaults(defaults) {}

void PassCodeViewContorller::present(ViewController &presenter, int mode, UserDefaults &defaults)
{
    auto screen = std::make_shared<PassCodeViewContorller>(defaults);
    screen->setMode(mode);
    auto nav = std::make_shared<NavigationController>(screen);
    nav->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
    nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
    presenter.presentViewController(nav, true);
}

bool PassCodeViewContorller::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void PassCodeViewContorller::loadView()
{
    const bool pad = Device::isPad();
    auto *root = new View(Device::applicationFrame());
    root->setBackgroundColor(pad ? QColor(220, 220, 224) : QColor(197, 204, 212));
    root->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    // Centres the fixed 320-point block on pad: a sheet 540 wide gives (540 - 320) / 2 = 110. A
    // narrower root would give a negative margin, which is held at 0.
    const float left = pad ? std::max(0.0f, (root->bounds().size.width - kBlockWidth) / 2) : 0;
    auto *block = new View(CGRectMake(left, 0, kBlockWidth, root->bounds().size.height));
    block->setAutoresizingMask(UIViewAutoresizingFlexibleLeftMargin | UIViewAutoresizingFlexibleRightMargin |
                               UIViewAutoresizingFlexibleHeight);
    root->addSubview(block);

    const auto line = [block](float y, const QColor &colour) {
        auto *label = new Label(CGRectMake(0, y, kBlockWidth, 20));
        label->setTextAlignment(UITextAlignment::Center);
        label->setTextColor(colour);
        label->setShadowColor(Qt::white);
        label->setShadowOffset(CGSizeMake(0, 1));
        block->addSubview(label);
        return label;
    };
    m_messageLabel = line(40, QColor::fromRgbF(0, 0, 0.3f));
    m_messageLabel->setText(localizedString(QString::fromLatin1(textsOf(m_mode).message)));
    for (int i = 0; i < 4; ++i) {
        // The boxes start at 17, 91, 165 and 239, and the last ends at 303, which leaves the same
        // 17 on the right; the field below spans the same 286.
        auto *box = new Button(UIButtonType::Custom, CGRectMake(17 + 74 * i, 80, 64, 64));
        box->setBackgroundColor(Qt::white);
        box->setFont(UIFont::boldSystemFontOfSize(32));
        box->setTitleColor(Qt::black, UIControlStateNormal);
        box->setAccessibleName(QStringLiteral("box %1").arg(i + 1));
        // A tap on a box brings the keyboard back to the field.
        box->addTarget([this](Control *) { m_passCodeField->becomeFirstResponder(); }, UIControlEventTouchUpInside);
        block->addSubview(box);
        m_passCode.append(box);
    }
    m_errorLabel = line(160, Qt::red);

    m_passCodeField = new TextField(CGRectMake(17, 200, 286, 31));
    m_passCodeField->setKeyboardType(UIKeyboardType::NumberPad);
    m_passCodeField->setClearsOnBeginEditing(true);
    m_passCodeField->setReturnKeyType(UIReturnKeyType::Go);
    m_passCodeField->setSecureTextEntry(true);
    m_passCodeField->lineEdit()->setContextMenuPolicy(Qt::NoContextMenu);
    m_passCodeField->lineEdit()->setAcceptDrops(false);
    // The field owns the filter, so the filter goes when the field does. It keeps a bare pointer
    // to the screen, which therefore has to outlive the field's events.
    m_passCodeField->lineEdit()->installEventFilter(new KeystrokeFilter(this, m_passCodeField));
    if (pad) {
        // Near the bottom of the sheet, where the keyboard would be.
        m_passCodeField->setFrame(CGRectMake(17, root->bounds().size.height - 20 - 31, 286, 31));
        m_passCodeField->setAutoresizingMask(UIViewAutoresizingFlexibleTopMargin);
    }
    block->addSubview(m_passCodeField);

    navigationItem().setRightBarButtonItem(std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Cancel")),
                                                                           UIBarButtonItemStyle::Done, [this] { doCancel(); }));
    setView(root);
}

// Runs on every appearance, so coming back from the verify screen to the first one starts with an
// empty entry and not with the four dots of the code just typed.
void PassCodeViewContorller::viewWillAppear(bool)
{
    setTitle(localizedString(QString::fromLatin1(textsOf(m_mode).title)));
    clearField();
    m_passCodeField->becomeFirstResponder();
}

void PassCodeViewContorller::clearField()
{
    m_entry.clear();
    if (!m_passCodeField)
        return;
    m_passCodeField->setText(QString());
    for (Button *box : std::as_const(m_passCode))
        box->setTitle(QString(), UIControlStateNormal);
}

void PassCodeViewContorller::keystroke(const QString &replacement)
{
    // Read before the entry moves on, because the fourth digit sets the place back to 0. With
    // three boxes filled place is 3, the entry answers Complete and stands at 0, so the dot goes
    // into the last box and complete() runs.
    const int place = m_entry.place();
    switch (m_entry.keystroke(replacement)) {
    case PasscodeEntry::Step::Ignored:
        return;
    case PasscodeEntry::Step::Cleared:
        clearField();
        return;
    case PasscodeEntry::Step::Filled:
    case PasscodeEntry::Step::Complete:
        // The first digit of an entry removes the dots a completed one may have left, as
        // PasscodeEntry drops its old code at the same point.
        if (place == 0)
            for (Button *box : std::as_const(m_passCode))
                box->setTitle(QString(), UIControlStateNormal);
        m_passCode[place]->setTitle(QStringLiteral("●"), UIControlStateNormal);
        if (m_entry.place() == 0)
            complete(m_entry.code());
        return;
    }
}

void PassCodeViewContorller::complete(const QString &code)
{
    switch (applyPasscode(m_mode, code, m_verify, m_defaults)) {
    case PasscodeVerdict::Verify: {
        // Nothing is stored yet: the first code travels in m_verify of a second screen in mode 1,
        // and applyPasscode() stores it once it has been typed again.
        auto next = std::make_shared<PassCodeViewContorller>(m_defaults);
        next->setMode(1);
        next->setVerify(code);
        if (NavigationController *nav = navigationController())
            nav->pushViewController(next, true);
        return;
    }
    case PasscodeVerdict::Failed:
        m_errorLabel->setText(localizedString(QStringLiteral("Failed Passcode Attempt")));
        clearField();
        return;
    case PasscodeVerdict::Accepted:
        m_errorLabel->setText(QString());
        // Posted before the lock closes. PreferenceViewController answers by opening the
        // restrictions: on phone it pushes them under this modal stack, on pad it waits a second
        // for the sheet to go.
        NotificationCenter::defaultCenter().post(TidewrenRestrictionsNotification);
        closeLock();
        return;
    case PasscodeVerdict::Stored:
    case PasscodeVerdict::Removed:
        m_errorLabel->setText(QString());
        if (Device::isPad())
            NotificationCenter::defaultCenter().post(TidewrenRestrictionsReloadNotification);
        closeLock();
        return;
    }
}

// Leaves the stored passcode as it is and posts nothing, so no observer opens the restrictions.
void PassCodeViewContorller::doCancel() { closeLock(); }

// The lock screens' navigation controller goes, animated on phone.
void PassCodeViewContorller::closeLock()
{
    if (NavigationController *nav = navigationController())
        nav->dismissViewControllerAnimated(!Device::isPad());
}

} // namespace tw
