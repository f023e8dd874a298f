#pragma once
// What the add-account and edit-account forms share: the rows (Address,
// Password, Title for a provider; Address, UserName, Password, MailServer,
// Port, Title and an SSL switch for Other), their fields and the switch
// (each made once per form, so what the user set survives scrolling), the
// Return key's way through the fields, and the account check.
//
// The check: the form reads its fields on the main thread and hands the
// account to the IMAP worker, which only logs in; the result comes back to
// the form on the main thread, which stores the account, posts
// "AAVC_Close_Notification" and closes. Save is disabled and the busy
// overlay shown while the check runs. A failed login alerts with the
// reason; a certificate that cannot be verified alerts with the host, the
// reason and the certificate's SHA-256, and offers to trust it.
#include "mail/ui/ProcessIndicatorView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QVariantMap>
#include <memory>

namespace tw {

class IMAPEngineManager;
class MailAccountManager;
class MailViewController;
class Switch;

class AccountFormViewController : public ViewController,
                                  public TableViewDataSource,
                                  public TableViewDelegate,
                                  public TextFieldDelegate,
                                  public AlertViewDelegate {
    Q_OBJECT
public:
    enum class Row { MailAddress, UserName, Password, MailServer, Port, Title };

    ~AccountFormViewController() override;

    void setAccountManager(std::shared_ptr<MailAccountManager> manager) { m_accountManager = std::move(manager); }
    std::shared_ptr<MailAccountManager> accountManager() const { return m_accountManager; }
    void setMailViewController(std::weak_ptr<MailViewController> list) { m_mailViewController = std::move(list); }
    void setEngineManager(std::shared_ptr<IMAPEngineManager> manager) { m_engineManager = std::move(manager); }
    bool isOtherAccount() const { return m_isOtherAccount; }
    void setIsOtherAccount(bool other) { m_isOtherAccount = other; }
    bool useSSL() const { return m_ssl; }

    TableView *tableView();
    TextField *textField(Row row);
    Switch *sslSwitch();
    BarButtonItemPtr saveButton() const { return m_saveButton; }
    BarButtonItemPtr cancelButton() const { return m_cancelButton; }
    ProcessIndicatorView *indicator() const { return m_indicator; }
    // Whether an account check is on its way.
    bool isChecking() const { return m_checking; }

    int numberOfSectionsInTableView(TableView *) override { return m_isOtherAccount ? 2 : 1; }
    int numberOfRowsInSection(TableView *, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView *, IndexPath) override { return std::nullopt; }
    bool textFieldShouldReturn(TextField *field) override;
    void textFieldDidEndEditing(TextField *field) override;
    void clickedButtonAtIndex(AlertView *alert, int index) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    AccountFormViewController();
    void loadView() override;
    void viewDidLoad() override;

    // The rows of the first section, in order.
    QList<Row> rows() const;
    QString text(Row row) { return textField(row)->text(); }
    void setText(Row row, const QString &text) { textField(row)->setText(text); }
    void setUseSSL(bool on);
    // The port field's number, or the provider's port setting when it is empty.
    void addPortNumber(QVariantMap &account, int providerPort);
    // Another stored account than skipRow (-1: none) with this address.
    bool isDuplicate(const QString &address, int skipRow);
    void closeKeyboard();

    // Runs the login with account on the worker; success goes to accountChecked.
    void startCheck(const QVariantMap &account);
    virtual void accountChecked(const QVariantMap &account) = 0;
    // The form's own part of the set-up: placeholders, first texts, the switch's first state.
    virtual void prepareFields() = 0;
    virtual void save() = 0;
    virtual void cancel() = 0;
    virtual void addressEdited() = 0;
    // The row after which Return goes back to the first field.
    virtual int lastReturnRow() const = 0;
    // Whether Cancel is disabled too while checking.
    virtual bool disablesCancelWhileChecking() const = 0;

    std::shared_ptr<MailAccountManager> m_accountManager;
    std::weak_ptr<MailViewController> m_mailViewController;
    std::shared_ptr<IMAPEngineManager> m_engineManager;
    bool m_isOtherAccount = false;

private:
    struct CheckResult;
    void checkFinished(const QVariantMap &account, const CheckResult &result);
    void setChecking(bool checking);
    TextField *makeField(Row row);
    void fitFieldToRow(Row row, CGRect rowRect);

    TableView *m_table = nullptr;
    QMap<Row, QPointer<TextField>> m_fields;
    QPointer<Switch> m_switch;
    bool m_ssl = true;
    BarButtonItemPtr m_saveButton, m_cancelButton;
    QPointer<ProcessIndicatorView> m_indicator;
    bool m_checking = false;
    QVariantMap m_trustCandidate; // the account to check again when the user trusts the certificate
};

} // namespace tw
