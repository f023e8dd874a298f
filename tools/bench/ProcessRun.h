#pragma once
// A program run as a whole process, the way a user runs it: its wall time,
// its processor time and peak memory (wait4: user + system of every thread,
// the peak its own, support/ChildProcess.h), and, for a file it writes, when
// its first and last bytes were written (inotify on the file's folder, timed
// as the events arrive).
#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace tw::bench {

struct ProcessRun {
    bool ok = false; // started and exited with 0
    int exitStatus = -1; // -1 when it did not exit
    std::chrono::steady_clock::time_point started{};
    double wallSeconds = 0; // start to exit
    double cpuSeconds = 0;
    double peakMegabytes = 0;
    double pageFaults = 0; // minor: served without reading
    double firstByteSeconds = -1; // from the start; -1 when nothing was written
    double lastByteSeconds = -1;
};

// Runs command[0] with the rest as its arguments, its output and errors
// thrown away; watchedFile: the file whose writes are timed, or empty.
ProcessRun runProcess(const QStringList &command, const QString &watchedFile = QString());

// The median of the values (0 for none).
double median(std::vector<double> values);

} // namespace tw::bench
