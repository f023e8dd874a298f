// View animations: blocks record frame and alpha changes, and the clock
// moves what is shown from the old value to the new in ticks, then calls the
// completion. Model values change at once, as on the platform.
#include "platform/core/Clock.h"
#include "platform/ui/View.h"

#include <QPointer>
#include <cmath>
#include <memory>
#include <vector>

namespace tw {

namespace {

constexpr qint64 kTickMs = 16;

struct Track {
    QPointer<View> view;
    bool isFrame;
    CGRect fromFrame, toFrame;
    float fromAlpha, toAlpha;
};

struct Animation {
    QString animationID;
    void *context = nullptr;
    qint64 durationMs = 200; // the platform's default for begin/commit blocks
    qint64 delayMs = 0;
    UIViewAnimationCurve curve = UIViewAnimationCurve::EaseInOut;
    View::DidStop didStop;
    std::function<void(bool)> completion;
    std::vector<Track> tracks;
    qint64 startMs = 0;
    Clock::TaskId tickTask = 0, endTask = 0;
    // Ticks and the end are the clock's own tasks, so the clock stands
    // whenever they run; only a take-over may come after it is gone.
    HeldClock clock;
};

std::vector<std::shared_ptr<Animation>> openBlocks;
std::vector<std::shared_ptr<Animation>> running;
bool animationsEnabled = true;

qint64 toMs(double seconds) { return seconds > 0 ? qint64(std::llround(seconds * 1000)) : 0; }

float eased(UIViewAnimationCurve curve, float t)
{
    switch (curve) {
    case UIViewAnimationCurve::EaseIn:
        return t * t;
    case UIViewAnimationCurve::EaseOut:
        return 1 - (1 - t) * (1 - t);
    case UIViewAnimationCurve::Linear:
        return t;
    case UIViewAnimationCurve::EaseInOut:
        break;
    }
    return t * t * (3 - 2 * t);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

void show(const Track &track, float t)
{
    if (!track.view)
        return;
    if (track.isFrame) {
        const CGRect &a = track.fromFrame, &b = track.toFrame;
        track.view->setPresentationFrame(CGRectMake(mix(a.origin.x, b.origin.x, t), mix(a.origin.y, b.origin.y, t),
                                                    mix(a.size.width, b.size.width, t), mix(a.size.height, b.size.height, t)));
    } else {
        track.view->setPresentationAlpha(mix(track.fromAlpha, track.toAlpha, t));
    }
}

// A track's end: what the view holds now, which is where the animation went
// unless the view was changed since without one (its superview resized).
void showEnd(const Track &track)
{
    if (!track.view)
        return;
    if (track.isFrame)
        track.view->setPresentationFrame(track.view->frame());
    else
        track.view->setPresentationAlpha(track.view->alpha());
}

void callCompletion(const std::shared_ptr<Animation> &a, bool finished)
{
    if (a->didStop)
        a->didStop(a->animationID, finished, a->context);
    if (a->completion)
        a->completion(finished);
}

void stop(const std::shared_ptr<Animation> &a, bool finished)
{
    std::erase(running, a);
    a->clock.cancel(a->tickTask);
    a->clock.cancel(a->endTask);
    for (const Track &track : a->tracks)
        showEnd(track);
    a->tracks.clear();
    if (finished) {
        callCompletion(a, true);
    } else if (Clock *clock = a->clock.get()) {
        // Like the platform, a completion for an animation cut short comes
        // after the change that cut it, not inside it. A clock that is gone
        // runs no more tasks, this one no more than those it held.
        clock->schedule(0, [a] { callCompletion(a, false); });
    }
}

void tick(const std::shared_ptr<Animation> &a)
{
    Clock &clock = *a->clock.get();
    const qint64 elapsed = clock.nowMs() - a->startMs;
    if (elapsed >= 0) {
        const float t = a->durationMs > 0 ? std::min(1.0f, float(elapsed) / float(a->durationMs)) : 1.0f;
        for (const Track &track : a->tracks)
            show(track, eased(a->curve, t));
    }
    a->tickTask = clock.schedule(kTickMs, [a] { tick(a); });
}

// Takes the view's property out of the running animations; an animation left
// with nothing to move ends, not finished.
void takeOver(View *view, bool isFrame)
{
    const auto snapshot = running;
    for (const auto &a : snapshot) {
        const auto before = a->tracks.size();
        std::erase_if(a->tracks, [&](const Track &t) { return t.view == view && t.isFrame == isFrame; });
        if (a->tracks.size() != before && a->tracks.empty())
            stop(a, false);
    }
}

void start(const std::shared_ptr<Animation> &a)
{
    Clock &clock = Clock::current();
    a->clock = HeldClock(clock);
    const bool instant = !animationsEnabled || a->durationMs <= 0;
    if (instant || a->tracks.empty()) {
        for (const Track &track : a->tracks)
            showEnd(track);
        a->tracks.clear();
        clock.schedule(instant ? 0 : a->delayMs + a->durationMs, [a] { callCompletion(a, true); });
        return;
    }
    a->startMs = clock.nowMs() + a->delayMs;
    running.push_back(a);
    a->endTask = clock.schedule(a->delayMs + a->durationMs, [a] { stop(a, true); });
    a->tickTask = clock.schedule(std::min(kTickMs, a->delayMs + a->durationMs), [a] { tick(a); });
}

Animation *openBlock() { return openBlocks.empty() ? nullptr : openBlocks.back().get(); }

UIViewAnimationCurve curveOfOptions(unsigned options) { return UIViewAnimationCurve((options >> 16) & 3); }

} // namespace

void View::beginAnimations(const QString &animationID, void *context)
{
    auto a = std::make_shared<Animation>();
    a->animationID = animationID;
    a->context = context;
    openBlocks.push_back(std::move(a));
}

void View::setAnimationDuration(double seconds)
{
    if (Animation *a = openBlock())
        a->durationMs = toMs(seconds);
}

void View::setAnimationCurve(UIViewAnimationCurve curve)
{
    if (Animation *a = openBlock())
        a->curve = curve;
}

void View::setAnimationDidStop(DidStop didStop)
{
    if (Animation *a = openBlock())
        a->didStop = std::move(didStop);
}

void View::commitAnimations()
{
    if (openBlocks.empty())
        return;
    auto a = openBlocks.back();
    openBlocks.pop_back();
    start(a);
}

void View::animateWithDuration(double seconds, std::function<void()> animations, std::function<void(bool)> completion)
{
    animateWithDuration(seconds, 0, 0, std::move(animations), std::move(completion));
}

void View::animateWithDuration(double seconds, double delay, unsigned options, std::function<void()> animations,
                               std::function<void(bool)> completion)
{
    beginAnimations();
    Animation *a = openBlock();
    a->durationMs = toMs(seconds);
    a->delayMs = toMs(delay);
    a->curve = curveOfOptions(options);
    a->completion = std::move(completion);
    if (animations)
        animations();
    commitAnimations();
}

void View::transitionWithView(View *, double seconds, unsigned, std::function<void()> animations,
                              std::function<void(bool)> completion)
{
    if (animations)
        animations();
    Clock::current().schedule(animationsEnabled ? toMs(seconds) : 0, [completion = std::move(completion)] {
        if (completion)
            completion(true);
    });
}

void View::setAnimationsEnabled(bool enabled) { animationsEnabled = enabled; }
// An animation whose clock is gone never ends: it no longer counts.
bool View::isAnyViewAnimating()
{
    std::erase_if(running, [](const auto &a) { return !a->clock.get(); });
    return !running.empty();
}

void View::removeAllAnimations()
{
    takeOver(this, true);
    takeOver(this, false);
}

bool View::animateFrame(CGRect from, CGRect to)
{
    Animation *a = openBlock();
    if (!a || !animationsEnabled)
        return false;
    takeOver(this, true);
    a->tracks.push_back({this, true, isVisible() ? m_presentationFrame : from, to, 0, 0});
    return true;
}

bool View::animateAlpha(float, float to)
{
    Animation *a = openBlock();
    if (!a || !animationsEnabled)
        return false;
    takeOver(this, false);
    a->tracks.push_back({this, false, {}, {}, m_presentationAlpha, to});
    return true;
}

} // namespace tw
