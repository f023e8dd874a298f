/*
 * Lists one Dropbox folder and opens what is tapped. Loading the view asks the REST client for the
 * folder at m_dataPath; the answer is kept in m_metaData and split into two lists, which the table
 * callbacks read by section. Tapping a folder pushes another instance of this class with its own
 * path and client, while tapping a file starts a download for the viewer. The link itself lives in
 * the shared DropboxManager, whose notifications make the root screen load again or show an alert.
 */
#include "cloud/ui/DropboxContentsTableViewController.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/DropboxManager.h"
#include "webdav/FileViewerRoute.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

#include <QFileInfo>

namespace tw {

DropboxContentsTableViewController::DropboxContentsTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

DropboxContentsTableViewController::~DropboxContentsTableViewController() { setLoading(false); }

void DropboxContentsTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

void DropboxContentsTableViewController::viewDidLoad()
{
    DCTVC_AddObserver();
    // The sign button exists on the root only; a deeper folder such as "/Harbour/Charts" just
    // takes the last part of its path, "Charts", as the title.
    if (DCTVC_IsDropboxRoot()) {
        m_signButton = std::make_shared<BarButtonItem>(QString(), UIBarButtonItemStyle::Plain, [this] { pushSignButton(); });
        navigationItem().setRightBarButtonItem(m_signButton);
        DCTVC_MnageSignButtonTitle();
        setTitle(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageDropbox));
    } else {
        setTitle(QFileInfo(m_dataPath).fileName());
    }
    DCTVC_LoadData();
}

bool DropboxContentsTableViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void DropboxContentsTableViewController::DCTVC_AddObserver()
{
    if (!DCTVC_IsDropboxRoot())
        return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    m_observers.push_back(center.addObserver(DropboxManagerAuthDidFinishedNotification,
                                             [this](const Notification &) { DCTVC_AuthenticationDidFinishedNotification(); }));
    m_observers.push_back(center.addObserver(DropboxManagerAuthFailurNotification,
                                             [this](const Notification &) { DCTVC_AuthenticationFailurNotification(); }));
}

void DropboxContentsTableViewController::DCTVC_MnageSignButtonTitle()
{
    if (m_signButton)
        m_signButton->setTitle(DropboxManager::sharedManager().isLinked() ? CloudContentsUtillity::signOutString()
                                                                          : CloudContentsUtillity::signInString());
}

DBRestClient *DropboxContentsTableViewController::restClient()
{
    // Made on demand because the link may come after the screen has loaded. No client is made
    // while the account is not linked, and create may give none, so callers must expect null.
    if (!m_restClient && DropboxManager::sharedManager().isLinked()) {
        m_restClient = DBRestClient::create(DBSession::sharedSession());
        if (m_restClient)
            m_restClient->setDelegate(this);
    }
    return m_restClient.get();
}

void DropboxContentsTableViewController::setLoading(bool loading)
{
    if (loading == m_loading)
        return;
    m_loading = loading;
    Application::sharedApplication().setNetworkActivityIndicatorVisible(loading);
}

void DropboxContentsTableViewController::DCTVC_LoadData()
{
    // Without a link nothing is asked and the lists stay as they are; the root screen comes back
    // here when the authentication notification arrives.
    if (!DropboxManager::sharedManager().isLinked())
        return;
    if (DBRestClient *client = restClient()) {
        client->loadMetadata(m_dataPath);
        setLoading(true);
    }
}

void DropboxContentsTableViewController::restClientLoadedMetadata(DBRestClient *, const DBMetadata &metadata)
{
    setLoading(false);
    // Metadata of a plain file is not a listing, so the rows shown stay as they were.
    if (metadata.isDirectory()) {
        m_metaData = metadata;
        DCTVC_SetupFolderFileList();
    }
    if (m_tableView)
        m_tableView->reloadData();
}

void DropboxContentsTableViewController::restClientLoadMetadataFailedWithError(DBRestClient *, const Error &)
{
    // m_metaData and the lists are left alone, so a failed request keeps the last listing on
    // screen.
    setLoading(false);
    if (m_tableView)
        m_tableView->reloadData();
}

