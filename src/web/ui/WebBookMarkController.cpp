/*
 * Shows one level of a tree of bookmarks or saved files as a table, and pushes a further instance
 * of itself when a folder is tapped. The levels work on the tree's own shared arrays, so a move or
 * delete changes the tree directly and is then written with save(). Table rows and array elements
 * can differ by one, so row numbers go through elementOffset() before they index the array. A
 * tapped leaf becomes the stored web page address in preference mode and otherwise goes to the
 * owner's handlers; while editing, a tap opens the editor instead.
 */
#include "web/ui/WebBookMarkController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/NotificationNames.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/NavigationController.h"
#include "stores/WebFileManager.h"
#include "web/ui/AddBookMarkController.h"
#include "webdav/ui/WebImages.h"

namespace tw {

WebBookMarkController::WebBookMarkController(WebBookMarkTree &tree, WebBookMarkArrayPtr bookmarkArray)
    : m_tree(tree), m_bookmarkArray(std::move(bookmarkArray))
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
    // Edits made elsewhere (a new history entry, an import, the editor) show at once.
    connect(
        &m_tree, &WebBookMarkTree::changed, this,
        [this] {
            // The tree can change before loadView() has made the table. The queued call runs from
            // the event loop, after the code that emitted the signal has moved on, and is dropped
            // if this screen is destroyed first.
            if (m_tableView)
                m_tableView->reloadData();
        },
        Qt::QueuedConnection);
}

void WebBookMarkController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 560));
    // didSelectRowAtIndexPath() opens the editor for a row tapped in edit mode, so such taps have
    // to get through.
    m_tableView->setAllowsSelectionDuringEditing(true);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
    // Cancel posts the same notification as a choice in chooseLeaf(), but without an address. Only
    // the ordinary mode creates m_doneItem; in preference and WebDAV mode it stays null, which is
    // why its users check it.
    if (m_preferenceMode && Device::isPad()) {
        navigationItem().setRightBarButtonItem(
            std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Cancel")), UIBarButtonItemStyle::Done,
                                            [] { NotificationCenter::defaultCenter().post(TidewrenWebTopPageNotification); }));
    } else if (!m_preferenceMode && !m_WebDAVMode) {
        m_doneItem = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Done")), UIBarButtonItemStyle::Done,
                                                     [this] { done(); });
        navigationItem().setRightBarButtonItem(m_doneItem);
    }
    makeBookmarkToolbar();
}

void WebBookMarkController::makeBookmarkToolbar()
{
    // Leaving the items empty is what makes viewWillAppear() hide the toolbar in preference mode.
    if (m_preferenceMode)
        return;
    const auto flexible = std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr);
    if (m_isHistory) {
        setToolbarItems({flexible,
                         std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Delete history")),
                                                         UIBarButtonItemStyle::Bordered, [this] { deleteHistory(); })});
        return;
    }
    setToolbarItems({editButtonItem(), flexible,
                     std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Create Folder")),
                                                     UIBarButtonItemStyle::Bordered, [this] { newFolder(); })});
}

void WebBookMarkController::viewWillAppear(bool)
{
    m_tableView->reloadData();
    if (navigationController())
        navigationController()->setToolbarHidden(toolbarItems().isEmpty());
}

bool WebBookMarkController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// Hides the history folder from the saved-file lists, where it can be the first element. With
// [History, A, B] the offset is 1: the table has two rows, and row 0 maps to element 1, which is
// A. In bookmark mode, or without a leading history folder, rows and elements match.
int WebBookMarkController::elementOffset() const
{
    const WebBookMarkArray &array = *m_bookmarkArray;
    return !bookmarkMode() && !array.empty() && array.front()->kind == kWebBookMarkHistory ? 1 : 0;
}

const WebBookMarkNodePtr &WebBookMarkController::elementAtRow(int row) const
{
    return m_bookmarkArray->at(size_t(row + elementOffset()));
}

bool WebBookMarkController::isMovable(int row) const
{
    return !m_preferenceMode && elementAtRow(row)->kind != kWebBookMarkHistory;
}

int WebBookMarkController::numberOfRowsInSection(TableView *, int) { return int(m_bookmarkArray->size()) - elementOffset(); }

