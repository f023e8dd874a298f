/*
 * Lists the stored accounts in a table and leads from there to an account's mailboxes, the account
 * editor or the provider chooser. The rows come straight from the account manager at each reload,
 * so the table holds no account data of its own. Opening an account takes two lambdas: the first
 * runs on the worker and fills an OpenedAccount, the second takes that struct, ends the busy step
 * and alerts or pushes the next screen. While the step runs, opening, editing and adding are
 * refused.
 */
#include "mail/ui/MailViewController.h"

#include "mail/IMAPEngineManager.h"
#include "mail/MailAccountManager.h"
#include "mail/ui/EditAccountViewController.h"
#include "mail/ui/MailClientViewController.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailPresetIcons.h"
#include "mail/ui/MailSplitViewController.h"
#include "mail/ui/MailboxViewController.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

// What the worker read for an account: its mailboxes, or why there are none.
struct OpenedAccount {
    // Ends up true only when both the login and the list request succeeded; an account with no
    // mailboxes is still a success.
    bool ok = false;
    QString error;
    std::shared_ptr<IMAPEngine> engine;
    QList<IMAPMailbox> mailboxes;
};

} // namespace

// The editor and the chooser get this same account manager, so a change they make there is in the
// data the next reload reads.
MailViewController::MailViewController(UITableViewStyle style)
    : m_style(style), m_accountManager(std::make_shared<MailAccountManager>()),
      m_engineManager(std::make_shared<IMAPEngineManager>()), m_step(std::make_unique<MailNetworkStep>(*this))
{
}

// Defined here because unique_ptr needs the complete MailNetworkStep to delete it, and the header
// only forward-declares that type.
MailViewController::~MailViewController() = default;

// The two link setters may be called in either order: each passes both links to the step, so the
// second call delivers the full pair and the first passes an empty weak_ptr for the other.
void MailViewController::setMailBodyViewController(std::weak_ptr<MailBodyViewController> reader)
{
    m_reader = std::move(reader);
    m_step->setPadLinks(m_split, m_reader);
}

void MailViewController::setMailSplitViewController(std::weak_ptr<MailSplitViewController> split)
{
    m_split = std::move(split);
    m_step->setPadLinks(m_split, m_reader);
}

void MailViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), m_style);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

void MailViewController::viewDidLoad()
{
    m_isShowModal = false;
    navigationItem().setRightBarButtonItem(
        std::make_shared<BarButtonItem>(UIBarButtonSystemItem::Add, [this] { MVCS_PushAddButton(); }));
    // A dialog over the list need not make it appear anew when it closes, so this notification
    // triggers a reload without waiting for viewWillAppear().
    m_closeObserver = NotificationCenter::defaultCenter().addObserver(
        MailAccountClosedNotification, [this](const Notification &) { MVCS_UpdateTableViewData(); });
}

void MailViewController::viewWillAppear(bool)
{
    // The first appearance shows the freshly loaded table; later ones show edits made meanwhile.
    if (std::exchange(m_appearedBefore, true))
        MVCS_UpdateTableViewData();
}

// Asking for view() first makes sure loadView() has run; until then m_table is null.
TableView *MailViewController::tableView()
{
    view();
    return m_table;
}

bool MailViewController::isBusy() const { return m_step->isRunning(); }

// Does nothing before the table exists, so it may be called on a list that was never shown.
void MailViewController::MVCS_UpdateTableViewData()
{
    if (m_table)
        m_table->reloadData();
}

int MailViewController::numberOfRowsInSection(TableView *, int) { return m_accountManager->numberOfAccounts(); }

QString MailViewController::titleForHeaderInSection(TableView *, int) { return localizedString(QStringLiteral("Account")); }

TableViewCell *MailViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("AccountCell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    // value() gives an empty map for a row out of range, so such a cell comes out blank instead of
    // reading past the list.
    const QVariantMap account = m_accountManager->accountList().value(indexPath.row);
    cell->textLabel()->setText(account.value(MailTitleKey).toString());
    cell->imageView()->setImage(mailPresetIcon(account.value(MailIconImageNameKey).toString()));
    cell->setAccessoryType(UITableViewCellAccessoryType::DetailDisclosureButton);
    return cell;
}

void MailViewController::commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath)
{
    if (style != UITableViewCellEditingStyle::Delete)
        return;
    // The account must leave the store before the row leaves the table, because the table's row
    // count comes from the store: deleting one of three accounts has to find numberOfAccounts() at
    // 2. If the removal fails, the row stays.
    if (m_accountManager->removeAccountAtIndex(indexPath.row))
        tableView->deleteRowsAtIndexPaths({indexPath}, UITableViewRowAnimation::Fade);
}

void MailViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // The row is deselected even while a step runs, but the tap then starts no second login.
    if (m_step->isRunning())
        return;
    if (const auto account = m_accountManager->accountAtIndex(indexPath.row))
        MVCS_ObtainMailboxList(*account);
}

void MailViewController::accessoryButtonTappedForRowWithIndexPath(TableView *, IndexPath indexPath)
{
    if (m_step->isRunning())
        return;
    // The editor is not given a row; the choice is recorded in the account manager they share,
    // before the editor is made.
    m_accountManager->setSelectRow(indexPath.row);
    auto edit = std::make_shared<EditAccountViewController>(m_accountManager,
                                                            std::static_pointer_cast<MailViewController>(shared_from_this()));
    edit->setEngineManager(m_engineManager);
    edit->setTitle(m_accountManager->accountList().value(indexPath.row).value(MailTitleKey).toString());
    MVCS_PushViewController(edit);
}

void MailViewController::MVCS_ObtainMailboxList(const QVariantMap &account)
{
    m_step->begin(localizedString(QStringLiteral("Loading...")));
    // The worker's lambda holds its own copy of the account, since the caller's variable is gone
    // by the time it may run.
    m_engineManager->run<OpenedAccount>(
        this,
        [account](IMAPEngineManager &manager) {
            OpenedAccount opened;
            opened.ok = manager.mailViewController_Login(account);
            if (opened.ok) {
                const auto list = manager.engine()->obtainMailboxList();
                // A login that worked can still end as a failure here, when the list request
                // returns no value.
                opened.ok = list.has_value();
                opened.mailboxes = list.value_or(QList<IMAPMailbox>());
            }
            // The reason is read before logout(), so it belongs to the login or list request that
            // failed.
            if (!opened.ok)
                opened.error = manager.lastError();
            opened.engine = manager.engine();
            // Reached on failure too, so each run ends with a logout whatever happened before.
            manager.logout();
            return opened;
        },
        [this, account](OpenedAccount opened) {
            // Comes first on both paths, so the busy state is over before the alert or the new
            // screen shows.
            m_step->end();
            if (!opened.ok) {
                showLoginFailedAlert(opened.error);
                return;
            }
            // The screen gets its engine, links and account before the push, as its view may load
            // as soon as it is pushed.
            auto boxes = std::make_shared<MailboxViewController>(opened.engine, opened.mailboxes);
            boxes->setTitle(account.value(MailTitleKey).toString());
            boxes->setMailBodyViewController(m_reader);
            boxes->setAccountInfo(account);
            boxes->setEngineManager(m_engineManager);
            boxes->setMailSplitViewController(m_split);
            MVCS_PushViewController(boxes);
        });
}

void MailViewController::MVCS_PushAddButton()
{
    if (m_step->isRunning())
        return;
    // shared_from_this() requires this controller to be owned by a shared_ptr already; one made on
    // the stack would throw here.
    auto chooser = std::make_shared<MailClientViewController>(m_accountManager,
                                                              std::static_pointer_cast<MailViewController>(shared_from_this()));
    auto nav = std::make_shared<NavigationController>(chooser);
    if (Device::isPad()) {
        // Set before the dialog is presented, so isShowModal() already answers true while it comes
        // up. Clearing it is left to setIsShowModal().
        m_isShowModal = true;
        nav->setModalPresentationStyle(UIModalPresentationStyle::FormSheet);
        nav->setModalTransitionStyle(UIModalTransitionStyle::CrossDissolve);
        // The container presents the dialog over both columns. With no container alive, the code
        // goes on to the phone's way below, keeping the form sheet style set above.
        if (const auto split = m_split.lock()) {
            split->presentViewController(nav, true);
            return;
        }
    }
    if (NavigationController *own = navigationController())
        own->presentViewController(nav, true);
    else
        presentViewController(nav, true);
}

// Outside a navigation controller nothing is pushed and the screen is released.
void MailViewController::MVCS_PushViewController(std::shared_ptr<ViewController> screen)
{
    if (NavigationController *nav = navigationController())
        nav->pushViewController(std::move(screen), true);
}

bool MailViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    // Pad turns to any orientation; a phone stays upright, with upside-down portrait refused as
    // well.
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

} // namespace tw
