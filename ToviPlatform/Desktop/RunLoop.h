#pragma once
// Where a facility delivers its callbacks (observer notifications, event-tap
// events). A caller adds an observer or a tap to a "run loop" by handing it
// a RunLoop: the facility posts each delivery to it, and the RunLoop runs
// it on its own thread (a SerialQueue's async, a dedicated thread's loop) or
// inline. Nothing is delivered before a RunLoop is attached.
#include <functional>

namespace ToviPlatform {

using RunLoop = std::function<void(std::function<void()>)>;

// Runs each delivery at once on the thread that caused it (tests).
inline RunLoop inlineRunLoop() {
    return [](std::function<void()> job) { job(); };
}

}  // namespace ToviPlatform
