#include "web/ArchiveImport.h"

#include "platform/core/AppHome.h"
#include "platform/core/LocalizedStrings.h"
#include "platform/core/NotificationCenter.h"
#include "stores/WebFileManager.h"
#include "web/WebBookMarkManager.h"
#include "web/WebLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

namespace tw {

// One extraction's files, removed when the last holder lets go: the import,
// or an answer that was dropped because the import was cancelled or gone.
struct ArchiveImport::Extracted {
    std::optional<UnzipResult> result;
    ~Extracted()
    {
        if (result)
            removeUnzipFiles(*result);
    }
};

namespace {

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
    }
    return {};
}

// Why an archive that yielded nothing did so; empty when it was read without fault.
QString problemText(const std::optional<UnzipArchiveProblem> &problem)
{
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

} // namespace

ArchiveImport::ArchiveImport(QString archivePath) : m_archivePath(std::move(archivePath)) {}

ArchiveImport::~ArchiveImport() { cancel(); }

void ArchiveImport::extract(std::function<void(bool hasFiles)> done)
{
    m_extracted.reset();
    m_skipped.clear();
    m_problem.reset();
    m_hadFiles = false;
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
            m_hadFiles = !files().isEmpty();
            done(m_hadFiles);
        });
    });
}

QList<UnzipEntry> ArchiveImport::files() const
{
    return m_extracted && m_extracted->result ? m_extracted->result->files : QList<UnzipEntry>();
}

QString ArchiveImport::addTo(const WebBookMarkNode &folder)
{
    QString lastPath;
    for (const UnzipEntry &entry : files()) {
        WebBookMarkNodePtr current;
        bool made = false;
        for (const QString &component : entry.pathName) {
            if (component.isEmpty() || component == u"/")
                continue;
            const WebBookMarkNode &parent = current ? *current : folder;
            WebBookMarkNodePtr next = made ? nullptr : childFolder(parent, component);
            if (!next) {
                next = WebBookMarkManager::addBookMark2(component, WebBookMarkObject::emptyFolder(), parent, kWebBookMarkFolder);
                made = true;
            }
            current = next;
        }
        const QString savedName = WebFileManager::saveFile(fileContents(entry.urlName), QFileInfo(entry.fileName).suffix());
        if (savedName.isEmpty()) {
            m_skipped.append({(QStringList(entry.pathName) << entry.fileName).join(u'/'), UnzipSkipReason::WriteFailed});
            continue;
        }
        WebBookMarkManager::saveFile(entry.fileName, entry.fileName, savedName, current ? *current : folder);
        lastPath = WebFileManager::saveDir() + u'/' + savedName;
        m_lastFileName = entry.fileName;
    }
    removeTemporaries();
    return lastPath;
}

void ArchiveImport::cancel()
{
    m_context.reset();
    removeTemporaries();
}

void ArchiveImport::removeTemporaries()
{
    m_extracted.reset();
    const QString tmp = QDir(AppHome::tmp()).canonicalPath();
    const QString archive = QFileInfo(m_archivePath).canonicalFilePath();
    if (archive.isEmpty() || !archive.startsWith(tmp + u'/') || !QFile::remove(archive))
        return;
    qCDebug(lcWeb) << "removed the downloaded archive" << archive;
    // A download's private folder goes with it once empty.
    const QString folder = QFileInfo(archive).path();
    if (folder != tmp)
        QDir(tmp).rmdir(folder);
}

ArchiveSkippedAlert ArchiveImport::skippedAlert() const
{
    ArchiveSkippedAlert alert;
    QStringList lines;
    if (!m_hadFiles) {
        alert.title = localizedString(QStringLiteral("The archive could not be imported."));
        if (const QString why = problemText(m_problem); !why.isEmpty())
            lines << why;
        else if (m_skipped.isEmpty())
            lines << localizedString(QStringLiteral("Archive_Empty"));
    } else {
        alert.title = localizedString(QStringLiteral("Some files of the archive were not imported."));
    }
    for (const UnzipSkip &skip : m_skipped.first(std::min(m_skipped.size(), kListedSkips)))
        lines << localizedString(QStringLiteral("Archive entry skipped")).arg(skip.name, reasonText(skip.reason));
    if (m_skipped.size() > kListedSkips)
        lines << localizedString(QStringLiteral("Archive_MoreSkipped")).arg(m_skipped.size() - kListedSkips);
    alert.message = lines.join(u'\n');
    return alert;
}

} // namespace tw
