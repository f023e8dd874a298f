#pragma once
// The account list, the mail client's first screen: one row per stored
// account (its title and provider icon), a disclosure button that edits the
// account, swipe to delete, and Add, which opens the provider chooser.
// Tapping an account logs in on the IMAP worker behind the busy overlay and
// pushes its mailbox list; a failed login alerts with the reason and the
// list stays. The list reloads when it appears and on "AAVC_Close_Notification".
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <QVariantMap>
#include <memory>

namespace tw {

class IMAPEngineManager;
class MailAccountManager;
class MailBodyViewController;
class MailNetworkStep;
class MailSplitViewController;

inline const QString MailAccountClosedNotification = QStringLiteral("AAVC_Close_Notification");

class MailViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit MailViewController(UITableViewStyle style = UITableViewStyle::Plain);
    ~MailViewController() override;

    std::shared_ptr<MailAccountManager> accountManager() const { return m_accountManager; }
    std::shared_ptr<IMAPEngineManager> engineManager() const { return m_engineManager; }
    // Pad: the reader and the container.
    void setMailBodyViewController(std::weak_ptr<MailBodyViewController> reader);
    void setMailSplitViewController(std::weak_ptr<MailSplitViewController> split);
    std::shared_ptr<MailSplitViewController> mailSplitViewController() const { return m_split.lock(); }
    // Whether the add-account dialog is up on pad.
    bool isShowModal() const { return m_isShowModal; }
    void setIsShowModal(bool shown) { m_isShowModal = shown; }
    TableView *tableView();
    bool isBusy() const;

    void MVCS_PushAddButton();
    void MVCS_UpdateTableViewData();
    void MVCS_PushViewController(std::shared_ptr<ViewController> screen);

    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    QString titleForHeaderInSection(TableView *, int) override;
    void commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void MVCS_ObtainMailboxList(const QVariantMap &account);

    UITableViewStyle m_style;
    std::shared_ptr<MailAccountManager> m_accountManager;
    std::shared_ptr<IMAPEngineManager> m_engineManager;
    std::weak_ptr<MailBodyViewController> m_reader;
    std::weak_ptr<MailSplitViewController> m_split;
    std::unique_ptr<MailNetworkStep> m_step;
    TableView *m_table = nullptr;
    bool m_isShowModal = false;
    bool m_appearedBefore = false;
    NotificationCenter::Token m_closeObserver;
};

} // namespace tw
