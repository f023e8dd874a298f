#pragma once
// The group list of the contact pickers: all contacts, then the groups of
// the contacts store in literal order (as the store had them when the list
// was made). Choosing a row fills the person list with that row's group;
// on phone the person list is then pushed, on pad it stands beside. Each
// time the list comes on screen the desktop's address books are read again
// in the background, a line under the groups saying so meanwhile, and the
// lists follow when their people changed.
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"
#include "shell/ContactPicking.h"

#include <QPointer>

namespace tw {

class ContactViewController;

class ContactGroupViewController : public ViewController, public TableViewDataSource, public TableViewDelegate {
    Q_OBJECT
public:
    explicit ContactGroupViewController(ContactViewController *personList);

    const QList<ContactGroupRow> &groupMenu() const { return m_groupMenu; }
    // Builds the menu again from the store (people were added) and fills
    // the person list again for its group; with showAll, the person list
    // shows all contacts where no group was chosen yet (after an import).
    void reloadContacts(bool showAll = false);
    TableView *tableView();
    void showContactView();
    // Whether the desktop's address books are being read; the line under
    // the groups says so meanwhile.
    bool isReadingDesktop() const { return m_readingDesktop; }
    void showReadingDesktop(bool reading);

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath) override;

    bool shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation) override;

protected:
    void loadView() override;
    void viewWillAppear(bool animated) override;

private:
    static View *readingDesktopLine(float width);

    QPointer<ContactViewController> m_personList;
    QList<ContactGroupRow> m_groupMenu;
    TableView *m_table = nullptr;
    bool m_readingDesktop = false;
};

} // namespace tw
