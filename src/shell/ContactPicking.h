#pragma once
// What the contact pickers keep, without screens: the group menu (all
// contacts first, then the store's groups in literal order) and the person
// list of the chosen row, one mark a person ("1" picked, "0" not).
//
// A row of the group menu names its group itself, so a group changed or
// deleted after the menu was built gives that group's members now (perhaps
// nobody), never another group's. The list keeps identifiers and names, not
// records of a store that has been read again since.
#include "platform/contacts/AddressBook.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <vector>

namespace tw {

struct ContactGroupRow {
    QString title; // shown in the row
    QString group; // the group it lists; empty for all contacts
    bool all = false;
};

QList<ContactGroupRow> contactGroupMenu(const AddressBook &book, const QString &allContactsTitle);

// The store's composite name: the names in the person's name format (its
// full name where it has no first or last name), else the organization.
QString compositeName(const ABPerson &person);

class ContactSelection {
public:
    // Fills the list for a row of the group menu, everybody marked; the
    // row shown now again keeps the list and its marks. Answers whether it
    // filled the list.
    bool groupName(const ContactGroupRow &entry, int row, const AddressBook &book);

    QString title() const { return m_title; }
    int lastRow() const { return m_lastRow; }
    int count() const { return int(m_people.size()); }
    QString name(int row) const { return m_people.at(size_t(row)).name; }
    ABRecordID recordID(int row) const { return m_people.at(size_t(row)).id; }

    // A mark other than "0" counts as picked.
    bool isSelectedForLow(int row) const { return m_select.value(row) != QLatin1String("0"); }
    void setSelectArray(int row, bool flag);
    // True exactly when nobody is picked (the all-select button then picks everybody).
    bool allSelect() const { return m_allSelect; }
    // Recomputes allSelect from the marks.
    void setAllSelectState();
    // Every mark to the all-select state.
    void setAllSelectArray();
    // The picked people's identifiers, in list order.
    QVariantList contacts() const;
    // Fills the list again from the book (people were added), for the row
    // of menu that lists the group shown (all contacts when it is gone),
    // everybody marked. Where no group was chosen yet it lists all contacts
    // when allWhenNoneChosen, else nothing.
    bool reload(const QList<ContactGroupRow> &menu, const AddressBook &book, bool allWhenNoneChosen = false);

private:
    struct Person {
        ABRecordID id;
        QString name;
    };
    std::vector<Person> m_people;
    QStringList m_select;
    QString m_title;
    ContactGroupRow m_entry;
    bool m_allSelect = false;
    int m_lastRow = -1;
};

} // namespace tw
