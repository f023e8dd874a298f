/*
 * Shows one server folder as two sections, folders and files, and leads on from a tapped row. The
 * rows come from the children of m_parentNode, which preparation fills from a listing. A tapped
 * folder gets a screen of its own, which is listed first and pushed only if that succeeds;
 * meanwhile an OpeningFolder object shows the wait and blocks input. The screens opened this way
 * share one access controller and pass the sign-in prompt down. A tapped file starts a download
 * that is handed to the file viewer.
 */
#include "webdav/ui/WebDAVTableViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Controls.h"
#include "platform/ui/NavigationController.h"
#include "webdav/ui/WebImages.h"
#include "webdav/DAVAccessController.h"
#include "webdav/DAVContentTypeAnalyser.h"
#include "webdav/DAVDownloadController.h"
#include "webdav/DAVNodeInfo.h"
#include "webdav/FileViewerRoute.h"

#include <QPointer>
#include <QUrl>

namespace tw {

WebDAVTableViewController::WebDAVTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

WebDAVTableViewController::~WebDAVTableViewController() = default;

void WebDAVTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
    // The node has to be set before the view loads; without one the screen has no title, and the
    // row counts are 0.
    if (m_parentNode) {
        QString title = m_parentNode->contentName();
        if (title.isEmpty())
            title = QUrl(m_parentNode->relativePath()).fileName();
        setTitle(title);
    }
}

bool WebDAVTableViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// Asks for the folder's listing and calls done once the children are rebuilt, or with false after
// a failure was shown. Without a node or an access controller it returns false and never calls
// done, so a caller must not rely on done for its clean-up. If the screen is destroyed before the
// answer, done is not called either.
bool WebDAVTableViewController::preparation(std::function<void(bool)> done)
{
    if (!m_parentNode || !m_davAccessController)
        return false;
    const QString folder = m_parentNode->fullPath();
    // The answer may come after the screen is gone, so the callback holds this guarded pointer and
    // not a bare this.
    const QPointer<WebDAVTableViewController> self(this);
    return m_davAccessController->directoryContentsAtPath(folder, [self, done](const DAVListing &listing) {
        if (!self)
            return;
        if (!listing.ok()) {
            showFailure(*listing.error);
            done(false);
            return;
        }
        // Rebuilt before done runs, so a screen that done pushes already has its rows.
        self->rebuildChildren(listing);
        done(true);
    });
}

// The folder's own entry, hidden entries and names that are no plain file
// name stay out; folders are marked before they are added, so they count.
void WebDAVTableViewController::rebuildChildren(const DAVListing &listing)
{
    // A listing without any record leaves the present children as they are.
    if (listing.records.isEmpty())
        return;
    // The old children go first; otherwise a second listing would add each entry again.
    m_parentNode->invalidateChildren();
    const QUrl folder(m_parentNode->fullPath());
    for (const DAVRecord &record : listing.records) {
        if (DAVAccessController::isSelfEntry(record, folder) || !DAVAccessController::isPlainEntry(record))
            continue;
        auto child = DAVNodeInfo::davNodeInfoWith(m_parentNode, m_parentNode->fullPath(), record.filePath, record.contentType);
        if (child->contentName().startsWith(u'.'))
            continue;
        // Either sign is enough: a path such as "/dav/Photos/" counts as a folder by its slash,
        // and "/dav/Photos" does if the server marked it as a collection.
        child->setIsDirectory(record.filePath.endsWith(u'/') || record.isCollection);
        child->setContentLength(record.contentLength);
        m_parentNode->addChild(child);
    }
    // childAt expects the folders ahead of the files, so sorting has to come before the table
    // reads the rows again.
    m_parentNode->sortSubNods();
    // The first listing usually arrives before the screen is pushed, when there may be no table
    // yet.
    if (m_tableView)
        m_tableView->reloadData();
}

void WebDAVTableViewController::showFailure(const Error &error)
{
    auto *alert = new AlertView(localizedString(QStringLiteral("WebDAV_ConnectionFailed")), error.localizedDescription, nullptr,
                                QStringLiteral("OK"));
    alert->show();
}

