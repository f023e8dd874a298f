#pragma once
// The tree screen: one level of the bookmark or saved-file tree as a table
// (the history folder, folders, bookmarks, saved files). A folder opens as a
// new level on the navigation stack; a bookmark or a saved file goes to the
// opener's handlers; in preference mode a bookmark becomes the browser's
// start page ("Web Page URL"). In editing mode rows are deleted, reordered
// and opened in the editor. Every change is saved through the tree's live
// model at once, and stored copies of deleted saved files go with it.
//
// Rows and elements: in the saved-file tree the top level's placeholder
// history folder (element 0) has no row, so row r is element r + 1 there;
// everywhere else row r is element r. The history folder can be neither
// edited nor moved, and a row dropped onto its place lands just below it.
//
// The screen's toolbar (not in preference mode): Edit and "Create Folder",
// or "Delete history" on the history level.
#include "platform/ui/ActionSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "web/WebBookMarkManager.h"

#include <functional>

namespace tw {

struct WebBookMarkHandlers {
    std::function<void(const QString &url)> openURL; // a bookmark chosen
    // A saved file chosen: the entry's name and its stored copy's name.
    std::function<void(const QString &name, const QString &savedName)> openSavedFile;
    std::function<void()> done; // the Done button, after a modal tree is dismissed
};

class WebBookMarkController : public ViewController,
                              public TableViewDataSource,
                              public TableViewDelegate,
                              public ActionSheetDelegate {
    Q_OBJECT
public:
    // bookmarkArray: the level shown, an array inside the tree (its root for the top level).
    WebBookMarkController(WebBookMarkTree &tree, WebBookMarkArrayPtr bookmarkArray);

    const WebBookMarkArrayPtr &bookmarkArray() const { return m_bookmarkArray; }
    bool bookmarkMode() const { return m_tree.isBookmarks(); }
    bool preferenceMode() const { return m_preferenceMode; }
    void setPreferenceMode(bool on) { m_preferenceMode = on; }
    bool isHistory() const { return m_isHistory; }
    void setIsHistory(bool on) { m_isHistory = on; }
    bool WebDAVMode() const { return m_WebDAVMode; }
    void setWebDAVMode(bool on) { m_WebDAVMode = on; }
    void setHandlers(WebBookMarkHandlers handlers) { m_handlers = std::move(handlers); }
    TableView *myTableView() const { return m_tableView; }

    void setEditing(bool editing, bool animated) override;
    // Opens the editor for a new folder at this level.
    void newFolder();
    // Asks, then empties the history.
    void deleteHistory();
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Table.
    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath indexPath) override { return isMovable(indexPath.row); }
    bool canMoveRowAtIndexPath(TableView *, IndexPath indexPath) override { return isMovable(indexPath.row); }
    void commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    IndexPath targetIndexPathForMoveFromRowAtIndexPath(TableView *, IndexPath, IndexPath proposed) override;
    void moveRowAtIndexPath(TableView *, IndexPath from, IndexPath to) override;
    void willBeginEditingRowAtIndexPath(TableView *, IndexPath) override;
    void didEndEditingRowAtIndexPath(TableView *, IndexPath) override;
    void clickedButtonAtIndex(ActionSheet *sheet, int index) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    int elementOffset() const;
    const WebBookMarkNodePtr &elementAtRow(int row) const;
    bool isMovable(int row) const;
    void openLevel(const WebBookMarkNodePtr &folder, bool history);
    void openEditor(int element);
    void chooseLeaf(const WebBookMarkNode &node);
    void dismissTree();
    void makeBookmarkToolbar();
    void done();

    WebBookMarkTree &m_tree;
    WebBookMarkArrayPtr m_bookmarkArray;
    TableView *m_tableView = nullptr;
    bool m_preferenceMode = false;
    bool m_isHistory = false;
    bool m_WebDAVMode = false;
    WebBookMarkHandlers m_handlers;
    BarButtonItemPtr m_doneItem;
};

} // namespace tw
