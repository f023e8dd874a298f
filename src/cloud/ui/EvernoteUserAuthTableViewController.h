#pragma once
// The notes service's sign-in form, presented by the notebook list: a user
// name row and a masked password row, Sign on the right, Cancel on the left.
// Sign (or Return in either field) with both fields filled starts a connect
// and stays disabled until it answers; a success closes the form and has
// the notebook list fetch its notebooks, a failure shows an alert and keeps
// the form: the wrong-user-or-password text for the service's sign-in
// codes, a general one for everything else (network, service, version).
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"

#include <QPointer>

#include <memory>

namespace tw {

class EvernoteManager;
class EvernoteNotebookTableViewController;

class EvernoteUserAuthTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    enum Row { UserNameRow = 0, PasswordRow = 1 };

    explicit EvernoteUserAuthTableViewController(UITableViewStyle style = UITableViewStyle::Grouped);
    ~EvernoteUserAuthTableViewController() override;

    const std::shared_ptr<EvernoteManager> &evernoteManager() const { return m_evernoteManager; }
    void setEvernoteManager(std::shared_ptr<EvernoteManager> manager) { m_evernoteManager = std::move(manager); }
    void setNoteBookTableViewController(EvernoteNotebookTableViewController *list) { m_noteBookTableViewController = list; }
    TextField *userNameTextField() const { return m_userNameTextField; }
    TextField *passwordTextField() const { return m_passwordTextField; }

    void pushSignInButton();
    void pushCancelButton();

    int numberOfRowsInSection(TableView *, int) override { return 2; }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    std::optional<IndexPath> willSelectRowAtIndexPath(TableView *, IndexPath) override { return std::nullopt; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    TextField *EUATVC_MakeTextField(const QString &text, bool secure);
    void textFieldDoneEditing(TextField *field);
    void EUATVC_ConnectionDidFinishedNotification(const Notification &notification);
    void setConnecting(bool connecting);

    UITableViewStyle m_style;
    std::shared_ptr<EvernoteManager> m_evernoteManager;
    QPointer<EvernoteNotebookTableViewController> m_noteBookTableViewController;
    QPointer<TextField> m_userNameTextField;
    QPointer<TextField> m_passwordTextField;
    BarButtonItemPtr m_signInButton;
    NotificationCenter::Token m_connectObserver;
    TableView *m_tableView = nullptr;
};

} // namespace tw
