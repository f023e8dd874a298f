#pragma once
// The mailboxes of one account as a flat list, each name indented under its
// parents by one tab stop per level. Tapping a mailbox reads its newest page on the
// IMAP worker behind the busy overlay and pushes its header list (an empty
// one when the page cannot be read); a failed login alerts with the reason
// and the list stays. Mailboxes that cannot be selected (\Noselect) do not
// open.
#include "mail/IMAPEngine.h"
#include "mail/IMAPMailbox.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QVariantMap>
#include <memory>

namespace tw {

class IMAPEngineManager;
class MailBodyViewController;
class MailNetworkStep;
class MailSplitViewController;

class MailboxViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    MailboxViewController(std::shared_ptr<IMAPEngine> engine, const QList<IMAPMailbox> &mailboxList);
    ~MailboxViewController() override;

    // Set by the creator before the view loads.
    void setEngineManager(std::shared_ptr<IMAPEngineManager> manager) { m_engineManager = std::move(manager); }
    void setAccountInfo(const QVariantMap &account) { m_accountInfo = account; }
    void setMailBodyViewController(std::weak_ptr<MailBodyViewController> reader);
    void setMailSplitViewController(std::weak_ptr<MailSplitViewController> split);

    std::shared_ptr<IMAPEngine> engine() const { return m_engine; }
    const QList<IMAPMailbox> &mailboxList() const { return m_mailboxList; }
    const QVariantMap &accountInfo() const { return m_accountInfo; }
    TableView *tableView();
    bool isBusy() const;

    // The indentation depth: how many of the server's hierarchy delimiters
    // the internal name holds (0 at the top level, and when the server
    // gave none), so that each level is one step further in.
    static int makeDisplayMailBoxLabel(const IMAPMailbox &mailbox);

    void MVCS_PushViewController_(std::shared_ptr<ViewController> screen);

    int numberOfRowsInSection(TableView *, int) override { return int(m_mailboxList.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;

private:
    void MVCS_FetchMailHeaderList(const IMAPMailbox &mailbox);

    std::shared_ptr<IMAPEngine> m_engine;
    QList<IMAPMailbox> m_mailboxList;
    std::shared_ptr<IMAPEngineManager> m_engineManager;
    QVariantMap m_accountInfo;
    std::weak_ptr<MailBodyViewController> m_reader;
    std::weak_ptr<MailSplitViewController> m_split;
    std::unique_ptr<MailNetworkStep> m_step;
    TableView *m_table = nullptr;
};

} // namespace tw
