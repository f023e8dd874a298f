// printjob-reaper: removes a printjob run's temporary folder once the run
// has ended, however it ended (JobEnding.h). printjob spawns it in a session
// of its own; it reads folder names (each ended by a NUL) from its standard
// input until every end of the pipe that writes to it has closed (the run's,
// and the capture's for a web job), then removes each one named (the last
// eight), those the run removed itself being gone already. It uses
// the C library alone and is linked statically, so that starting it costs a
// job next to nothing.
//
// The walk never resolves a path twice: the folder's parent is opened once,
// and every folder below is opened relative to the descriptor of the one
// above it, with O_NOFOLLOW, and its entries are removed relative to its
// own descriptor. A folder that another program swaps for a symbolic link
// between the walk's seeing it and opening it is therefore never entered:
// the link itself is removed, and nothing outside the named folder is.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Deeper folders than this are left (a job's folder is a few levels deep);
// each level holds one descriptor while the walk is in it.
constexpr int kDeepest = 128;

#ifdef TW_REAPER_PAUSE_HOOK
// For the test of the walk alone (a build of its own, never installed):
// before opening each folder it has seen, the walk writes the folder's name
// into the FIFO that PRINTJOB_REAPER_PAUSE names, then waits until something
// opens the FIFO for writing and closes it.
void pauseBeforeOpening(const char *name)
{
    const char *fifo = ::getenv("PRINTJOB_REAPER_PAUSE");
    if (!fifo || *fifo == '\0')
        return;
    int fd = ::open(fifo, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        const ssize_t written = ::write(fd, name, std::strlen(name));
        (void)written;
        ::close(fd);
    }
    fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        char byte;
        while (::read(fd, &byte, 1) > 0) {}
        ::close(fd);
    }
}
#else
void pauseBeforeOpening(const char *) {}
#endif

// The folder `name` in the folder `parent` opened as a folder, never through
// a symbolic link; -1 when it is no folder (then errno is ENOTDIR or ELOOP).
int openFolder(int parent, const char *name)
{
    pauseBeforeOpening(name);
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
}

bool removeEntry(int parent, const char *name, bool seenAsFolder, int depth);

// Removes everything inside the open folder; closes it.
void emptyFolder(int folder, int depth)
{
    DIR *entries = ::fdopendir(folder);
    if (!entries) {
        ::close(folder);
        return;
    }
    // Entries removed while the folder is read may make the reading skip
    // others: it is read again from its start until a reading removes
    // nothing (it is empty, or what is left cannot go).
    for (bool removed = true; removed;) {
        removed = false;
        ::rewinddir(entries);
        while (const dirent *entry = ::readdir(entries)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                removed = removeEntry(::dirfd(entries), entry->d_name, entry->d_type == DT_DIR, depth) || removed;
        }
    }
    ::closedir(entries);
}

// Removes the entry `name` of the open folder `parent`: a file or a link
// by unlinking it there, a folder by emptying it through its own descriptor
// first. Whether it went.
bool removeEntry(int parent, const char *name, bool seenAsFolder, int depth)
{
    if (!seenAsFolder && ::unlinkat(parent, name, 0) == 0)
        return true;
    if (depth >= kDeepest)
        return false;
    const int folder = openFolder(parent, name);
    if (folder < 0) {
        // No folder now (a link put in its place, or a file): it goes itself.
        return (errno == ENOTDIR || errno == ELOOP) && ::unlinkat(parent, name, 0) == 0;
    }
    emptyFolder(folder, depth + 1);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
}

// Removes the folder the path names, its parent's path resolved once.
void removeFolder(char *path)
{
    size_t length = std::strlen(path);
    while (length > 1 && path[length - 1] == '/')
        path[--length] = '\0';
    char *slash = std::strrchr(path, '/');
    const char *name = slash ? slash + 1 : path;
    if (*name == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return;
    int parent;
    if (!slash)
        parent = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else if (slash == path)
        parent = ::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    else {
        *slash = '\0';
        parent = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    if (parent < 0)
        return;
    removeEntry(parent, name, true, 0);
    ::close(parent);
}

} // namespace

int main()
{
    // Nobody's child once this one has ended, which printjob waits for.
    if (::fork() != 0)
        _exit(0);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // The folders named, the last kFolders of them.
    constexpr int kFolders = 8;
    static char folders[kFolders][PATH_MAX];
    int named = 0;
    char pending[PATH_MAX];
    size_t held = 0; // bytes of the name being read
    bool tooLong = false; // the name being read is longer than a path may be
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] != '\0') {
                tooLong = tooLong || held + 1 >= sizeof pending;
                if (!tooLong)
                    pending[held++] = buffer[i];
                continue;
            }
            if (!tooLong && held > 0) {
                char *folder = folders[named++ % kFolders];
                std::memcpy(folder, pending, held);
                folder[held] = '\0';
            }
            held = 0;
            tooLong = false;
        }
    }
    for (int i = named > kFolders ? named - kFolders : 0; i < named; ++i)
        removeFolder(folders[i % kFolders]);
    return 0;
}
