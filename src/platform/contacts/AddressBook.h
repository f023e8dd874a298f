#pragma once
// The contacts store: vCard files under the application home, in
// Library/AddressBook/, one card a file named "<record identifier>.vcf".
//
// open() answers an immutable snapshot of the store, shared by every reader
// and safe to read on any thread; it is read again once the folder has
// changed (a file added, removed or replaced, or an import). Groups are the
// cards' CATEGORIES. The composite name format ("Composite Name Format": 0
// first name first, any other value last name first) and the sort ordering
// ("Contacts Sort Ordering": 0 by first name, 1 by last name) are settings.
#include "platform/contacts/ABPerson.h"
#include "platform/contacts/VCard.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace tw {

class AddressBook {
public:
    static QString defaultFolder();
    static std::shared_ptr<const AddressBook> open(const QString &folder = defaultFolder());

    // Null when no person has the identifier.
    const ABPerson *personWithRecordID(ABRecordID id) const;
    // Everybody, in the sort ordering (by name, then identifier).
    std::vector<const ABPerson *> people() const;
    // Group names compared literally (case first: "B" < "a" < "b").
    QStringList groups() const;
    // A group's members in the sort ordering.
    std::vector<const ABPerson *> groupMembers(const QString &group) const;
    // What could not be read, one entry a file ("12.vcf: line 3: ...").
    const QStringList &problems() const { return m_problems; }

    static int compositeNameFormat();
    static int sortOrdering();

    struct ImportResult {
        bool ok = false;                  // the file was read and every card kept written
        QString error;                    // why not, when not
        std::vector<ABRecordID> added;    // in the file's order
        std::vector<VCardError> skipped;  // cards left out, by line
    };
    // Every card of a vCard file becomes a person of its own, with a new
    // identifier above the highest one in use.
    static ImportResult importFile(const QString &path, const QString &folder = defaultFolder());
    static ImportResult importData(const QByteArray &data, const QString &folder = defaultFolder());

    static constexpr qint64 kMaxFileBytes = 64 << 20;

private:
    static std::shared_ptr<const AddressBook> load(const QString &folder);

    std::map<ABRecordID, ABPerson> m_people;
    QStringList m_problems;
};

} // namespace tw
