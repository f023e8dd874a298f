#include "platform/contacts/AddressBook.h"

#include "platform/contacts/DesktopAddressBook.h"
#include "platform/core/AppHome.h"
#include "platform/core/FileRead.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/Plugin.h"
#include "platform/core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw {

namespace {

const QString kSuffix = QStringLiteral(".vcf");

// The identifier of a file named "<positive number>.vcf", else 0.
ABRecordID idOfFileName(const QString &name)
{
    if (!name.endsWith(kSuffix))
        return 0;
    const QString digits = name.chopped(kSuffix.size());
    if (digits.isEmpty() || digits.size() > 9 || digits.startsWith(u'0') ||
        !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit() && c.unicode() < 128; }))
        return 0;
    return digits.toInt();
}

QStringList cardFiles(const QString &folder)
{
    QStringList out;
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*.vcf")}, QDir::Files))
        if (idOfFileName(name) > 0)
            out << name;
    return out;
}

// What tells one state of the folder from another.
struct Signature {
    qint64 folderModified = -1;
    qsizetype files = -1;
    unsigned generation = 0;
    bool operator==(const Signature &) const = default;
};

std::atomic<unsigned> g_generation{0};
// Raised by stopImports(): an import that sees it change stops.
std::atomic<unsigned> g_stopGeneration{0};

Signature signatureOf(const QString &folder)
{
    Signature s;
    s.generation = g_generation.load();
    // stat() rather than QFileInfo's times, which go through the local time zone on every call.
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        s.folderModified = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.files = QDir(folder).entryList(QDir::Files).size();
    return s;
}

struct Cached {
    Signature signature;
    std::shared_ptr<const AddressBook> book;
};

std::mutex g_mutex;
std::map<QString, Cached> g_cache;

Q_LOGGING_CATEGORY(lcContacts, "tw.contacts")

// The desktop's people as last read, each with its identifier.
struct Desktop {
    std::mutex mutex;
    QList<eds::Card> cards;
    std::shared_ptr<const std::vector<ABPerson>> people = std::make_shared<std::vector<ABPerson>>();
    std::map<QString, ABRecordID> ids;
    ABRecordID next = AddressBook::kFirstDesktopRecordID;
};

Desktop &desktop()
{
    static Desktop d;
    return d;
}

std::shared_ptr<const std::vector<ABPerson>> desktopPeople()
{
    std::lock_guard lock(desktop().mutex);
    return desktop().people;
}

// Takes the cards read; false when they are the ones already held.
bool setDesktopCards(const QList<eds::Card> &cards)
{
    Desktop &d = desktop();
    std::lock_guard lock(d.mutex);
    const auto same = [](const eds::Card &a, const eds::Card &b) { return a.uid == b.uid && a.vcard == b.vcard; };
    if (std::equal(cards.begin(), cards.end(), d.cards.begin(), d.cards.end(), same))
        return false;
    auto people = std::make_shared<std::vector<ABPerson>>();
    for (const eds::Card &card : cards) {
        const VCardReadResult read = readVCards(card.vcard);
        if (read.cards.empty())
            continue;
        auto [id, added] = d.ids.try_emplace(card.uid, d.next);
        if (added)
            ++d.next;
        people->push_back(read.cards.front().person);
        people->back().recordID = id->second;
    }
    d.cards = cards;
    d.people = std::move(people);
    ++g_generation;
    return true;
}

const eds::Reader *edsReader(QString *error)
{
    static QString why;
    static const eds::Reader *const loaded = [] {
        const auto entry =
            reinterpret_cast<eds::ReaderEntry>(loadPluginEntry(QStringLiteral(TW_EDS_PLUGIN), eds::kReaderEntryName, &why));
        return entry ? entry() : nullptr;
    }();
    if (!loaded)
        *error = QStringLiteral("cannot load the address book plug-in: ") + why;
    return loaded;
}

// A regular file of at most kMaxFileBytes, read without waiting on a FIFO
// (a worker the exit waits for reads it); error names the path.
QByteArray readBounded(const QString &path, QString *error)
{
    FileContents contents = readRegularFile(path, AddressBook::kMaxFileBytes);
    if (!contents.ok())
        *error = contents.error;
    return std::move(contents.bytes);
}

