#pragma once
// The documents entry's first list: two rows, one to the saved-file tree
// (files kept by the browser, the viewer and the archive import) and one to
// the application's Documents folder (with the Inbox of files other
// programs hand over). Files chosen below open in the file viewer.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace tw {

class DocumentsMainTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    enum Row { SavedFilesRow = 0, DocumentsFolderRow = 1, RowCount = 2 };

    explicit DocumentsMainTableViewController(UITableViewStyle style = UITableViewStyle::Plain);

    // The pad's container that holds the list; kept, not used by the list.
    ViewControllerPtr baseViewController() const { return m_baseViewController.lock(); }
    void setBaseViewController(const ViewControllerPtr &base) { m_baseViewController = base; }
    void updateTableView();
    TableView *tableView() const { return m_tableView; }
    // Pushes the saved-file tree on from's navigation stack, its files
    // opening in the file viewer.
    static void pushSavedFiles(ViewController &from);

    int numberOfRowsInSection(TableView *, int) override { return RowCount; }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) override { return true; }

protected:
    void loadView() override;

private:
    void pushDocumentsFolder();

    UITableViewStyle m_style;
    std::weak_ptr<ViewController> m_baseViewController;
    TableView *m_tableView = nullptr;
};

} // namespace tw
