/*
 * Flattens a folder tree into a list once, in the constructor, and serves the table's rows from
 * it. The row number m_listNum ties the methods together: the constructor sets it, a tap changes
 * it, the cells draw their check mark from it, and viewWillDisappear hands it to the callback.
 */
#include "web/ui/WebBookMarkListController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "web/ui/WebBookMarkCell.h"

namespace tw {

// A row number outside the list is pulled to its nearest end: with 5 folders, 9 becomes 4 and -1
// becomes 0. The list needs at least one entry, because std::clamp requires a lower bound no
// greater than the upper one. m_listNum reads m_bookmarkList, so the list must stay declared
// before it.
WebBookMarkListController::WebBookMarkListController(WebBookMarkArrayPtr root, bool bookMarkMode, int listNum,
                                                     const WebBookMarkNode *object, std::function<void(int)> done)
    : m_bookmarkList(WebBookMarkManager::folderList(root, bookMarkMode, 1, object)),
      m_listNum(std::clamp(listNum, 0, int(m_bookmarkList.size()) - 1)), m_done(std::move(done))
{
    setTitle(localizedString(QStringLiteral("Select folder")));
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

void WebBookMarkListController::loadView()
{
    m_table = new TableView(CGRectMake(0, 0, 320, 560));
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

void WebBookMarkListController::viewWillAppear(bool)
{
    m_table->reloadData();
    m_table->scrollToRowAtIndexPath(IndexPath::indexPathForRow(m_listNum, 0), UITableViewScrollPosition::Middle, false);
}

void WebBookMarkListController::viewWillDisappear(bool)
{
    if (m_execDoneNotification)
        return;
    // Set before the callback runs, so a callback that makes the view disappear again cannot cause
    // a second report. Leaving without a tap reports the starting row.
    m_execDoneNotification = true;
    if (m_done)
        m_done(m_listNum);
}

TableViewCell *WebBookMarkListController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("WebBookMarkCell");
    auto *cell = static_cast<WebBookMarkCell *>(tableView->dequeueReusableCellWithIdentifier(reuse));
    if (!cell)
        cell = new WebBookMarkCell(reuse);
    // A dequeued cell still carries its former row's values, so indent, name and check mark are
    // all set again, None included.
    const WebBookMarkListEntry &entry = m_bookmarkList.at(size_t(indexPath.row));
    cell->setHierarchy(entry.hierarchy);
    cell->setBookmarkName(entry.object->name);
    cell->setAccessoryType(indexPath.row == m_listNum ? UITableViewCellAccessoryType::Checkmark
                                                      : UITableViewCellAccessoryType::None);
    return cell;
}

void WebBookMarkListController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    m_listNum = indexPath.row;
    tableView->reloadData();
    if (navigationController())
        navigationController()->popViewControllerAnimated(true);
}

bool WebBookMarkListController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::idiom() == UIUserInterfaceIdiom::Pad || orientation == UIInterfaceOrientation::Portrait;
}

} // namespace tw
