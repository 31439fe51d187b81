#pragma once
// A bounded hand-off for tests whose worker thread uses objects the test
// owns: the worker shares them, so a check that fails and returns early
// leaves the still-running worker nothing dangling.
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviModels/Transport/HTTP.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviTesting {

// Runs f(*state) on a thread of its own (see ToviTesting::runAsync). The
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

// What a client's stream gave: its events in order, and the error it ended
// with, if any. `seen` is told of each event as it arrives.
template <class Outcome>
Outcome collectStream(ToviCore::LLMClient& client, const ToviCore::LLMRequest& request,
                      const std::shared_ptr<ToviCore::CancelToken>& cancel, const std::function<void()>& seen) {
    Outcome out;
    try {
        client.stream(
            request,
            [&](const ToviCore::LLMEvent& e) {
                out.events.push_back(e);
                if (seen) seen();
            },
            cancel);
    } catch (const ToviCore::LLMError& e) {
        out.error = e;
    }
    return out;
}

// A client on a manual clock, shared with the thread that streams from it.
template <class Client>
struct ClockedClient {
    template <class Config>
    explicit ClockedClient(Config config) : client(std::move(config), ToviModels::Timing{&clock, &clock}) {}
    ToviCore::ManualClock clock;
    Client client;
    ToviTesting::Latch firstEvent{1};
};

// Runs stream(client, seen) on its own thread, where `seen` is to be called
// for each event; once the first event is in (an idle watch counts from it)
// lets `silence` seconds pass on the clock, and gives what the stream
// returned. None when a step did not happen within the guard.
template <class Client, class Stream>
auto afterSilence(const std::shared_ptr<ClockedClient<Client>>& clocked, double silence, Stream stream)
    -> std::optional<std::invoke_result_t<Stream&, Client&, const std::function<void()>&>> {
    auto running = runShared(clocked, [stream](ClockedClient<Client>& s) mutable {
        return stream(s.client, [&s] { s.firstEvent.countDown(); });
    });
    if (!clocked->firstEvent.wait() || !clocked->clock.waitForSleepers(1)) return std::nullopt;
    clocked->clock.advance(silence);
    if (!ToviTesting::settles(running)) return std::nullopt;
    return running.get();
}

}  // namespace ToviTesting
