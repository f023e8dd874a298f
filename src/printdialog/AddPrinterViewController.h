#pragma once
// The saved printers: an add row, then one row per record with its model
// and badge, the default's name marked. A tap makes that printer the
// default; the disclosure button (and on pad the tap too) opens it in the
// edit screen, which this list owns; rows can be deleted.
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "printdialog/PrinterStore.h"

namespace tw {

class PrinterInfoViewController;

class AddPrinterViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit AddPrinterViewController(UserDefaults &defaults = UserDefaults::standard());
    ~AddPrinterViewController() override;

    std::shared_ptr<PrinterInfoViewController> printerInfoViewController() const { return m_printerInfo; }
    void setPrinterInfoViewController(std::shared_ptr<PrinterInfoViewController> form);
    TableView *tableView();

    void reload();
    void scroll();
    // A printer was added (pad): it is shown in the edit screen.
    void addPrinter();
    void printerInfoDone();

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;
    void setEditing(bool editing, bool animated) override;

    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    bool canEditRowAtIndexPath(TableView *, IndexPath indexPath) override { return indexPath.row > 0; }
    void commitEditingStyle(TableView *tableView, UITableViewCellEditingStyle style, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void accessoryButtonTappedForRowWithIndexPath(TableView *tableView, IndexPath indexPath) override;
    UITableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView *, IndexPath indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    // Loads a record (empty: a new printer) into the edit screen.
    void showInForm(const QVariantMap &record, int index, const QString &title);
    void showForm();

    PrinterStore m_store;
    std::shared_ptr<PrinterInfoViewController> m_printerInfo;
    TableView *m_table = nullptr;
    NotificationCenter::Token m_addToken, m_reloadToken;
};

} // namespace tw
