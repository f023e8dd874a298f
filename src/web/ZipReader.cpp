#include "web/ZipReader.h"

#include "platform/core/AppHome.h"
#include "web/FileBuffer.h"
#include "web/WebLogging.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <span>
#include <fcntl.h>
#include <iconv.h>
#include <map>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace tw {

namespace {

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kZip64LocatorSignature = 0x07064b50;
constexpr quint64 kZip64LocatorSize = 20;
constexpr quint16 kEncryptedFlag = 1 << 0;
constexpr quint16 kUtf8NameFlag = 1 << 11;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint64 kCentralHeaderSize = 46;
constexpr quint64 kLocalHeaderSize = 30;
constexpr quint64 kEndRecordMinDistance = 20;
constexpr quint64 kEndRecordMaxDistance = 65999;
constexpr quint64 kUInt32Range = 1ULL << 32;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint32 kMaxRatio = 64;
// Entry bytes move between the archive and the files in blocks of this size.
constexpr qint64 kBlockSize = 1 << 20;

// The fields of a central directory header that the reader uses.
struct CentralHeader {
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressedSize = 0;
    quint32 uncompressedSize = 0;
    quint16 nameLength = 0;
    quint16 extraLength = 0;
    quint16 commentLength = 0;
    quint32 externalAttributes = 0; // a Unix file mode in the high half, when not 0
    quint32 localOffset = 0;
};

CentralHeader centralHeader(const unsigned char *h)
{
    CentralHeader c;
    c.flags = qFromLittleEndian<quint16>(h + 8);
    c.method = qFromLittleEndian<quint16>(h + 10);
    c.crc = qFromLittleEndian<quint32>(h + 16);
    c.compressedSize = qFromLittleEndian<quint32>(h + 20);
    c.uncompressedSize = qFromLittleEndian<quint32>(h + 24);
    c.nameLength = qFromLittleEndian<quint16>(h + 28);
    c.extraLength = qFromLittleEndian<quint16>(h + 30);
    c.commentLength = qFromLittleEndian<quint16>(h + 32);
    c.externalAttributes = qFromLittleEndian<quint32>(h + 38);
    c.localOffset = qFromLittleEndian<quint32>(h + 42);
    return c;
}

// An entry written for a symbolic link: its bytes are the link's target.
// Whatever system made it (Unix, OS X, or DOS, VFAT and NTFS as the tools
// of other systems name theirs), a Unix mode in the high half of the
// external attributes says so, as Info-ZIP reads it.
bool isSymbolicLink(const CentralHeader &c)
{
    constexpr quint32 kTypeMask = 0170000, kLink = 0120000;
    return ((c.externalAttributes >> 16) & kTypeMask) == kLink;
}

// The bytes in the named encoding; nothing when any byte is not valid in it.
std::optional<QString> decodeStrictly(const QByteArray &bytes, const char *encoding)
{
    iconv_t cd = iconv_open("UTF-8", encoding);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out(bytes.size() * 4 + 4, Qt::Uninitialized);
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char *to = out.data();
    size_t outLeft = size_t(out.size());
    const size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    if (r == size_t(-1) || inLeft != 0)
        return std::nullopt;
    out.truncate(out.size() - qsizetype(outLeft));
    return QString::fromUtf8(out);
}

// Whether a "\" byte (0x5C) of the name is the second byte of a Shift-JIS
// character: read by code page 1252 it would split the name.
bool hasShiftJisBackslashTrail(const QByteArray &bytes)
{
    for (qsizetype i = 0; i + 1 < bytes.size(); ++i) {
        const auto lead = quint8(bytes[i]);
        if ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) {
            if (bytes[i + 1] == '\\')
                return true;
            ++i;
        }
    }
    return false;
}

QString decodeName(const QByteArray &bytes, bool japanese)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString name = utf8(bytes);
    if (!utf8.hasError())
        return name;
    // Mac OS Roman decodes every byte, so the last attempt never fails.
    static const char *const western[] = {"CP1252", "MACINTOSH"};
    static const char *const japaneseFirst[] = {"CP932", "CP1252", "MACINTOSH"};
    const bool shiftJisFirst = japanese || hasShiftJisBackslashTrail(bytes);
    const std::span<const char *const> order = shiftJisFirst ? std::span<const char *const>(japaneseFirst) : western;
    for (const char *encoding : order) {
        if (const auto decoded = decodeStrictly(bytes, encoding))
            return *decoded;
    }
    return QString::fromLatin1(bytes);
}

bool userPrefersJapanese() { return QLocale().uiLanguages().value(0).startsWith(QLatin1String("ja")); }

// A name (with "/" separators) that could leave the extraction folder or name no file in it.
bool isRefusedName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(u'/') || name.contains(QChar(0)))
        return true;
    const QStringList parts = name.split(u'/');
    return parts.contains(QStringLiteral("..")) || parts.last() == u".";
}

