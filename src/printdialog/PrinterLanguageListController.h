#pragma once
// The edit screen's language list: one row per entry of the printer's
// language table, in kind order, a checkmark on the chosen one. A row whose
// language has models opens the model list. Done hands the choice back to
// the edit screen.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

namespace tw {

class PrinterInfoViewController;

class PrinterLanguageListController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit PrinterLanguageListController(PrinterInfoViewController *form);

    // Shows the table's languages with the one named like the current kind chosen.
    void prepare(const QVariantMap &languages, int currentKind);
    int selectedKind() const;
    int selectedRow() const { return m_select; }
    TableView *tableView();

    int numberOfRowsInSection(TableView *, int) override { return int(m_kinds.size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    PrinterInfoViewController *m_form;
    QVariantMap m_languages;
    QList<int> m_kinds;
    int m_select = 0;
    TableView *m_table = nullptr;
};

} // namespace tw
