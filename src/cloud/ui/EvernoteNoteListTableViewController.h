#pragma once
// The notes of one notebook (at most the first 100, as the service lists
// them); a tap downloads the note as an HTML file into the file viewer. The
// notes are asked for once, when the view loads; a failed search shows an
// alert and keeps the rows shown. The screen hears only its own manager's
// answers, and none once it is gone.
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace tw {

class EDAMNote;
class EDAMNotebook;
class EDAMNoteList;
class EvernoteManager;

class EvernoteNoteListTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit EvernoteNoteListTableViewController(UITableViewStyle style = UITableViewStyle::Plain);
    ~EvernoteNoteListTableViewController() override;

    const std::shared_ptr<EvernoteManager> &evernoteManager() const { return m_evernoteManager; }
    void setEvernoteManager(std::shared_ptr<EvernoteManager> manager) { m_evernoteManager = std::move(manager); }
    const std::shared_ptr<EDAMNotebook> &notebook() const { return m_notebook; }
    void setNotebook(std::shared_ptr<EDAMNotebook> notebook) { m_notebook = std::move(notebook); }
    const std::shared_ptr<EDAMNoteList> &noteList() const { return m_noteList; }
    // Fixture state for the gallery: the rows shown until an answer comes.
    void setNoteList(std::shared_ptr<EDAMNoteList> list);
    TableView *tableView() const { return m_tableView; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void ENLTVC_FindNotesDidEndNotification(const Notification &notification);
    std::shared_ptr<EDAMNote> noteAt(int row) const;
    void openNote(const EDAMNote &note);

    UITableViewStyle m_style;
    std::shared_ptr<EvernoteManager> m_evernoteManager;
    std::shared_ptr<EDAMNotebook> m_notebook;
    std::shared_ptr<EDAMNoteList> m_noteList;
    NotificationCenter::Token m_findObserver;
    TableView *m_tableView = nullptr;
};

} // namespace tw
