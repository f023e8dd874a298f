#pragma once
// The provider chooser of a new account, shown modally in its own
// navigation controller: five rows (iCloud, Gmail, Yahoo! JAPAN, Aol.,
// Other); a row pushes the add-account form with that provider's preset.
// Cancel closes the dialog.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace tw {

class IMAPEngineManager;
class MailAccountManager;
class MailViewController;

class MailClientViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    MailClientViewController(std::shared_ptr<MailAccountManager> accountManager,
                             std::weak_ptr<MailViewController> mailViewController);

    TableView *tableView();

    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *, int) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void cancel();

    std::shared_ptr<MailAccountManager> m_accountManager;
    std::weak_ptr<MailViewController> m_mailViewController;
    TableView *m_table = nullptr;
};

} // namespace tw
