/*
 * Keeps pictures as files under running number keys and decodes them on request, or ahead of time
 * on another thread. m_mutex guards the entries, the counter, the camera images and the prefetch
 * list. It is let go around decoding and JPEG writing, which is why several methods lock twice and
 * look things up again. Previews can be dropped and rebuilt, with m_isRelease telling that they
 * were dropped.
 */
#include "stores/TmpFileManager.h"

#include "platform/core/AppHome.h"
#include "stores/StoreFiles.h"

#include <QDir>

#include <algorithm>
#include <optional>
#include <vector>

namespace tw {

namespace {
const QString kCamera = QStringLiteral("Camera");
} // namespace

QString TmpFileManager::directory() { return AppHome::libraryPreferences() + QStringLiteral("/Images"); }

void TmpFileManager::prepare()
{
    deleteFiles();
    std::lock_guard lock(m_mutex);
    // m_fileIndex is not reset, so a key still held from before does not come to name a later
    // picture.
    m_fileDict.clear();
}

void TmpFileManager::end() { prepare(); }

QString TmpFileManager::addImage(const UIImage &image, const UIImage &preview)
{
    unsigned number;
    {
        std::lock_guard lock(m_mutex);
        // Taking the number under the lock gives two callers different files, and neither waits
        // for the other's JPEG to be written.
        number = m_fileIndex++;
    }
    QDir().mkpath(directory());
    // Number 12 gives the key "12" and the file 00000012.jpg.
    const QString key = QString::number(number);
    const QString path = directory() + QString::asprintf("/%08u.jpg", number);
    writeFileAtomically(path, image.JPEGRepresentation(1.0f));
    std::lock_guard lock(m_mutex);
    // Entered only after the write has ended, so a thread that finds the key does not meet a
    // half-written file.
    m_fileDict[key] = Entry{path, preview};
    return key;
}

QString TmpFileManager::addImageFile(const QString &path, const UIImage &preview)
{
    std::lock_guard lock(m_mutex);
    const QString key = QString::number(m_fileIndex++);
    // The false is the owned flag, which makes removeImage forget the entry but keep the file.
    m_fileDict[key] = Entry{path, preview, false};
    return key;
}

QString TmpFileManager::addCameraImage(const UIImage &image, const UIImage &preview)
{
    std::lock_guard lock(m_mutex);
    // There is one camera slot, so a later photo replaces the earlier one under the same key. It
    // lies outside m_fileDict, and count() does not include it.
    m_cameraImage = image;
    m_cameraPreview = preview;
    return kCamera;
}

void TmpFileManager::releaseCameraImage()
{
    std::lock_guard lock(m_mutex);
    m_cameraImage = UIImage();
    m_cameraPreview = UIImage();
}

UIImage TmpFileManager::imageForName(const QString &key, bool preview) const
{
    QString path;
    {
        std::lock_guard lock(m_mutex);
        if (key == kCamera)
            return preview ? m_cameraPreview : m_cameraImage;
        const auto it = m_fileDict.find(key);
        if (it == m_fileDict.end())
            return {};
        if (preview)
            return it->second.preview;
        // Only the path is copied under the lock; the decoding follows after the block.
        path = it->second.path;
    }
    return UIImage::imageWithContentsOfFile(path);
}

QString TmpFileManager::pathForName(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_fileDict.find(key);
    return it == m_fileDict.end() ? QString() : it->second.path;
}

void TmpFileManager::removeImage(const QString &key)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_fileDict.find(key);
    if (it == m_fileDict.end())
        return;
    if (it->second.owned)
        QFile::remove(it->second.path);
    m_fileDict.erase(it);
}

void TmpFileManager::prefetch(const QString &key, QSize atLeast)
{
    const QString path = pathForName(key);
    if (path.isEmpty())
        return;
    // The task captures path and size by value, so it needs neither the store nor its lock. The
    // last handle on a std::async future waits for the task when destroyed, so dropping an unused
    // prefetch blocks until its decoding ends.
    std::shared_future<UIImage> image =
        std::async(std::launch::async, [path, atLeast] { return UIImage::imageWithContentsOfFile(path, atLeast); });
    std::lock_guard lock(m_mutex);
    m_prefetched.push_back(Prefetch{path, atLeast, std::move(image)});
}

UIImage TmpFileManager::imageForFile(const QString &path, QSize atLeast)
{
    std::optional<Prefetch> prefetched;
    {
        std::lock_guard lock(m_mutex);
        // The first match by path leaves the list whatever its size, so a prefetch serves at most
        // one call.
        const auto it = std::find_if(m_prefetched.begin(), m_prefetched.end(), [&](const Prefetch &p) { return p.path == path; });
        if (it != m_prefetched.end()) {
            prefetched = std::move(*it);
            m_prefetched.erase(it);
        }
    }
    // The decoder's scale for atLeast is at most the one for the size the
    // prefetch asked for when that covers atLeast.
    if (prefetched && prefetched->atLeast.width() >= atLeast.width() && prefetched->atLeast.height() >= atLeast.height()) {
        // get() waits if the decoding still runs. A prefetch for 2000 x 1500 serves a request for
        // 1000 x 800 but not one for 1000 x 1600, which is decoded anew below, as is a null
        // result.
        const UIImage image = prefetched->image.get();
        if (!image.isNull())
            return image;
    }
    return UIImage::imageWithContentsOfFile(path, atLeast);
}

void TmpFileManager::removePreviewImages()
{
    std::lock_guard lock(m_mutex);
    for (auto &[key, entry] : m_fileDict)
        entry.preview = UIImage();
    m_isRelease = true;
}

void TmpFileManager::setPreviewIcons()
{
    std::vector<std::pair<QString, QString>> entries; // key, path
    {
        std::lock_guard lock(m_mutex);
        // Without a release before it there is nothing to rebuild, so a repeated call returns at
        // once.
        if (!m_isRelease)
            return;
        for (const auto &[key, entry] : m_fileDict)
            entries.emplace_back(key, entry.path);
    }
    // Decoding happens outside the lock, so a job reading pictures is not held up.
    for (const auto &[key, path] : entries) {
        const UIImage icon = makeImage(UIImage::imageWithContentsOfFile(path), previewSide());
        std::lock_guard lock(m_mutex);
        // Looked up again because the lock was free during decoding and removeImage may have
        // erased the key; its icon is then dropped.
        const auto it = m_fileDict.find(key);
        if (it != m_fileDict.end())
            it->second.preview = icon;
    }
    std::lock_guard lock(m_mutex);
    // Cleared only after the last icon is in place, so isRelease() stays true while the rebuilding
    // goes on.
    m_isRelease = false;
}

void TmpFileManager::deleteFiles() { emptyFolder(directory()); }

unsigned TmpFileManager::fileIndex() const
{
    std::lock_guard lock(m_mutex);
    return m_fileIndex;
}

bool TmpFileManager::isRelease() const
{
    std::lock_guard lock(m_mutex);
    return m_isRelease;
}

int TmpFileManager::count() const
{
    std::lock_guard lock(m_mutex);
    return int(m_fileDict.size());
}

} // namespace tw
