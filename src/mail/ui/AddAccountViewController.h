#pragma once
// The form that adds an account with one of the chooser's presets. Nothing
// is stored until a login with the entered data succeeds; an address that
// is already in the list is refused before any login.
#include "mail/ui/AccountFormViewController.h"

namespace tw {

class AddAccountViewController : public AccountFormViewController {
    Q_OBJECT
public:
    AddAccountViewController();

    // Set by the chooser.
    void setIsAolAccount(bool aol) { m_isAolAccount = aol; }
    void setPlaceholderMailAddress(const QString &address) { m_placeholderMailAddress = address; }
    void setServerName(const QString &server) { m_serverName = server; }
    void setIconImageName(const QString &name) { m_iconImageName = name; }
    const QString &serverName() const { return m_serverName; }
    const QString &userName() const { return m_userName; }

    void AAVCS_Save() { save(); }
    void AAVCS_Cancel() { cancel(); }

protected:
    void viewDidLoad() override;
    void prepareFields() override;
    void save() override;
    void cancel() override;
    void addressEdited() override;
    void accountChecked(const QVariantMap &account) override;
    int lastReturnRow() const override { return 4; }
    bool disablesCancelWhileChecking() const override { return true; }

private:
    void AAVCS_DismissModalView();

    bool m_isAolAccount = false;
    QString m_placeholderMailAddress, m_serverName, m_userName, m_iconImageName;
};

} // namespace tw
