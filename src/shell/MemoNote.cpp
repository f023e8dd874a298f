/*
 * Keeps track of which stored file the open note belongs to and decides when it is written. The
 * opening methods set the store and file name, load sets the strings to compare with, and save
 * uses both. The row is looked up by name at each save, since a remembered number could point at
 * another entry.
 */
#include "shell/MemoNote.h"

#include <QDir>

namespace tw {

void MemoNote::openNew(std::shared_ptr<TWFileManager> store)
{
    m_store = std::move(store);
    m_fileName.clear();
}

void MemoNote::openStored(std::shared_ptr<TWFileManager> store, unsigned row)
{
    m_store = std::move(store);
    m_fileName = m_store ? m_store->fileName(row) : QString();
}

std::optional<unsigned> MemoNote::index() const
{
    if (!m_store || m_fileName.isEmpty())
        return std::nullopt;
    for (unsigned i = 0; i < m_store->count(); ++i) {
        if (!m_store->isDir(i) && m_store->fileName(i) == m_fileName)
            return i;
    }
    return std::nullopt;
}

bool MemoNote::isOpenNoteOrHolds(const TWFileManager &store, unsigned row) const
{
    if (!m_store || m_fileName.isEmpty())
        return false;
    const QString entry = store.path(row);
    if (entry.isNull())
        return false;
    const QString open = QDir(m_store->currentPath()).filePath(m_fileName);
    const QString cleanEntry = QDir::cleanPath(entry), cleanOpen = QDir::cleanPath(open);
    if (!store.isDir(row))
        return cleanEntry == cleanOpen;
    // The added slash keeps folder names apart: "/m/Work" holds "/m/Work/a" but not
    // "/m/Workshop/a".
    return cleanOpen.startsWith(cleanEntry + QLatin1Char('/'));
}

void MemoNote::load(const QString &title, const QString &memo)
{
    m_title = title;
    m_memo = memo;
}

bool MemoNote::save(const QString &title, const QString &memo)
{
    bool written = false;
    if (!title.isEmpty() && (title != m_title || memo != m_memo) && m_store && !m_store->currentPath().isEmpty()) {
        // Another list of this folder may have changed its index since.
        m_store->setPath(m_store->currentPath());
        // A name no longer listed gives no row, so the note is added again instead of overwriting
        // another entry.
        if (const std::optional<unsigned> row = index()) {
            written = m_store->overWrite(title, memo, *row);
        } else if (m_store->saveFile(title, memo)) {
            written = true;
            // The new entry is taken from the last row; with its name kept, the next save
            // overwrites it.
            m_fileName = m_store->fileName(m_store->count() - 1);
        }
    }
    m_title = title;
    m_memo = memo;
    return written;
}

} // namespace tw
