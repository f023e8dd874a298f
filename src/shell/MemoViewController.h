#pragma once
// The memo list: one folder's notes and sub-folders in the store's order,
// "Create Note" and "Create Folder" in the toolbar, and an edit mode that
// deletes (a folder with all it holds) and reorders. Each list level has a
// store of its own pointed at its folder; every level hands notes to the one
// editor the home menu owns. On phone a note opens by pushing the editor; on
// pad the list lives in the editor's popover and tells the editor to close it.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/QMTextAlertView.h"
#include "stores/TWFileManager.h"

#include <QPointer>
#include <memory>

namespace tw {

class MemoEditViewController;

class MemoViewController : public ViewController,
                           public TableViewDataSource,
                           public TableViewDelegate,
                           public QMTextAlertViewDelegate {
    Q_OBJECT
public:
    MemoViewController();

    // Points this level's store at the folder (its index loaded or made).
    void setPath(const QString &path);
    std::shared_ptr<TWFileManager> fileManager() const { return m_fileManager; }
    QString documentDirectory() const { return m_documentDirectory; }
    MemoEditViewController *memoEditViewController() const { return m_memoEditViewController; }
    void setMemoEditViewController(MemoEditViewController *editor) { m_memoEditViewController = editor; }
    TableView *tableView();

    // "Create Note" and "Create Folder".
    void doEdit();
    void addFolder();
    void qMTextAlertView(QMTextAlertView *alert, int buttonIndex) override;

    int numberOfRowsInSection(TableView *, int) override { return int(m_fileManager->count()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canMoveRowAtIndexPath(TableView *, IndexPath) override { return true; }
    void commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    void moveRowAtIndexPath(TableView *tableView, IndexPath from, IndexPath to) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void setEditing(bool editing, bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    void openFolder(unsigned row);
    void openNote(unsigned row);
    // Phone: pushes the editor; pad: tells it to close the popover.
    void showEditor();
    void updateEditButton();

    std::shared_ptr<TWFileManager> m_fileManager;
    QString m_documentDirectory;
    QPointer<MemoEditViewController> m_memoEditViewController;
    TableView *m_table = nullptr;
    unsigned m_row = 0;
};

} // namespace tw
