/*
 * Shows one level of a Google Docs account as a section of folders and a section of files. The
 * account, its service and the current fetch ticket live in the shared GoogleDocsManager, which
 * all these screens use, while the feed and the two lists sorted from it belong to the single
 * screen. A fetch empties the lists, stores the feed when it arrives and then builds the rows in a
 * later step on the main thread. A tapped folder pushes another instance of this class with that
 * folder's id; a tapped file becomes a download shown in the file viewer. Signing in or out
 * happens only on the top screen.
 */
#include "cloud/ui/GoogleDocsContentsTableViewController.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/GoogleDocsManager.h"
#include "webdav/FileViewerRoute.h"
#include "gdata/GDataFeedBase.h"
#include "gdata/GDataQuery.h"
#include "gdata/GTMHTTPFetcher.h"
#include "gdata/GTMOAuth2Authentication.h"
#include "gdata_ui/GTMOAuth2ViewControllerTouch.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

#include <QCoreApplication>
#include <QPointer>

namespace tw {

namespace {

// Forwards the sign-in screen's end to the list while the list lives.
class SignInEnd : public GTMOAuth2ViewControllerTouchDelegate {
public:
    explicit SignInEnd(GoogleDocsContentsTableViewController *list) : m_list(list) {}
    void viewController(GTMOAuth2ViewControllerTouch *controller, const std::shared_ptr<GTMOAuth2Authentication> &auth,
                        const std::optional<Error> &error) override
    {
        if (m_list)
            m_list->viewControllerFinishedWithAuth(controller, auth, error);
    }

private:
    QPointer<GoogleDocsContentsTableViewController> m_list;
};

const QString kFolderKind = QStringLiteral("folder");
// Entries of this kind appear in neither section; whatever is neither this nor a folder counts as
// a file.
const QString kHiddenKind = QStringLiteral("table");

} // namespace

GoogleDocsContentsTableViewController::GoogleDocsContentsTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

GoogleDocsContentsTableViewController::~GoogleDocsContentsTableViewController()
{
    GoogleDocsManager &manager = GoogleDocsManager::sharedManager();
    // Only the ticket this screen started is withdrawn. A folder opened from here may have put its
    // own ticket into the manager since, and that one must go on.
    if (const auto ticket = m_ticket.lock(); ticket && manager.docsServiceTicket() == ticket)
        manager.setDocsServiceTicket(nullptr);
    setLoading(false);
}

void GoogleDocsContentsTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

void GoogleDocsContentsTableViewController::viewDidLoad()
{
    // Screens for inner folders leave m_signButton null, which GDCTVC_SetupSignButton checks for.
    if (isTopScreen()) {
        m_signButton = std::make_shared<BarButtonItem>(QString(), UIBarButtonItemStyle::Plain, [this] { pushSighButton(); });
        navigationItem().setRightBarButtonItem(m_signButton);
        GDCTVC_SetupSignButton();
    }
    setTitle(m_navbarTitle);
    if (GoogleDocsManager::sharedManager().isLinked())
        GDCTVC_DocsListFetch();
}

bool GoogleDocsContentsTableViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void GoogleDocsContentsTableViewController::GDCTVC_SetupSignButton()
{
    if (m_signButton)
        m_signButton->setTitle(GoogleDocsManager::sharedManager().isLinked() ? CloudContentsUtillity::signOutString()
                                                                             : CloudContentsUtillity::signInString());
}

void GoogleDocsContentsTableViewController::setLoading(bool loading)
{
    // Makes repeated calls harmless: a screen that never lit the indicator, or has already put it
    // out, does not touch it. The destructor relies on this when it calls without knowing the
    // state.
    if (loading == m_loading)
        return;
    m_loading = loading;
    Application::sharedApplication().setNetworkActivityIndicatorVisible(loading);
}

// Empties the data without reloading the table. Until a reload, a row that is asked for finds no
// entry, and entryAt answers with null.
void GoogleDocsContentsTableViewController::clearLists()
{
    m_feedList.reset();
    m_folderList.clear();
    m_fileList.clear();
}

void GoogleDocsContentsTableViewController::GDCTVC_DocsListFetch()
{
    GoogleDocsManager &manager = GoogleDocsManager::sharedManager();
    const auto service = manager.docsService();
    clearLists();
    const QUrl feed = isTopScreen() ? GDataServiceGoogleDocs::docsFeedURL()
                                    : GDataServiceGoogleDocs::folderContentsFeedURLForFolderID(m_resourceID);
    const auto query = GDataQueryDocs::documentQueryWithFeedURL(feed);
    // The listing is one request for at most 1000 entries. Folders have to be asked for
    // explicitly, or the first section would stay empty.
    query->setMaxResults(1000);
    query->setShouldShowFolders(true);
    // This object stands for the validity of one fetch. Replacing it destroys the previous one,
    // which turns the pointer held by an earlier completion null, so a late answer cannot
    // overwrite the newer listing. It also dies with the screen, and that is why the completion
    // must test it before it touches any member.
    m_fetchContext = std::make_unique<QObject>();
    const QPointer<QObject> context = m_fetchContext.get();
    const auto ticket = service->fetchFeedWithQuery(
        *query,
        [this, context](const GDataServiceBase::Ticket &done, const GDataObjectPtr &object, const std::optional<Error> &error) {
            // The manager lets go of the ended ticket after this call: a
            // ticket cancelled inside its own completion would free what runs.
            dispatchToMain(QCoreApplication::instance(), [done] {
                // By the time this runs another fetch may have stored its ticket, so only the one
                // that ended is removed. The step is tied to the application and not to this
                // screen, so that it also happens when the screen is gone.
                GoogleDocsManager &docs = GoogleDocsManager::sharedManager();
                if (docs.docsServiceTicket() == done)
                    docs.setDocsServiceTicket(nullptr);
            });
            // Stands after the release above because the manager must let go of the ticket even
            // when nobody waits for the listing any more.
            if (!context)
                return;
            setLoading(false);
            if (error) {
                // Copied because the reference is good only during this call, while the alert is
                // shown later.
                const Error failure = *error;
                dispatchToMain(context, [this, failure] { GDCTVC_ShowError(failure); });
                return;
            }
            // An object that is not a feed gives null here, which is then shown as two empty
            // sections.
            m_feedList = std::dynamic_pointer_cast<GDataFeedBase>(object);
            dispatchToMain(context, [this] { GDCTVC_SetupFolderFileList(); });
        });
    // Without a ticket no answer is due, so the indicator must not be lit.
    if (!ticket)
        return;
    m_ticket = ticket;
    manager.setDocsServiceTicket(ticket);
    setLoading(true);
}

// Takes the same path as a fetched listing from the moment the feed is there, without any request.
void GoogleDocsContentsTableViewController::showFeed(const std::shared_ptr<GDataFeedBase> &feed)
{
    m_feedList = feed;
    GDCTVC_SetupFolderFileList();
}

void GoogleDocsContentsTableViewController::GDCTVC_SetupFolderFileList()
{
    // Both lists are rebuilt from the feed and keep its order. Entries of the kinds folder,
    // document, table, folder, for example, give two rows in the first section and one in the
    // second.
    m_folderList.clear();
    m_fileList.clear();
    if (m_feedList) {
        for (const auto &entry : m_feedList->entries()) {
            const QString kind = GoogleDocsManager::dockKindOfDockbase(*entry);
            if (kind == kFolderKind)
                m_folderList.append(entry);
            else if (kind != kHiddenKind)
                m_fileList.append(entry);
        }
    }
    // A feed can be shown before the view is loaded, when there is no table yet.
    if (m_tableView)
        m_tableView->reloadData();
    GDCTVC_SetupSignButton();
}

// A listing runs only while signed in: one that failed and left the account
// signed out (the provider withdrew the grant, and the sign-in was dropped)
// says the sign-in was refused.
void GoogleDocsContentsTableViewController::GDCTVC_ShowError(const Error &error)
{
    // The code is an HTTP status only in the fetcher's status domain. A 404 from there is passed
    // on as 404, while a failure from another domain, whose numbers mean something else, becomes
    // 0.
    const long long status = error.domain == GTMHTTPFetcherErrors::statusDomain() ? error.code : 0;
    const QString message = GoogleDocsManager::sharedManager().isLinked() ? CloudContentsUtillity::alertMessageForStatus(status)
                                                                          : CloudContentsUtillity::signInRefusedAlertMessage();
    auto *alert = new AlertView(CloudContentsUtillity::authenticationFaildAlertTitle(), message, nullptr,
                                CloudContentsUtillity::okString());
    alert->show();
    GDCTVC_SetupSignButton();
}

QString GoogleDocsContentsTableViewController::entryTitle(const GDataEntryBase &entry)
{
    const auto title = entry.title();
    return title ? title->stringValue() : QString();
}

QString GoogleDocsContentsTableViewController::exportFileName(const QString &title)
{
    // The ending is tested on the cleaned name, since that is the one the file would get.
    // "Notes.pdf" is kept as it is, while "Report" goes through the second call with the pdf
    // extension; so does "Notes.PDF", because the comparison minds case.
    const QString name = CloudDownloadController::sanitizedFileName(title);
    return name.endsWith(QLatin1String(".pdf")) ? name : CloudDownloadController::sanitizedFileName(title, QStringLiteral("pdf"));
}

int GoogleDocsContentsTableViewController::numberOfRowsInSection(TableView *, int section)
{
    return int(section == FoldersSection ? m_folderList.size() : m_fileList.size());
}

QString GoogleDocsContentsTableViewController::titleForHeaderInSection(TableView *, int section)
{
    return section == FoldersSection ? CloudContentsUtillity::folderSectionName() : CloudContentsUtillity::fileSectionName();
}

std::shared_ptr<GDataEntryBase> GoogleDocsContentsTableViewController::entryAt(IndexPath indexPath) const
{
    const EntryList &list = indexPath.section == FoldersSection ? m_folderList : m_fileList;
    // A row past the end gives null instead of failing, and callers have to test for it.
    return list.value(indexPath.row);
}

TableViewCell *GoogleDocsContentsTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Subtitle, reuse);
    const auto entry = entryAt(indexPath);
    if (!entry)
        return cell;
    cell->textLabel()->setText(entryTitle(*entry));
    cell->detailTextLabel()->setText(QString());
    // A reused cell still has the image and accessory of its last row, so both branches set both.
    if (indexPath.section == FoldersSection) {
        cell->imageView()->setImage(CloudContentsUtillity::folderImage());
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    } else {
        cell->imageView()->setImage(
            CloudContentsUtillity::fileImageOfType(kCloudStrageGoogleDocs, GoogleDocsManager::dockKindOfDockbase(*entry)));
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
    }
    return cell;
}

void GoogleDocsContentsTableViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const auto entry = entryAt(indexPath);
    if (!entry)
        return;
    if (indexPath.section == FilesSection) {
        openDocument(entry);
        return;
    }
    // The manager holds one ticket at a time. The one left from this level is withdrawn before the
    // folder's screen starts its own fetch.
    GoogleDocsManager::sharedManager().setDocsServiceTicket(nullptr);
    auto folder = std::make_shared<GoogleDocsContentsTableViewController>(UITableViewStyle::Plain);
    folder->setResourceID(entry->resourceID());
    folder->setNavbarTitle(entryTitle(*entry));
    if (navigationController())
        navigationController()->pushViewController(folder, true);
}

void GoogleDocsContentsTableViewController::openDocument(const std::shared_ptr<GDataEntryBase> &entry)
{
    const QString target = CloudDownloadController::downloadPathFor(exportFileName(entryTitle(*entry)));
    // No path means there is nowhere to store the document, so the tap ends here.
    if (target.isEmpty())
        return;
    auto download = std::make_shared<CloudDownloadController>();
    // The viewer opens only once the download has been accepted, and it receives the controller to
    // follow it.
    if (download->downloadAtPath(target, nullptr, entry))
        openInFileViewer(*this, {download, {}, {}});
}