TableViewCell *WebBookMarkController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
    const WebBookMarkNode &node = *elementAtRow(indexPath.row);
    cell->textLabel()->setText(node.name);
    using Accessory = UITableViewCellAccessoryType;
    // Cells are reused, so each case sets the image and both accessories; one left out would keep
    // the value of the row shown before.
    switch (node.kind) {
    case kWebBookMarkHistory:
        cell->imageView()->setImage(webImage(QStringLiteral("history.png")));
        cell->setAccessoryType(Accessory::DisclosureIndicator);
        cell->setEditingAccessoryType(Accessory::None);
        break;
    case kWebBookMarkFolder:
        cell->imageView()->setImage(webImage(QStringLiteral("folder_24.png")));
        cell->setAccessoryType(Accessory::DisclosureIndicator);
        cell->setEditingAccessoryType(Accessory::DisclosureIndicator);
        break;
    case kWebBookMarkSavedFile:
        cell->imageView()->setImage(savedFileImage(node.savedName()));
        cell->setAccessoryType(Accessory::None);
        cell->setEditingAccessoryType(Accessory::DisclosureIndicator);
        break;
    default:
        cell->imageView()->setImage(webImage(QStringLiteral("page.png")));
        cell->setAccessoryType(Accessory::None);
        cell->setEditingAccessoryType(Accessory::DisclosureIndicator);
        break;
    }
    return cell;
}

void WebBookMarkController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const int element = indexPath.row + elementOffset();
    // Holding the pointer, not a reference into the array, keeps the node alive while a handler
    // called from chooseLeaf() changes the tree.
    const WebBookMarkNodePtr node = m_bookmarkArray->at(size_t(element));
    if (tableView->isEditing()) {
        // The history folder has no editor, so its row is just deselected.
        if (node->kind == kWebBookMarkHistory)
            tableView->deselectRowAtIndexPath(indexPath, true);
        else
            openEditor(element);
        return;
    }
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (node->isFolder()) {
        // Only the history folder of the top level is the history level; a
        // folder named "History" deeper down is an ordinary folder.
        openLevel(node, node->kind == kWebBookMarkHistory && m_bookmarkArray == m_tree.root());
        return;
    }
    chooseLeaf(*node);
}

// The new level shares the folder's child array, so edits made there are edits of this tree. The
// modes and the history flag are set before the push because loadView() chooses the bar buttons
// and toolbar from them.
void WebBookMarkController::openLevel(const WebBookMarkNodePtr &folder, bool history)
{
    auto level = std::make_shared<WebBookMarkController>(m_tree, folder->object.children);
    level->setTitle(folder->name);
    level->setPreferenceMode(m_preferenceMode);
    level->setWebDAVMode(m_WebDAVMode);
    level->setIsHistory(history);
    level->setHandlers(m_handlers);
    if (navigationController())
        navigationController()->pushViewController(level, true);
}

void WebBookMarkController::chooseLeaf(const WebBookMarkNode &node)
{
    if (m_preferenceMode) {
        UserDefaults &defaults = UserDefaults::standard();
        defaults.setObject(node.url(), QStringLiteral("Web Page URL"));
        defaults.synchronize();
        NotificationCenter::defaultCenter().post(TidewrenWebTopPageNotification, nullptr, node.url());
        // On phone the settings screen sits below the top level of the tree.
        NavigationController *nav = navigationController();
        if (!Device::isPad() && nav) {
            const QList<ViewControllerPtr> &stack = nav->viewControllers();
            // Finds the lowest tree level on the stack and pops to the screen beneath it. With
            // [settings, top level, folder] the match is at index 1 and the pop goes to index 0.
            // The search starts at 1 so that a screen beneath exists, and stops at the first match
            // because deeper levels have the same class.
            for (int i = 1; i < stack.size(); ++i) {
                if (qobject_cast<WebBookMarkController *>(stack[i].get())) {
                    nav->popToViewController(stack[i - 1].get(), true);
                    break;
                }
            }
        }
        return;
    }
    if (node.kind == kWebBookMarkSavedFile) {
        if (m_handlers.openSavedFile)
            m_handlers.openSavedFile(node.name, node.savedName());
    } else if (node.kind == kWebBookMarkBookmark && m_handlers.openURL) {
        m_handlers.openURL(node.url());
    }
    // In WebDAV mode the tree stays open after a choice; otherwise it closes once the handler has
    // returned.
    if (!m_WebDAVMode)
        dismissTree();
}

// Takes an array index, not a table row: the caller has already added elementOffset(), and the
// editor receives the index together with the array it refers to.
void WebBookMarkController::openEditor(int element)
{
    const WebBookMarkNode &node = *m_bookmarkArray->at(size_t(element));
    const int mode = node.isFolder() ? AddBookMarkController::EditFolderMode : AddBookMarkController::EditEntryMode;
    auto editor = std::make_shared<AddBookMarkController>(mode, bookmarkMode());
    editor->setWebTitle(node.name);
    editor->setCurrentBookmarkArray(m_bookmarkArray);
    editor->setIndex(element);
    editor->setObject(node.object);
    if (navigationController())
        navigationController()->pushViewController(editor, true);
}

