/*
 * Drives the printer form through a working copy, m_form, that sits between the controls, the
 * printer's answers and the saved record. readControls() copies the switches and the port into it,
 * applyPrinterInformation() merges an answer into it, showForm() writes it back to the controls,
 * and addPrinter() or updatePrinter() turns it into a record for the store. The order of these
 * calls matters, because both saving methods read the controls again first. Off the iPad, child
 * screens make the form disappear and reappear, so m_PDLDone and m_bonjourAction tell the view
 * callbacks when not to save or reset it. Questions to the printer are asynchronous, and their
 * callbacks carry on where the button press left off.
 */
#include "printdialog/PrinterInfoViewController.h"

#include "engine/job/PrinterKind.h"
#include "engine/query/oKarunInformation.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/graphics/UIColor.h"
#include "platform/ui/KeyFocus.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Window.h"
#include "printdialog/AdvancedSettingViewController.h"
#include "printdialog/FormControls.h"
#include "printdialog/PrinterDiscoverViewController.h"
#include "printdialog/PrinterLanguage.h"
#include "printdialog/PrinterLanguageListController.h"
#include "printdialog/PrinterSetupNotifications.h"
#include "printdialog/SuppliesView.h"

#include <QLineEdit>

namespace tw {

namespace {

// Rows of the form, top to bottom; the Bonjour and display-name rows share the first.
constexpr float kRow[] = {8, 46, 84, 122, 160, 198, 236, 274, 312};
// Labels end at x = 10 + 95 = 105, 5 points before the fields, which run from 110 to 310.
constexpr float kLabelX = 10, kLabelWidth = 95, kFieldX = 110, kFieldWidth = 200, kRowHeight = 31;

QString actionTitle(PrinterInfoViewController::Action action)
{
    switch (action) {
    case PrinterInfoViewController::Action::Check:
        return localizedString("PrinterInfo_Check");
    case PrinterInfoViewController::Action::Add:
        return localizedString("PrinterInfo_Add");
    case PrinterInfoViewController::Action::Update:
        return localizedString("PrinterInfo_Update");
    }
    return {};
}

// A button keeps one title per state, so a title set only for the normal state could leave an old
// one showing once the button is disabled or pressed. This form changes titles and the enabled
// state together in many places.
void setTitleForAllStates(Button *button, const QString &title)
{
    for (unsigned state : {UIControlStateNormal, UIControlStateHighlighted, UIControlStateDisabled})
        button->setTitle(title, state);
}

} // namespace

// Notifications are broadcast to every observer. bonjourSelect() and advancedDone() therefore
// compare the sender with the screen this form opened, so that another form's child screen does
// not change this one.
PrinterInfoViewController::PrinterInfoViewController(UserDefaults &defaults) : m_store(defaults)
{
    auto &center = NotificationCenter::defaultCenter();
    m_bonjourToken = center.addObserver(TidewrenBonjourSelect, [this](const Notification &n) { bonjourSelect(n); });
    m_advancedToken = center.addObserver(TidewrenAdvancedDone, [this](const Notification &n) { advancedDone(n); });
    m_modelToken = center.addObserver(TidewrenModelSelect, [this](const Notification &n) { modelSelect(n); });
}

PrinterInfoViewController::~PrinterInfoViewController()
{
    // An alert still on screen can outlive the form, and its answer would then call a deleted
    // delegate.
    for (AlertView *alert : AlertView::visibleAlerts()) {
        if (alert->delegate() == this)
            alert->setDelegate(nullptr);
    }
    // The cover is a subview of the window, not of this form's view, so it does not go away with
    // the form. The QPointer is null if the window has already destroyed it, and deleting null
    // does nothing.
    delete m_cover;
}

bool PrinterInfoViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void PrinterInfoViewController::loadView()
{
    auto *view = new View(Device::applicationFrame());
    view->setBackgroundColor(formBackgroundColor());
    setView(view);
    buildControls(view);
}

Label *PrinterInfoViewController::addLabel(View *view, const QString &key, CGRect frame)
{
    Label *label = newFormLabel(key, frame);
    view->addSubview(label);
    return label;
}

// An empty key leaves the button untitled. The language button is made this way, as showForm()
// gives it its title from the current language.
Button *PrinterInfoViewController::addButton(View *view, const QString &key, CGRect frame, std::function<void()> action)
{
    auto *button = new Button(UIButtonType::RoundedRect, frame);
    if (!key.isEmpty())
        setTitleForAllStates(button, localizedString(key));
    button->addTarget([action = std::move(action)](Control *) { action(); }, UIControlEventTouchUpInside);
    view->addSubview(button);
    return button;
}

// Creates the controls once; refresh() later only shows, hides, moves and fills them. Row 0 holds
// two overlapping pairs, the Bonjour button and the display name with their labels, and refresh()
// decides which of them is seen there.
void PrinterInfoViewController::buildControls(View *view)
{
    const auto labelAt = [](int row) { return CGRectMake(kLabelX, kRow[row], kLabelWidth, kRowHeight); };
    const auto fieldAt = [](int row) { return CGRectMake(kFieldX, kRow[row], kFieldWidth, kRowHeight); };

    m_bonjourLabel = addLabel(view, "PrinterInfo_Bonjour", labelAt(0));
    m_bonjourButton = addButton(view, "Search printers", fieldAt(0), [this] { doBonjour(); });
    m_displayNameLabel = addLabel(view, "PrinterInfo_Name", labelAt(0));
    m_displayName = newFormField(fieldAt(0), true);
    view->addSubview(m_displayName);

    m_printerLabel = addLabel(view, "PrinterInfo_Printer", labelAt(1));
    m_hostName = newFormField(fieldAt(1), true);
    m_hostName->setKeyboardType(UIKeyboardType::URL);
    m_hostName->setDelegate(this);
    // Editing the address turns the form into a new printer: only a click or
    // the code may start it, not the focus Qt hands on when a screen closes.
    m_hostName->lineEdit()->setFocusPolicy(Qt::ClickFocus);
    m_hostName->addTarget([this](Control *) { addressChanged(); }, UIControlEventEditingChanged);
    view->addSubview(m_hostName);

    addLabel(view, "PrinterInfo_Model", labelAt(2));
    m_modelView = new TextView(CGRectMake(kFieldX, kRow[2], kFieldWidth, 34));
    m_modelView->setEditable(false);
    m_modelView->setFont(UIFont::systemFontOfSize(14));
    view->addSubview(m_modelView);

    addLabel(view, "PrinterInfo_PDL", labelAt(3));
    m_languageButton = addButton(view, {}, fieldAt(3), [this] { changePrinter(); });

    m_colorLabel = addLabel(view, "PrinterInfo_Color", CGRectMake(kLabelX, kRow[4], 55, 27));
    m_colorSwitch = new Switch(CGRectMake(65, kRow[4], 94, 27));
    view->addSubview(m_colorSwitch);
    m_duplexLabel = addLabel(view, "PrinterInfo_Duplex", CGRectMake(165, kRow[4], 55, 27));
    m_duplexSwitch = new Switch(CGRectMake(220, kRow[4], 94, 27));
    view->addSubview(m_duplexSwitch);

    m_portLabel = addLabel(view, "PrinterInfo_Port", labelAt(5));
    m_portControl = new SegmentedControl({localizedString("PrinterInfo_LPR"), localizedString("PrinterInfo_Raw")});
    m_portControl->setFrame(fieldAt(5));
    view->addSubview(m_portControl);

    addLabel(view, "PrinterInfo_LprData", labelAt(6));
    m_lprDataLength = new Switch(CGRectMake(kFieldX, kRow[6], 94, 27));
    view->addSubview(m_lprDataLength);

    m_checkButton = addButton(view, "PrinterInfo_Check", CGRectMake(10, kRow[7], 145, 37), [this] { buttonAction(); });
    m_defaultButton = addButton(view, "PrinterInfo_Default", CGRectMake(165, kRow[7], 145, 37), [this] { defaultPrinter(); });
    m_advancedButton = addButton(view, "PrinterInfo_Advanced", CGRectMake(10, kRow[8], 145, 37), [this] { doAdvanced(); });
    m_suppliesButton = addButton(view, "PrinterInfo_Supplies", CGRectMake(165, kRow[8], 145, 37), [this] { doSupplies(); });
    m_suppliesButton->setHidden(true);
    // The positions in row 0 are kept because refresh() moves this pair down for a saved Bonjour
    // printer. It offsets from these frames rather than from the current ones, so repeated
    // refreshes do not add up.
    m_bonjourButtonFrame = m_bonjourButton->frame();
    m_bonjourLabelFrame = m_bonjourLabel->frame();
    m_languageButton->setEnabled(false);
    m_checkButton->setEnabled(false);
    // The Apply button and the message label are created together and only on the iPad. Elsewhere
    // both pointers stay null, which is why other methods test m_applyButton before touching
    // either. Apply lands at y = 312 + 45 = 357 and the message at 357 + 45 = 402, 148 points
    // wide.
    if (Device::isPad()) {
        m_applyButton = addButton(view, "Apply", CGRectOffset(m_advancedButton->frame(), 0, 45), [this] { doApply(); });
        m_applyButton->setHidden(true);
        CGRect message = CGRectOffset(m_applyButton->frame(), 0, 45);
        message.size = CGSizeMake(message.size.width + 3, 50);
        m_msgLabel = newFormLabel("Add a printer message", message);
        m_msgLabel->setNumberOfLines(3);
        m_msgLabel->setFont(UIFont::systemFontOfSize(14));
        m_msgLabel->setHidden(true);
        view->addSubview(m_msgLabel);
    }
}

void PrinterInfoViewController::viewDidLoad()
{
    if (Device::isPad())
        refresh();
}

void PrinterInfoViewController::viewWillAppear(bool) { refresh(); }

// Three cases are told apart: a saved record, a new printer being picked through Bonjour, and an
// empty form for a typed address. The controls are first put back to a common state, then each
// case hides or changes what it needs, and showForm() comes last so that the printer kind has the
// final word on the colour and duplex switches.
void PrinterInfoViewController::refresh()
{
    // Asking for the view loads it if needed. refresh() is public and may be called before the
    // form was shown, when the control pointers are still null.
    view();
    // One-shot flag: the form is coming back from a child screen with choices held only in m_form.
    // Running on would rebuild m_form from the record, or empty it, and lose them.
    if (m_PDLDone) {
        m_PDLDone = false;
        return;
    }
    for (View *shown :
         std::initializer_list<View *>{m_hostName, m_printerLabel, m_bonjourButton, m_bonjourLabel, m_portControl, m_portLabel,
                                       m_advancedButton, m_colorSwitch, m_colorLabel, m_duplexSwitch, m_duplexLabel})
        shown->setHidden(false);
    m_displayName->setHidden(true);
    m_displayNameLabel->setHidden(true);
    m_bonjourButton->setFrame(m_bonjourButtonFrame);
    m_bonjourLabel->setFrame(m_bonjourLabelFrame);
    m_defaultButton->setHidden(true);

    if (!m_printerDic.isEmpty()) {
        m_form = printerFormFromRecord(m_printerDic);
        if (m_form.bonjourMode) {
            setTitleForAllStates(m_bonjourButton, m_form.bonjourName);
            m_bonjourButton->setEnabled(false);
            m_hostName->setPlaceholder(localizedString("PrinterInfo_IPAddress"));
            for (View *hidden :
                 std::initializer_list<View *>{m_hostName, m_printerLabel, m_portControl, m_portLabel, m_advancedButton})
                hidden->setHidden(true);
            // The display name takes row 0, so the Bonjour button moves into the row left free by
            // the hidden address field: y = 8 + 42 = 50, with its label at 8 + 40 = 48.
            m_bonjourButton->setFrame(CGRectOffset(m_bonjourButtonFrame, 0, 42));
            m_bonjourLabel->setFrame(CGRectOffset(m_bonjourLabelFrame, 0, 40));
        } else {
            // The saved address appears only as a placeholder, since the text itself is cleared
            // below. currentAddress() relies on this and falls back to m_form.address when the
            // text is empty.
            m_hostName->setPlaceholder(m_form.address);
            setTitleForAllStates(m_bonjourButton, localizedString("Search printers"));
            m_bonjourButton->setHidden(true);
            m_bonjourLabel->setHidden(true);
        }
        setAction(Action::Update);
        if (m_applyButton) {
            m_applyButton->setHidden(false);
            m_msgLabel->setHidden(true);
        }
        m_checkButton->setEnabled(true);
        // The address of a saved printer is fixed; only its name and settings can be edited here.
        m_hostName->setEnabled(false);
        m_displayName->setHidden(false);
        m_displayNameLabel->setHidden(false);
        m_displayName->setText(m_printerDic.value(PrinterKey::HostName).toString());
        m_defaultButton->setHidden(false);
        showDefaultButton();
    } else if (m_form.bonjourMode) {
        m_portControl->setHidden(true);
        m_portLabel->setHidden(true);
        m_advancedButton->setHidden(true);
    } else {
        m_form = PrinterForm();
        m_hostName->setPlaceholder(localizedString("PrinterInfo_IPAddress"));
        setAction(Action::Check);
        if (m_applyButton) {
            m_applyButton->setHidden(true);
            m_msgLabel->setHidden(true);
        }
        m_hostName->setEnabled(true);
        m_checkButton->setEnabled(false);
        setTitleForAllStates(m_bonjourButton, localizedString("Search printers"));
        m_bonjourButton->setEnabled(true);
    }
    m_hostName->setText({});
    showForm();
}

void PrinterInfoViewController::setAction(Action action)
{
    m_action = action;
    setTitleForAllStates(m_checkButton, actionTitle(action));
}

// The controls that follow the form's values.
void PrinterInfoViewController::showForm()
{
    m_modelView->setText(m_form.printerName);
    const QString language =
        m_form.langDict.isEmpty() ? QString() : oKarunInformation::pdlNameFromKind(m_form.langDict, m_form.kind);
    setTitleForAllStates(m_languageButton, localizedString(language));
    // The button is of use only with a real choice: no languages or exactly one disables it, two
    // or more enable it.
    m_languageButton->setEnabled(!m_form.langDict.isEmpty() && m_form.langDict.size() != 1);
    m_colorSwitch->setOn(m_form.color);
    m_duplexSwitch->setOn(m_form.duplex);
    m_lprDataLength->setOn(m_form.lprData);
    m_portControl->setSelectedSegmentIndex(m_form.port);
    m_suppliesButton->setHidden(!m_form.canSuppliesStatus);
    showKindControls();
}

void PrinterInfoViewController::showKindControls()
{
    const KindVisibility visible = kindVisibility(m_form.kind);
    m_colorSwitch->setHidden(!visible.color);
    m_colorLabel->setHidden(!visible.color);
    m_duplexSwitch->setHidden(!visible.duplex);
    m_duplexLabel->setHidden(!visible.duplex);
}

// Must run before m_form is saved or handed to another screen, because flipping a switch does not
// update m_form by itself. It also means that a value changed in m_form has to be shown first, or
// the old control value overwrites it here.
void PrinterInfoViewController::readControls()
{
    m_form.color = m_colorSwitch->isOn();
    m_form.duplex = m_duplexSwitch->isOn();
    m_form.lprData = m_lprDataLength->isOn();
    // A segmented control with nothing selected reports a negative index, which is stored as the
    // raw port.
    m_form.port = m_portControl->selectedSegmentIndex() < 0 ? PortRaw : m_portControl->selectedSegmentIndex();
}

QString PrinterInfoViewController::currentAddress() const
{
    const QString typed = m_hostName->text();
    return typed.isEmpty() ? m_form.address : typed;
}

// Exactly one half of the target is filled: the service dictionary for a Bonjour printer, or the
// address for one reached directly.
PrinterTarget PrinterInfoViewController::target() const
{
    if (m_form.bonjourMode)
        return {{}, m_form.serviceDict};
    return {currentAddress(), {}};
}

void PrinterInfoViewController::endEditing()
{
    m_hostName->resignFirstResponder();
    m_displayName->resignFirstResponder();
}

// The keyboard focus goes back to the field whose editing an action ended,
// once the form is idle again, so that the next Tab goes on from there.
void PrinterInfoViewController::giveFocusBack()
{
    if (isQuerying())
        return;
    // The exchange empties m_editedField, so the focus is handed back once per action and a later
    // call cannot pull it away from where the user has gone since. While a question runs, the
    // early return above keeps the field for the call that follows the answer.
    const QPointer<QWidget> field = std::exchange(m_editedField, nullptr);
    if (field && KeyFocus::isReachable(field->window(), field))
        field->setFocus(Qt::OtherFocusReason);
}

void PrinterInfoViewController::alert(AlertId id)
{
    giveFocusBack();
    AlertView *alert = nullptr;
    switch (id) {
    case AlertPdlNotFound:
        alert = new AlertView(localizedString("PrinterInfo_PDL not found."), localizedString("PrinterInfo_continue?"), this,
                              localizedString("Cancel"), {localizedString("OK")});
        break;
    case AlertUpdateFailed:
        alert = new AlertView(localizedString("PrinterInfo_Update failed."), localizedString("PrinterInfo_Update failed message"),
                              this, localizedString("OK"));
        break;
    case AlertNoAnswer:
        alert = new AlertView(localizedString("PrinterInfo_No answer."), localizedString("PrinterInfo_No answer message"), this,
                              localizedString("Cancel"), {localizedString("PrinterInfo_Add anyway")});
        break;
    case AlertBadAddress:
        alert = new AlertView(localizedString("PrinterInfo_Invalid address"),
                              localizedString("PrinterInfo_Invalid address message"), this, localizedString("OK"));
        break;
    }
    // The tag is how clickedButtonAtIndex() knows which question is being answered. A new alert
    // that offers a choice needs its own id and must be let through there.
    alert->setTag(id);
    alert->show();
}

void PrinterInfoViewController::clickedButtonAtIndex(AlertView *alert, int index)
{
    // The other two alerts have a single OK button and only inform, so there is nothing to decide.
    if (alert->tag() != AlertPdlNotFound && alert->tag() != AlertNoAnswer)
        return;
    // Index 0 is Cancel; index 1 is the OK or "Add anyway" button listed after it.
    if (index == 1) {
        // The printer is accepted as it is; its language is still chosen on the form before Add.
        m_checkButton->setEnabled(true);
        showAdd();
    } else if (m_hostName->text().isEmpty()) {
        m_checkButton->setEnabled(false);
    }
}

// The form is ready to be saved as a new printer.
void PrinterInfoViewController::showAdd()
{
    setAction(Action::Add);
    if (m_applyButton) {
        m_applyButton->setHidden(true);
        m_msgLabel->setHidden(false);
    }
}

// While the printer is asked: the window dimmed, a spinner, what is going on and a Cancel button.
void PrinterInfoViewController::cover()
{
    if (m_cover)
        return;
    Window *window = Window::keyWindow();
    if (!window)
        return;
    auto *sink = new TouchSink(window->bounds());
    sink->setBackgroundColor(UIColor::colorWithWhite(0, 0.4f));
    sink->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    const CGSize size = window->bounds().size;
    auto *box = new Panel(CGRectMake(size.width / 2 - 130, size.height / 2 - 75, 260, 150), QColor(22, 42, 92, 235),
                          QColor(230, 230, 240), 2);
    auto *spinner = new ActivityIndicatorView(UIActivityIndicatorViewStyle::WhiteLarge);
    spinner->setFrame(CGRectMake(112, 14, 36, 36));
    spinner->startAnimating();
    box->addSubview(spinner);
    auto *label = new Label(CGRectMake(10, 56, 240, 36));
    label->setText(localizedString("PrinterInfo_Asking printer"));
    label->setTextColor(Qt::white);
    label->setTextAlignment(UITextAlignment::Center);
    label->setFont(UIFont::systemFontOfSize(16));
    box->addSubview(label);
    auto *cancel = new Button(UIButtonType::RoundedRect, CGRectMake(80, 100, 100, 36));
    cancel->setTitle(localizedString("Cancel"), UIControlStateNormal);
    cancel->addTarget([this](Control *) { cancelQuery(); }, UIControlEventTouchUpInside);
    box->addSubview(cancel);
    sink->addSubview(box);
    window->addSubview(sink);
    m_cover = sink;
}

void PrinterInfoViewController::uncover()
{
    if (m_cover) {
        // Hidden at once because the deletion waits for the event loop. Clearing m_cover below
        // likewise makes isQuerying() false straight away, before the panel is really gone.
        m_cover->setHidden(true);
        m_cover->deleteLater(); // its own Cancel button may be calling
    }
    m_cover = nullptr;
}

// The user gives up waiting: the answer is dropped and the form stays as it was.
void PrinterInfoViewController::cancelQuery()
{
    // The question is cancelled before the cover goes, so that no answer reaches a form that looks
    // idle. The focus comes last, since giveFocusBack() does nothing while the form is still
    // covered.
    m_queries.cancel();
    uncover();
    giveFocusBack();
}

// Returns at once; the callback runs later, when the answer arrives. By then the cover is gone and
// the focus restored, so the callback may raise an alert or start another question as from an idle
// form. After a cancel the callback is not run.
void PrinterInfoViewController::query(const PrinterTarget &target, std::function<void(const PrinterAnswer &)> answered)
{
    cover();
    m_queries.printerInformation(target, [this, answered = std::move(answered)](const PrinterAnswer &answer) {
        uncover();
        giveFocusBack();
        answered(answer);
    });
}

// Runs the step named by m_action. Check and Update only start a question here and finish in their
// callbacks, while Add saves immediately.
void PrinterInfoViewController::buttonAction()
{
    // The focused field has to be noted before endEditing(), which takes the focus away.
    for (TextField *field : {m_hostName, m_displayName}) {
        if (field->lineEdit()->hasFocus())
            m_editedField = field->lineEdit();
    }
    endEditing();
    switch (m_action) {
    case Action::Check: {
        const QString address = m_hostName->text();
        if (address.isEmpty())
            return;
        if (!isValidPrinterAddress(address)) {
            alert(AlertBadAddress);
            return;
        }
        // Stored before asking, because the record is later made from m_form and not from the text
        // field. It must therefore be in place even if the printer stays silent and the user adds
        // it anyway.
        m_form.address = address;
        readControls(); // what the person set by hand stays through the answer
        query({address, {}}, [this](const PrinterAnswer &answer) {
            // A printer that does not answer gets the engine's dictionary for
            // it, which offers every language to choose from, the first time
            // only: once the form offers languages for the address (an edit
            // of the address clears them), the one the person chose stands
            // until the printer names its own.
            if (answer.answered || m_form.langDict.isEmpty()) {
                applyPrinterInformation(m_form, answer.information);
                showForm();
            }
            if (answer.answered)
                afterCheck();
            else
                alert(AlertNoAnswer);
        });
        break;
    }
    case Action::Update:
        query(target(), [this](const PrinterAnswer &answer) {
            if (!answer.answered) {
                alert(AlertUpdateFailed);
                return;
            }
            // The order of these four calls matters. The controls are read first so that the
            // answer is merged on top of what the user set. The result must then be shown before
            // updatePrinter(), which reads the controls again and would otherwise put the old
            // values back over the answer.
            readControls();
            applyPrinterInformation(m_form, answer.information);
            showForm();
            updatePrinter();
        });
        break;
    case Action::Add:
        // A Bonjour printer has no typed address, so an empty field stops only the others.
        if (m_hostName->text().isEmpty() && !m_form.bonjourMode)
            return;
        // Off the iPad the form is popped after saving, and viewWillDisappear() saves a form whose
        // action is still Add. The flag, together with the action going back to Check, keeps the
        // same printer from being added twice.
        if (!Device::isPad())
            m_PDLDone = true;
        addPrinter();
        setAction(Action::Check);
        if (!Device::isPad() && navigationController())
            navigationController()->popViewControllerAnimated(true);
        // Cleared in case the pop did not use it up; left set, it would make the next refresh()
        // skip filling the form.
        m_PDLDone = false;
        if (!Device::isPad())
            m_form.bonjourMode = false;
        break;
    }
    giveFocusBack();
}

// Continues a Check that was answered. A language that checkPDL() rejects is put to the user, and
// only their OK leads on to Add, through clickedButtonAtIndex().
void PrinterInfoViewController::afterCheck()
{
    if (!checkPDL(m_form.kind)) {
        alert(AlertPdlNotFound);
        return;
    }
    showAdd();
    // This kind is set to the raw port. The control is changed along with m_form, because
    // addPrinter() reads the port back from the control.
    if (m_form.kind == KindCpdlPage) {
        m_form.port = PortRaw;
        m_portControl->setSelectedSegmentIndex(PortRaw);
    }
}

// A new address makes the form one for a new printer by address: what a
// Check or a Bonjour pick filled in belongs to another printer.
void PrinterInfoViewController::startNewAddress()
{
    m_form.bonjourMode = false;
    m_form.printerName.clear();
    m_form.printerKind.clear();
    m_form.kind = KindUnknown;
    m_form.langDict.clear();
    m_form.mediaList.clear();
    m_form.sizeList.clear();
    m_form.manufacture.clear();
    m_form.queueName.clear();
    m_form.lprUserID.clear();
    m_form.colorants = 0;
    m_form.canSuppliesStatus = false;
    m_form.suppliesLevel.clear();
    setAction(Action::Check);
    if (m_applyButton) {
        m_applyButton->setHidden(true);
        m_msgLabel->setHidden(true);
    }
    m_hostName->setEnabled(true);
    m_modelView->setText({});
    setTitleForAllStates(m_languageButton, {});
    m_languageButton->setEnabled(false);
    setTitleForAllStates(m_bonjourButton, localizedString("Search printers"));
    m_suppliesButton->setHidden(true);
}

// Only an edit of the address starts a new printer: the focus passing
// through the field (Tab, a click) keeps the printer the form holds.
void PrinterInfoViewController::addressChanged()
{
    // True for the first edit after a Check, a Bonjour pick or a saved printer. startNewAddress()
    // makes all three conditions false, so the following keystrokes do not reset the form again.
    if (m_action != Action::Check || m_form.bonjourMode || !m_form.langDict.isEmpty())
        startNewAddress();
    const bool typed = !m_hostName->text().isEmpty();
    m_checkButton->setEnabled(typed);
    if (typed) {
        m_portControl->setHidden(false);
        m_portLabel->setHidden(false);
        m_advancedButton->setHidden(false);
    }
}

// Return then presses the action button (returnKeyPressed), which ends the editing.
bool PrinterInfoViewController::textFieldShouldReturn(TextField *field)
{
    // returnKeyPressed() ignores a disabled button, so it is enabled here first. With an empty
    // address, buttonAction() then simply returns in the Check state.
    if (field == m_hostName)
        m_checkButton->setEnabled(true);
    return true;
}

void PrinterInfoViewController::presentChild(ViewControllerPtr content, View *from, unsigned arrows)
{
    presentSettingScreen(*this, m_popover, this, std::move(content), from, arrows, kSettingPopoverHeight);
}

// The same popover also shows the language list and the advanced settings. Only when the discovery
// list is on top does a dismissal mean that the search was given up.
void PrinterInfoViewController::popoverControllerDidDismissPopover(PopoverController *popover)
{
    auto *nav = dynamic_cast<NavigationController *>(popover->contentViewController().get());
    const auto list = m_discoverList.lock();
    if (nav && list && nav->topViewController() == list.get())
        bonjourCancel();
}

// True means the key was used. While a question runs Return is swallowed, so it cannot start a
// second action under the cover; false leaves the key to others when the button cannot be pressed.
bool PrinterInfoViewController::returnKeyPressed()
{
    if (isQuerying())
        return true;
    if (!m_checkButton || !m_checkButton->isVisible() || !m_checkButton->isEnabled())
        return false;
    buttonAction();
    return true;
}

bool PrinterInfoViewController::escapeKeyPressed()
{
    if (!isQuerying())
        return false;
    cancelQuery();
    return true;
}

void PrinterInfoViewController::dismissChild()
{
    if (m_popover)
        m_popover->dismissPopoverAnimated(true);
}

// Bonjour mode is switched on before anything is picked, so that a refresh() on the way back keeps
// m_form. Giving up has to undo this, which bonjourCancel() does. The list is held only weakly
// here; its presentation owns it.
void PrinterInfoViewController::doBonjour()
{
    m_bonjourAction = true;
    m_form.bonjourMode = true;
    endEditing();
    auto list = std::make_shared<PrinterDiscoverViewController>();
    m_discoverList = list;
    list->setCancelled([this] { bonjourCancel(); });
    // A popover leaves the form in place, so no disappearance will come to use up the flag. Left
    // set, it would make the next real departure skip saving.
    if (Device::isPad()) {
        m_bonjourAction = false;
        list->view();
        list->navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(localizedString("Cancel"), UIBarButtonItemStyle::Done, [this] {
                dismissChild();
                bonjourCancel();
            }));
    }
    presentChild(list, m_bonjourButton, UIPopoverArrowDirectionUp);
    m_portControl->setHidden(true);
    m_portLabel->setHidden(true);
    m_advancedButton->setHidden(true);
}

