/*
 * Shows an account's mailboxes as an indented table and opens the one tapped. Table rows index
 * m_mailboxList directly, so the order set in the constructor holds for drawing and for taps
 * alike. A tap that passes the checks starts a busy step: the worker logs in, reads a page and
 * logs out, then the second lambda ends the step and either alerts or pushes the header list. The
 * engine from the constructor is only handed on to that list; the fetch itself goes through the
 * engine manager.
 */
#include "mail/ui/MailboxViewController.h"

#include "mail/IMAPEngineManager.h"
#include "mail/ui/HeaderListViewController.h"
#include "mail/ui/MailNetworkStep.h"
#include "mail/ui/MailSplitViewController.h"
#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"

namespace tw {

namespace {

// What the worker read for a mailbox: its newest page, or why there is none.
struct OpenedMailbox {
    // Holds the headers under PageHeadersKey and their count under PageHeadersCountKey.
    QVariantMap page;
    bool loggedIn = false;
    QString error;
};

} // namespace

// The list is put in tree order once, here; a row number therefore refers to this order and not to
// that of the list passed in.
MailboxViewController::MailboxViewController(std::shared_ptr<IMAPEngine> engine, const QList<IMAPMailbox> &mailboxList)
    : m_engine(std::move(engine)), m_mailboxList(mailboxTreeOrder(mailboxList)), m_step(std::make_unique<MailNetworkStep>(*this))
{
}

MailboxViewController::~MailboxViewController() = default;

// Passes both links each time, so it does not matter which of the two setters is called first.
void MailboxViewController::setMailBodyViewController(std::weak_ptr<MailBodyViewController> reader)
{
    m_reader = std::move(reader);
    m_step->setPadLinks(m_split, m_reader);
}

void MailboxViewController::setMailSplitViewController(std::weak_ptr<MailSplitViewController> split)
{
    m_split = std::move(split);
    m_step->setPadLinks(m_split, m_reader);
}

void MailboxViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    setView(m_table);
}

TableView *MailboxViewController::tableView()
{
    view();
    return m_table;
}

bool MailboxViewController::isBusy() const { return m_step->isRunning(); }

int MailboxViewController::makeDisplayMailBoxLabel(const IMAPMailbox &mailbox)
{
    const QString &separator = mailbox.separator();
    // With "/" as separator, "a/b/c" holds two and lies at depth 2. The empty case needs its own
    // answer, because count() finds an empty pattern at every position and would give a depth that
    // grows with the name's length.
    return separator.isEmpty() ? 0 : int(mailbox.internalName().count(separator));
}

TableViewCell *MailboxViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    const QString identifier = QStringLiteral("MailboxCell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(identifier);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, identifier);
    // One tab stop (two indentation steps) per level, drawn as indentation.
    const IMAPMailbox mailbox = m_mailboxList.value(indexPath.row);
    cell->textLabel()->setText(mailbox.displayName());
    // Depth 2 gives indentation level 4. It is set for every cell, as a reused one still has the
    // level of its former row.
    cell->setIndentationLevel(2 * makeDisplayMailBoxLabel(mailbox));
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void MailboxViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // The range check must pass before the list is indexed below, since operator[] does not check
    // it.
    if (indexPath.row < 0 || indexPath.row >= m_mailboxList.size() || m_step->isRunning())
        return;
    const IMAPMailbox &mailbox = m_mailboxList[indexPath.row];
    // A mailbox that has children does not open either, even when it is selectable.
    if (!mailbox.isSelectable() || !mailbox.children().isEmpty())
        return;
    MVCS_FetchMailHeaderList(mailbox);
}

void MailboxViewController::MVCS_FetchMailHeaderList(const IMAPMailbox &mailbox)
{
    // Returns before begin(), so the busy overlay never goes up without a run that would take it
    // down.
    if (!m_engineManager)
        return;
    m_step->begin(localizedString(QStringLiteral("Loading...")));
    // A local copy for the worker's lambda to capture, so that it does not read the member from
    // another thread.
    const QVariantMap account = m_accountInfo;
    m_engineManager->run<OpenedMailbox>(
        this,
        [account, mailbox](IMAPEngineManager &manager) {
            OpenedMailbox opened;
            opened.page = manager.mailBoxViewController_Login(account, mailbox);
            // The presence of the count key, not its value, marks a successful login: a page with
            // a count of 0 opens as an empty list, while a page without the key leads to the
            // alert.
            opened.loggedIn = opened.page.contains(PageHeadersCountKey);
            if (!opened.loggedIn)
                opened.error = manager.lastError();
            manager.logout();
            return opened;
        },
        [this, mailbox](OpenedMailbox opened) {
            // Ends the step for success and failure alike, before anything else is shown.
            m_step->end();
            if (!opened.loggedIn) {
                showLoginFailedAlert(opened.error);
                return;
            }
            // A page with a count but no headers entry yields an empty list here, as toList() on a
            // missing value does.
            auto list = std::make_shared<HeaderListViewController>(m_engine, opened.page.value(PageHeadersKey).toList(),
                                                                   opened.page.value(PageHeadersCountKey).toInt());
            list->setTitle(mailbox.displayName());
            list->setEngineManager(m_engineManager);
            list->setAccountInfo(m_accountInfo);
            list->setMailbox(mailbox);
            list->setMailBodyViewController(m_reader);
            list->setMailSplitViewController(m_split);
            MVCS_PushViewController_(list);
        });
}

void MailboxViewController::MVCS_PushViewController_(std::shared_ptr<ViewController> screen)
{
    // Without a navigation controller the screen is dropped and the table stays.
    if (NavigationController *nav = navigationController())
        nav->pushViewController(std::move(screen), true);
}

bool MailboxViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

} // namespace tw