const QString kPartSuffix = QStringLiteral(".part");

// One card as a file of its own, whole or not at all for a reader: written
// under a name the store does not read, then renamed (never over a card).
// It is not synced card by card, which would take minutes for a large file
// (syncFolder, once an import ends).
bool writeCard(const QString &path, const QByteArray &text, QString *error)
{
    QFile part(path + kPartSuffix);
    const bool written = part.open(QIODevice::WriteOnly | QIODevice::Truncate) && part.write(text) == text.size() && part.flush();
    part.close();
    if (written && QFile::rename(part.fileName(), path))
        return true;
    *error = path + QStringLiteral(": ") + part.errorString();
    part.remove();
    return false;
}

// The cards written reach the disk.
void syncFolder(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::syncfs(fd);
    ::close(fd);
}

// What an import cut short by the end of the process left.
void removeParts(const QString &folder)
{
    for (const QString &name : QDir(folder).entryList({QStringLiteral("*") + kPartSuffix}, QDir::Files))
        QFile::remove(QDir(folder).filePath(name));
}

// Telling a card the store holds already: by UID where both have one, else
// by the full name (FN, or the names) and the first telephone number.
class KnownCards {
public:
    bool holds(const ABPerson &p) const
    {
        const QString key = nameAndNumber(p);
        if (!p.uid.isEmpty())
            return m_uids.contains(p.uid) || (!key.isEmpty() && m_keysWithoutUid.contains(key));
        return !key.isEmpty() && m_keys.contains(key);
    }
    void add(const ABPerson &p)
    {
        const QString key = nameAndNumber(p);
        if (!p.uid.isEmpty())
            m_uids.insert(p.uid);
        if (key.isEmpty())
            return;
        m_keys.insert(key);
        if (p.uid.isEmpty())
            m_keysWithoutUid.insert(key);
    }

private:
    // Empty for a card without a name, which tells nobody.
    static QString nameAndNumber(const ABPerson &p)
    {
        QString name = p.fullName;
        if (name.isEmpty())
            name = QStringList{p.prefix, p.firstName, p.middleName, p.lastName, p.suffix}.join(u' ');
        name = name.simplified();
        if (name.isEmpty())
            return {};
        QString number = p.phones.empty() ? QString() : p.phones.front().value;
        number.removeIf([](QChar c) { return !c.isDigit() && c != u'+'; });
        return name + u'\n' + number;
    }
    QSet<QString> m_uids, m_keys, m_keysWithoutUid;
};

// Tells an import's progress: at each 1/kSteps of the cards, and at the end.
class ImportSteps {
public:
    ImportSteps(qint64 total, const AddressBook::ImportProgress &progress) : m_total(total), m_progress(progress)
    {
        if (m_progress)
            m_progress(0, m_total);
    }
    void step()
    {
        ++m_done;
        if (m_progress && (m_done == m_total || m_done * kSteps / m_total != (m_done - 1) * kSteps / m_total))
            m_progress(m_done, m_total);
    }

private:
    static constexpr qint64 kSteps = 200;
    qint64 m_done = 0;
    const qint64 m_total;
    const AddressBook::ImportProgress &m_progress;
};

QString nameKey(const ABPerson &p, int ordering)
{
    const QString first = p.firstName, last = p.lastName;
    QString key = ordering == 1 ? last + u' ' + first : first + u' ' + last;
    key = key.trimmed();
    return key.isEmpty() ? p.organization : key;
}

void sortPeople(std::vector<const ABPerson *> &people)
{
    const int ordering = AddressBook::sortOrdering();
    std::stable_sort(people.begin(), people.end(), [ordering](const ABPerson *a, const ABPerson *b) {
        const int c = QString::localeAwareCompare(nameKey(*a, ordering).toCaseFolded(), nameKey(*b, ordering).toCaseFolded());
        return c != 0 ? c < 0 : a->recordID < b->recordID;
    });
}

} // namespace

QString AddressBook::defaultFolder() { return AppHome::root() + QStringLiteral("/Library/AddressBook"); }

