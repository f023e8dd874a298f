/*
 * Shows the storage home: a table with the cloud services in one section and the saved files row
 * plus the stored server accounts in the other. m_serverInformationList holds the stored accounts
 * as last read, and is read again when the view appears and when a settings notification arrives.
 * In the storage section accountIndex turns row numbers into list positions for taps, deletion and
 * the detail button. Choosing a row pushes a screen on the navigation stack, while adding or
 * editing an account opens in a presented sheet.
 */
#include "files_ui/NetworkStrageViewController.h"

#include "cloud/CloudContentsUtillity.h"
#include "cloud/ui/DropboxContentsTableViewController.h"
#include "cloud/ui/EvernoteNotebookTableViewController.h"
#include "cloud/ui/GoogleDocsContentsTableViewController.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationNames.h"
#include "platform/ui/NavigationController.h"
#include "web/WebBookMarkManager.h"
#include "web/ui/DocumentsMainTableViewController.h"
#include "webdav/DAVAccessController.h"
#include "webdav/DAVNodeInfo.h"
#include "webdav/ui/SelectNetworkStrageTableviewController.h"
#include "webdav/ui/WebImages.h"
#include "webdav/ui/WebDAVSettingTableViewController.h"
#include "webdav/ui/WebDAVTableViewController.h"

namespace tw {

NetworkStrageViewController::NetworkStrageViewController(UITableViewStyle style) : m_style(style)
{
    setContentSizeForViewInPopover(CGSizeMake(320, 560));
    // The block captures this, so the registration held in m_settingDone must not outlast the
    // controller. It can also fire before loadView has run, which updateTableView allows for.
    m_settingDone = NotificationCenter::defaultCenter().addObserver(TidewrenWebServerSettingDoneDoneNotification,
                                                                    [this](const Notification &) { updateTableView(); });
}

void NetworkStrageViewController::loadView()
{
    m_tableView = new TableView(CGRectMake(0, 0, 320, 460), m_style);
    m_tableView->setDataSource(this);
    m_tableView->setDelegate(this);
    setView(m_tableView);
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Add, [this] { push_Addbutton(); }));
    m_serverInformationList = NetworkStrageSupportModel::networkStrageInformationList();
    setTitle(localizedString(QStringLiteral("Server")));
}

void NetworkStrageViewController::viewWillAppear(bool) { updateTableView(); }

void NetworkStrageViewController::updateTableView()
{
    // The list is replaced before the reload, as the table's row counts and cells are taken from
    // it.
    m_serverInformationList = NetworkStrageSupportModel::networkStrageInformationList();
    if (m_tableView)
        m_tableView->reloadData();
}

bool NetworkStrageViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

bool NetworkStrageViewController::showsSavedFiles() const { return WebBookMarkManager::isDocumentRestrictionAllow(); }

// With the saved files row shown, row 0 gives -1, which callers take as that row, and row 3 gives
// account 2; without it row 3 is account 3. The section is not looked at here, so callers check it
// themselves.
int NetworkStrageViewController::accountIndex(int row) const { return showsSavedFiles() ? row - 1 : row; }

int NetworkStrageViewController::numberOfRowsInSection(TableView *, int section)
{
    // Without multitasking the Dropbox row index serves as the count, which leaves out Dropbox and
    // what follows it. The order of these constants therefore decides which rows disappear.
    if (section == CloudSection)
        return Device::isMultitaskingSupported() ? kCloudStrageCount : kCloudStrageDropbox;
    return int(m_serverInformationList.size()) + (showsSavedFiles() ? 1 : 0);
}

TableViewCell *NetworkStrageViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString reuse = QStringLiteral("Cell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(reuse);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, reuse);
    // A reused cell keeps what its last row set, so the accessory view is cleared here and each
    // branch below sets text, image and accessory type anew.
    cell->setAccessoryView(nullptr);
    if (indexPath.section == CloudSection) {
        setupCloudCell(cell, indexPath.row);
        return cell;
    }
    const int index = accountIndex(indexPath.row);
    // Must come before the lookup, as -1 is no position in the list.
    if (index < 0) {
        cell->textLabel()->setText(localizedString(QStringLiteral("Documents")));
        cell->imageView()->setImage(webImage(QStringLiteral("web_home1.png")));
        cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
        return cell;
    }
    const NetworkStrageAccount &account = m_serverInformationList.at(index);
    cell->textLabel()->setText(account->descriptionTitle());
    cell->imageView()->setImage(webImage(NetworkStrageSupportModel::imageNameAtIndex(account->strageType())));
    cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
    return cell;
}

bool NetworkStrageViewController::canEditRowAtIndexPath(TableView *, IndexPath indexPath)
{
    // The saved files row has index -1 and stays; when that row is hidden, no account can be
    // deleted here either.
    return indexPath.section == StorageSection && showsSavedFiles() && accountIndex(indexPath.row) >= 0;
}

void NetworkStrageViewController::commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath)
{
    const int index = accountIndex(indexPath.row);
    if (style != UITableViewCellEditingStyle::Delete || !canEditRowAtIndexPath(tableView, indexPath))
        return;
    // The stored record goes first: if that fails, the list and the table still show the account.
    if (!m_serverInformationList.at(index)->removeFromUserDefault())
        return;
    // The list shrinks before the table is told, so that numberOfRowsInSection already gives the
    // smaller count when the row goes.
    m_serverInformationList.removeAt(index);
    tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
}

void NetworkStrageViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == CloudSection) {
        pushCloudViewControllerAtRow(indexPath.row);
        return;
    }
    const int index = accountIndex(indexPath.row);
    if (index < 0)
        pushSavedFiles();
    else
        pushWebDAVView(index, indexPath);
}

void NetworkStrageViewController::accessoryButtonTappedForRowWithIndexPath(TableView *, IndexPath indexPath)
{
    const int index = accountIndex(indexPath.row);
    if (indexPath.section != StorageSection || index < 0 || index >= m_serverInformationList.size())
        return;
    const NetworkStrageAccount &account = m_serverInformationList.at(index);
    auto form = std::make_shared<WebDAVSettingTableViewController>(UITableViewStyle::Grouped);
    form->setNetworkSupportModel(account);
    form->setSettingMode(account->strageType());
    form->setBaseViewController(baseViewController());
    presentAccountScreen(*this, baseViewController(), form);
}

void NetworkStrageViewController::push_Addbutton()
{
    auto chooser = std::make_shared<SelectNetworkStrageTableviewController>();
    chooser->setBaseViewController(baseViewController());
    presentAccountScreen(*this, baseViewController(), chooser);
}

void NetworkStrageViewController::presentAccountScreen(ViewController &from, const ViewControllerPtr &base,
                                                       ViewControllerPtr screen)
{
    auto sheet = std::make_shared<NavigationController>(std::move(screen));
    // The form sheet needs both the pad and a base controller; a pad without one falls back to the
    // navigation controller, as on the phone. With neither controller, nothing is shown.
    if (Device::isPad() && base) {
        sheet->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
        sheet->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
        base->presentViewController(sheet, true);
        return;
    }
    if (from.navigationController())
        from.navigationController()->presentViewController(sheet, true);
}

void NetworkStrageViewController::pushSavedFiles()
{
    DocumentsMainTableViewController::pushSavedFiles(*this);
    NotificationCenter::defaultCenter().post(TidewrenBookmarkDisableAddButtonNotification);
}

// An old iDisk record that holds a whole address as its user name is stored
// again with the short name, in place of the old one; when that fails the
// account is used as it was read.
NetworkStrageAccount NetworkStrageViewController::repairedIDiskAccount(int index)
{
    // Copied, not referenced, because the list is replaced further down.
    NetworkStrageAccount account = m_serverInformationList.at(index);
    const int type = account->strageType();
    // An '@' in either the user name or the server address marks the record as old, and other
    // account types pass through untouched.
    const bool old = (type == NetworkStrageSupportModel::iDisk || type == NetworkStrageSupportModel::iDiskPublic) &&
        (account->userName().contains(u'@') || account->serverURL().contains(u'@'));
    if (!old)
        return account;
    const QString shortName = NetworkStrageSupportModel::convertMobileMeUserName(account->userName());
    if (!NetworkStrageSupportModel::setiDiskData(account->descriptionTitle(), shortName, account->password(),
                                                 type == NetworkStrageSupportModel::iDisk, account.get()))
        return account;
    m_serverInformationList = NetworkStrageSupportModel::networkStrageInformationList();
    // The record is expected at the same position in the list just read; should the list be
    // shorter, the account as first read is returned.
    return m_serverInformationList.value(index, account);
}

void NetworkStrageViewController::pushWebDAVView(int index, IndexPath row)
{
    if (index < 0 || index >= m_serverInformationList.size())
        return;
    // This call may replace m_serverInformationList, so the account is held by value and the list
    // is not used again below.
    const NetworkStrageAccount account = repairedIDiskAccount(index);
    auto client = std::make_shared<DAVAccessController>();
    client->setNetworkStrageSupportModel(account);
    // The folder list starts from a node made by hand for the server address: it has no parent,
    // and both the directory content type and the flag mark it as a folder.
    auto root =
        DAVNodeInfo::davNodeInfoWith(nullptr, account->serverURL(), account->serverURL(), QStringLiteral("httpd/unix-directory"));
    root->setIsDirectory(true);
    auto list = std::make_shared<WebDAVTableViewController>(UITableViewStyle::Plain);
    list->setParentNode(root);
    list->setDavAccessController(client);
    list->setSignInPrompt(m_signInPrompt);
    WebDAVTableViewController::openFolder(*this, m_tableView, row, list);
}

void NetworkStrageViewController::setupCloudCell(TableViewCell *cell, int row)
{
    cell->textLabel()->setText(CloudContentsUtillity::titleAtStrageIndex(row));
    cell->imageView()->setImage(CloudContentsUtillity::imageAtStrageIndex(row));
    cell->setAccessoryType(UITableViewCellAccessoryType::None);
}

void NetworkStrageViewController::pushCloudViewControllerAtRow(int row)
{
    // Stays null for a row without a screen, and then nothing is pushed.
    ViewControllerPtr screen;
    if (row == kCloudStrageEvernote) {
        screen = makeEvernoteNotebookScreen(baseViewController());
    } else if (row == kCloudStrageGoogleDocs) {
        auto docs = std::make_shared<GoogleDocsContentsTableViewController>(UITableViewStyle::Plain);
        docs->setNavbarTitle(CloudContentsUtillity::titleAtStrageIndex(kCloudStrageGoogleDocs));
        docs->setBaseViewController(baseViewController());
        screen = docs;
    } else if (row == kCloudStrageDropbox) {
        auto dropbox = std::make_shared<DropboxContentsTableViewController>(UITableViewStyle::Plain);
        dropbox->setDataPath(QStringLiteral("/"));
        screen = dropbox;
    }
    if (screen && navigationController())
        navigationController()->pushViewController(screen, true);
}

} // namespace tw