// The folders and file of a name, without the "." components that name
// the folder they stand in ("./a/./b.txt" is "a/b.txt").
QStringList nameParts(const QString &name)
{
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    return parts;
}

// Where the end record starts, searched backwards from 20 bytes before the
// end of the file; nothing when it is not within 65,999 bytes of the end.
std::optional<quint64> findEndRecord(FileBuffer &file)
{
    const quint64 length = file.fileLength();
    if (length <= kEndRecordMinDistance)
        return std::nullopt;
    for (quint64 d = kEndRecordMinDistance; d <= kEndRecordMaxDistance && d < length; ++d) {
        if (file.littleUnsignedIntAtOffset(length - d) == kEndSignature)
            return length - d;
    }
    return std::nullopt;
}

// Why a file without a findable end record yields nothing: an archive
// (its first bytes are a ZIP record) that is cut short or damaged, else
// no archive at all. A lone end record is an empty archive.
UnzipArchiveProblem archiveProblemWithoutEnd(FileBuffer &file)
{
    const quint64 length = file.fileLength();
    const quint32 first = length >= 4 ? file.littleUnsignedIntAtOffset(0) : 0;
    if (first == kEndSignature && length >= kEndRecordMinDistance + 2 && file.littleUnsignedShortAtOffset(8) == 0)
        return UnzipArchiveProblem::None;
    return first == kLocalSignature || first == kEndSignature ? UnzipArchiveProblem::Damaged : UnzipArchiveProblem::NotAnArchive;
}

bool writeAll(int fd, const char *data, qint64 length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd, data, size_t(length));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= n;
    }
    return true;
}

quint64 freeBytes(const QString &folder)
{
    struct statvfs fs {};
    if (::statvfs(QFile::encodeName(folder).constData(), &fs) != 0)
        return 0;
    return quint64(fs.f_bavail) * quint64(fs.f_frsize);
}

// One archive's walk: reads the entries and writes the files.
class Extraction {
public:
    Extraction(FileBuffer &archive, UnzipResult &result) : m_archive(archive), m_result(result) {}

    // false when the directory ended before entryCount headers.
    bool walk(quint64 directoryOffset, quint16 entryCount);

private:
    struct Output {
        int fd = -1;
        quint32 crc = 0;
        quint64 written = 0;
    };

    void entry(const CentralHeader &c, const QString &name);
    std::optional<UnzipSkipReason> checkBeforeWriting(const CentralHeader &c, quint64 &dataStart);
    bool claimSpan(quint64 start, quint64 end);
    std::optional<UnzipSkipReason> copyStored(const CentralHeader &c, quint64 dataStart, Output &out);
    std::optional<UnzipSkipReason> inflateDeflated(const CentralHeader &c, quint64 dataStart, Output &out);
    bool put(Output &out, const char *data, qint64 length);
    // Grows a block to hold bytes (at most kBlockSize): an archive of small
    // files never sets a whole block aside.
    static void fit(std::vector<char> &block, quint64 bytes);
    QString targetPath(const QString &fileName);
    void skip(const QString &name, UnzipSkipReason reason);

    FileBuffer &m_archive;
    UnzipResult &m_result;
    quint64 m_directoryOffset = 0;
    bool m_japanese = userPrefersJapanese();
    QSet<QString> m_usedNames;
    std::vector<char> m_in;
    std::vector<char> m_out;
    // Where each entry read so far lies, local header to the end of its
    // data: start -> end.
    std::map<quint64, quint64> m_spans;
    // What the archive may still write: 64 times its own size, the most
    // that entries claiming no more than the ratio can give.
    quint64 m_budget = 0;
};

bool Extraction::walk(quint64 directoryOffset, quint16 entryCount)
{
    m_directoryOffset = directoryOffset;
    const quint64 length = m_archive.fileLength();
    m_budget = length * kMaxRatio;
    quint64 position = directoryOffset;
    for (quint32 i = 0; i < entryCount; ++i) {
        unsigned char h[kCentralHeaderSize];
        if (position < directoryOffset || position >= length || length - position < kCentralHeaderSize ||
            !m_archive.getBytes(h, kCentralHeaderSize, position) || qFromLittleEndian<quint32>(h) != kCentralSignature)
            return false;
        const CentralHeader c = centralHeader(h);
        if (position + kCentralHeaderSize + c.nameLength > length)
            return false;
        const QByteArray nameBytes = m_archive.dataAtOffset(position + kCentralHeaderSize, c.nameLength);
        if (nameBytes.size() != c.nameLength)
            return false;
        const bool utf8 = c.flags & kUtf8NameFlag;
        entry(c, decodeName(nameBytes, m_japanese && !utf8));
        position += kCentralHeaderSize + c.nameLength + c.extraLength + c.commentLength;
    }
    return true;
}