namespace {

// A folder being opened from a row: the spinner, the network indicator and
// the blocked input last exactly as long as this lives, which is until the
// listing has answered or was dropped unanswered.
class OpeningFolder {
public:
    OpeningFolder(TableView *table, IndexPath row) : m_table(table), m_row(row)
    {
        // There may be no cell for the row, and then only the spinner is left out.
        if (TableViewCell *cell = table->cellForRowAtIndexPath(row)) {
            auto *spinner = new ActivityIndicatorView(UIActivityIndicatorViewStyle::Gray);
            spinner->startAnimating();
            cell->setAccessoryView(spinner);
        }
        Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
        blockInput(true);
    }
    // Undoes the constructor's work. Reloading the row removes the spinner, because
    // cellForRowAtIndexPath clears the accessory view; the table may have been destroyed by now,
    // hence the guarded pointer.
    ~OpeningFolder()
    {
        blockInput(false);
        Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
        if (m_table)
            m_table->reloadRowsAtIndexPaths({m_row}, UITableViewRowAnimation::None);
    }
    // A copy would end the wait twice, once for each destructor.
    OpeningFolder(const OpeningFolder &) = delete;
    OpeningFolder &operator=(const OpeningFolder &) = delete;

    // Off while the sign-in prompt is typed into, on again once it answered.
    void blockInput(bool block)
    {
        // Keeps the begin and end calls in pairs. If the opening is dropped while the prompt
        // shows, input was already freed, so the destructor's blockInput(false) does nothing and
        // no surplus end call is made.
        if (block == m_blocking)
            return;
        m_blocking = block;
        Application &app = Application::sharedApplication();
        if (block)
            app.beginIgnoringInteractionEvents();
        else
            app.endIgnoringInteractionEvents();
    }

private:
    QPointer<TableView> m_table;
    IndexPath m_row;
    bool m_blocking = false;
};

// prompt, with the opening's input block lifted while it shows.
DAVSignInPrompt promptWhileOpening(const std::shared_ptr<OpeningFolder> &opening, DAVSignInPrompt prompt)
{
    // The access controller keeps this prompt after the folder has opened, so it holds the opening
    // weakly; a strong pointer would leave the spinner and the input block on. Once the opening is
    // gone, the prompt is simply passed through.
    return [weak = std::weak_ptr<OpeningFolder>(opening), prompt](const URLAuthenticationChallenge &challenge,
                                                                  const QString &userName,
                                                                  std::function<void(std::optional<URLCredential>)> answer) {
        if (const auto folder = weak.lock())
            folder->blockInput(false);
        prompt(challenge, userName, [weak, answer](std::optional<URLCredential> typed) {
            // Input is blocked again before the answer is passed on, so the rest of the wait is
            // covered as before.
            if (const auto folder = weak.lock())
                folder->blockInput(true);
            answer(std::move(typed));
        });
    };
}

} // namespace

// Lists the folder of screen and pushes screen from the opener if the listing succeeds. The
// callback owns both the opening and the new screen: the screen stays alive while the server
// answers, and the wait ends when the callback is let go of, whether it ran or not.
void WebDAVTableViewController::openFolder(ViewController &from, TableView *table, IndexPath row,
                                           std::shared_ptr<WebDAVTableViewController> screen)
{
    auto opening = std::make_shared<OpeningFolder>(table, row);
    // The opener is not kept alive by the wait; if it has gone meanwhile, nothing is pushed.
    const QPointer<ViewController> opener(&from);
    WebDAVTableViewController *level = screen.get();
    // Must be set before preparation sends the request that may need it. It wraps the screen's own
    // prompt, not the one last set on the shared controller, so wrappers do not pile up from
    // folder to folder.
    if (level->davAccessController() && level->signInPrompt())
        level->davAccessController()->setSignInPrompt(promptWhileOpening(opening, level->signInPrompt()));
    level->preparation([opening, opener, screen](bool listed) {
        if (listed && opener && opener->navigationController())
            opener->navigationController()->pushViewController(screen, true);
    });
}

