#pragma once
// One folder of a WebDAV server: its sub-folders, then its files, each
// sorted by name. A sub-folder opens as a new list on the same server once
// its listing came; a file starts downloading into the file viewer.
//
// Listing never waits: preparation() starts the request and answers later.
// While a folder is being opened its row shows a spinner, the network
// indicator is on and the screens take no input; a failure shows an alert
// naming the server and the reason (for a certificate that cannot be
// trusted, what is wrong with it) and leaves the person where they were.
// A screen closed meanwhile is simply not pushed.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "webdav/DAVSignIn.h"

#include <functional>
#include <memory>

namespace tw {

class DAVAccessController;
class DAVNodeInfo;
struct DAVListing;
struct Error;

class WebDAVTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    enum Section { FoldersSection = 0, FilesSection = 1 };

    explicit WebDAVTableViewController(UITableViewStyle style = UITableViewStyle::Plain);
    ~WebDAVTableViewController() override;

    std::shared_ptr<DAVNodeInfo> parentNode() const { return m_parentNode; }
    void setParentNode(std::shared_ptr<DAVNodeInfo> node) { m_parentNode = std::move(node); }
    // The client bound to the account, shared by every level of one server.
    std::shared_ptr<DAVAccessController> davAccessController() const { return m_davAccessController; }
    void setDavAccessController(std::shared_ptr<DAVAccessController> client) { m_davAccessController = std::move(client); }
    // Asks the person for a sign-in the account cannot give (this level and
    // the ones opened from it); while it shows, the screens take input again.
    const DAVSignInPrompt &signInPrompt() const { return m_signInPrompt; }
    void setSignInPrompt(DAVSignInPrompt prompt) { m_signInPrompt = std::move(prompt); }
    TableView *tableView() const { return m_tableView; }

    // Lists the folder and rebuilds its children; done(true) once a listing
    // came (an empty one too), done(false) when it failed (after the alert).
    // Without a node or a client, or with a folder that is no URL, answers
    // false and never calls done.
    bool preparation(std::function<void(bool)> done);

    // Opens screen (a folder not yet listed) from row of table: spinner,
    // network indicator and no input until the listing ends, then screen is
    // pushed on from's navigation stack when it listed.
    static void openFolder(ViewController &from, TableView *table, IndexPath row,
                           std::shared_ptr<WebDAVTableViewController> screen);
    // The alert of a failed listing; its description names the host.
    static void showFailure(const Error &error);

    int numberOfSectionsInTableView(TableView *) override { return 2; }
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *tableView, int section) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;

private:
    void rebuildChildren(const DAVListing &listing);
    std::shared_ptr<DAVNodeInfo> childAt(IndexPath indexPath) const;
    void openFile(const std::shared_ptr<DAVNodeInfo> &file);

    UITableViewStyle m_style;
    std::shared_ptr<DAVNodeInfo> m_parentNode;
    std::shared_ptr<DAVAccessController> m_davAccessController;
    DAVSignInPrompt m_signInPrompt;
    TableView *m_tableView = nullptr;
};

} // namespace tw