void Extraction::entry(const CentralHeader &c, const QString &name)
{
    const QString entryPath = QString(name).replace(u'\\', u'/');
    if (entryPath.endsWith(u'/') && c.uncompressedSize == 0)
        return; // a folder entry, stored or deflated
    const QStringList parts = nameParts(entryPath);
    const QString fileName = entryPath.endsWith(u'/') ? QString() : parts.value(parts.size() - 1);
    if (c.nameLength == 0 || fileName.isEmpty() || isRefusedName(entryPath))
        return skip(name, UnzipSkipReason::RefusedName);
    if (parts.size() > 1 && fileName.startsWith(u'.'))
        return; // hidden files inside folders, such as resource forks
    if (c.flags & kEncryptedFlag)
        return skip(name, UnzipSkipReason::Encrypted);
    if (isSymbolicLink(c))
        return skip(name, UnzipSkipReason::Link);
    quint64 dataStart = 0;
    if (const auto reason = checkBeforeWriting(c, dataStart))
        return skip(name, *reason);

    const QString path = targetPath(fileName);
    Output out;
    out.fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out.fd < 0)
        return skip(name, UnzipSkipReason::WriteFailed);
    auto reason = c.method == kStored ? copyStored(c, dataStart, out) : inflateDeflated(c, dataStart, out);
    if (::close(out.fd) != 0 && !reason)
        reason = UnzipSkipReason::WriteFailed;
    if (!reason && out.crc != c.crc)
        reason = UnzipSkipReason::CrcMismatch;
    if (reason) {
        QFile::remove(path);
        return skip(name, *reason);
    }
    m_result.files.append({fileName, parts.mid(0, parts.size() - 1), path});
}

// The checks of the entry's headers and limits that come before its file is
// made; dataStart becomes where its bytes begin.
std::optional<UnzipSkipReason> Extraction::checkBeforeWriting(const CentralHeader &c, quint64 &dataStart)
{
    const quint64 length = m_archive.fileLength();
    const quint64 local = c.localOffset;
    if (local >= m_directoryOffset || local >= length || local + kLocalHeaderSize >= kUInt32Range ||
        length - local <= kLocalHeaderSize)
        return UnzipSkipReason::Damaged;
    if (c.compressedSize == 0 || c.uncompressedSize == 0)
        return UnzipSkipReason::Empty;
    if (c.method != kStored && c.method != kDeflated)
        return UnzipSkipReason::UnsupportedMethod;
    unsigned char h[kLocalHeaderSize];
    if (!m_archive.getBytes(h, kLocalHeaderSize, local) || qFromLittleEndian<quint32>(h) != kLocalSignature ||
        qFromLittleEndian<quint16>(h + 8) != c.method)
        return UnzipSkipReason::Damaged;
    dataStart = local + kLocalHeaderSize + qFromLittleEndian<quint16>(h + 26) + qFromLittleEndian<quint16>(h + 28);
    const quint64 dataEnd = dataStart + c.compressedSize;
    if (dataStart >= length || dataEnd >= kUInt32Range || dataEnd <= local || dataEnd >= length)
        return UnzipSkipReason::Damaged;
    if (!claimSpan(local, dataEnd))
        return UnzipSkipReason::Overlap;
    if (c.uncompressedSize > kUnzipMaxEntryBytes)
        return UnzipSkipReason::TooLarge;
    if (c.uncompressedSize > freeBytes(m_result.folder))
        return UnzipSkipReason::NoSpace;
    if (c.method == kStored && c.compressedSize != c.uncompressedSize)
        return UnzipSkipReason::SizeMismatch;
    if (c.method == kDeflated && c.uncompressedSize / kMaxRatio >= c.compressedSize)
        return UnzipSkipReason::Ratio;
    if (c.uncompressedSize > m_budget)
        return UnzipSkipReason::Ratio;
    m_budget -= c.uncompressedSize;
    return std::nullopt;
}

// Records the bytes [start, end) as one entry's; false when they overlap an
// entry's read before: entries that share their bytes are how an archive
// far smaller than what it writes (a zip bomb) is made.
bool Extraction::claimSpan(quint64 start, quint64 end)
{
    const auto next = m_spans.lower_bound(start);
    if (next != m_spans.end() && next->first < end)
        return false;
    if (next != m_spans.begin() && std::prev(next)->second > start)
        return false;
    m_spans.emplace(start, end);
    return true;
}

void Extraction::fit(std::vector<char> &block, quint64 bytes)
{
    const size_t want = size_t(std::clamp<quint64>(bytes, 1, quint64(kBlockSize)));
    if (block.size() < want)
        block.resize(want);
}

