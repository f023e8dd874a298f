#pragma once
// The person list of the contact pickers: the people of the group chosen in
// the group list, a check box each, a toolbar button that picks or clears
// everybody, and the print button that hands the picked people's record
// identifiers (in list order) to the home menu. A list keeps its group and
// marks until another group row is chosen.
//
// On phone the print button is the list's own navigation button; on pad it
// is the contacts container's, handed in with setPrintButton().
//
// "Import…" in the toolbar opens a file dialog (it never blocks) for vCard
// files, which the home menu adds to the contact store.
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/ContactPicking.h"

#include <QPointer>

namespace tw {

class RootViewController;
class Toolbar;

class ContactViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit ContactViewController(RootViewController *root);

    // Fills the list for a row of the group menu (the row shown now keeps its marks).
    void groupName(const ContactGroupRow &entry, int row);
    // Fills the list again for its group from the store (see ContactSelection::reload).
    void reloadGroup(const QList<ContactGroupRow> &menu, bool allWhenNoneChosen = false);
    // "Import…": the file dialog, then the home menu's import.
    void importAction();
    void allSelectButton();
    void setAllSelectButton();
    void setAllSelectArray();
    void setSelectArray(int row, bool flag);
    bool isSelectedForLow(int row) const { return m_selection.isSelectedForLow(row); }
    void printAction();

    BarButtonItemPtr printButton() const { return m_printButton; }
    void setPrintButton(BarButtonItemPtr button) { m_printButton = std::move(button); }

    const ContactSelection &selection() const { return m_selection; }
    TableView *tableView();
    // The toolbar's pick-all / clear-all button.
    BarButtonItemPtr selectAllItem() const { return m_selectAllItem; }
    BarButtonItemPtr importItem() const { return m_importItem; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    // The print button in use: the container's on pad, the list's own on phone.
    BarButtonItemPtr activePrintButton();
    void deselectHighlightedRow();

    QPointer<RootViewController> m_root;
    ContactSelection m_selection;
    TableView *m_table = nullptr;
    Toolbar *m_toolbar = nullptr;
    BarButtonItemPtr m_selectAllItem;
    BarButtonItemPtr m_importItem;
    BarButtonItemPtr m_printButton;
};

} // namespace tw
