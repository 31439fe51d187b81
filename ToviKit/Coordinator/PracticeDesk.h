#pragma once
// The onboarding's practice board: a make-believe app with one button and
// one text area that a real engine and live gate work on, with a scripted
// model playing the language model, so the person watches one whole task
// (look, propose, confirm or decline, act, finish) without a real app.
// Each run has an engine, a gate and pins of its own: nothing of it reaches
// the person's settings, notes, apps or the live gate.
#include <optional>
#include <string>

#include "ToviCore/Runtime/Clock.h"

namespace ToviKit::PracticeDesk {

inline constexpr const char* sampleApp = "Sample draft";
inline constexpr const char* sampleBundleID = "com.lanternfly.practice";
inline constexpr const char* edited = "Added to the sample draft";
inline constexpr const char* refused = "Only the sample draft can be edited.";

struct Time {
    const ToviCore::Clock& clock;
    ToviCore::Sleeper& sleeper;
    const ToviCore::WallClock& wall;
};

// Runs the lesson to its end: `mode` none is Guide (the agent only points
// at the button), true Review with the card accepted, false Review with it
// declined. Whether the lesson ended as it should. Blocks.
[[nodiscard]] bool run(const std::string& text, std::optional<bool> mode, Time time);

}  // namespace ToviKit::PracticeDesk
