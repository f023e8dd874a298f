#pragma once
// The kind chooser of a new server account: one row per kind (iDisk, iDisk
// public folder, WebDAV, Box, CloudMe); a row opens the empty account form
// of its kind. Done closes the sheet.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace tw {

class SelectNetworkStrageTableviewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr int kKindCount = 5;

    SelectNetworkStrageTableviewController();

    // Pad: the container that presented the sheet.
    ViewControllerPtr baseViewController() const { return m_baseViewController.lock(); }
    void setBaseViewController(const ViewControllerPtr &base) { m_baseViewController = base; }
    TableView *tableView() const { return m_tableView; }

    void push_BackButton();

    int numberOfRowsInSection(TableView *, int) override { return kKindCount; }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath) override { return false; }
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

    // Closes the account sheet that screen is in.
    static void dismissSheet(ViewController &screen, const ViewControllerPtr &base);

protected:
    void loadView() override;

private:
    std::weak_ptr<ViewController> m_baseViewController;
    TableView *m_tableView = nullptr;
};

} // namespace tw