// The search was given up: the form is again one for a typed address.
void PrinterInfoViewController::bonjourCancel()
{
    m_form.bonjourMode = false;
    m_portControl->setHidden(false);
    m_portLabel->setHidden(false);
    m_advancedButton->setHidden(false);
    setTitleForAllStates(m_bonjourButton, localizedString("Search printers"));
    // With no typed address the button stays usable only for Add and Update, since Check needs an
    // address to ask.
    m_checkButton->setEnabled(!m_hostName->text().isEmpty() || m_action != Action::Check);
}

void PrinterInfoViewController::bonjourSelect(const Notification &note)
{
    const auto list = m_discoverList.lock();
    if (!list || note.sender != list.get())
        return;
    m_form.serviceDict = list->selectPrinter();
    m_form.bonjourName = list->selectPrinterName();
    setTitleForAllStates(m_bonjourButton, m_form.bonjourName);
    // finish may run long after this method, when the answer arrives. The guarded pointer does not
    // keep the list alive and turns null if the list is destroyed, which dismissChild() itself may
    // cause just before selectionDone() is called.
    const QPointer<PrinterDiscoverViewController> alive(list.get());
    const auto finish = [this, alive] {
        m_hostName->resignFirstResponder();
        dismissChild();
        if (alive)
            alive->selectionDone();
    };
    // Without service data there is nothing to ask, so the user is told at once and the list is
    // closed.
    if (m_form.serviceDict.isEmpty()) {
        alert(AlertPdlNotFound);
        finish();
        return;
    }
    query({{}, m_form.serviceDict}, [this, finish](const PrinterAnswer &answer) {
        // Information can come even without an answer, and it is still applied so that the form
        // offers languages if the user chooses to add the printer anyway.
        if (!answer.information.isEmpty())
            applyPrinterInformation(m_form, answer.information);
        showForm();
        if (answer.answered && checkPDL(m_form.kind)) {
            m_checkButton->setEnabled(true);
            showAdd();
        } else {
            alert(answer.answered ? AlertPdlNotFound : AlertNoAnswer);
        }
        finish();
    });
}