void WebBookMarkController::newFolder()
{
    auto editor = std::make_shared<AddBookMarkController>(AddBookMarkController::NewFolderMode, bookmarkMode());
    editor->setCurrentBookmarkArray(m_bookmarkArray);
    if (navigationController())
        navigationController()->pushViewController(editor, true);
}

void WebBookMarkController::deleteHistory()
{
    auto *sheet = new ActionSheet(QString(), this, localizedString(QStringLiteral("Cancel")),
                                  localizedString(QStringLiteral("Delete history")));
    sheet->showInView(view());
}

void WebBookMarkController::clickedButtonAtIndex(ActionSheet *sheet, int index)
{
    if (index != sheet->destructiveButtonIndex())
        return;
    // Empties the array this level shares with its folder; the history folder itself stays in the
    // level above.
    m_bookmarkArray->clear();
    m_tree.save();
    m_tableView->reloadData();
}

// Deletes the row's element. In the saved-file tree the stored file, or the folder's children, are
// dealt with first, because the node reference is no longer valid after the erase. The array
// shrinks before the table is told, so the row count it asks for already matches the deletion.
void WebBookMarkController::commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete)
        return;
    const auto element = m_bookmarkArray->begin() + indexPath.row + elementOffset();
    const WebBookMarkNode &node = **element;
    if (!bookmarkMode()) {
        if (node.kind == kWebBookMarkSavedFile)
            WebFileManager::removeFile(node.savedName());
        else if (node.isFolder())
            WebBookMarkManager::deleteArray(node.children());
    }
    m_bookmarkArray->erase(element);
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
    m_tree.save();
}

IndexPath WebBookMarkController::targetIndexPathForMoveFromRowAtIndexPath(TableView *, IndexPath, IndexPath proposed)
{
    // Keeps a dragged row from taking the place of the history folder: with that folder at row 0,
    // a drop proposed for row 0 goes to row 1.
    if (bookmarkMode() && elementAtRow(proposed.row)->kind == kWebBookMarkHistory)
        return IndexPath::indexPathForRow(proposed.row + 1, proposed.section);
    return proposed;
}

void WebBookMarkController::moveRowAtIndexPath(TableView *, IndexPath from, IndexPath to)
{
    WebBookMarkArray &array = *m_bookmarkArray;
    const size_t source = size_t(from.row + elementOffset());
    const size_t destination = size_t(to.row + elementOffset());
    if (source == destination)
        return;
    // The destination is the final position, counted after the removal, so it needs no correction.
    // Moving element 0 of [A, B, C, D] to 2 leaves [B, C, D] and then gives [B, C, A, D]. The
    // copied pointer holds the node between the two steps.
    const WebBookMarkNodePtr node = array.at(source);
    array.erase(array.begin() + long(source));
    array.insert(array.begin() + long(destination), node);
    m_tree.save();
}

void WebBookMarkController::willBeginEditingRowAtIndexPath(TableView *, IndexPath)
{
    // Done is disabled while a single row is being edited, as it is while the whole table is.
    if (m_doneItem)
        m_doneItem->setEnabled(false);
}

void WebBookMarkController::didEndEditingRowAtIndexPath(TableView *, IndexPath)
{
    // The end of one row's editing enables Done again only if the whole table is not in edit mode.
    if (m_doneItem)
        m_doneItem->setEnabled(!isEditing());
}

void WebBookMarkController::setEditing(bool editing, bool animated)
{
    ViewController::setEditing(editing, animated);
    // Editing can be switched before the view is loaded, when there is no table yet.
    if (m_tableView)
        m_tableView->setEditing(editing, animated);
    if (m_doneItem)
        m_doneItem->setEnabled(!editing);
}

void WebBookMarkController::dismissTree()
{
    NavigationController *nav = navigationController();
    // Inside a navigation controller the whole stack is what was presented, so that is dismissed,
    // not this level alone. If nothing was presented, this does nothing.
    ViewController *presented = nav ? static_cast<ViewController *>(nav) : this;
    if (presented->presentingViewController())
        presented->dismissViewControllerAnimated(true);
}

void WebBookMarkController::done()
{
    dismissTree();
    // Called even when dismissTree() had nothing to dismiss, so the owner still learns that Done
    // was tapped. Choosing a leaf does not call it.
    if (m_handlers.done)
        m_handlers.done();
}

} // namespace tw
