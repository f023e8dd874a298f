#pragma once
// One folder of the user's document list (the whole list at the top) in two
// sections: its folders, and its other documents except the "table" kind,
// each in feed order. A folder row opens the same screen on that folder; a
// document row exports it as PDF into the file viewer. The top screen
// (no resourceID) alone carries the sign button, which signs out, or shows
// the sign-in screen: from baseViewController as a form sheet on the pad,
// from the navigation stack on the phone.
//
// The list is asked once per view load while signed in, in pages of 1000
// that the service gathers into one feed; never on this thread's wait. A
// listing that fails shows the authentication-failed texts for HTTP 401 and
// 403 and a general failure text for anything else. Opening a folder
// cancels the list fetch still running; a screen left before its answer
// hears nothing more. Main thread only.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QList>
#include <memory>
#include <optional>

namespace tw {

class GDataEntryBase;
class GDataFeedBase;
class GDataServiceTicketBase;
class GTMOAuth2Authentication;
class GTMOAuth2ViewControllerTouch;
struct Error;

class GoogleDocsContentsTableViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    enum Section { FoldersSection = 0, FilesSection = 1 };
    using EntryList = QList<std::shared_ptr<GDataEntryBase>>;

    explicit GoogleDocsContentsTableViewController(UITableViewStyle style = UITableViewStyle::Plain);
    ~GoogleDocsContentsTableViewController() override;

    // The folder listed; null for the top screen. Set before the view loads.
    QString resourceID() const { return m_resourceID; }
    void setResourceID(const QString &resourceID) { m_resourceID = resourceID; }
    QString navbarTitle() const { return m_navbarTitle; }
    void setNavbarTitle(const QString &title) { m_navbarTitle = title; }
    // Pad: the screen the sign-in sheet is presented from.
    ViewControllerPtr baseViewController() const { return m_baseViewController.lock(); }
    void setBaseViewController(const ViewControllerPtr &base) { m_baseViewController = base; }

    std::shared_ptr<GDataFeedBase> feedList() const { return m_feedList; }
    const EntryList &folderList() const { return m_folderList; }
    const EntryList &fileList() const { return m_fileList; }
    TableView *tableView() const { return m_tableView; }
    // The top screen's sign button; null on the others.
    BarButtonItemPtr signButton() const { return m_signButton; }

    // Shows a feed: its folders and documents split as above.
    void showFeed(const std::shared_ptr<GDataFeedBase> &feed);

    // The sign button: signs out when signed in, else shows the sign-in screen.
    void pushSighButton();
    // The sign-in screen's end (never after its Cancel).
    void viewControllerFinishedWithAuth(GTMOAuth2ViewControllerTouch *controller,
                                        const std::shared_ptr<GTMOAuth2Authentication> &auth, const std::optional<Error> &error);

    // The file name a document called title is exported to: the title as
    // one file name, with ".pdf" added unless it already ends so (exactly).
    static QString exportFileName(const QString &title);
    // The title of an entry as shown.
    static QString entryTitle(const GDataEntryBase &entry);

    int numberOfSectionsInTableView(TableView *) override { return 2; }
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *tableView, int section) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    bool isTopScreen() const { return m_resourceID.isNull(); }
    void GDCTVC_SetupSignButton();
    void GDCTVC_DocsListFetch();
    void GDCTVC_SetupFolderFileList();
    void GDCTVC_ShowError(const Error &error);
    void setLoading(bool loading);
    void clearLists();
    std::shared_ptr<GDataEntryBase> entryAt(IndexPath indexPath) const;
    void openDocument(const std::shared_ptr<GDataEntryBase> &entry);

    UITableViewStyle m_style;
    QString m_resourceID;
    QString m_navbarTitle;
    std::weak_ptr<ViewController> m_baseViewController;
    std::shared_ptr<GDataFeedBase> m_feedList;
    EntryList m_folderList;
    EntryList m_fileList;
    TableView *m_tableView = nullptr;
    BarButtonItemPtr m_signButton;
    // This screen's list fetch, while it runs.
    std::weak_ptr<GDataServiceTicketBase> m_ticket;
    // Answers of a fetch go to it; a new fetch replaces it, so stale ones are dropped.
    std::unique_ptr<QObject> m_fetchContext;
    bool m_loading = false;
};

} // namespace tw
