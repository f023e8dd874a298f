/*
 * Runs a command through a helper program and turns the one line of figures that the helper writes
 * on a pipe into a ChildExit. runChild spawns the helper, reads the pipe to its end, reaps the
 * helper and then parses. A failure on the way returns a result whose waited is still false, so
 * callers check that before they use the figures.
 */
#include "support/ChildProcess.h"

#include "support/TestSupport.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::test {

namespace {

std::chrono::steady_clock::time_point atNs(long long ns)
{
    return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

// Splits a count into whole seconds and the rest: 2500000 gives 2 s and 500000 us.
timeval fromMicroseconds(long long us) { return {time_t(us / 1000000), suseconds_t(us % 1000000)}; }

// All that the descriptor gives until its end.
std::string readAll(int fd)
{
    std::string text;
    char buffer[256];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        // A signal can interrupt the read before data comes, so that is tried again; another error
        // ends the text as the end of the pipe does.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buffer, size_t(n));
    }
}

} // namespace

// A child ended by a signal has no exit code and gives -1 too.
int ChildExit::exitCode() const { return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

double ChildExit::cpuSeconds() const
{
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + 1e-6 * double(t.tv_usec); };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Linux gives ru_maxrss in kilobytes: 2048 is 2.0 here.
double ChildExit::peakMegabytes() const { return double(usage.ru_maxrss) / 1024.0; }

double ChildExit::wallSeconds() const { return std::chrono::duration<double>(ended - started).count(); }

ChildExit runChild(const QStringList &command)
{
    ChildExit result;
    if (command.isEmpty())
        return result;
    std::vector<std::string> strings{QFile::encodeName(builtProgram(MEASURED_RUN)).toStdString()};
    for (const QString &a : command)
        strings.push_back(QFile::encodeName(a).toStdString());
    // The pointers lead into strings, so that vector must be complete first: growing it later
    // would leave them dangling.
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return result;
    // Spawned, not forked: this process may be large.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // The pipe's own ends close on exec; the copy at descriptor 3 does not, and is the one the
    // helper writes to.
    posix_spawn_file_actions_adddup2(&actions, report[1], 3);
    pid_t runner = -1;
    const bool started = posix_spawn(&runner, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // While this process holds the write end, the pipe has no end and readAll would block forever.
    close(report[1]);
    const std::string line = started ? readAll(report[0]) : std::string();
    close(report[0]);
    int runnerStatus = 0;
    if (!started || waitpid(runner, &runnerStatus, 0) != runner || !WIFEXITED(runnerStatus) || WEXITSTATUS(runnerStatus) != 0)
        return result;
    long long user = 0, system = 0, begin = 0, end = 0;
    long peak = 0, faults = 0;
    // All seven fields must parse. A short line may already have set status, but waited stays
    // false and exitCode() still gives -1.
    if (std::sscanf(line.c_str(), "%d %lld %lld %ld %ld %lld %lld", &result.status, &user, &system, &peak, &faults, &begin,
                    &end) != 7)
        return result;
    result.usage.ru_utime = fromMicroseconds(user);
    result.usage.ru_stime = fromMicroseconds(system);
    result.usage.ru_maxrss = peak;
    result.usage.ru_minflt = faults;
    result.started = atNs(begin);
    result.ended = atNs(end);
    result.waited = true;
    return result;
}

} // namespace tw::test