// Off the iPad this screen replaces the form, and m_bonjourAction keeps viewWillDisappear() from
// taking that for leaving and saving. The controls are read first so that the screen starts from
// the port selected now.
void PrinterInfoViewController::doAdvanced()
{
    if (!Device::isPad())
        m_bonjourAction = true;
    endEditing();
    readControls();
    auto advanced = std::make_shared<AdvancedSettingViewController>();
    advanced->setPort(m_form.port);
    advanced->setPort9100Number(m_form.port9100Number);
    advanced->setLprZeroLength(false);
    advanced->setQueueName(m_form.queueName);
    advanced->setLprUserID(m_form.lprUserID);
    m_advanced = advanced;
    const bool landscape = Device::orientation() == UIInterfaceOrientation::LandscapeLeft ||
        Device::orientation() == UIInterfaceOrientation::LandscapeRight;
    presentChild(advanced, m_advancedButton, landscape ? UIPopoverArrowDirectionRight : UIPopoverArrowDirectionUp);
}

void PrinterInfoViewController::advancedDone(const Notification &note)
{
    const auto advanced = m_advanced.lock();
    if (!advanced || note.sender != advanced.get())
        return;
    m_form.port9100Number = advanced->port9100Number();
    m_form.queueName = advanced->queueName();
    m_form.lprUserID = advanced->lprUserID();
    // Off the iPad the form is about to reappear, and the flag makes refresh() keep the values
    // just taken over instead of reloading the record.
    if (Device::isPad())
        dismissChild();
    else
        m_PDLDone = true;
}

