/*
 * Turns an extracted archive into saved files and tree entries in two worker passes, each answered
 * on the main thread. extract() unpacks into temporary files; addTo() reserves a block of numbers,
 * copies each file into the store on a worker, and record() then builds the folders and saves the
 * tree. Extracted and Stored are shared between the import and its workers, and their destructors
 * delete what was not kept, whichever side lets go last. m_context ties pending answers to the
 * import: once it is reset, they no longer run.
 */
#include "web/ArchiveImport.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "stores/WebFileManager.h"
#include "web/WebBookMarkManager.h"
#include "web/WebLogging.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace tw {

// One extraction's files, removed when the last holder lets go: the import,
// or an answer that was dropped because the import was cancelled or gone.
struct ArchiveImport::Extracted {
    // Empty until the worker has unpacked, and also when the archive could not be read; there is
    // nothing to remove in either case. The worker of addTo() holds a share too, so the files stay
    // readable under it after a cancel.
    std::optional<UnzipResult> result;
    ~Extracted()
    {
        if (result)
            removeUnzipFiles(*result);
    }
};

// The files one addTo() stored, a name for each extracted file (empty when
// it was not stored), removed when the last holder lets go unless they were
// recorded in the tree: after a cancel, or when the import went first.
struct ArchiveImport::Stored {
    // Set on the main thread and read by the worker between two files, hence atomic. The names and
    // skipped lists belong to the worker until its last answer hands them over.
    std::atomic<bool> cancelled = false;
    QStringList names;
    QList<UnzipSkip> skipped;
    bool recorded = false;
    ~Stored()
    {
        if (!recorded) {
            for (const QString &name : names)
                WebFileManager::removeFile(name);
        }
    }
};

