/*
 * Keeps one shared note of a failed allocation and reports the process's memory limits and use.
 * noteMemoryShort() stores the note under a mutex and flags the calling thread; the take functions
 * hand the note over and clear it. The limits come from getrlimit() and a walk up the process's
 * cgroups, the use from /proc. A limit that cannot be read is left out, and a use stays zero.
 */
#include "platform/core/MemoryShort.h"

#include <QFile>

#include <cstring>
#include <mutex>

#include <sys/resource.h>

namespace tw {

namespace {

std::mutex s_mutex;
// Guarded by s_mutex; the flag below belongs to one thread and needs no lock.
QString s_note;
thread_local bool t_notedHere = false;

std::optional<uint64_t> limitOf(int resource)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return uint64_t(limit.rlim_cur);
}

// A memory controller's files: cgroup v2's, or v1's.
struct Controller {
    QString root; // where its hierarchy is mounted
    // The trailing space in the "file " prefix keeps other memory.stat entries such as
    // "file_mapped" from matching.
    const char *max, *current, *cacheLine;
};

QByteArray readTrimmed(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray();
}

// The room left under the tightest memory limit of the cgroup at `path`
// and those above it, its page cache counted as room (it gives way to what
// the job asks for).
std::optional<uint64_t> roomUnder(const Controller &c, QByteArray path)
{
    std::optional<uint64_t> left;
    for (;;) {
        // The root path "/" becomes empty here, so that the folder does not end in two slashes.
        const QString folder = c.root + QString::fromUtf8(path == "/" ? QByteArray() : path) + QLatin1Char('/');
        bool ok = false;
        // cgroup v2 writes "max" for no limit; that text, like a missing file, leaves ok false and
        // the level is skipped.
        const uint64_t max = readTrimmed(folder + QLatin1StringView(c.max)).toULongLong(&ok);
        // v1 writes "no limit" as a number near 2^63.
        if (ok && max < (uint64_t(1) << 60)) {
            uint64_t current = readTrimmed(folder + QLatin1StringView(c.current)).toULongLong();
            for (const QByteArray &line : readTrimmed(folder + QStringLiteral("memory.stat")).split('\n')) {
                if (line.startsWith(c.cacheLine)) {
                    const uint64_t cache = line.mid(qsizetype(std::strlen(c.cacheLine))).trimmed().toULongLong();
                    // With a limit of 1000, a usage of 900 and a cache of 300, 600 counts as used
                    // and the room is 400. Both subtractions stop at 0, since unsigned values
                    // would wrap round.
                    current = current > cache ? current - cache : 0;
                }
            }
            const uint64_t room = max > current ? max - current : 0;
            left = left ? std::min(*left, room) : room;
        }
        if (path == "/" || path.isEmpty())
            break;
        // Goes from "/a/b" to "/a" and then to "/", because a parent's limit binds its children
        // too.
        const qsizetype slash = path.lastIndexOf('/');
        path = slash <= 0 ? QByteArray("/") : path.left(slash);
    }
    return left;
}

std::optional<uint64_t> cgroupLeft()
{
    QFile self(QStringLiteral("/proc/self/cgroup"));
    if (!self.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::optional<uint64_t> left;
    const auto take = [&left](std::optional<uint64_t> room) {
        if (room)
            left = left ? std::min(*left, *room) : *room;
    };
    for (const QByteArray &line : self.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() < 3)
            continue;
        // Cut from the line rather than taken from fields[2], since the path may itself hold
        // colons. In "0::/a" the fields take 1 and 0 characters plus 2 colons, so the path starts
        // at 3.
        const QByteArray path = line.mid(fields[0].size() + fields[1].size() + 2).trimmed();
        if (fields[0] == "0" && fields[1].isEmpty())
            take(roomUnder({QStringLiteral("/sys/fs/cgroup"), "memory.max", "memory.current", "file "}, path));
        else if (fields[1].split(',').contains("memory"))
            take(roomUnder(
                {QStringLiteral("/sys/fs/cgroup/memory"), "memory.limit_in_bytes", "memory.usage_in_bytes", "total_cache "},
                path));
    }
    return left;
}

} // namespace

void noteMemoryShort(const QString &what)
{
    t_notedHere = true;
    std::lock_guard lock(s_mutex);
    if (s_note.isEmpty())
        s_note = QStringLiteral("memory ran short ") + what;
}

QString takeMemoryShort()
{
    std::lock_guard lock(s_mutex);
    QString note;
    note.swap(s_note);
    return note;
}

QString takeMemoryShortNotedHere()
{
    if (!t_notedHere)
        return QString();
    // Cleared so that a later call returns nothing until this thread notes a shortage again.
    t_notedHere = false;
    return takeMemoryShort();
}

QString memoryShort()
{
    std::lock_guard lock(s_mutex);
    return s_note;
}

// Adding one byte less than a megabyte before the shift rounds up: 1 byte gives "1 MB", 0 gives "0
// MB".
QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20) + QStringLiteral(" MB"); }

MemoryLimits memoryLimits() { return {limitOf(RLIMIT_AS), limitOf(RLIMIT_DATA), cgroupLeft()}; }

MemoryInUse memoryInUse()
{
    MemoryInUse use;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return use;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // Both labels matched below are 7 characters long. "VmSize: 2048 kB" leaves "2048", which
        // the shift by 10 turns into 2097152 bytes.
        const auto kilobytes = [&line] { return uint64_t(line.mid(7).trimmed().split(' ').value(0).toULongLong()) << 10; };
        if (line.startsWith("VmSize:"))
            use.addressSpace = kilobytes();
        else if (line.startsWith("VmData:"))
            use.data = kilobytes();
    }
    return use;
}

} // namespace tw
