#pragma once
// One change of screens, as containers and presentations run it: the
// leaving screen's will-disappear and the arriving screen's will-appear at
// once; then the look (view animations, on Clock::current()) or its end
// state; then finish(), the leaving screen's did-disappear, the arriving
// screen's did-appear and the completion. Either screen may be null (not on
// screen before or after).
#include <functional>
#include <memory>

namespace tw {

class ViewController;

inline constexpr double kTransitionSeconds = 0.3;

struct Transition {
    std::shared_ptr<ViewController> leaving;
    std::shared_ptr<ViewController> arriving;
    bool animated = false;
    std::function<void()> prepare; // the look's starting state (animated only)
    std::function<void()> animate; // the end state, animated when animated
    std::function<void()> finish; // after the look, before the did calls
    std::function<void()> completion;
};

void runTransition(Transition transition);

} // namespace tw
