/*
 * Lists the mail providers in a grouped table and, on a tap, pushes an account form prepared for
 * the provider chosen. The rows and the tap both index MailProviders::all(), so a row number means
 * the same provider in each as long as that list keeps its order. The account list is held weakly:
 * it gets word when the user cancels, and lends the form its engine manager if it still exists.
 */
#include "mail/ui/MailClientViewController.h"

#include "mail/ui/AddAccountViewController.h"
#include "mail/ui/MailPresetIcons.h"
#include "mail/ui/MailProviders.h"
#include "mail/ui/MailViewController.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace tw {

MailClientViewController::MailClientViewController(std::shared_ptr<MailAccountManager> accountManager,
                                                   std::weak_ptr<MailViewController> mailViewController)
    : m_accountManager(std::move(accountManager)), m_mailViewController(std::move(mailViewController))
{
    setTitle(localizedString(QStringLiteral("Add Account")));
}

void MailClientViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Grouped);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

void MailClientViewController::viewDidLoad()
{
    if (NavigationController *nav = navigationController())
        nav->navigationBar()->setBarStyle(UIBarStyle::Black);
    navigationItem().setLeftBarButtonItem(std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Cancel, [this] { cancel(); }));
}

TableView *MailClientViewController::tableView()
{
    // Asking for the view first makes it load if it has not yet, and loadView() is what sets
    // m_table.
    view();
    return m_table;
}

void MailClientViewController::cancel()
{
    // The list may be gone by now; the screen is dismissed either way.
    if (const auto list = m_mailViewController.lock())
        list->setIsShowModal(false);
    dismissViewControllerAnimated(true);
}

int MailClientViewController::numberOfRowsInSection(TableView *, int) { return int(MailProviders::all().size()); }

QString MailClientViewController::titleForHeaderInSection(TableView *, int) { return localizedString(QStringLiteral("Account")); }

TableViewCell *MailClientViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("ProviderCell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    // A reused cell still carries another row's content, so title, icon and accessory are set
    // below for new and reused cells alike.
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    // value() yields a default provider for a row out of range, where operator[] would not be
    // allowed.
    const MailProviders::Provider provider = MailProviders::all().value(indexPath.row);
    cell->textLabel()->setText(provider.title);
    cell->imageView()->setImage(mailPresetIcon(provider.iconImageName));
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void MailClientViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Guards the operator[] below: with 5 providers, rows 0 to 4 pass and row 5 returns, already
    // deselected.
    if (indexPath.row < 0 || indexPath.row >= MailProviders::all().size())
        return;
    const MailProviders::Provider provider = MailProviders::all()[indexPath.row];
    auto form = std::make_shared<AddAccountViewController>();
    form->setTitle(provider.title);
    form->setIconImageName(provider.iconImageName);
    form->setAccountManager(m_accountManager);
    form->setMailViewController(m_mailViewController);
    form->setPlaceholderMailAddress(MailProviders::sampleAddress(provider.preset));
    // "Other" has no preset server, so the form gets no server name and is told so by the flag.
    const bool other = provider.preset == MailProviders::Preset::Other;
    form->setIsOtherAccount(other);
    if (!other)
        form->setServerName(MailProviders::serverName(provider.preset));
    form->setIsAolAccount(provider.preset == MailProviders::Preset::Aol);
    if (const auto list = m_mailViewController.lock())
        form->setEngineManager(list->engineManager());
    if (NavigationController *nav = navigationController())
        nav->pushViewController(form, true);
}

bool MailClientViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    // A pad takes any orientation; elsewhere even upside-down portrait is refused.
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

} // namespace tw
