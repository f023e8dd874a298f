#pragma once
// The notebooks of the signed-in notes account: one row per notebook, in the
// order the service gives them; a tap opens the notebook's notes. The right
// bar button signs out (at once, without asking) when connected and opens
// the sign-in form otherwise.
//
// The screen makes its own manager when its view loads and fetches the
// notebooks then, if a sign-in is stored, and after each successful sign-in.
// It hears only its own manager's answers, and none once it is gone. A
// failed fetch leaves the list empty and says nothing.
#include "cloud/EvernoteManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace tw {

class EvernoteNotebookTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit EvernoteNotebookTableViewController(UITableViewStyle style = UITableViewStyle::Plain);
    ~EvernoteNotebookTableViewController() override;

    // Where the sign-in sheet is presented from on the pad (the home list's base).
    ViewControllerPtr baseViewController() const { return m_baseViewController.lock(); }
    void setBaseViewController(const ViewControllerPtr &base) { m_baseViewController = base; }

    const std::shared_ptr<EvernoteManager> &evernoteManager() const { return m_evernoteManager; }
    const EvernoteNotebooks &listNotebooks() const { return m_listNotebooks; }
    // Fixture state for the gallery: the rows shown until the next fetch.
    void setListNotebooks(const EvernoteNotebooks &notebooks);
    TableView *tableView() const { return m_tableView; }

    // Fetches the notebooks again (after a sign-in).
    void reloadListNoteBooks();
    void push_signInButton();

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void ListFetchDidFinishedNotification(const Notification &notification);
    void ENTVC_UpdateRightBarButtonItem();

    UITableViewStyle m_style;
    std::weak_ptr<ViewController> m_baseViewController;
    std::shared_ptr<EvernoteManager> m_evernoteManager;
    EvernoteNotebooks m_listNotebooks;
    NotificationCenter::Token m_listObserver;
    TableView *m_tableView = nullptr;
    bool m_fetching = false;
};

// The notebook list as the storage home's first cloud row opens it.
ViewControllerPtr makeEvernoteNotebookScreen(const ViewControllerPtr &base);

} // namespace tw
