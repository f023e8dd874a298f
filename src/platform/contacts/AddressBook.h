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
//
// The desktop's people (the address books of Evolution Data Server, when it
// runs) are part of every book opened, once refreshDesktop() has read them.
#include "platform/contacts/ABPerson.h"
#include "platform/contacts/VCard.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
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
    // A person's: the order its card gives its names in, else the setting's.
    static int compositeNameFormat(const ABPerson &person);
    static int sortOrdering();

    struct ImportResult {
        bool ok = false; // the file was read and every card kept written
        bool stopped = false; // stopImports() ended it; the cards added so far stay
        QString error; // why not, when not
        std::vector<ABRecordID> added; // in the file's order
        int alreadyThere = 0; // cards the store holds already, not added again
        std::vector<VCardError> skipped; // cards left out, by line
    };
    // Cards done (added, or found there already) of the file's cards, as an
    // import goes: a few hundred times at most, and once at the end.
    using ImportProgress = std::function<void(qint64 done, qint64 total)>;
    // Every card of a vCard file becomes a person of its own, with a new
    // identifier above the highest one in use, unless the store holds it
    // already: a person with the same UID (when both have one), else with
    // the same full name and first telephone number.
    static ImportResult importFile(const QString &path, const QString &folder = defaultFolder(),
                                   const ImportProgress &progress = {});
    static ImportResult importData(const QByteArray &data, const QString &folder = defaultFolder(),
                                   const ImportProgress &progress = {});
    // The cards of a vCard file as a book of their own, held in memory and
    // never stored: identifiers from 1 in the file's order, a card the book
    // holds already left out as importFile leaves it. For a job that prints
    // a file's cards: a store of a file a card would take minutes to write,
    // and to remove, for a file of a hundred thousand cards. Null when the
    // file cannot be read or stopImports() was called meanwhile (r says so).
    static std::shared_ptr<const AddressBook> readFile(const QString &path, ImportResult &r);
    // importFile of each path into the default folder on a worker thread;
    // progress (of the file being imported) and done run on the main thread
    // (unless context is gone by then), done with a result a path, in their order.
    static void importFiles(const QStringList &paths, QPointer<QObject> context,
                            std::function<void(const std::vector<ImportResult> &)> done, ImportProgress progress = {});
    // Ends the imports (and readFile) running now after the card each is
    // writing (the application quits, a job is cancelled); any thread.
    static void stopImports();

    static constexpr qint64 kMaxFileBytes = 64 << 20;

    // Reads the desktop's people again on a worker thread; done runs on the
    // main thread (unless context is gone by then) with whether they
    // changed. Without the desktop's address books (no session bus, no
    // Evolution Data Server, no plug-in) they stay as they were. A desktop
    // person keeps the identifier it was first given, from
    // kFirstDesktopRecordID on (above every file's), for the process's life.
    static void refreshDesktop(QPointer<QObject> context, std::function<void(bool changed)> done);
    static constexpr ABRecordID kFirstDesktopRecordID = 1000000000;

private:
    static std::shared_ptr<const AddressBook> load(const QString &folder);

    std::map<ABRecordID, ABPerson> m_people;
    QStringList m_problems;
};

} // namespace tw
