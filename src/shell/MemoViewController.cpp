/*
 * Lists one folder's notes and sub-folders and hands the chosen note to a shared editor. Table
 * rows and store rows have the same numbers, so a deletion or a new folder goes to the store first
 * and to the table after. Opening a folder pushes another list with its own store but the same
 * editor. Notes, new or stored, reach the screen through showEditor, which pushes the editor on
 * phone and posts a notification on pad.
 */
#include "shell/MemoViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TextField.h"
#include "shell/MemoEditViewController.h"
#include "shell/ShellKeys.h"
#include "webdav/ui/WebImages.h"

namespace tw {

namespace {
// Tags the folder name alert, so that the shared alert callback answers to this one only.
constexpr int kFolderNameAlert = 1;
}

MemoViewController::MemoViewController() : m_fileManager(std::make_shared<TWFileManager>())
{
    m_documentDirectory = m_fileManager->documentDirectory();
}

bool MemoViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void MemoViewController::setPath(const QString &path)
{
    m_fileManager->setPath(path);
    // A list can be pointed at its folder before its view is loaded, as openFolder does;
    // viewWillAppear then fills the table.
    if (m_table)
        m_table->reloadData();
}

TableView *MemoViewController::tableView()
{
    // Loads the view if needed, which is what sets m_table.
    view();
    return m_table;
}

void MemoViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setToolbarItems({std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Create Note")),
                                                     UIBarButtonItemStyle::Bordered, [this] { doEdit(); }),
                     std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr),
                     std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Create Folder")),
                                                     UIBarButtonItemStyle::Bordered, [this] { addFolder(); })});
    navigationItem().setRightBarButtonItem(editButtonItem());
    setView(m_table);
}

void MemoViewController::viewWillAppear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(false);
    // The editor saves through this same store while it covers the list, so titles and the number
    // of rows may have changed.
    m_table->reloadData();
    updateEditButton();
}

void MemoViewController::viewWillDisappear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(true);
}

void MemoViewController::viewDidDisappear(bool)
{
    // Clears the highlight of the row last chosen, which didSelectRowAtIndexPath left in m_row.
    m_table->deselectRowAtIndexPath(IndexPath::indexPathForRow(int(m_row), 0), true);
}

// An empty folder has nothing to delete or move, so Edit is off there; each change in the number
// of entries made here calls this again.
void MemoViewController::updateEditButton() { editButtonItem()->setEnabled(m_fileManager->count() > 0); }

void MemoViewController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    if (m_table)
        m_table->setEditing(editing, animated);
}

TableViewCell *MemoViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("Cell");
    // A reused cell still carries another row's content, so text, image and accessory are all set
    // below, whichever way the cell was obtained.
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    const unsigned row = unsigned(indexPath.row);
    cell->textLabel()->setText(m_fileManager->title(row));
    cell->imageView()->setImage(
        webImage(m_fileManager->isDir(row) ? QStringLiteral("folder_24.png") : QStringLiteral("memo.png")));
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void MemoViewController::didSelectRowAtIndexPath(TableView *, IndexPath indexPath)
{
    // Remembered before the row opens, because viewDidDisappear needs it later for the
    // deselection.
    m_row = unsigned(indexPath.row);
    if (m_fileManager->isDir(m_row))
        openFolder(m_row);
    else
        openNote(m_row);
}

void MemoViewController::openFolder(unsigned row)
{
    const QString path = m_fileManager->path(row);
    NavigationController *nav = navigationController();
    // An entry without a path, or a list outside a navigation controller, has nowhere to go, so
    // the tap does nothing.
    if (path.isNull() || !nav)
        return;
    auto list = std::make_shared<MemoViewController>();
    list->setTitle(m_fileManager->title(row));
    // Passes on the one editor, so a note opened at any depth replaces the one it held before.
    list->setMemoEditViewController(m_memoEditViewController);
    list->setPath(path);
    nav->pushViewController(list, true);
}

void MemoViewController::openNote(unsigned row)
{
    if (!m_memoEditViewController)
        return;
    MemoEditViewController &editor = *m_memoEditViewController;
    // The editor gets this level's own store, shared and not copied, so its saves show in this
    // list. The former note is not stored here: the editor does that itself when it disappears or,
    // on pad, when the folder button is pressed.
    editor.openStored(m_fileManager, row);
    editor.navigationItem().setTitle(m_fileManager->title(row));
    editor.setTitle(m_fileManager->title(row), m_fileManager->body(row));
    showEditor();
}

void MemoViewController::doEdit()
{
    if (!m_memoEditViewController)
        return;
    MemoEditViewController &editor = *m_memoEditViewController;
    editor.navigationItem().setTitle(localizedString(QStringLiteral("Note")));
    editor.openNew(m_fileManager);
    // Empty strings become the state to compare with, and a note whose title stays empty is never
    // written.
    editor.setTitle(QStringLiteral(""), QStringLiteral(""));
    showEditor();
}

// Both callers have checked that the editor is set, and the phone branch relies on it.
// shared_from_this also requires the editor to be owned by a shared_ptr already.
void MemoViewController::showEditor()
{
    if (Device::isPad()) {
        NotificationCenter::defaultCenter().post(TidewrenMemoDoneNotification, this, false);
        return;
    }
    if (NavigationController *nav = navigationController())
        nav->pushViewController(m_memoEditViewController->shared_from_this(), true);
}

// Only puts the question; the folder is made in qMTextAlertView when the answer comes back.
void MemoViewController::addFolder()
{
    auto *alert = new QMTextAlertView(localizedString(QStringLiteral("Create Folder")),
                                      localizedString(QStringLiteral("Input Folder Name")), this,
                                      localizedString(QStringLiteral("Cancel")), localizedString(QStringLiteral("OK")), 1);
    alert->setTag(kFolderNameAlert);
    alert->show();
}

void MemoViewController::qMTextAlertView(QMTextAlertView *alert, int buttonIndex)
{
    // Cancel is button 0, so only a higher index goes on to make a folder.
    if (buttonIndex <= 0 || alert->tag() != kFolderNameAlert)
        return;
    const QString name = alert->textField()->text();
    // An empty name, or one the store does not accept, leaves the list as it was, with no message.
    if (name.isEmpty() || !m_fileManager->addFolder(name))
        return;
    m_table->reloadData();
    updateEditButton();
}

void MemoViewController::commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete)
        return;
    const unsigned row = unsigned(indexPath.row);
    // The editor's note goes with its row, or with a folder that holds it.
    const bool openNoteGoes = m_memoEditViewController && m_memoEditViewController->note().isOpenNoteOrHolds(*m_fileManager, row);
    // If the store keeps the entry, the table must keep its row.
    if (!m_fileManager->deleteFile(row))
        return;
    // The table counts its rows through the store, so the store has to be one shorter by now: of 3
    // entries, 2 are left when this row goes.
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
    updateEditButton();
    // Empties the editor if its note was just deleted. Left as it was, a changed text would be
    // stored anew at the next save, because its file name is no longer listed. The blank note
    // belongs to this folder's store.
    if (openNoteGoes) {
        MemoEditViewController &editor = *m_memoEditViewController;
        editor.openNew(m_fileManager);
        editor.navigationItem().setTitle(localizedString(QStringLiteral("Note")));
        editor.setTitle(QStringLiteral(""), QStringLiteral(""));
    }
}

void MemoViewController::moveRowAtIndexPath(TableView *, IndexPath from, IndexPath to)
{
    // The table has already moved the row on screen, so only the store's order has to follow, and
    // no reload is needed.
    m_fileManager->moveFrom(unsigned(from.row), unsigned(to.row));
}

} // namespace tw