// The list controller is created once and reused, so prepare() must run each time to give it the
// current languages and selection. On the iPad the flag is cleared again, because a popover causes
// neither a disappearance to skip nor a refresh to suppress.
void PrinterInfoViewController::changePrinter()
{
    m_PDLDone = true;
    if (!m_languageList)
        m_languageList = std::make_shared<PrinterLanguageListController>(this);
    m_languageList->prepare(m_form.langDict, m_form.kind);
    if (Device::isPad())
        m_PDLDone = false;
    presentChild(m_languageList, m_languageButton, UIPopoverArrowDirectionUp);
}

void PrinterInfoViewController::selectPDLDone()
{
    if (Device::isPad()) {
        dismissChild();
    } else if (ViewController *shown = presentedViewController()) {
        // The form comes back as it was: its next appearance must not reset it.
        m_PDLDone = true;
        shown->dismissViewControllerAnimated(true);
    }
    selectLanguage(m_form, m_languageList->selectedKind());
    showForm();
}

// Takes the name from any sender, unlike the two handlers that check for their own screen.
void PrinterInfoViewController::modelSelect(const Notification &note)
{
    if (!isViewLoaded())
        return; // a form whose window has gone
    m_form.printerName = note.object.toString();
    m_modelView->setText(m_form.printerName);
}

