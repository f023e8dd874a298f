#pragma once
// One Dropbox folder in two sections, its folders and its files, each in
// the order the service sent them. A folder row opens the same screen on
// that folder; a file row downloads the file into the file viewer. The
// root screen ("/") alone carries the sign button (Sign / Signout), listens
// for the link's end and for the service refusing the stored token.
//
// A refused token shows the authentication-failed alert once per refusal
// and asks nothing again: the person decides (sign out, or open the folder
// again). The listing is asked once per view load, never on this thread's
// wait: the answer comes later, and the screen's own REST client goes with
// the screen, so a screen left before its answer hears nothing more.
// Main thread only.
#include "dropbox/DBRestClient.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>
#include <optional>
#include <vector>

namespace tw {

class DropboxContentsTableViewController : public ViewController,
                                           public TableViewDataSource,
                                           public TableViewDelegate,
                                           public DBRestClientDelegate {
    Q_OBJECT
public:
    enum Section { FoldersSection = 0, FilesSection = 1 };

    explicit DropboxContentsTableViewController(UITableViewStyle style = UITableViewStyle::Plain);
    ~DropboxContentsTableViewController() override;

    // The folder listed; "/" is the account's root. Set before the view loads.
    QString dataPath() const { return m_dataPath; }
    void setDataPath(const QString &path) { m_dataPath = path; }
    const std::optional<DBMetadata> &metaData() const { return m_metaData; }
    const std::vector<DBMetadata> &folderList() const { return m_folderList; }
    const std::vector<DBMetadata> &fileList() const { return m_fileList; }
    TableView *tableView() const { return m_tableView; }
    // The root screen's sign button; null on the others.
    BarButtonItemPtr signButton() const { return m_signButton; }

    // The sign button: signs out when linked, else starts the link.
    void pushSignButton();

    // A listing came: a folder's replaces what is shown.
    void restClientLoadedMetadata(DBRestClient *client, const DBMetadata &metadata) override;
    void restClientLoadMetadataFailedWithError(DBRestClient *client, const Error &error) override;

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
    bool DCTVC_IsDropboxRoot() const { return m_dataPath == QLatin1String("/"); }
    void DCTVC_MnageSignButtonTitle();
    void DCTVC_LoadData();
    void DCTVC_SetupFolderFileList();
    void DCTVC_AddObserver();
    void DCTVC_AuthenticationDidFinishedNotification();
    void DCTVC_AuthenticationFailurNotification();
    // The screen's client, made while linked; null otherwise.
    DBRestClient *restClient();
    void setLoading(bool loading);
    const DBMetadata *entryAt(IndexPath indexPath) const;
    void openFile(const DBMetadata &file);

    UITableViewStyle m_style;
    QString m_dataPath;
    std::unique_ptr<DBRestClient> m_restClient;
    std::optional<DBMetadata> m_metaData;
    std::vector<DBMetadata> m_folderList;
    std::vector<DBMetadata> m_fileList;
    TableView *m_tableView = nullptr;
    BarButtonItemPtr m_signButton;
    std::vector<NotificationCenter::Token> m_observers;
    bool m_loading = false;
};

} // namespace tw
