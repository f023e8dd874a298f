#pragma once
// How a printjob run ends other than by returning, and what it leaves: its
// private home (PrintJob.cpp) goes however the run ends.
//
// SIGINT, SIGTERM, SIGHUP and SIGQUIT (Ctrl-C among them) are taken by a
// thread of their own. A job that is printing is cancelled: it stops
// between bands, says so and removes its home as any job does when it
// returns; the process then ends by the signal, as it would have. A run
// whose job does not print yet (still reading its contents), a second
// signal, or a job that has not stopped within kCancelGraceSeconds, has the
// home removed there and then, and ends by the signal at once.
//
// A crash or SIGKILL runs nothing of the process: a reaper, a small program
// of its own (printjob-reaper) that outlives the run, removes the folders it
// was told of once the run has ended, however it ended, and the
// printjob-capture it started with it.
#include "platform/core/EndBySignal.h"

#include <QString>

#include <functional>

namespace tw {

// Starts the reaper, found as platform/core/Plugin.h says. Called first in
// main, while no other thread runs.
void startReaper();
// A folder the reaper removes once the run has ended (each one named).
void reaperRemoves(const QString &folder);
// Called in a child between fork and exec (async-signal-safe): the program
// it becomes holds the reaper's pipe open too, so that the reaper waits for
// it to end as well. printjob-capture, still cancelling after printjob
// itself was killed, may put files in the run's folder meanwhile.
void reaperWaitsForExec();

// Takes the ending signals on a thread of their own. Called before any
// other thread starts, which inherits the signals' block.
void handleEndingSignals();
// The ending signal that cancelled the job, or 0; once the job has
// returned, endBySignal ends the process by it.
int endingSignal();

inline constexpr int kCancelGraceSeconds = 30;

// Names the job's private home to the signal handling and to the reaper
// while it lives.
class PrivateHomeShown {
public:
    explicit PrivateHomeShown(const QString &path);
    ~PrivateHomeShown();
    PrivateHomeShown(const PrivateHomeShown &) = delete;
    PrivateHomeShown &operator=(const PrivateHomeShown &) = delete;
};

// While it lives, an ending signal cancels the job through `cancel` (called
// on the signal thread) instead of ending the process at once.
class CancelOnSignal {
public:
    explicit CancelOnSignal(std::function<void()> cancel);
    ~CancelOnSignal();
    CancelOnSignal(const CancelOnSignal &) = delete;
    CancelOnSignal &operator=(const CancelOnSignal &) = delete;
};

} // namespace tw