void GoogleDocsContentsTableViewController::pushSighButton()
{
    GoogleDocsManager &manager = GoogleDocsManager::sharedManager();
    if (manager.isLinked()) {
        manager.unLink();
        // With the context gone, an answer still on its way is ignored and cannot bring back rows
        // of the account just signed out. That answer would also have put out the indicator, so
        // the next line does it instead.
        m_fetchContext.reset();
        setLoading(false);
        clearLists();
        if (m_tableView)
            m_tableView->reloadData();
    } else {
        const QString scope = GTMOAuth2Authentication::scopeWithStrings({GDataServiceGoogleDocs::authorizationScope()});
        // The sign-in screen gets a small forwarder and not this list itself, as it may outlast
        // the list.
        auto signIn = std::make_shared<GTMOAuth2ViewControllerTouch>(
            scope, GoogleDocsManager::clientID(), GoogleDocsManager::clientSecret(), kGoogleDocsKeychainItemName,
            std::make_shared<SignInEnd>(this));
        auto sheet = std::make_shared<NavigationController>(signIn);
        const ViewControllerPtr base = baseViewController();
        if (Device::isPad() && base) {
            sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
            sheet->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
            base->presentViewController(sheet, true);
        } else if (navigationController()) {
            navigationController()->presentViewController(sheet, true);
        }
        signIn->loadBegin();
    }
    // After a sign-out the title changes at once. After opening the sheet the account is not
    // linked yet, so the title follows later, when the first listing ends in rows or in an alert.
    GDCTVC_SetupSignButton();
}

void GoogleDocsContentsTableViewController::viewControllerFinishedWithAuth(GTMOAuth2ViewControllerTouch *,
                                                                           const std::shared_ptr<GTMOAuth2Authentication> &auth,
                                                                           const std::optional<Error> &error)
{
    const ViewControllerPtr base = baseViewController();
    // Uses the same test as pushSighButton, so that the controller which presented the sheet is
    // also the one that dismisses it. A change to one must be made to the other.
    if (Device::isPad() && base)
        base->dismissViewControllerAnimated(true);
    else if (navigationController())
        navigationController()->dismissViewControllerAnimated(true);
    // A sign-in that failed or brought no authorization leaves the rows and the account as they
    // were.
    if (error || !auth)
        return;
    // The authorizer has to be in place first, because the fetch goes out through the manager's
    // service.
    GoogleDocsManager::sharedManager().setAuthorizer(auth);
    GDCTVC_DocsListFetch();
}

} // namespace tw