namespace {

// Progress reaches the main thread at most this often.
constexpr qint64 kProgressIntervalMs = 50;

// The alert names this many skipped entries at most, so that it fits the
// screen (an archive may skip thousands), and counts the rest.
constexpr qsizetype kListedSkips = 10;

QString reasonText(UnzipSkipReason reason)
{
    switch (reason) {
    case UnzipSkipReason::RefusedName:
        return localizedString(QStringLiteral("Its name is not allowed."));
    case UnzipSkipReason::Encrypted:
        return localizedString(QStringLiteral("It is encrypted."));
    case UnzipSkipReason::Empty:
        return localizedString(QStringLiteral("It is empty."));
    case UnzipSkipReason::UnsupportedMethod:
        return localizedString(QStringLiteral("Its compression is not supported."));
    case UnzipSkipReason::Damaged:
        return localizedString(QStringLiteral("It is damaged."));
    case UnzipSkipReason::SizeMismatch:
        return localizedString(QStringLiteral("Its size does not match."));
    case UnzipSkipReason::CrcMismatch:
        return localizedString(QStringLiteral("Its checksum does not match."));
    case UnzipSkipReason::TooLarge:
        return localizedString(QStringLiteral("It is larger than 1 GB."));
    case UnzipSkipReason::NoSpace:
        return localizedString(QStringLiteral("There is not enough free space."));
    case UnzipSkipReason::Ratio:
        return localizedString(QStringLiteral("It claims to expand too much."));
    case UnzipSkipReason::Overlap:
        return localizedString(QStringLiteral("It shares its data with another entry (a possible zip bomb)."));
    case UnzipSkipReason::WriteFailed:
        return localizedString(QStringLiteral("It could not be saved."));
    case UnzipSkipReason::Link:
        return localizedString(QStringLiteral("It is a link to another file; links are not imported."));
    case UnzipSkipReason::NoSuffix:
        return localizedString(QStringLiteral("It has no suffix (such as .pdf) to tell its type."));
    case UnzipSkipReason::LongSuffix:
        return localizedString(QStringLiteral("Its suffix is longer than 16 letters, too long to tell its type."));
    }
    return {};
}

// Why an archive that yielded nothing did so; empty when it was read without fault.
QString problemText(const std::optional<UnzipArchiveProblem> &problem)
{
    // No value means that extraction gave no result at all, which differs from None, where the
    // archive was read and had no fault.
    if (!problem)
        return localizedString(QStringLiteral("Archive_Unreadable"));
    switch (*problem) {
    case UnzipArchiveProblem::None:
        return {};
    case UnzipArchiveProblem::NotAnArchive:
        return localizedString(QStringLiteral("Archive_NotAnArchive"));
    case UnzipArchiveProblem::Damaged:
        return localizedString(QStringLiteral("Archive_Damaged"));
    case UnzipArchiveProblem::Zip64:
        return localizedString(QStringLiteral("Archive_Zip64"));
    }
    return {};
}

// The first child folder of that name, or null.
WebBookMarkNodePtr childFolder(const WebBookMarkNode &parent, const QString &name)
{
    for (const WebBookMarkNodePtr &child : parent.children()) {
        if (child->kind == kWebBookMarkFolder && child->name == name)
            return child;
    }
    return nullptr;
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Stores one extracted file under the reserved number (on the worker); its
// stored name, or empty with the reason added to skipped.
QString storeFile(const UnzipEntry &entry, long long index, QList<UnzipSkip> &skipped)
{
    // The full path inside the archive, used for the alert: folders "a" and "b" with file "c.pdf"
    // give "a/b/c.pdf".
    const QString name = (QStringList(entry.pathName) << entry.fileName).join(u'/');
    const QString suffix = QFileInfo(entry.fileName).suffix();
    if (suffix.isEmpty()) {
        skipped.append({name, UnzipSkipReason::NoSuffix});
        return {};
    }
    if (!WebFileManager::isSafeExtension(suffix)) {
        skipped.append({name, UnzipSkipReason::LongSuffix});
        return {};
    }
    // A negative index, passed on when no numbers could be reserved, comes back as an empty name
    // and is listed as WriteFailed.
    const QString stored = WebFileManager::saveFileAt(index, fileContents(entry.urlName), suffix);
    if (stored.isEmpty())
        skipped.append({name, UnzipSkipReason::WriteFailed});
    return stored;
}

// Takes node out of the tree below array; whether it was there.
bool removeNode(WebBookMarkArray &array, const WebBookMarkNode *node)
{
    for (auto it = array.begin(); it != array.end(); ++it) {
        // Compares the node itself, not its name, since another folder may have the same name.
        // Erasing invalidates the iterator, so the search returns at once.
        if (it->get() == node) {
            array.erase(it);
            return true;
        }
        if ((*it)->isFolder() && (*it)->object.children && removeNode((*it)->children(), node))
            return true;
    }
    return false;
}

} // namespace

ArchiveImport::ArchiveImport(QString archivePath) : m_archivePath(std::move(archivePath)) {}

// Dropping the import in the middle of addTo() undoes it as cancel() does; after a finished one,
// only leftover temporaries are dealt with.
ArchiveImport::~ArchiveImport() { cancel(); }

void ArchiveImport::extract(std::function<void(bool hasFiles)> done)
{
    m_extracted.reset();
    m_skipped.clear();
    m_problem.reset();
    m_hadFiles = false;
    // Replacing the context destroys the one before, and with it any answer still pending from an
    // earlier extract().
    m_context = std::make_unique<QObject>();
    QPointer<QObject> context = m_context.get();
    QThreadPool::globalInstance()->start([this, context, path = m_archivePath, done = std::move(done)] {
        auto extracted = std::make_shared<Extracted>();
        extracted->result = unzipAddFile(path);
        dispatchToMain(context, [this, extracted, done] {
            m_extracted = extracted;
            if (extracted->result) {
                m_skipped = extracted->result->skipped;
                m_problem = extracted->result->problem;
            }
            // Remembered apart because files() turns empty once the temporaries are removed, while
            // skippedAlert() still has to know which title to use.
            m_hadFiles = !files().isEmpty();
            done(m_hadFiles);
        });
    });
}

QList<UnzipEntry> ArchiveImport::files() const
{
    return m_extracted && m_extracted->result ? m_extracted->result->files : QList<UnzipEntry>();
}

void ArchiveImport::addTo(WebBookMarkNodePtr folder, std::function<void(qint64 done, qint64 total)> progress,
                          std::function<void(const QString &shown)> done)
{
    const QList<UnzipEntry> entries = files();
    auto stored = std::make_shared<Stored>();
    m_stored = stored;
    m_folder = std::move(folder);
    // Numbers for every file at once: the settings are written once, with the tree.
    const long long first = WebFileManager::reserveSavedNames(entries.size()).value_or(-1);
    QPointer<QObject> context = m_context.get();
    // The worker gets its own copies and shares and leaves the import's members alone, since the
    // import may be destroyed while it runs. Holding m_extracted keeps the files on disk until
    // they have been copied.
    QThreadPool::globalInstance()->start([this, context, stored, extracted = m_extracted, entries, first, progress, done] {
        const qint64 total = entries.size();
        QElapsedTimer sinceShown;
        for (qsizetype i = 0; i < total && !stored->cancelled; ++i) {
            // The first file reports at once and starts the timer; later ones report only when the
            // interval has passed, so many small files do not flood the main thread.
            if (i == 0 || sinceShown.hasExpired(kProgressIntervalMs)) {
                sinceShown.start();
                dispatchToMain(context, [progress, i, total] { progress(i, total); });
            }
            // A failed reservation must stay -1 for each file: -1 + 1 would be 0, a number that
            // saveFileAt() accepts. With first at 41, the third file gets 43. An empty name is
            // appended too, so that names and entries keep the same positions.
            stored->names << storeFile(entries[i], first < 0 ? -1 : first + i, stored->skipped);
        }
        // No answer is posted; letting go of the last share of stored deletes the files copied so
        // far.
        if (stored->cancelled)
            return;
        dispatchToMain(context, [this, progress, done, stored, total] {
            progress(total, total);
            m_stored.reset();
            done(record(*stored));
        });
    });
}

// Records the stored files in the tree (on the main thread) and saves it.
QString ArchiveImport::record(Stored &stored)
{
    // Taken out of the member so that a later cancel() or the destructor does not remove the
    // finished folder from the tree.
    const WebBookMarkNodePtr folder = std::exchange(m_folder, nullptr);
    const QList<UnzipEntry> entries = files();
    QString lastPath;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const UnzipEntry &entry = entries[i];
        WebBookMarkNodePtr current;
        bool made = false;
        for (const QString &component : entry.pathName) {
            if (component.isEmpty() || component == u"/")
                continue;
            const WebBookMarkNode &parent = current ? *current : *folder;
            // Below a folder made just now nothing can exist yet, so the search is skipped. For
            // a/b/c with only "a" present, "a" is found, then "b" and "c" are made.
            WebBookMarkNodePtr next = made ? nullptr : childFolder(parent, component);
            if (!next) {
                next = WebBookMarkManager::addBookMark2(component, WebBookMarkObject::emptyFolder(), parent, kWebBookMarkFolder);
                made = true;
            }
            current = next;
        }
        const QString savedName = stored.names.value(i);
        if (savedName.isEmpty())
            continue;
        WebBookMarkManager::saveFile(entry.fileName, entry.fileName, savedName, current ? *current : *folder);
        lastPath = WebFileManager::saveDir() + u'/' + savedName;
        m_lastFileName = entry.fileName;
    }
    // From here the tree refers to the files; without this mark the destructor of Stored would
    // delete them.
    stored.recorded = true;
    m_skipped += stored.skipped;
    WebBookMarkTree::fileLists().save();
    removeTemporaries();
    return lastPath;
}

