#pragma once
// A program run as a child process and waited for with wait4, so that its
// resource use (processor time of every thread, peak memory) is known.
#include <QStringList>

#include <sys/resource.h>

namespace tw::test {

struct ChildExit {
    bool waited = false; // started and waited for
    int status = 0; // as wait4 gives it
    rusage usage{};

    // The exit code, or -1 when it did not exit (or was not waited for).
    int exitCode() const;
    double cpuSeconds() const; // user + system
    double peakMegabytes() const;
};

// Runs command[0] with the rest as its arguments, its output and errors
// thrown away, and waits for it.
ChildExit runChild(const QStringList &command);

} // namespace tw::test
