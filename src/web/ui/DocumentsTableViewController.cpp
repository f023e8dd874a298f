/*
 * Lists one folder from disk and lets its entries be opened, deleted and added to. Each count of
 * the rows reads the folder into m_paths, and cells, taps and deletions turn a row number into a
 * path through that snapshot, so a change on disk shows only after another count. Reloads come
 * from the application becoming active and from the folder-changed notification. The root must be
 * set before the view loads, because the title is taken from it once. A subfolder is shown by a
 * further instance with its own root.
 */
#include "web/ui/DocumentsTableViewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/NavigationController.h"
#include "web/DocumentsImport.h"
#include "web/WebLogging.h"
#include "webdav/ui/WebImages.h"
#include "webdav/DAVContentTypeAnalyser.h"
#include "webdav/FileViewerRoute.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

namespace tw {

DocumentsTableViewController::DocumentsTableViewController()
{
    // A file copied in while the application was in the background shows on return.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Passing this as the context ends the connection with the controller. The table is null
        // until loadView, and the signal can come before that.
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_tableView)
                m_tableView->reloadData();
        });
    }
    // The notification's content is not looked at, so every level whose table is loaded reloads,
    // even when the change was in another folder.
    m_folderChanged = NotificationCenter::defaultCenter().addObserver(
        DocumentsFolderDidChangeNotification, [self = QPointer<DocumentsTableViewController>(this)](const Notification &) {
            if (self && self->m_tableView)
                self->m_tableView->reloadData();
        });
}

void DocumentsTableViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), UITableViewStyle::Plain);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
}

void DocumentsTableViewController::viewDidLoad()
{
    setTitle(QFileInfo(m_root).fileName());
    navigationItem().setRightBarButtonItem(editButtonItem());
    const QPointer<DocumentsTableViewController> self(this);
    // The flexible spaces on both sides keep the button in the middle.
    setToolbarItems(
        {std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr),
         std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Add Files...")), UIBarButtonItemStyle::Bordered,
                                         [self] {
                                             if (self)
                                                 self->addFiles();
                                         }),
         std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr)});
}

// The toolbar belongs to the navigation controller, which other screens share, so it is shown on
// entry and hidden again on leaving.
void DocumentsTableViewController::viewWillAppear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(false);
}

void DocumentsTableViewController::viewWillDisappear(bool)
{
    if (NavigationController *nav = navigationController())
        nav->setToolbarHidden(true);
}

void DocumentsTableViewController::addFiles()
{
    const QPointer<DocumentsTableViewController> self(this);
    // The choice and the copying may both end after this controller is gone, so each callback
    // checks the guarded pointer first.
    chooseFiles(view(), localizedString(QStringLiteral("Add Files...")),
                QStandardPaths::writableLocation(QStandardPaths::HomeLocation), QString(), [self](const QStringList &files) {
                    if (!self)
                        return;
                    // Only failures are reported, in one alert with a line for each; this callback
                    // does not reload the table.
                    importIntoDocuments(files, self->m_root, self.data(), [self](const DocumentsImportResult &result) {
                        if (self && !result.failed.isEmpty())
                            (new AlertView(localizedString(QStringLiteral("Files could not be added.")),
                                           result.failed.join(u'\n'), nullptr, QStringLiteral("OK")))
                                ->show();
                    });
                });
}

void DocumentsTableViewController::setEditing(bool editing, bool animated)
{
    // The base class keeps the controller's own editing state; the table has to be switched
    // separately.
    ViewController::setEditing(editing, animated);
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
}

// The row must come from the latest count: with root "/d" and m_paths {"b", "a"}, row 1 gives
// "/d/a".
QString DocumentsTableViewController::pathAtRow(int row) const { return m_root + u'/' + m_paths.value(row); }

// Unsorted entries may come in a different order at the next count, so a row number must not be
// kept across a reload. The System filter also lets links whose target is missing appear, so that
// they can be deleted.
int DocumentsTableViewController::numberOfRowsInSection(TableView *, int)
{
    // The folder itself is the list: read it again at every count, unsorted.
    m_paths = QDir(m_root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    return int(m_paths.size());
}

TableViewCell *DocumentsTableViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
    const QString name = m_paths.value(indexPath.row);
    cell->textLabel()->setText(name);
    // isDir follows links, so a link to a folder gets the folder image, and a tap opens it as a
    // level.
    const bool folder = QFileInfo(pathAtRow(indexPath.row)).isDir();
    cell->imageView()->setImage(webImage(folder ? QStringLiteral("folder_24.png") : DAVContentTypeAnalyser::fileImage({}, name)));
    return cell;
}

bool DocumentsTableViewController::removeEntry(const QString &path)
{
    const QFileInfo entry(path);
    // isDir is also true for a link to a folder, so the link test has to come before the recursive
    // removal, which would otherwise work on the target's contents. For a link "x" to "/data" both
    // tests are true, and only "x" is removed below. A recursive removal that returns false may
    // already have deleted part of the folder.
    if (entry.isDir() && !entry.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

void DocumentsTableViewController::commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style,
                                                      IndexPath indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete)
        return;
    // The path is taken first, while m_paths still matches the row numbers.
    const QString path = pathAtRow(indexPath.row);
    if (removeEntry(path)) {
        // The entry has to be off the disk before the row is deleted, because the next count reads
        // the folder again: of 5 entries it then finds 4.
        tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Right);
        return;
    }
    // What could not go stays listed as it is on disk.
    qCWarning(lcWeb) << "could not remove" << path;
    tableView->reloadData();
}

void DocumentsTableViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    const QString path = pathAtRow(indexPath.row);
    // The kind is looked up at the tap, not remembered from the cell. An entry that has vanished
    // since the last count is no folder and goes on to openFile.
    if (QFileInfo(path).isDir()) {
        auto level = std::make_shared<DocumentsTableViewController>();
        level->setRoot(path);
        if (navigationController())
            navigationController()->pushViewController(level, true);
        return;
    }
    // Titled by its name: the title is shown, and printed on the pages, where a path of this machine has no place.
    openFile(*this, path, QFileInfo(path).fileName());
}

void DocumentsTableViewController::openFile(ViewController &from, const QString &path, const QString &title)
{
    openInFileViewer(from, {nullptr, path, title});
}

} // namespace tw
