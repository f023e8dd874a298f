/*
 * Keeps notes and sub-folders on disk, with a property-list index for their order and titles.
 * setPath loads the index into m_index, which the reading methods and the changes work from, so it
 * has to come first. A change edits a copy of m_index and hands it to commit, which adopts the
 * copy only once it is written. A new file is created before the index names it and a deleted one
 * removed after the index drops it, so a break between the two leaves a stray file, not an entry
 * without one.
 */
#include "stores/TWFileManager.h"

#include "platform/core/AppHome.h"
#include "platform/core/PropertyList.h"
#include "stores/StoreFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <optional>

namespace tw {

namespace {

const QString kFileList = QStringLiteral("File List");
const QString kTitle = QStringLiteral("Title");
const QString kFileName = QStringLiteral("File Name");
const QString kIsDir = QStringLiteral("isDir");
const QString kNextFile = QStringLiteral("Next File Name");
const QString kNextDir = QStringLiteral("Next Dir Name");

QString noteName(qlonglong n) { return QStringLiteral("F%1.txt").arg(n, 7, 10, QChar(u'0')); }
QString folderName(qlonglong n) { return QStringLiteral("D%1").arg(n, 7, 10, QChar(u'0')); }

// UTF-16 without a byte-order mark: zero bytes on one side of each pair.
std::optional<QStringConverter::Encoding> utf16WithoutMark(const QByteArray &b)
{
    if (b.size() < 2 || b.size() % 2)
        return std::nullopt;
    // Only the first 4096 bytes are counted. "Hi" stored as 48 00 69 00 has two zeros at odd
    // offsets and none at even ones, so it is little-endian; zeros on both sides or on neither
    // decide nothing.
    qsizetype evenZeros = 0, oddZeros = 0;
    const qsizetype n = std::min<qsizetype>(b.size(), 4096);
    for (qsizetype i = 0; i < n; ++i)
        (i % 2 ? oddZeros : evenZeros) += b[i] == 0;
    if (evenZeros > 0 && oddZeros == 0)
        return QStringConverter::Utf16BE;
    if (oddZeros > 0 && evenZeros == 0)
        return QStringConverter::Utf16LE;
    return std::nullopt;
}

} // namespace

QByteArray encodeNote(const QString &text)
{
    QStringEncoder encoder(QStringConverter::Utf16, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

QString decodeNote(const QByteArray &bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    // Has to come before UTF-8: plain ASCII text stored as UTF-16 is also valid UTF-8, with a NUL
    // beside each letter.
    if (const auto utf16 = utf16WithoutMark(bytes)) {
        QStringDecoder decoder(*utf16);
        return decoder.decode(bytes);
    }
    // Stateless makes a sequence cut off at the end count as an error instead of waiting for more
    // bytes. Latin-1 gives every byte a character, so the last resort cannot fail.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

TWFileManager::TWFileManager() : m_documentDirectory(AppHome::libraryPreferences()) {}

bool TWFileManager::isEntryName(const QString &name, bool dir)
{
    static const QRegularExpression note(QStringLiteral("^F[0-9]{7}\\.txt$"));
    static const QRegularExpression folder(QStringLiteral("^D[0-9]{7}$"));
    return (dir ? folder : note).match(name).hasMatch();
}

QString TWFileManager::indexPath() const { return QDir(m_currentPath).filePath(QStringLiteral("index.xml")); }

QVariantMap TWFileManager::freshIndex() const
{
    // With F0000004.txt and D0000001 present the counters become 5 and 2; in an empty folder both
    // stay 0. What is found is counted but not listed, so a new note does not overwrite an old
    // file.
    qlonglong nextFile = 0, nextDir = 0;
    for (const QString &name : QDir(m_currentPath).entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (isEntryName(name, false))
            nextFile = std::max(nextFile, name.mid(1, 7).toLongLong() + 1);
        else if (isEntryName(name, true))
            nextDir = std::max(nextDir, name.mid(1).toLongLong() + 1);
    }
    return {{kNextDir, nextDir}, {kNextFile, nextFile}, {kFileList, QVariantList()}};
}

void TWFileManager::setPath(const QString &path)
{
    m_currentPath = path;
    QDir().mkpath(path);
    // A file that is missing, unreadable or not a dictionary at its top falls through to
    // makeIndex, so the previous folder's entries do not stay loaded.
    const std::optional<QVariant> read = readPropertyListFile(indexPath());
    if (read && read->typeId() == QMetaType::QVariantMap) {
        m_index = read->toMap();
        return;
    }
    makeIndex(indexPath());
}

bool TWFileManager::makeIndex(const QString &path)
{
    const QVariantMap index = freshIndex();
    // Adopted before the write, unlike in commit, so the folder has a matching index in memory
    // even when writing fails; the result tells only about the write.
    m_index = index;
    return writePropertyListFile(path, index);
}

bool TWFileManager::commit(const QVariantMap &index)
{
    if (!writePropertyListFile(indexPath(), index))
        return false;
    m_index = index;
    return true;
}

QVariantList TWFileManager::files() const { return m_index.value(kFileList).toList(); }

// Out of range gives an empty map, from which title and fileName read as empty strings and isDir
// as false.
QVariantMap TWFileManager::entry(unsigned i) const
{
    const QVariantList list = files();
    return i < unsigned(list.size()) ? list[int(i)].toMap() : QVariantMap();
}

QString TWFileManager::title(unsigned i) const { return entry(i).value(kTitle, QStringLiteral("")).toString(); }
QString TWFileManager::fileName(unsigned i) const { return entry(i).value(kFileName, QStringLiteral("")).toString(); }
bool TWFileManager::isDir(unsigned i) const { return entry(i).value(kIsDir).toBool(); }

QString TWFileManager::path(unsigned i) const
{
    if (i >= count())
        return {};
    const QString name = fileName(i);
    // The name must fit the entry's own kind: a note entry named "D0000003" gets a null path just
    // as "../x" does. body, overWrite and deleteFile stop on that null.
    if (!isEntryName(name, isDir(i)))
        return {};
    return QDir(m_currentPath).filePath(name);
}

QString TWFileManager::body(unsigned i) const
{
    const QString p = path(i);
    if (p.isNull() || isDir(i))
        return QStringLiteral("");
    QFile file(p);
    // The size is tested before reading, so an oversized file is never loaded; one of exactly
    // kMaxNoteBytes still passes.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxNoteBytes)
        return QStringLiteral("");
    return decodeNote(file.readAll());
}

bool TWFileManager::saveFile(const QString &title, const QString &text)
{
    // The limit is (67108864 - 2) / 2 = 33554431 units; encoded with the two-byte mark, such a
    // text fills exactly the 67108864 bytes body() accepts.
    if (text.size() > kMaxNoteLength)
        return false;
    QVariantMap index = m_index;
    const qlonglong n = index.value(kNextFile).toLongLong();
    const QString name = noteName(n);
    const QString file = QDir(m_currentPath).filePath(name);
    if (!writeFileAtomically(file, encodeNote(text)))
        return false;
    QVariantList list = index.value(kFileList).toList();
    list.append(QVariantMap{{kTitle, title}, {kFileName, name}, {kIsDir, false}});
    index[kFileList] = list;
    // Goes up in the same commit that adds the entry: with the counter at 12 the note is
    // F0000012.txt and the next one gets 13, even if this note is deleted meanwhile.
    index[kNextFile] = n + 1;
    if (commit(index))
        return true;
    // The index did not take the note, so its file goes again. m_index still holds the old
    // counter, and the next save tries the same number.
    QFile::remove(file);
    return false;
}

bool TWFileManager::overWrite(const QString &title, const QString &text, unsigned i)
{
    const QString p = path(i);
    if (p.isNull() || isDir(i) || text.size() > kMaxNoteLength || !writeFileAtomically(p, encodeNote(text)))
        return false;
    QVariantMap index = m_index;
    QVariantList list = files();
    // The entry keeps its place and file name; only the title can differ.
    list[int(i)] = QVariantMap{{kTitle, title}, {kFileName, fileName(i)}, {kIsDir, false}};
    index[kFileList] = list;
    return commit(index);
}

bool TWFileManager::deleteFile(unsigned i)
{
    const QString p = path(i);
    if (p.isNull())
        return false;
    // Path and kind are read before the commit, because afterwards i refers to the entry that
    // followed.
    const bool dir = isDir(i);
    QVariantMap index = m_index;
    QVariantList list = files();
    list.removeAt(int(i));
    index[kFileList] = list;
    if (!commit(index))
        return false;
    const QFileInfo info(p);
    // isDir() follows links, so the link test keeps the recursive removal away from a link's
    // target. exists() is false for a dangling link, hence the second link test below.
    if (dir && info.isDir() && !info.isSymLink())
        QDir(p).removeRecursively();
    else if (info.exists() || info.isSymLink())
        QFile::remove(p);
    // The entry has already left the index, so the answer is true whatever became of the file.
    return true;
}

bool TWFileManager::addFolder(const QString &title)
{
    QVariantMap index = m_index;
    const qlonglong n = index.value(kNextDir).toLongLong();
    const QString name = folderName(n);
    const QString dir = QDir(m_currentPath).filePath(name);
    // Remembered because mkpath also succeeds on a directory that was already there; only one made
    // here is taken back when the commit fails.
    const bool existed = QFileInfo(dir).isDir();
    if (!QDir().mkpath(dir))
        return false;
    QVariantList list = index.value(kFileList).toList();
    list.append(QVariantMap{{kTitle, title}, {kFileName, name}, {kIsDir, true}});
    index[kFileList] = list;
    index[kNextDir] = n + 1;
    if (commit(index))
        return true;
    if (!existed)
        QDir().rmdir(dir);
    return false;
}

bool TWFileManager::moveFrom(unsigned from, unsigned to)
{
    QVariantList list = files();
    if (from >= unsigned(list.size()) || to >= unsigned(list.size()))
        return false;
    // The entry is taken out and put in again at the target index: moving 0 to 2 turns A, B, C
    // into B, C, A.
    list.move(int(from), int(to));
    QVariantMap index = m_index;
    index[kFileList] = list;
    return commit(index);
}

} // namespace tw
