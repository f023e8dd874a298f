// printjob-reaper: removes a printjob run's temporary folder once the run
// has ended, however it ended (JobEnding.h). printjob spawns it in a session
// of its own; it reads folder names (each ended by a NUL) from its standard
// input until the run's end of the pipe closes, then removes the last one
// named, following no symbolic link. It uses the C library alone and is
// linked statically, so that starting it costs a job next to nothing.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <ftw.h>
#include <unistd.h>

namespace {

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    std::remove(path);
    return 0;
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
    char folder[PATH_MAX] = "";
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
            if (!tooLong) {
                std::memcpy(folder, pending, held);
                folder[held] = '\0';
            }
            held = 0;
            tooLong = false;
        }
    }
    if (folder[0] != '\0')
        ::nftw(folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return 0;
}
