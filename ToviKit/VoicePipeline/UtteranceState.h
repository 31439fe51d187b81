#pragma once
// The utterance being spoken, as the coordinator keeps it from the
// listener's partial and final transcripts. Held in a locked box: the
// listener's thread writes it as partials arrive, the main thread when a
// final, a timeout or a reset ends it. Times are on the coordinator's clock.
#include <cstdint>
#include <optional>
#include <string>

namespace ToviKit {

struct UtteranceState {
    // A partial arrived for this utterance.
    bool started = false;
    // A spoken hold paused the running task during it.
    bool holding = false;
    // A spoken stop was already acted on during it.
    bool stopped = false;
    std::string lastPartial;
    // Its tidied form, from the listener; none: it needs none.
    std::optional<std::string> lastTidied;
    double lastAt = -1000000;
    std::optional<double> startedAt;
    // Known to be meant for the assistant (the talk key, push-to-talk).
    bool addressed = false;
    // Raised by every partial and every end, so a stale timer can tell.
    std::int64_t gen = 0;
    // A step was already taken ahead for it.
    bool actedAhead = false;
    // The coordinator's stop generation when it began.
    std::optional<std::int64_t> stopGen;

    // A fresh record carrying `gen`.
    [[nodiscard]] static UtteranceState fresh(std::int64_t gen) { return {.gen = gen}; }
    bool operator==(const UtteranceState&) const = default;
};

}  // namespace ToviKit
