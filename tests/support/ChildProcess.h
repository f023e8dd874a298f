#pragma once
// A program run as a child process and waited for with wait4, so that its
// resource use (processor time of every thread, peak memory) is known. The
// program is started through a small program of ours (measured_run), so
// that its peak memory is its own: a child forked straight from this
// process would count this process's memory in its peak.
#include <QStringList>

#include <chrono>

#include <sys/resource.h>

namespace tw::test {

struct ChildExit {
    bool waited = false; // started and waited for
    int status = 0; // as wait4 gives it
    rusage usage{}; // processor times, peak resident size, minor page faults
    // When it was started and when it had ended and was reaped.
    std::chrono::steady_clock::time_point started, ended;

    // The exit code, or -1 when it did not exit (or was not waited for).
    int exitCode() const;
    double cpuSeconds() const; // user + system
    double peakMegabytes() const;
    double wallSeconds() const;
};

// Runs command[0] with the rest as its arguments, its output and errors
// thrown away, and waits for it.
ChildExit runChild(const QStringList &command);

} // namespace tw::test
