#pragma once
// The form that edits the account at the store's selected row. The changed
// account replaces the stored one only after a login with it succeeds; an
// address that another row already has is refused.
#include "mail/ui/AccountFormViewController.h"

namespace tw {

class EditAccountViewController : public AccountFormViewController {
    Q_OBJECT
public:
    EditAccountViewController(std::shared_ptr<MailAccountManager> accountManager,
                              std::weak_ptr<MailViewController> mailViewController);

    const QVariantMap &editDict() const { return m_editDict; }

    void EAVCS_Save() { save(); }
    void EAVCS_Cancel() { cancel(); }

protected:
    void prepareFields() override;
    void save() override;
    void cancel() override;
    void addressEdited() override;
    void accountChecked(const QVariantMap &account) override;
    int lastReturnRow() const override { return 5; }
    bool disablesCancelWhileChecking() const override { return false; }

private:
    void EAVCS_DismissModalView();

    QVariantMap m_editDict;
    int m_row = 0;
};

} // namespace tw