// Turns a section and row into a place in the one list of children, folders first. With 2 folders
// and 3 files, row 1 of the files is 2 + 1 = 3, the fourth child. A row beyond the list, or a
// screen without a node, gives null.
std::shared_ptr<DAVNodeInfo> WebDAVTableViewController::childAt(IndexPath indexPath) const
{
    if (!m_parentNode)
        return nullptr;
    const size_t index =
        indexPath.section == FoldersSection ? size_t(indexPath.row) : m_parentNode->folderCount() + size_t(indexPath.row);
    const auto &children = m_parentNode->subNodes();
    return index < children.size() ? children[index] : nullptr;
}

int WebDAVTableViewController::numberOfRowsInSection(TableView *, int section)
{
    if (!m_parentNode)
        return 0;
    const int folders = int(m_parentNode->folderCount());
    // The files are what remains after the folders: 5 children with 2 folders leave 3.
    return section == FoldersSection ? folders : int(m_parentNode->subNodes().size()) - folders;
}

QString WebDAVTableViewController::titleForHeaderInSection(TableView *, int section)
{
    return section == FoldersSection ? QStringLiteral("Folders:") : QStringLiteral("Files:");
}

TableViewCell *WebDAVTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Subtitle, reuse);
    const auto child = childAt(indexPath);
    // A row with no child behind it gets the cell as it stands.
    if (!child)
        return cell;
    cell->textLabel()->setText(child->contentName());
    // A reused cell may still carry the spinner of a folder that was being opened. The branches
    // below likewise set the detail text and the accessory type both ways, so a folder does not
    // show the size of an earlier file.
    cell->setAccessoryView(nullptr);
    if (child->isDirectory()) {
        cell->detailTextLabel()->setText(QString());
        cell->imageView()->setImage(webImage(QStringLiteral("folder_24.png")));
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    } else {
        cell->detailTextLabel()->setText(child->unitContetnLength());
        cell->imageView()->setImage(webImage(DAVContentTypeAnalyser::fileImage(child->contentType(), child->contentName())));
        cell->setAccessoryType(UITableViewCellAccessoryType::None);
    }
    return cell;
}

void WebDAVTableViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const auto child = childAt(indexPath);
    if (!child)
        return;
    if (!child->isDirectory()) {
        openFile(child);
        return;
    }
    auto level = std::make_shared<WebDAVTableViewController>(UITableViewStyle::Plain);
    level->setParentNode(child);
    // The deeper screen uses the same client and prompt, so it asks the same account.
    level->setDavAccessController(m_davAccessController);
    level->setSignInPrompt(m_signInPrompt);
    // The table and row are those of this screen, because the spinner belongs on the tapped row
    // while the new screen is not yet visible.
    openFolder(*this, tableView, indexPath, level);
}

// Pad: the home menu's viewer follows the download; phone: a viewer is
// pushed at once. A file whose address the server's listing gave no
// fetchable form (another scheme, no host) is told, and nothing waits for it.
void WebDAVTableViewController::openFile(const std::shared_ptr<DAVNodeInfo> &file)
{
    auto download = std::make_shared<DAVDownloadController>();
    // The file and its account are set before downloadStart, which takes no arguments. The account
    // comes from the access controller, so one must be set on a screen whose files can be tapped.
    download->setNodeInfo(file);
    download->setNetworkStrageSupportModel(m_davAccessController->networkStrageSupportModel());
    if (!download->downloadStart()) {
        auto *alert = new AlertView(localizedString(QStringLiteral("WebDAV_CannotDownload_Title")),
                                    localizedString(QStringLiteral("WebDAV_CannotDownload_Message")).arg(file->contentName()),
                                    nullptr, QStringLiteral("OK"));
        alert->show();
        return;
    }
    openInFileViewer(*this, {download, {}, {}});
}

} // namespace tw