// Asks without the cover, so isQuerying() stays false and the supplies view can be closed while
// waiting. The pointer is guarded because that view may be destroyed before the levels arrive.
SuppliesView *PrinterInfoViewController::doSupplies()
{
    SuppliesView *view = SuppliesViewController::present(*this);
    QPointer<SuppliesView> shown(view);
    m_queries.printerSupplies(target(), [this, shown](const QVariantList &levels) {
        if (shown)
            showSupplies(shown, levels);
    });
    m_queries.cancelWith(view); // the levels closed: nobody waits for them
    return view;
}

// Falls back in steps: the levels just received, then the last ones held in m_form, then those
// saved in the record, and finally an empty date. Older levels are shown with their own date and
// marked as not new.
void PrinterInfoViewController::showSupplies(SuppliesView *view, const QVariantList &levels)
{
    view->setContinuousTime(0);
    if (!levels.isEmpty()) {
        m_form.suppliesLevel = levels;
        m_form.suppliesDate = SuppliesView::dateText(QDateTime::currentDateTime());
        view->setSupplies(levels);
        view->setIsNew(true);
        view->setDate(m_form.suppliesDate);
        return;
    }
    view->setIsNew(false);
    if (!m_form.suppliesLevel.isEmpty()) {
        view->setSupplies(m_form.suppliesLevel);
        view->setDate(m_form.suppliesDate);
    } else if (m_printerDic.contains(PrinterKey::SuppliesLevelDate)) {
        view->setSupplies(m_printerDic.value(PrinterKey::SuppliesLevel).toList());
        view->setDate(m_printerDic.value(PrinterKey::SuppliesLevelDate).toString());
    } else {
        view->setDate(QStringLiteral(""));
    }
}

