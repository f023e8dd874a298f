// measured_run: runs a command as its child and tells how it went, for
// runChild (ChildProcess.h). A child's peak resident size counts what the
// process it was forked from held (the kernel keeps the high-water mark
// across exec): forked from this small program rather than from a large
// test or benchmark, the peak is the command's own.
//
//   measured_run COMMAND [ARGUMENT...]
// writes to descriptor 3, once the command has ended, one line:
// "STATUS USER_US SYSTEM_US PEAK_KB FAULTS STARTED_NS ENDED_NS" (the wait
// status; the command's processor time, peak resident size and page faults
// served without reading, its waited-for children's included; when it was
// started and reaped on the monotonic clock). Exits 0 once written, 1 when it could not run the command.
#include <cstdio>
#include <ctime>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

long long microseconds(const timeval &t) { return (long long)t.tv_sec * 1000000LL + t.tv_usec; }

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || fcntl(3, F_SETFD, FD_CLOEXEC) != 0)
        return 1;
    const long long started = monotonicNs();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child)
        return 1;
    const long long ended = monotonicNs();
    dprintf(3, "%d %lld %lld %ld %ld %lld %lld\n", status, microseconds(usage.ru_utime), microseconds(usage.ru_stime),
            usage.ru_maxrss, usage.ru_minflt, started, ended);
    return 0;
}