void DropboxContentsTableViewController::DCTVC_SetupFolderFileList()
{
    // Cleared first, so that without metadata or contents both sections end empty; pushSignButton
    // relies on this after it resets m_metaData.
    m_folderList.clear();
    m_fileList.clear();
    if (!m_metaData || !m_metaData->contents())
        return;
    // The order within each list is kept: Tides.pdf, Charts, Moorings.xls, Photos 2026 gives the
    // folders Charts and Photos 2026 and the files Tides.pdf and Moorings.xls.
    for (const DBMetadata &entry : *m_metaData->contents())
        (entry.isDirectory() ? m_folderList : m_fileList).push_back(entry);
}

int DropboxContentsTableViewController::numberOfRowsInSection(TableView *, int section)
{
    return int(section == FoldersSection ? m_folderList.size() : m_fileList.size());
}

QString DropboxContentsTableViewController::titleForHeaderInSection(TableView *, int section)
{
    return section == FoldersSection ? CloudContentsUtillity::folderSectionName() : CloudContentsUtillity::fileSectionName();
}

const DBMetadata *DropboxContentsTableViewController::entryAt(IndexPath indexPath) const
{
    const std::vector<DBMetadata> &list = indexPath.section == FoldersSection ? m_folderList : m_fileList;
    // The pointer leads into the vector itself and is good only until the lists are rebuilt. The
    // sign is tested first because a negative row cast to size_t would become a huge index.
    return indexPath.row >= 0 && size_t(indexPath.row) < list.size() ? &list[size_t(indexPath.row)] : nullptr;
}

TableViewCell *DropboxContentsTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Subtitle, reuse);
    const DBMetadata *entry = entryAt(indexPath);
    if (!entry)
        return cell;
    cell->textLabel()->setText(entry->filename());
    // A reused cell may come from the other section, so both branches set the detail text, the
    // image and the accessory; leaving one out would let an old value show.
    if (indexPath.section == FoldersSection) {
        cell->detailTextLabel()->setText(QString());
        cell->imageView()->setImage(CloudContentsUtillity::folderImage());
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    } else {
        cell->detailTextLabel()->setText(entry->humanReadableSize());
        cell->imageView()->setImage(
            CloudContentsUtillity::fileImageOfType(kCloudStrageDropbox, QFileInfo(entry->filename()).suffix()));
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
    }
    return cell;
}

void DropboxContentsTableViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const DBMetadata *entry = entryAt(indexPath);
    if (!entry)
        return;
    if (indexPath.section == FilesSection) {
        openFile(*entry);
        return;
    }
    auto folder = std::make_shared<DropboxContentsTableViewController>(UITableViewStyle::Plain);
    folder->setDataPath(entry->path());
    if (navigationController())
        navigationController()->pushViewController(folder, true);
}

void DropboxContentsTableViewController::openFile(const DBMetadata &file)
{
    if (!DropboxManager::sharedManager().isLinked())
        return;
    const QString target = CloudDownloadController::downloadPathFor(QFileInfo(file.path()).fileName());
    if (target.isEmpty())
        return;
    auto download = std::make_shared<CloudDownloadController>();
    const QString path = file.path();
    if (download->downloadAtPath(target, nullptr, path))
        openInFileViewer(*this, {download, {}, {}});
}

void DropboxContentsTableViewController::pushSignButton()
{
    DropboxManager &manager = DropboxManager::sharedManager();
    if (manager.isLinked()) {
        manager.unlinkAll();
        // The client was made under the old link, so it is dropped and restClient() makes a new
        // one after the next sign-in.
        m_restClient.reset();
        setLoading(false);
        // This has to come before the split below, which would otherwise fill the lists again from
        // the old listing.
        m_metaData.reset();
        DCTVC_SetupFolderFileList();
        if (m_tableView)
            m_tableView->reloadData();
    } else {
        manager.linkDropBox();
    }
    // Linking may end later, so the title can still be the sign-in one here; the two
    // authentication callbacks set it again.
    DCTVC_MnageSignButtonTitle();
}

void DropboxContentsTableViewController::DCTVC_AuthenticationDidFinishedNotification()
{
    DCTVC_LoadData();
    DCTVC_MnageSignButtonTitle();
}

void DropboxContentsTableViewController::DCTVC_AuthenticationFailurNotification()
{
    auto *alert =
        new AlertView(CloudContentsUtillity::authenticationFaildAlertTitle(),
                      CloudContentsUtillity::authenticationFaildAlertMessage(), nullptr, CloudContentsUtillity::okString());
    alert->show();
    DCTVC_MnageSignButtonTitle();
}

} // namespace tw
