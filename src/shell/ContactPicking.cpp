/*
 * Builds the group menu from the address book and keeps the chosen group's people beside a
 * parallel list of marks. groupName() fills both lists, reload() finds the group again in a new
 * menu and refills through groupName(), and contacts() reads the picked identifiers back out.
 */
#include "shell/ContactPicking.h"

#include "render/ContactText.h"

namespace tw {

QList<ContactGroupRow> contactGroupMenu(const AddressBook &book, const QString &allContactsTitle)
{
    QList<ContactGroupRow> menu{{allContactsTitle, {}, true}};
    for (const QString &group : book.groups())
        menu.append({group, group, false});
    return menu;
}

QString compositeName(const ABPerson &person)
{
    // A person with neither names nor organization gets an empty string.
    const QString names = nameLine(person, AddressBook::compositeNameFormat(person));
    return names.isEmpty() ? person.organization : names;
}

bool ContactSelection::groupName(const ContactGroupRow &entry, int row, const AddressBook &book)
{
    if (row == m_lastRow)
        return false;
    m_lastRow = row;
    m_entry = entry;
    m_allSelect = false;
    m_people.clear();
    // m_people and m_select share row numbers, so they are cleared and filled together.
    m_select.clear();
    m_title = entry.title;
    for (const ABPerson *person : entry.all ? book.people() : book.groupMembers(entry.group)) {
        m_people.push_back({person->recordID, compositeName(*person)});
        m_select.append(QStringLiteral("1"));
    }
    return true;
}

bool ContactSelection::reload(const QList<ContactGroupRow> &menu, const AddressBook &book, bool allWhenNoneChosen)
{
    if ((m_lastRow < 0 && !allWhenNoneChosen) || menu.isEmpty())
        return false;
    if (m_lastRow < 0)
        m_entry = menu.first();
    int row = 0;
    // Matches by group, not by position: if "Work" was row 2 and the group before it is gone, it
    // is found at row 1. Without a match, row stays 0, all contacts.
    for (int i = 0; i < menu.size(); ++i)
        if (menu[i].all == m_entry.all && menu[i].group == m_entry.group)
            row = i;
    // Without this, groupName() would take an unchanged row number for a repeated choice and keep
    // the old people.
    m_lastRow = -1;
    return groupName(menu[row], row, book);
}

void ContactSelection::setSelectArray(int row, bool flag)
{
    if (row >= 0 && row < m_select.size())
        m_select[row] = QString::asprintf("%d", int(flag));
}

void ContactSelection::setAllSelectState()
{
    // Assumes nobody is picked until a picked row is found, so an empty list gives true.
    m_allSelect = true;
    for (int row = 0; row < m_select.size(); ++row) {
        if (isSelectedForLow(row)) {
            m_allSelect = false;
            break;
        }
    }
}

void ContactSelection::setAllSelectArray()
{
    for (int row = 0; row < m_select.size(); ++row)
        setSelectArray(row, m_allSelect);
}

QVariantList ContactSelection::contacts() const
{
    QVariantList out;
    for (int row = 0; row < count(); ++row)
        if (isSelectedForLow(row))
            out.append(recordID(row));
    return out;
}

} // namespace tw
