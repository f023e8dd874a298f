/*
 * Lists notebooks through a manager that viewDidLoad creates and that is then shared with the
 * sign-in form and with each note list pushed from here, so they all work on one account session.
 * A request leaves through reloadListNoteBooks, and its answer returns as a notification that
 * replaces the rows and refreshes the bar button. The network indicator is lit with the request
 * and put out with the answer, while m_fetching remembers that an answer is still due. The manager
 * must exist before a fetch or a press of the button, as both use it directly.
 */
#include "cloud/ui/EvernoteNotebookTableViewController.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/ui/EvernoteNoteListTableViewController.h"
#include "cloud/ui/EvernoteUserAuthTableViewController.h"
#include "evernote/EDAMRecords.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"

namespace tw {

EvernoteNotebookTableViewController::EvernoteNotebookTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

EvernoteNotebookTableViewController::~EvernoteNotebookTableViewController()
{
    // The indicator belongs to the whole application. A screen destroyed in mid-fetch no longer
    // hears the answer that would put it out, so it does so here, and only if its own fetch is
    // still pending.
    if (m_fetching)
        Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
}

void EvernoteNotebookTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

void EvernoteNotebookTableViewController::viewDidLoad()
{
    m_evernoteManager = std::make_shared<EvernoteManager>();
    // Registered before the first fetch below, so that no answer can arrive unheard.
    m_listObserver = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kEvernoteListNoteBookFetchDidEnd),
        [this](const Notification &notification) { ListFetchDidFinishedNotification(notification); }, m_evernoteManager.get());
    // The button starts without a title; the update call that follows gives it one from the
    // connection state.
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>(QString(), UIBarButtonItemStyle::Plain, [this] { push_signInButton(); }));
    ENTVC_UpdateRightBarButtonItem();
    // Both halves of the sign-in are needed. With either one empty no request is made, and rows
    // set beforehand stay as they are.
    if (!m_evernoteManager->userName().isEmpty() && !m_evernoteManager->password().isEmpty())
        reloadListNoteBooks();
    setTitle(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageEvernote));
}

bool EvernoteNotebookTableViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void EvernoteNotebookTableViewController::setListNotebooks(const EvernoteNotebooks &notebooks)
{
    m_listNotebooks = notebooks;
    // Rows may be set before the view is loaded; they are then kept, and the table reads them once
    // it exists.
    if (m_tableView)
        m_tableView->reloadData();
}

void EvernoteNotebookTableViewController::reloadListNoteBooks()
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(true);
    // Set ahead of the request, so that an answer delivered during the call still leaves the flag
    // false.
    m_fetching = true;
    m_evernoteManager->listNotebooksFetchRequest();
}

void EvernoteNotebookTableViewController::ListFetchDidFinishedNotification(const Notification &notification)
{
    Application::sharedApplication().setNetworkActivityIndicatorVisible(false);
    m_fetching = false;
    // An answer without the notebook key gives an invalid QVariant, which converts to an empty
    // list; this is how a failure clears the rows.
    setListNotebooks(notification.userInfo.value(QString::fromLatin1(kEvernoteListNoteBookKey)).value<EvernoteNotebooks>());
    ENTVC_UpdateRightBarButtonItem();
}

void EvernoteNotebookTableViewController::ENTVC_UpdateRightBarButtonItem()
{
    if (const BarButtonItemPtr button = navigationItem().rightBarButtonItem()) {
        button->setTitle(m_evernoteManager && m_evernoteManager->isConnected() ? CloudContentsUtillity::signOutString()
                                                                               : CloudContentsUtillity::signInString());
    }
}

void EvernoteNotebookTableViewController::push_signInButton()
{
    if (m_evernoteManager->isConnected()) {
        m_evernoteManager->disConnect();
        setListNotebooks({});
        ENTVC_UpdateRightBarButtonItem();
        return;
    }
    auto form = std::make_shared<EvernoteUserAuthTableViewController>(UITableViewStyle::Grouped);
    form->setEvernoteManager(m_evernoteManager);
    // The form holds this pointer in a QPointer, so it turns null if the list goes first.
    form->setNoteBookTableViewController(this);
    auto sheet = std::make_shared<NavigationController>(form);
    const ViewControllerPtr base = baseViewController();
    // The base is held weakly. If it is gone, or the device is no pad, the navigation controller
    // presents the sheet instead; with neither, no form appears.
    if (Device::isPad() && base) {
        sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
        sheet->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
        base->presentViewController(sheet, true);
    } else if (navigationController()) {
        navigationController()->presentViewController(sheet, true);
    }
}

int EvernoteNotebookTableViewController::numberOfRowsInSection(TableView *, int) { return int(m_listNotebooks.size()); }

TableViewCell *EvernoteNotebookTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Subtitle, reuse);
    // A row past the end gives a null notebook, shown as an empty label.
    const auto notebook = m_listNotebooks.value(indexPath.row);
    cell->textLabel()->setText(notebook ? notebook->name() : QString());
    cell->detailTextLabel()->setText(QString());
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    cell->imageView()->setImage(CloudContentsUtillity::folderImage());
    return cell;
}

void EvernoteNotebookTableViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const auto notebook = m_listNotebooks.value(indexPath.row);
    if (!notebook || !navigationController())
        return;
    auto notes = std::make_shared<EvernoteNoteListTableViewController>(UITableViewStyle::Plain);
    notes->setEvernoteManager(m_evernoteManager);
    notes->setNotebook(notebook);
    navigationController()->pushViewController(notes, true);
}

ViewControllerPtr makeEvernoteNotebookScreen(const ViewControllerPtr &base)
{
    auto screen = std::make_shared<EvernoteNotebookTableViewController>(UITableViewStyle::Plain);
    screen->setBaseViewController(base);
    return screen;
}

} // namespace tw
