#pragma once
// One folder of the application's Documents folder as a table: every entry
// the file system gives (hidden files and folders too, unsorted), read again
// each time the table counts its rows and whenever the application becomes
// active, so the folder on disk is always what shows. A folder opens as a
// new level; a file opens in the file viewer. Every row can be deleted:
// a folder goes with everything in it, a link goes itself (what it points
// at stays), and a row whose entry could not be removed stays.
//
// "Add Files…" in the toolbar opens a file dialog (it never blocks) and
// copies the files chosen into the folder shown; files added to the
// folder from elsewhere (dropped on the window) show at once too.
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QStringList>

namespace tw {

class DocumentsTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    DocumentsTableViewController();

    QString root() const { return m_root; }
    void setRoot(const QString &root) { m_root = root; }
    TableView *tableView() const { return m_tableView; }

    // Opens a local file in the file viewer: on pad the home menu's viewer
    // beside the list (by notification), on phone a viewer pushed on from's
    // navigation stack.
    static void openFile(ViewController &from, const QString &path, const QString &title);

    void setEditing(bool editing, bool animated) override;

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation) override { return true; }

    // "Add Files…": the file dialog, then the copies.
    void addFiles();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    QString pathAtRow(int row) const;
    // Removes the entry at path without following a link; false when something stays.
    static bool removeEntry(const QString &path);

    QString m_root;
    QStringList m_paths;
    TableView *m_tableView = nullptr;
    NotificationCenter::Token m_folderChanged;
};

} // namespace tw
