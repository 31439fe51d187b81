#pragma once
// A bounded hand-off for tests whose worker thread uses objects the test
// owns: the worker shares them, so a check that fails and returns early
// leaves the still-running worker nothing dangling.
#include <memory>
#include <optional>
#include <utility>

#include "ToviCore/ActionStream.h"
#include "ToviPlatform/tests/BoundedWaits.h"

namespace ToviTest {

// Runs f(*state) on a detached thread (see ToviTesting::runAsync). The
// worker drops its share before the future is ready, so a test that got
// its answer still owns the last share and ends the objects itself.
template <class State, class F>
auto runShared(std::shared_ptr<State> state, F f) {
    return ToviTesting::runAsync([state = std::move(state), f = std::move(f)]() mutable {
        auto held = std::move(state);
        return f(*held);
    });
}

// True once the session has no work left; false when the guard ran out.
template <class Session>
bool settlesIdle(const std::shared_ptr<Session>& session) {
    return ToviTesting::settles(ToviTesting::runAsync([session] { session->waitUntilIdle(); }));
}

// The stream's next item; none when nothing came within the guard.
inline std::optional<ToviCore::ActionStream::Item> nextWithin(const std::shared_ptr<ToviCore::ActionStream>& stream) {
    auto item = ToviTesting::runAsync([stream] { return stream->next(); });
    if (!ToviTesting::settles(item)) return std::nullopt;
    return item.get();
}

}  // namespace ToviTest