void PrinterInfoViewController::defaultPrinter()
{
    if (m_printerDic.isEmpty())
        return;
    // The store knows a printer by its HostName value, which is also the display name shown on
    // this form. The default is therefore remembered by name, not by address.
    m_store.setDefaultPrinter(m_printerDic.value(PrinterKey::HostName).toString());
    showDefaultButton();
    if (Device::isPad())
        NotificationCenter::defaultCenter().post(TidewrenReloadPrinterNotification);
}

// Offered only while the printer is not the default already.
void PrinterInfoViewController::showDefaultButton()
{
    m_defaultButton->setEnabled(m_store.defaultPrinter() != m_printerDic.value(PrinterKey::HostName).toString());
}

// Saves the controls as they stand without asking the printer, unlike the Update button.
void PrinterInfoViewController::doApply() { updatePrinter(); }

// Leaving the form saves it: a printer ready to add is added and an edited one is updated, while a
// form still at Check is dropped. Either flag means that only a child screen is covering the form
// or that buttonAction() has already saved, so the flag is used up and nothing is stored.
void PrinterInfoViewController::viewWillDisappear(bool)
{
    if (m_PDLDone) {
        m_PDLDone = false;
    } else if (m_bonjourAction) {
        m_bonjourAction = false;
    } else {
        if (m_action == Action::Add)
            addPrinter();
        else if (m_action == Action::Update)
            updatePrinter();
        m_form.bonjourMode = false;
    }
}

