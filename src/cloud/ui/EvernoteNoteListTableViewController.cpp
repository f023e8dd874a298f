/*
 * Shows the titles of one notebook's notes and opens a tapped note as HTML. Loading the view
 * subscribes to the end of the search and sends the manager a search for the notebook's guid. The
 * notification then brings either a note list, which replaces the rows, or an error code, which
 * raises an alert. Manager and notebook must be set before the view loads, since the search is
 * sent only from there.
 */
#include "cloud/ui/EvernoteNoteListTableViewController.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/CloudDownloadController.h"
#include "cloud/EvernoteManager.h"
#include "evernote/EDAMRecords.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "webdav/FileViewerRoute.h"

namespace tw {

EvernoteNoteListTableViewController::EvernoteNoteListTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

EvernoteNoteListTableViewController::~EvernoteNoteListTableViewController()
{
    // The token is held from the request until its answer, so here it tells whether this screen
    // still has the indicator on.
    if (m_findObserver)
        Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void EvernoteNoteListTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

void EvernoteNoteListTableViewController::viewDidLoad()
{
    if (m_notebook)
        setTitle(m_notebook->name());
    if (!m_evernoteManager || !m_notebook)
        return;
    // Subscribed before the request goes out so that no answer can be missed, and limited to this
    // manager so that the end of another manager's search is not taken for this one's.
    m_findObserver = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kEvernoteFindNotesDidEnd),
        [this](const Notification &notification) { ENLTVC_FindNotesDidEndNotification(notification); }, m_evernoteManager.get());
    auto filter = std::make_shared<EDAMNoteFilter>();
    filter->setNotebookGuid(m_notebook->guid());
    m_evernoteManager->findNotesRequest(filter);
    Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
}

bool EvernoteNoteListTableViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void EvernoteNoteListTableViewController::setNoteList(std::shared_ptr<EDAMNoteList> list)
{
    m_noteList = std::move(list);
    if (m_tableView)
        m_tableView->reloadData();
}

void EvernoteNoteListTableViewController::ENLTVC_FindNotesDidEndNotification(const Notification &notification)
{
    // The screen sends one request and takes one answer; dropping the token ends the listening and
    // also tells the destructor that the indicator is already off.
    m_findObserver.reset();
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    // A missing key yields a null pointer, which leads to the error test below; an end with
    // neither list nor error code leaves the rows alone and shows no alert.
    const auto list =
        notification.userInfo.value(QString::fromLatin1(kEvernoteNoteListKey)).value<std::shared_ptr<EDAMNoteList>>();
    if (list) {
        setNoteList(list);
        return;
    }
    if (notification.userInfo.contains(QString::fromLatin1(kEvernoteErrorCodeKey))) {
        auto *alert = new AlertView(QStringLiteral("Note List Error..."), QStringLiteral("Can't get note list.."), nullptr,
                                    QStringLiteral("OK"));
        alert->show();
    }
}

std::shared_ptr<EDAMNote> EvernoteNoteListTableViewController::noteAt(int row) const
{
    if (!m_noteList || !m_noteList->notes())
        return nullptr;
    // value() answers null for a row outside the list, so callers test the note and need no range
    // check of their own.
    return m_noteList->notes()->value(row);
}

int EvernoteNoteListTableViewController::numberOfRowsInSection(TableView *, int)
{
    return m_noteList && m_noteList->notes() ? int(m_noteList->notes()->size()) : 0;
}

TableViewCell *EvernoteNoteListTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
    const auto note = noteAt(indexPath.row);
    cell->textLabel()->setText(note ? note->title() : QString());
    cell->imageView()->setImage(CloudContentsUtillity::fileImageOfType(kCloudStrageEvernote, QString()));
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
    return cell;
}

void EvernoteNoteListTableViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (const auto note = noteAt(indexPath.row))
        openNote(*note);
}

// Pad: the home menu's viewer takes the download from the notification;
// phone: a viewer is pushed at once.
void EvernoteNoteListTableViewController::openNote(const EDAMNote &note)
{
    // The note's title and the html extension name the local file; an empty path ends the attempt
    // before a download is made.
    const QString path = CloudDownloadController::downloadPathFor(note.title(), QStringLiteral("html"));
    if (path.isEmpty() || !m_evernoteManager)
        return;
    auto download = std::make_shared<CloudDownloadController>();
    if (download->downloadAtPath(path, nullptr, note.guid(), m_evernoteManager))
        openInFileViewer(*this, {download, {}, {}});
}

} // namespace tw