std::optional<UnzipSkipReason> Extraction::copyStored(const CentralHeader &c, quint64 dataStart, Output &out)
{
    fit(m_in, c.compressedSize);
    quint64 left = c.compressedSize;
    while (left > 0) {
        const qint64 want = qint64(std::min<quint64>(left, m_in.size()));
        if (m_archive.readInto(dataStart + (c.compressedSize - left), m_in.data(), want) != want)
            return UnzipSkipReason::Damaged;
        if (!put(out, m_in.data(), want))
            return UnzipSkipReason::WriteFailed;
        left -= quint64(want);
    }
    return std::nullopt;
}

std::optional<UnzipSkipReason> Extraction::inflateDeflated(const CentralHeader &c, quint64 dataStart, Output &out)
{
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return UnzipSkipReason::Damaged;
    fit(m_in, c.compressedSize);
    fit(m_out, c.uncompressedSize);
    std::optional<UnzipSkipReason> reason;
    quint64 read = 0;
    int status = Z_OK;
    while (!reason && status != Z_STREAM_END) {
        if (z.avail_in == 0) {
            if (read == c.compressedSize) {
                reason = UnzipSkipReason::Damaged; // the stream does not end inside the entry
                break;
            }
            const qint64 want = qint64(std::min<quint64>(c.compressedSize - read, m_in.size()));
            if (m_archive.readInto(dataStart + read, m_in.data(), want) != want) {
                reason = UnzipSkipReason::Damaged;
                break;
            }
            read += quint64(want);
            z.next_in = reinterpret_cast<Bytef *>(m_in.data());
            z.avail_in = uInt(want);
        }
        z.next_out = reinterpret_cast<Bytef *>(m_out.data());
        z.avail_out = uInt(m_out.size());
        status = inflate(&z, Z_NO_FLUSH);
        const qint64 produced = qint64(m_out.size() - z.avail_out);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            reason = UnzipSkipReason::Damaged;
        else if (out.written + quint64(produced) > c.uncompressedSize)
            reason = UnzipSkipReason::SizeMismatch; // longer than declared: stop here
        else if (!put(out, m_out.data(), produced))
            reason = UnzipSkipReason::WriteFailed;
    }
    inflateEnd(&z);
    if (!reason && out.written != c.uncompressedSize)
        reason = UnzipSkipReason::SizeMismatch;
    return reason;
}

bool Extraction::put(Output &out, const char *data, qint64 length)
{
    out.crc = quint32(crc32_z(out.crc, reinterpret_cast<const Bytef *>(data), size_t(length)));
    out.written += quint64(length);
    return writeAll(out.fd, data, length);
}

// The entry's file, named by its file name: in files/ for the first entry
// of that name, else in a numbered folder of its own under copies/, so that
// no name of the archive can meet a folder of ours.
QString Extraction::targetPath(const QString &fileName)
{
    QString folder = m_result.folder + QStringLiteral("/files");
    if (m_usedNames.contains(fileName)) {
        folder = m_result.folder + QStringLiteral("/copies/") + QString::number(m_result.files.size() + m_result.skipped.size());
        QDir().mkpath(folder);
    }
    m_usedNames.insert(fileName);
    return folder + u'/' + fileName;
}

void Extraction::skip(const QString &name, UnzipSkipReason reason)
{
    qCInfo(lcWeb) << "archive entry skipped:" << name << int(reason);
    m_result.skipped.append({name, reason});
}

} // namespace

std::optional<UnzipResult> unzipAddFile(const QString &archivePath)
{
    std::unique_ptr<FileBuffer> archive = FileBuffer::initWithURL(archivePath);
    if (!archive)
        return std::nullopt;
    UnzipResult result;
    QTemporaryDir folder(AppHome::tmp() + QStringLiteral("/unzip-XXXXXX"));
    if (!folder.isValid())
        return result;
    folder.setAutoRemove(false);
    result.folder = folder.path();
    QDir().mkdir(result.folder + QStringLiteral("/files"));
    const auto end = findEndRecord(*archive);
    if (!end) {
        result.problem = archiveProblemWithoutEnd(*archive);
        return result;
    }
    if (*end >= kZip64LocatorSize && archive->littleUnsignedIntAtOffset(*end - kZip64LocatorSize) == kZip64LocatorSignature) {
        result.problem = UnzipArchiveProblem::Zip64;
        return result;
    }
    Extraction extraction(*archive, result);
    if (!extraction.walk(archive->littleUnsignedIntAtOffset(*end + 16), archive->littleUnsignedShortAtOffset(*end + 8)))
        result.problem = UnzipArchiveProblem::Damaged;
    return result;
}

void removeUnzipFiles(const UnzipResult &result)
{
    if (!result.folder.isEmpty())
        QDir(result.folder).removeRecursively();
}

} // namespace tw
