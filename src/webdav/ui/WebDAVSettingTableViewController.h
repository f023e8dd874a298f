#pragma once
// The form of one server account, new or edited: a description (which it
// must have), a user name, a password and, for a WebDAV server of any kind,
// its URL. Saving stores the account through the storage model; an edited
// account is replaced only once its new record is stored, so a save that
// fails (an empty URL, say) keeps the account and its password as they
// were. A plain "http://" address asks before it is saved, since the
// password would cross the network readable.
#include "platform/ui/AlertView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "webdav/NetworkStrageSupportModel.h"

#include <QPointer>
#include <array>

namespace tw {

class WebDAVSettingTableViewController : public ViewController,
                                         public TableViewDataSource,
                                         public TableViewDelegate,
                                         public AlertViewDelegate {
    Q_OBJECT
public:
    enum Field { DescriptionField = 0, UserNameField = 1, PasswordField = 2, URLField = 3, FieldCount = 4 };

    explicit WebDAVSettingTableViewController(UITableViewStyle style = UITableViewStyle::Grouped);

    int settingMode() const { return m_settingMode; }
    void setSettingMode(int kind) { m_settingMode = kind; }
    // The account being edited; none for a new account.
    NetworkStrageAccount networkSupportModel() const { return m_networkSupportModel; }
    void setNetworkSupportModel(NetworkStrageAccount account) { m_networkSupportModel = std::move(account); }
    ViewControllerPtr baseViewController() const { return m_baseViewController.lock(); }
    void setBaseViewController(const ViewControllerPtr &base) { m_baseViewController = base; }
    TableView *tableView() const { return m_tableView; }
    TextField *field(Field which) const { return m_fields[which].data(); }

    void push_SaveButton();
    void push_CancellButton();

    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
    void clickedButtonAtIndex(AlertView *alert, int index) override;

protected:
    void loadView() override;

private:
    QString text(Field which) const;
    TextField *makeField(Field which);
    // Stores the fields as an account of the form's kind; false when the model refuses them.
    bool STVC_SaveStrageInformation();
    void save();
    void close();

    UITableViewStyle m_style;
    int m_settingMode = 0;
    NetworkStrageAccount m_networkSupportModel;
    std::weak_ptr<ViewController> m_baseViewController;
    TableView *m_tableView = nullptr;
    std::array<QPointer<TextField>, FieldCount> m_fields;
};

} // namespace tw