int AddressBook::compositeNameFormat()
{
    return int(UserDefaults::standard().integerForKey(QStringLiteral("Composite Name Format")));
}

int AddressBook::compositeNameFormat(const ABPerson &person) { return person.nameOrder.value_or(compositeNameFormat()); }

int AddressBook::sortOrdering() { return int(UserDefaults::standard().integerForKey(QStringLiteral("Contacts Sort Ordering"))); }

std::shared_ptr<const AddressBook> AddressBook::open(const QString &folder)
{
    const Signature now = signatureOf(folder);
    {
        std::lock_guard lock(g_mutex);
        auto it = g_cache.find(folder);
        if (it != g_cache.end() && it->second.signature == now)
            return it->second.book;
    }
    // Read outside the lock; two readers may both read, either result is current.
    std::shared_ptr<const AddressBook> book = load(folder);
    std::lock_guard lock(g_mutex);
    g_cache[folder] = {now, book};
    return book;
}

std::shared_ptr<const AddressBook> AddressBook::load(const QString &folder)
{
    auto book = std::make_shared<AddressBook>();
    for (const QString &name : cardFiles(folder)) {
        QString error;
        const QByteArray data = readBounded(QDir(folder).filePath(name), &error);
        const VCardReadResult read = error.isEmpty() ? readVCards(data) : VCardReadResult{};
        for (const VCardError &e : read.errors)
            book->m_problems << QStringLiteral("%1: line %2: %3").arg(name).arg(e.line).arg(e.message);
        if (!error.isEmpty())
            book->m_problems << error;
        if (read.cards.empty())
            continue;
        ABPerson person = read.cards.front().person;
        person.recordID = idOfFileName(name);
        book->m_people.emplace(person.recordID, std::move(person));
    }
    for (const ABPerson &person : *desktopPeople())
        book->m_people.emplace(person.recordID, person);
    return book;
}

void AddressBook::refreshDesktop(QPointer<QObject> context, std::function<void(bool changed)> done)
{
    QThreadPool::globalInstance()->start([context, done = std::move(done)] {
        // One read at a time: a second waits and finds the first one's cards.
        static std::mutex reading;
        std::unique_lock lock(reading);
        QString error;
        QList<eds::Card> cards;
        const eds::Reader *reader = edsReader(&error);
        bool changed = false;
        if (reader && reader->readCards(&cards, &error))
            changed = setDesktopCards(cards);
        else
            qCDebug(lcContacts) << "the desktop's address books are not read:" << error;
        lock.unlock();
        dispatchToMain(context, [done, changed] {
            if (done)
                done(changed);
        });
    });
}

const ABPerson *AddressBook::personWithRecordID(ABRecordID id) const
{
    const auto it = m_people.find(id);
    return it == m_people.end() ? nullptr : &it->second;
}

std::vector<const ABPerson *> AddressBook::people() const
{
    std::vector<const ABPerson *> out;
    for (const auto &[id, person] : m_people)
        out.push_back(&person);
    sortPeople(out);
    return out;
}

QStringList AddressBook::groups() const
{
    QStringList out;
    for (const auto &[id, person] : m_people)
        for (const QString &g : person.groups)
            if (!out.contains(g))
                out << g;
    std::sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return QString::compare(a, b) < 0; });
    return out;
}

std::vector<const ABPerson *> AddressBook::groupMembers(const QString &group) const
{
    std::vector<const ABPerson *> out;
    for (const auto &[id, person] : m_people)
        if (person.groups.contains(group))
            out.push_back(&person);
    sortPeople(out);
    return out;
}

AddressBook::ImportResult AddressBook::importFile(const QString &path, const QString &folder, const ImportProgress &progress)
{
    QString error;
    const QByteArray data = readBounded(path, &error);
    if (!error.isEmpty()) {
        ImportResult r;
        r.error = error;
        return r;
    }
    return importData(data, folder, progress);
}

