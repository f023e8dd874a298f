/*
 * Shows m_groupMenu as a table and passes the chosen row to the person list, which is held weakly
 * and may be gone. The menu is a snapshot: it is taken in the constructor and replaced only by
 * reloadContacts(), which then brings the table and the person list into line with it. Each
 * appearance starts a background refresh whose callback hides the reading line and reloads if
 * something changed.
 */
#include "shell/ContactGroupViewController.h"

#include "platform/core/Device.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "shell/ContactViewController.h"

namespace tw {

ContactGroupViewController::ContactGroupViewController(ContactViewController *personList) : m_personList(personList)
{
    setTitle(localizedString(QStringLiteral("Contacts")));
    // Made here rather than in loadView(), so groupMenu() has its rows before the view exists.
    m_groupMenu = contactGroupMenu(*AddressBook::open(), localizedString(QStringLiteral("AllContacts")));
}

bool ContactGroupViewController::shouldAutorotateToInterfaceOrientation(UIInterfaceOrientation orientation)
{
    return Device::isPad() || orientation == UIInterfaceOrientation::Portrait;
}

void ContactGroupViewController::loadView()
{
    m_table = new TableView(Device::applicationFrame(), UITableViewStyle::Plain);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setTableFooterView(readingDesktopLine(m_table->bounds().size.width));
    setView(m_table);
}

// A line under the groups while the desktop's address books are read,
// which can take as long as their services take to start. It stands in the
// table's footer from the start and only shows or hides, so that the rows
// are never made anew under a click.
View *ContactGroupViewController::readingDesktopLine(float width)
{
    auto *footer = new View(CGRectMake(0, 0, width, 44));
    footer->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    auto *spinner = new ActivityIndicatorView(UIActivityIndicatorViewStyle::Gray);
    spinner->setFrame(CGRectMake(12, 12, 20, 20));
    footer->addSubview(spinner);
    // Leaves 40 points on the left for the spinner and 8 on the right: in a width of 320 the label
    // runs from 40 to 312.
    auto *label = new Label(CGRectMake(40, 0, width - 48, 44));
    label->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    label->setText(localizedString(QStringLiteral("Reading Desktop Contacts")));
    label->setFont(UIFont::systemFontOfSize(13));
    label->setTextColor(Qt::darkGray);
    // A narrow column (the pad's at the window's least size) takes it on two lines.
    label->setNumberOfLines(2);
    footer->addSubview(label);
    footer->setHidden(true);
    return footer;
}

void ContactGroupViewController::showReadingDesktop(bool reading)
{
    View *footer = m_table->tableFooterView();
    footer->setHidden(!reading);
    // The footer's label is also a subview; the cast gives null for it, so only the spinner is
    // started or stopped.
    for (View *v : footer->subviews())
        if (auto *spinner = qobject_cast<ActivityIndicatorView *>(v))
            reading ? spinner->startAnimating() : spinner->stopAnimating();
}

void ContactGroupViewController::viewWillAppear(bool)
{
    // Set before the refresh is started, so that a callback arriving at once would still leave the
    // flag false and the line hidden.
    m_readingDesktop = true;
    showReadingDesktop(true);
    // The list may be destroyed while the books are being read, so the callback holds a QPointer
    // and checks it before touching a member.
    AddressBook::refreshDesktop(this, [self = QPointer<ContactGroupViewController>(this)](bool changed) {
        if (!self)
            return;
        self->m_readingDesktop = false;
        self->showReadingDesktop(false);
        // Without a change the rows are left alone, which avoids rebuilding the lists while
        // somebody is using them.
        if (changed)
            self->reloadContacts();
    });
}

TableView *ContactGroupViewController::tableView()
{
    view();
    return m_table;
}

int ContactGroupViewController::numberOfRowsInSection(TableView *, int) { return int(m_groupMenu.size()); }

TableViewCell *ContactGroupViewController::cellForRowAtIndexPath(TableView *tableView, IndexPath indexPath)
{
    static const QString kCell = QStringLiteral("ContactGroupCell");
    TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(kCell);
    if (!cell)
        cell = new TableViewCell(UITableViewCellStyle::Default, kCell);
    // A reused cell still carries another row's title, so the text is set on new and reused cells
    // alike.
    cell->textLabel()->setText(m_groupMenu.at(indexPath.row).title);
    cell->setAccessoryType(UITableViewCellAccessoryType::DisclosureIndicator);
    return cell;
}

void ContactGroupViewController::didSelectRowAtIndexPath(TableView *, IndexPath indexPath)
{
    if (!m_personList)
        return;
    // The person list is filled before it is pushed. It gets the row number as well as the entry,
    // because ContactSelection recognises a repeated choice by that number.
    m_personList->groupName(m_groupMenu.at(indexPath.row), indexPath.row);
    showContactView();
}

void ContactGroupViewController::reloadContacts(bool showAll)
{
    // The menu has to be replaced first, since the table reads its row count and titles from it
    // while reloading. Before loadView() there is no table to reload.
    m_groupMenu = contactGroupMenu(*AddressBook::open(), localizedString(QStringLiteral("AllContacts")));
    if (m_table)
        m_table->reloadData();
    if (m_personList)
        m_personList->reloadGroup(m_groupMenu, showAll);
}

void ContactGroupViewController::showContactView()
{
    if (Device::isPad() || !m_personList || !navigationController())
        return;
    // Clears the highlight before leaving, so the row does not still look chosen on the way back.
    if (const auto highlighted = m_table->indexPathForSelectedRow())
        m_table->deselectRowAtIndexPath(*highlighted, false);
    // The navigation controller is given shared ownership, so the person list must itself be held
    // by a shared pointer; a plain object would fail here.
    navigationController()->pushViewController(m_personList->shared_from_this(), true);
}

} // namespace tw
