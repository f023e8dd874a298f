/*
 * Shows two fixed rows and pushes the list that belongs to the one tapped: the root of the
 * saved-file tree or the application's Documents folder. The Row values decide both a row's label
 * and where it leads. The saved-file list is pushed by a static method that works on the
 * controller it is given, so it can be opened without this table.
 */
#include "web/ui/DocumentsMainTableViewController.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "stores/WebFileManager.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/DocumentsTableViewController.h"
#include "web/ui/WebBookMarkController.h"
#include "webdav/ui/WebImages.h"

#include <QDir>
#include <QPointer>

namespace tw {

DocumentsMainTableViewController::DocumentsMainTableViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

void DocumentsMainTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
    setTitle(localizedString(QStringLiteral("Documents_iTunes")));
}

// The table exists only after loadView; a call before that does nothing.
void DocumentsMainTableViewController::updateTableView()
{
    if (m_tableView)
        m_tableView->reloadData();
}

TableViewCell *DocumentsMainTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
    // A dequeued cell may have served the other row, so its content is set on every pass and not
    // only when the cell is created.
    cell->textLabel()->setText(
        localizedString(indexPath.row == SavedFilesRow ? QStringLiteral("Web/WebDAV") : QStringLiteral("iTunes/Inbox")));
    cell->imageView()->setImage(webImage(QStringLiteral("web_home1.png")));
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void DocumentsMainTableViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row == SavedFilesRow)
        pushSavedFiles(*this);
    else if (indexPath.row == DocumentsFolderRow)
        pushDocumentsFolder();
}

void DocumentsMainTableViewController::pushSavedFiles(ViewController &from)
{
    WebBookMarkTree &tree = WebBookMarkTree::fileLists();
    auto files = std::make_shared<WebBookMarkController>(tree, tree.root());
    files->setTitle(localizedString(QStringLiteral("File Lists")));
    files->setPreferenceMode(false);
    files->setIsHistory(false);
    files->setWebDAVMode(true);
    WebBookMarkHandlers handlers;
    // The handler goes with the pushed list and may be called after the controller it started from
    // is gone, hence the guarded pointer. The saved name locates the file and the entry's name is
    // only its title: name "Report" with saved name "a1.pdf" opens a1.pdf in saveDir() under the
    // title "Report".
    handlers.openSavedFile = [list = QPointer(&from)](const QString &name, const QString &savedName) {
        if (list)
            DocumentsTableViewController::openFile(*list, WebFileManager::saveDir() + u'/' + savedName, name);
    };
    files->setHandlers(std::move(handlers));
    if (from.navigationController())
        from.navigationController()->pushViewController(files, true);
}

void DocumentsMainTableViewController::pushDocumentsFolder()
{
    auto folder = std::make_shared<DocumentsTableViewController>();
    // The pushed list takes its title from the last component of its root, which is empty for a
    // path ending in a slash. Cleaning turns "/home/u/Documents/" into "/home/u/Documents", titled
    // "Documents". The root has to be set before the push, since the title is read when the view
    // loads.
    folder->setRoot(QDir::cleanPath(AppHome::documents()));
    if (navigationController())
        navigationController()->pushViewController(folder, true);
}

} // namespace tw
