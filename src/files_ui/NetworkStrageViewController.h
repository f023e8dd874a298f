#pragma once
// The storage home: the saved-file row (while documents are allowed), then
// every saved server account; a second section holds the cloud services
// (Evernote, Google Docs, Dropbox), each opening its own list. A server row opens the server's top folder
// once it is listed; its detail button edits the account; the "+" button
// adds one; a swipe deletes one (only while documents are allowed). The
// account screens come as a sheet: on the pad presented by the container
// (baseViewController), on the phone by the navigation stack. A sheet on
// the pad leaves the list on screen, so the list reloads when the form says
// it has saved.
#include "platform/core/NotificationCenter.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "webdav/DAVSignIn.h"
#include "webdav/NetworkStrageSupportModel.h"

namespace tw {

class NetworkStrageViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit NetworkStrageViewController(UITableViewStyle style = UITableViewStyle::Grouped);

    const QList<NetworkStrageAccount> &serverInformationList() const { return m_serverInformationList; }
    // Pad: the container that presents the account screens.
    ViewControllerPtr baseViewController() const { return m_baseViewController.lock(); }
    void setBaseViewController(const ViewControllerPtr &base) { m_baseViewController = base; }
    // Asks the person for a sign-in a server's account cannot give.
    void setSignInPrompt(DAVSignInPrompt prompt) { m_signInPrompt = std::move(prompt); }
    // Reads the accounts again and reloads the table.
    void updateTableView();
    TableView *tableView() const { return m_tableView; }

    // The "+" button.
    void push_Addbutton();

    enum Section { StorageSection = 0, CloudSection = 1 };

    int numberOfSectionsInTableView(TableView *) override { return 2; }
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Presents an account screen in its own navigation stack as a sheet,
    // from the pad's container or from from's navigation stack.
    static void presentAccountScreen(ViewController &from, const ViewControllerPtr &base, ViewControllerPtr screen);

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    bool showsSavedFiles() const;
    // The account of a row of the first section; -1 for the saved-file row.
    int accountIndex(int row) const;
    void pushSavedFiles();
    void pushWebDAVView(int index, IndexPath row);
    // The cloud section: a service's row, and its list pushed.
    void setupCloudCell(TableViewCell *cell, int row);
    void pushCloudViewControllerAtRow(int row);
    NetworkStrageAccount repairedIDiskAccount(int index);

    UITableViewStyle m_style;
    QList<NetworkStrageAccount> m_serverInformationList;
    std::weak_ptr<ViewController> m_baseViewController;
    DAVSignInPrompt m_signInPrompt;
    TableView *m_tableView = nullptr;
    NotificationCenter::Token m_settingDone;
};

} // namespace tw
