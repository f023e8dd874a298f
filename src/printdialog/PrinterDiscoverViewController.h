#pragma once
// The printers found on the local network by Bonjour, for as long as the
// list lives. A tap stops the search and hands the service to the edit
// screen (TidewrenBonjourSelect, sent by this list); the tapped row shows a
// spinner until the edit screen calls selectionDone(), and further taps are
// ignored meanwhile.
#include "engine/discovery/oKarunDiscoverPrinter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Timer.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <functional>

#include <QPointer>

namespace tw {

class PrinterDiscoverViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    PrinterDiscoverViewController();
    ~PrinterDiscoverViewController() override;

    // The chosen service {"Domain", "Type", "Name"} and its name; empty before a tap.
    QVariantMap selectPrinter() const;
    QString selectPrinterName() const;
    TableView *tableView() const { return m_table; }
    oKarunDiscoverPrinter &discover() { return m_discover; }
    bool isResolving() const { return m_resolving; }
    View *spinnerView() const;

    // Called when the user gives up the search with Cancel.
    void setCancelled(std::function<void()> cancelled) { m_cancelled = std::move(cancelled); }
    void cancel();
    // The edit screen has its answer: the spinner goes and, on phone, the list.
    void selectionDone();

    int numberOfRowsInSection(TableView *, int) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    // The list's one button gives up the search: Escape takes it, Return does not.
    bool returnKeyPressed() override { return false; }
    bool escapeKeyPressed() override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void update();
    void update2();
    void showSpinner();

    oKarunDiscoverPrinter m_discover;
    int m_bonjourPrinterNum = 0;
    int m_select = -1;
    bool m_resolving = false;
    TableView *m_table = nullptr;
    std::shared_ptr<Timer> m_timer;
    QPointer<TableViewCell> m_cellOfCurrentResolve;
    NotificationCenter::Token m_updateToken, m_update2Token;
    std::function<void()> m_cancelled;
};

} // namespace tw