void PrinterInfoViewController::addPrinter()
{
    readControls();
    // With the record emptied, the next refresh() starts a new printer instead of editing an old
    // one.
    m_printerDic.clear();
    m_store.addPrinter(makePrinterRecord(m_form, {}), wantedHostName(m_form));
    if (Device::isPad())
        NotificationCenter::defaultCenter().post(TidewrenAddPrinterNotification);
}

void PrinterInfoViewController::updatePrinter()
{
    m_displayName->resignFirstResponder();
    readControls();
    // The old name must come from the record, as it is what the store finds the entry by, while
    // the field may already hold a new one. Renaming "Office" to "Lab" passes both names; an empty
    // field passes "Office" twice and so keeps the name.
    const QString oldName = m_printerDic.value(PrinterKey::HostName).toString();
    const QString typed = m_displayName->text();
    const QVariantMap saved = m_store.updatePrinter(oldName, makePrinterRecord(m_form, {}), typed.isEmpty() ? oldName : typed);
    m_displayName->setText(saved.value(PrinterKey::HostName).toString());
    m_suppliesButton->setHidden(!m_form.canSuppliesStatus);
    // The record returned by the store replaces the old one, so the next save looks the printer up
    // by the name it now has. The index and the default button are worked out afterwards because
    // both depend on that name.
    m_printerDic = saved;
    m_printersIndex = m_store.indexOfHostName(saved.value(PrinterKey::HostName).toString());
    showDefaultButton();
    if (Device::isPad())
        NotificationCenter::defaultCenter().post(TidewrenReloadPrinterNotification);
}

} // namespace tw
