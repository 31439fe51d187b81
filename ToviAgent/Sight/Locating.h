#pragma once
// Finding what an action names by sight: words, a grid cell or a chess
// square become a point in the screenshot pixels of a picture the task's
// model session is asked about, or a miss with one sentence for the model.
// Kept boards and grids answer again without a question while they still
// fit the screen.
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "ToviAgent/Sight/LookPictures.h"

namespace ToviAgent::Locating {

using Answer = std::variant<ToviCore::Point, Sight::Miss>;

// The task as locating sees it.
struct Task {
    std::shared_ptr<ToviCore::CancelToken> cancel;
    std::function<void()> waitWhileHeld;  // returns once the person lets go (at once when not held)
    std::function<bool()> isLive;         // neither stopped nor finished
    std::function<void()> observing;      // announces the phase before a question
    // A fresh picture of the screen for sight (settled, not held); none when the task stopped.
    std::function<std::optional<ToviCore::Observation>()> sightLook;
    std::optional<ToviCore::Observation> current;  // the task's current look
    std::optional<ToviCore::ScreenMap> shownMap;   // of the look the model was last shown
    bool unseenAction = false;                     // the actions were written without a picture
    std::int64_t epoch = 0;                        // the engine's action epoch
    const ToviCore::Clock* clock = nullptr;
    std::shared_ptr<ToviCore::ModelSession> session;
};

inline constexpr std::int64_t maxSightLooks = 4;
inline constexpr std::int64_t maxGateLooks = 12;

// The point of the ask in the pictures' screenshot pixels, or why not.
[[nodiscard]] Answer locate(const Sight::Ask& ask, SightMemory& memory, const Task& task);

}  // namespace ToviAgent::Locating