void AddressBook::importFiles(const QStringList &paths, QPointer<QObject> context,
                              std::function<void(const std::vector<ImportResult> &)> done, ImportProgress progress)
{
    QThreadPool::globalInstance()->start([paths, context, done = std::move(done), progress = std::move(progress)] {
        const ImportProgress tell = [context, progress](qint64 doneCards, qint64 total) {
            dispatchToMain(context, [progress, doneCards, total] {
                if (progress)
                    progress(doneCards, total);
            });
        };
        std::vector<ImportResult> results;
        for (const QString &path : paths)
            results.push_back(importFile(path, defaultFolder(), tell));
        dispatchToMain(context, [done, results = std::move(results)] {
            if (done)
                done(results);
        });
    });
}

void AddressBook::stopImports() { ++g_stopGeneration; }

namespace {

bool stoppedSince(unsigned stopAt) { return g_stopGeneration.load() != stopAt; }

// The cards of data, read until stopImports() is called after stopAt.
VCardReadResult readCards(const QByteArray &data, unsigned stopAt)
{
    return readVCards(data, [stopAt] { return stoppedSince(stopAt); });
}

// Hands each card of read that known does not hold to keep, with the next
// identifier from next on, in the file's order, until keep fails (saying
// why in its error) or stopImports() was called since stopAt; r says which,
// and which were added.
void addNewCards(const VCardReadResult &read, KnownCards &known, ABRecordID next, unsigned stopAt,
                 const AddressBook::ImportProgress &progress, AddressBook::ImportResult &r,
                 const std::function<bool(const VCardCard &, ABRecordID, QString *error)> &keep)
{
    ImportSteps steps(qint64(read.cards.size()), progress);
    for (const VCardCard &card : read.cards) {
        if (stoppedSince(stopAt))
            break;
        if (known.holds(card.person)) {
            ++r.alreadyThere;
            steps.step();
            continue;
        }
        if (QString error; !keep(card, next, &error)) {
            r.error = error;
            return;
        }
        known.add(card.person);
        r.added.push_back(next++);
        steps.step();
    }
    // Reading the cards may have stopped before the last of them.
    r.stopped = stoppedSince(stopAt);
    r.ok = !r.stopped;
    if (r.stopped)
        r.error = QStringLiteral("stopped");
}

} // namespace

AddressBook::ImportResult AddressBook::importData(const QByteArray &data, const QString &folder, const ImportProgress &progress)
{
    const unsigned stopAt = g_stopGeneration.load();
    // One import at a time, so that two never give out the same identifier.
    static std::mutex importing;
    std::lock_guard lock(importing);
    ImportResult r;
    const VCardReadResult read = readCards(data, stopAt);
    r.skipped = read.errors;
    if (!QDir().mkpath(folder)) {
        r.error = folder + QStringLiteral(": cannot be created");
        return r;
    }
    removeParts(folder);
    ABRecordID next = 1;
    for (const QString &name : cardFiles(folder))
        next = std::max(next, idOfFileName(name) + 1);
    KnownCards known;
    const std::shared_ptr<const AddressBook> held = open(folder);
    for (const auto &[id, person] : held->m_people)
        known.add(person);
    addNewCards(read, known, next, stopAt, progress, r, [&folder](const VCardCard &card, ABRecordID id, QString *error) {
        return writeCard(QDir(folder).filePath(QString::number(id) + kSuffix), card.text, error);
    });
    syncFolder(folder);
    ++g_generation;
    return r;
}

std::shared_ptr<const AddressBook> AddressBook::readFile(const QString &path, ImportResult &r)
{
    const unsigned stopAt = g_stopGeneration.load();
    r = ImportResult();
    QString error;
    const QByteArray data = readBounded(path, &error);
    if (!error.isEmpty()) {
        r.error = error;
        return nullptr;
    }
    const VCardReadResult read = readCards(data, stopAt);
    r.skipped = read.errors;
    auto book = std::make_shared<AddressBook>();
    KnownCards known;
    addNewCards(read, known, 1, stopAt, {}, r, [&book](const VCardCard &card, ABRecordID id, QString *) {
        ABPerson &person = book->m_people.emplace(id, card.person).first->second;
        person.recordID = id;
        return true;
    });
    return r.ok ? book : nullptr;
}

} // namespace tw
