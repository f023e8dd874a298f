/*
 * Shows one contact group's people as a list with check boxes and passes the marked ones on for
 * printing. Group, names and marks live in m_selection; the table, the toolbar and the print
 * button only mirror it. A tap, the toolbar button or a change of group alters the selection
 * first, then setAllSelectButton() brings the button title, the print button and the rows into
 * line. Code that changes marks by another route has to call it as well.
 */
#include "shell/ContactViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "shell/RootViewController.h"
#include "shell/ShellImages.h"

#include <QStandardPaths>

namespace tw {

ContactViewController::ContactViewController(RootViewController *root) : m_root(root)
{
    auto print = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Print Settings")),
                                                 UIBarButtonItemStyle::Bordered, [this] { printAction(); });
    // The navigation item keeps this button, and on phone activePrintButton() fetches it back from
    // there, so no member holds it.
    navigationItem().setRightBarButtonItem(print);
    m_selectAllItem = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("AllSelect")),
                                                      UIBarButtonItemStyle::Bordered, [this] { allSelectButton(); });
    m_importItem = std::make_shared<BarButtonItem>(localizedString(QStringLiteral("Import...")), UIBarButtonItemStyle::Bordered,
                                                   [this] { importAction(); });
    // Runs before any view exists, and on pad before a print button has been handed in;
    // setAllSelectButton() tests for both.
    setAllSelectButton();
}

bool ContactViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void ContactViewController::loadView()
{
    auto *root = new View(Device::applicationFrame());
    const CGRect bounds = root->bounds();
    const float bar = NavigationController::kBarHeight;
    m_table = new TableView(CGRectMake(0, 0, bounds.size.width, bounds.size.height - bar), UITableViewStyle::Plain);
    m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    root->addSubview(m_table);
    // The table stops one bar height above the bottom and the toolbar fills that strip. The
    // flexible top margin keeps the toolbar at the lower edge when the view grows, while the table
    // takes up the extra height.
    m_toolbar = new Toolbar(CGRectMake(0, bounds.size.height - bar, bounds.size.width, bar));
    m_toolbar->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleTopMargin);
    m_toolbar->setItems(
        {m_importItem, std::make_shared<BarButtonItem>(UIBarButtonSystemItem::FlexibleSpace, nullptr), m_selectAllItem});
    root->addSubview(m_toolbar);
    setView(root);
}

TableView *ContactViewController::tableView()
{
    // Asking for the view makes loadView() run if it has not yet, so m_table is set before it is
    // returned.
    view();
    return m_table;
}

void ContactViewController::viewWillAppear(bool)
{
    m_table->setEditing(false);
    // Repeated on each appearance because the print button may have been handed in since the last
    // refresh, and its enabled state is set nowhere else.
    setAllSelectButton();
    deselectHighlightedRow();
}

void ContactViewController::groupName(const ContactGroupRow &entry, int row)
{
    // Title and buttons are touched only when the selection reports true; otherwise the screen
    // stays as it is.
    if (m_selection.groupName(entry, row, *AddressBook::open())) {
        setTitle(m_selection.title());
        setAllSelectButton();
    }
}

void ContactViewController::reloadGroup(const QList<ContactGroupRow> &menu, bool allWhenNoneChosen)
{
    if (m_selection.reload(menu, *AddressBook::open(), allWhenNoneChosen)) {
        setTitle(m_selection.title());
        setAllSelectButton();
    }
}

void ContactViewController::importAction()
{
    // The dialog may deliver its files after the home menu is gone. The callback therefore holds a
    // guarded pointer of its own instead of reaching through this controller.
    const QPointer<RootViewController> root = m_root;
    chooseFiles(view(), localizedString(QStringLiteral("Import...")),
                QStandardPaths::writableLocation(QStandardPaths::HomeLocation), QStringLiteral("vCard (*.vcf *.vcard *.VCF)"),
                [root](const QStringList &files) {
                    if (root)
                        root->importContactFiles(files);
                });
}

BarButtonItemPtr ContactViewController::activePrintButton()
{
    return Device::isPad() ? m_printButton : navigationItem().rightBarButtonItem();
}

void ContactViewController::setAllSelectButton()
{
    // The state must be worked out anew before allSelect() is read, as the marks may have changed
    // since. When it reads true, the button offers to pick everybody and printing is disabled.
    m_selection.setAllSelectState();
    const bool nobody = m_selection.allSelect();
    m_selectAllItem->setTitle(localizedString(nobody ? QStringLiteral("AllSelect") : QStringLiteral("AllDelete")));
    if (const BarButtonItemPtr print = activePrintButton())
        print->setEnabled(!nobody);
    // Reloading makes cellForRowAtIndexPath() draw each visible check box from the current marks.
    // There is no table yet when a group is set before the view loads.
    if (m_table)
        m_table->reloadData();
}

void ContactViewController::setAllSelectArray() { m_selection.setAllSelectArray(); }

void ContactViewController::setSelectArray(int row, bool flag) { m_selection.setSelectArray(row, flag); }

void ContactViewController::allSelectButton()
{
    // The marks change before the refresh, which derives the button's next title from them; in
    // reverse order the title would lag one press behind.
    setAllSelectArray();
    setAllSelectButton();
    deselectHighlightedRow();
}

void ContactViewController::deselectHighlightedRow()
{
    if (!m_table)
        return;
    if (const auto highlighted = m_table->indexPathForSelectedRow())
        m_table->deselectRowAtIndexPath(*highlighted, true);
}

void ContactViewController::printAction()
{
    // With nobody marked, or the home menu already destroyed, the press does nothing.
    const QVariantList contacts = m_selection.contacts();
    if (m_root && !contacts.isEmpty())
        m_root->printActionContacts(contacts);
}

int ContactViewController::numberOfRowsInSection(TableView *, int) { return m_selection.count(); }

TableViewCell *ContactViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    static const QString kCell = QStringLiteral("ContactCell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(kCell);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, kCell);
    // A reused cell still carries another person's name and box, so both are set on each pass.
    cell->textLabel()->setText(m_selection.name(indexPath.row));
    cell->imageView()->setImage(
        shellImage(isSelectedForLow(indexPath.row) ? QStringLiteral("checkbox_on.png") : QStringLiteral("checkbox_off.png")));
    return cell;
}

// A tap flips the person's mark; the row flashes.
void ContactViewController::didSelectRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    // The mark flips before the refresh so that the reloaded row shows the new box. The highlight
    // follows the reload and is taken off again at once, since the check box alone shows the
    // choice.
    setSelectArray(indexPath.row, !isSelectedForLow(indexPath.row));
    setAllSelectButton();
    tableView->selectRowAtIndexPath(indexPath, true, UITableViewScrollPosition::None);
    tableView->deselectRowAtIndexPath(indexPath, true);
}

} // namespace tw
