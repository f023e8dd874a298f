#pragma once
// A manual clock, installed while it lives, that keeps every id it is asked
// to cancel. A test installs one in place of an earlier clock to see that
// what was scheduled on the earlier clock is never cancelled on this one
// (whose ids are its own: such a cancel would drop an unrelated task).
#include "platform/core/Clock.h"

#include <vector>

namespace tw::test {

class RecordingClock : public ManualClock {
public:
    RecordingClock() { Clock::setCurrent(this); }
    ~RecordingClock() override { Clock::setCurrent(nullptr); }

    void cancel(TaskId id) override
    {
        cancelled.push_back(id);
        ManualClock::cancel(id);
    }

    std::vector<TaskId> cancelled;
};

} // namespace tw::test
