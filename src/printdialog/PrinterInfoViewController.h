#pragma once
// The form on which a printer is added (by typed address, or picked from
// the Bonjour list), asked what it is, adjusted and saved, or a saved
// printer edited and saved back. The action button's state is Check (ask a
// typed address), Add (save new) or Update (ask again and save in place).
//
// Printer questions run on a worker (PrinterQueries); while one runs a
// panel with a spinner and a Cancel button covers the whole window, bar
// buttons too. Cancel, or a form that goes away, drops the answer. A
// printer that does not answer a Check is reported as such; the user may
// add it anyway, in any language the application prints, chosen on the form.
// That choice stands through another Check of the address the printer does
// not answer either; a new address, or the printer's answer, replaces it.
//
// Only typing a new address makes the form a new printer again; the
// keyboard focus passing through the field keeps what was checked. An
// action taken from a text field (Return) gives the focus back to it.
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Popover.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "printdialog/PrinterQueries.h"
#include "printdialog/PrinterRecord.h"
#include "printdialog/PrinterStore.h"

#include <QPointer>

namespace tw {

class AdvancedSettingViewController;
class PrinterDiscoverViewController;
class PrinterLanguageListController;
class SuppliesView;

class PrinterInfoViewController : public ViewController,
                                  public TextFieldDelegate,
                                  public AlertViewDelegate,
                                  public PopoverControllerDelegate {
    Q_OBJECT
public:
    enum class Action { Check, Add, Update };
    enum AlertId { AlertPdlNotFound = 1, AlertUpdateFailed, AlertBadAddress, AlertNoAnswer };

    explicit PrinterInfoViewController(UserDefaults &defaults = UserDefaults::standard());
    ~PrinterInfoViewController() override;

    // The record being edited; empty for a new printer.
    QVariantMap printerDic() const { return m_printerDic; }
    void setPrinterDic(const QVariantMap &record) { m_printerDic = record; }
    int printersIndex() const { return m_printersIndex; }
    void setPrintersIndex(int index) { m_printersIndex = index; }
    bool bonjourMode() const { return m_form.bonjourMode; }
    void setBonjourMode(bool on) { m_form.bonjourMode = on; }

    // Fills the controls from the record or resets them for a new printer
    // (what the form does when it appears).
    void refresh();

    Action action() const { return m_action; }
    const PrinterForm &form() const { return m_form; }
    PrinterQueries &queries() { return m_queries; }
    bool isQuerying() const { return m_cover != nullptr; }

    // Actions.
    void buttonAction();
    void doBonjour();
    void changePrinter();
    void selectPDLDone();
    void doAdvanced();
    SuppliesView *doSupplies();
    void defaultPrinter();
    void doApply();

    // Controls (tests and the gallery).
    TextField *hostName() const { return m_hostName; }
    TextField *displayName() const { return m_displayName; }
    TextView *modelView() const { return m_modelView; }
    Button *bonjourButton() const { return m_bonjourButton; }
    Button *languageButton() const { return m_languageButton; }
    Button *checkButton() const { return m_checkButton; }
    Button *advancedButton() const { return m_advancedButton; }
    Button *suppliesButton() const { return m_suppliesButton; }
    Button *defaultButton() const { return m_defaultButton; }
    Button *applyButton() const { return m_applyButton; }
    Label *msgLabel() const { return m_msgLabel; }
    Switch *colorSwitch() const { return m_colorSwitch; }
    Switch *duplexSwitch() const { return m_duplexSwitch; }
    Switch *lprDataLength() const { return m_lprDataLength; }
    SegmentedControl *portControl() const { return m_portControl; }
    PopoverController *popover() const { return m_popover.get(); }
    std::shared_ptr<PrinterDiscoverViewController> discoverList() const { return m_discoverList.lock(); }
    std::shared_ptr<AdvancedSettingViewController> advancedScreen() const { return m_advanced.lock(); }
    std::shared_ptr<PrinterLanguageListController> languageList() const { return m_languageList; }

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Text field delegate (the address field).
    bool textFieldShouldReturn(TextField *field) override;
    // Alert answers.
    void clickedButtonAtIndex(AlertView *alert, int index) override;
    // A click outside the discovery list gives up the search, as its Cancel does.
    void popoverControllerDidDismissPopover(PopoverController *popover) override;

    // Return takes the action button (Check, Add, Update); Escape gives up a printer question.
    bool returnKeyPressed() override;
    bool escapeKeyPressed() override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    friend class PrinterLanguageListController;
    void buildControls(View *view);
    Label *addLabel(View *view, const QString &key, CGRect frame);
    Button *addButton(View *view, const QString &key, CGRect frame, std::function<void()> action);
    void setAction(Action action);
    void showForm();
    void showKindControls();
    void readControls();
    QString currentAddress() const;
    PrinterTarget target() const;
    void showAdd();
    void alert(AlertId id);
    void endEditing();
    void giveFocusBack();
    void showDefaultButton();

    void query(const PrinterTarget &target, std::function<void(const PrinterAnswer &)> answered);
    void cover();
    void uncover();
    void cancelQuery();
    void afterCheck();
    void bonjourSelect(const Notification &note);
    void bonjourCancel();
    void advancedDone(const Notification &note);
    void modelSelect(const Notification &note);
    void startNewAddress();
    void addressChanged();
    void showSupplies(SuppliesView *view, const QVariantList &levels);

    void addPrinter();
    void updatePrinter();
    void presentChild(ViewControllerPtr content, View *from, unsigned arrows);
    void dismissChild();

    PrinterStore m_store;
    PrinterQueries m_queries;
    PrinterForm m_form;
    QVariantMap m_printerDic;
    int m_printersIndex = 0;
    Action m_action = Action::Check;
    bool m_PDLDone = false;
    bool m_bonjourAction = false;
    std::unique_ptr<PopoverController> m_popover;
    std::weak_ptr<PrinterDiscoverViewController> m_discoverList;
    std::weak_ptr<AdvancedSettingViewController> m_advanced;
    std::shared_ptr<PrinterLanguageListController> m_languageList;
    QPointer<View> m_cover;
    QPointer<QWidget> m_editedField; // the field an action ended the editing of, until the form is idle
    NotificationCenter::Token m_bonjourToken, m_advancedToken, m_modelToken;

    TextField *m_hostName = nullptr;
    TextField *m_displayName = nullptr;
    TextView *m_modelView = nullptr;
    Label *m_printerLabel = nullptr, *m_displayNameLabel = nullptr, *m_bonjourLabel = nullptr, *m_colorLabel = nullptr,
          *m_duplexLabel = nullptr, *m_portLabel = nullptr, *m_msgLabel = nullptr;
    Button *m_bonjourButton = nullptr, *m_languageButton = nullptr, *m_checkButton = nullptr, *m_advancedButton = nullptr,
           *m_suppliesButton = nullptr, *m_defaultButton = nullptr, *m_applyButton = nullptr;
    Switch *m_colorSwitch = nullptr, *m_duplexSwitch = nullptr, *m_lprDataLength = nullptr;
    SegmentedControl *m_portControl = nullptr;
    CGRect m_bonjourButtonFrame = CGRectZero, m_bonjourLabelFrame = CGRectZero;
};

} // namespace tw
