/*
 * Lists the kinds of server account and opens an empty account form for the one tapped. The row
 * number does all the work: it picks the name and the picture, and goes to the form as the kind.
 * The screen keeps no choice of its own; it hands on the presenting container, so that the form
 * can close the same sheet through dismissSheet, which both screens share.
 */
#include "webdav/ui/SelectNetworkStrageTableviewController.h"

#include "platform/core/LocalizedStrings.h"
#include "platform/ui/NavigationController.h"
#include "webdav/NetworkStrageSupportModel.h"
#include "webdav/ui/WebImages.h"
#include "webdav/ui/WebDAVSettingTableViewController.h"

namespace tw {

SelectNetworkStrageTableviewController::SelectNetworkStrageTableviewController()
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
}

void SelectNetworkStrageTableviewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), UITableViewStyle::Grouped);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
    setTitle(localizedString(QStringLiteral("Server")));
    navigationItem().setLeftBarButtonItem(
        std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Done, [this] { push_BackButton(); }));
}

bool SelectNetworkStrageTableviewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

// On a pad the presenting container closes the sheet. On a phone, or on a pad whose container was
// not set or is already gone, the screen's own navigation controller is asked instead; with
// neither, nothing happens.
void SelectNetworkStrageTableviewController::dismissSheet(ViewController &screen, const ViewControllerPtr &base)
{
    if (Device::isPad() && base)
        base->dismissViewControllerAnimated(true);
    else if (NavigationController *sheet = screen.navigationController())
        sheet->dismissViewControllerAnimated(true);
}

void SelectNetworkStrageTableviewController::push_BackButton() { dismissSheet(*this, baseViewController()); }

TableViewCell *SelectNetworkStrageTableviewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
    // The row is used as the kind here and in didSelectRowAtIndexPath, so rows cannot be reordered
    // without mapping them to kinds in both places.
    cell->textLabel()->setText(NetworkStrageSupportModel::strageNameAtIndex(indexPath.row));
    cell->imageView()->setImage(webImage(NetworkStrageSupportModel::imageNameAtIndex(indexPath.row)));
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void SelectNetworkStrageTableviewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // No account is set on the form, which is what makes it a new one: it then shows Save and pops
    // back here when stored.
    auto form = std::make_shared<WebDAVSettingTableViewController>(UITableViewStyle::Grouped);
    // Set before the push, because the form's loadView takes its title from the kind.
    form->setSettingMode(indexPath.row);
    form->setBaseViewController(baseViewController());
    if (navigationController())
        navigationController()->pushViewController(form, true);
}

} // namespace tw