void ArchiveImport::cancel()
{
    // The context goes first, so that an answer already queued cannot record files after the
    // cancel. A worker in the middle of a file completes it, then sees the flag and stops.
    m_context.reset();
    if (const std::shared_ptr<Stored> stored = std::exchange(m_stored, nullptr))
        stored->cancelled = true;
    // Set only between addTo() and record(), so a cancel at another time leaves the tree alone.
    if (const WebBookMarkNodePtr folder = std::exchange(m_folder, nullptr)) {
        if (removeNode(*WebBookMarkTree::fileLists().root(), folder.get()))
            WebBookMarkTree::fileLists().save();
    }
    removeTemporaries();
}

void ArchiveImport::removeTemporaries()
{
    m_extracted.reset();
    // Both paths are resolved before they are compared, so a symbolic link or ".." cannot make a
    // file elsewhere look as if it were under tmp/.
    const QString tmp = QDir(AppHome::tmp()).canonicalPath();
    const QString archive = QFileInfo(m_archivePath).canonicalFilePath();
    // The path is empty when the archive is already gone, which makes a second call harmless, such
    // as the destructor's after record(). The added slash keeps a sibling like "tmp-old" from
    // matching "tmp".
    if (archive.isEmpty() || !archive.startsWith(tmp + u'/') || !QFile::remove(archive))
        return;
    qCDebug(lcWeb) << "removed the downloaded archive" << archive;
    // A download's private folder goes with it once empty.
    const QString folder = QFileInfo(archive).path();
    // rmdir() removes only an empty folder, so one that holds other files stays; tmp/ itself is
    // left out.
    if (folder != tmp)
        QDir(tmp).rmdir(folder);
}

ArchiveSkippedAlert ArchiveImport::skippedAlert() const
{
    ArchiveSkippedAlert alert;
    QStringList lines;
    if (!m_hadFiles) {
        alert.title = localizedString(QStringLiteral("The archive could not be imported."));
        // A fault of the archive comes first. The text for an empty archive is used only when
        // nothing was skipped, since otherwise the list below already explains the result.
        if (const QString why = problemText(m_problem); !why.isEmpty())
            lines << why;
        else if (m_skipped.isEmpty())
            lines << localizedString(QStringLiteral("Archive_Empty"));
    } else {
        alert.title = localizedString(QStringLiteral("Some files of the archive were not imported."));
    }
    // first() needs a count within the list, hence the minimum. With 13 skipped entries, 10 are
    // named and the line after them counts 3.
    for (const UnzipSkip &skip : m_skipped.first(std::min(m_skipped.size(), kListedSkips)))
        lines << localizedString(QStringLiteral("Archive entry skipped")).arg(skip.name, reasonText(skip.reason));
    if (m_skipped.size() > kListedSkips)
        lines << localizedString(QStringLiteral("Archive_MoreSkipped")).arg(m_skipped.size() - kListedSkips);
    alert.message = lines.join(u'\n');
    return alert;
}

} // namespace tw
