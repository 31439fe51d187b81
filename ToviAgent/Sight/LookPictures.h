#pragma once
// The pictures a look request of the model gets: a labelled grid over
// something on the screen, or a closer look at one named thing, made by
// asking the task's model session about the screenshot. What sight keeps
// between looks (the labelled grid, the grids and the board it found, its
// counters) is a `SightMemory` the task holds and only its own work touches.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviAgent/Sight/PictureAnswers.h"
#include "ToviAgent/Sight/SightAsks.h"
#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAgent {

// The labelled grid last shown to the model.
struct Labelled {
    std::string words;
    GridSight::Grid grid;
    std::string key;  // the screen it belongs to (LookPictures::boardKey)
    double at = 0;    // clock seconds when made
    Sight::Layout layout;
};

// A grid look as the model asked for it.
struct LabelSpec {
    std::string words;
    std::optional<std::int64_t> columns;
    std::optional<std::int64_t> rows;
};

// A grid found in a picture (none: nothing was found), kept by its words.
struct KeptGrid {
    std::string key;
    std::optional<GridSight::Grid> grid;
    double at = 0;
    std::int64_t epoch = 0;
    Sight::Layout layout;
};

struct KeptBoard {
    std::string key;
    BoardSight::Board board;
    double at = 0;
    std::int64_t epoch = 0;
    Sight::Layout layout;
};

struct SightMemory {
    std::optional<Labelled> labelled;
    std::optional<LabelSpec> labelSpec;
    std::map<std::string, KeptGrid> grids;  // by the lower-cased words
    std::optional<KeptBoard> board;
    bool stickyPictures = false;      // the next results carry a picture
    bool picturesFromUnseen = false;  // pictures sent because of picture-read items
    std::int64_t pointingFailures = 0;
    ToviCore::LLMUsage sightUsage;
    std::int64_t modelCalls = 0;  // picture questions asked
    double sightAskMS = 0;
    // Pictures taken for sight since the tool-call turn last reset the counts,
    // and the last of each kind with the action epoch it was taken at.
    std::int64_t sightLooks = 0;
    std::int64_t gateLooks = 0;
    std::optional<std::pair<std::int64_t, std::shared_ptr<const ToviCore::Observation>>> sight;
    std::optional<std::pair<std::int64_t, std::shared_ptr<const ToviCore::Observation>>> gateLook;
    std::optional<std::vector<std::uint8_t>> thumb;  // of the last picture taken
};

// The answer to a look request: a picture (none when none could be made),
// whether the model sees the whole screen, and the sentences for it.
struct LookResult {
    std::optional<std::string> image;  // JPEG
    bool whole = true;
    std::string text;
    bool operator==(const LookResult&) const = default;
};

namespace LookPictures {

// A kept grid or board is used again for this long, in seconds.
inline constexpr double keptSeconds = 120;

// The screen a look shows: "pid|title|address|front window frame|WxH".
[[nodiscard]] std::string boardKey(const ToviCore::Observation& observation);
// The miss for a cell label the labelled grid does not have.
[[nodiscard]] std::string noSuchLabel(const Sight::Ask& ask, const Labelled& labelled);
// The labelled grid while it still fits the look: same screen, layout held,
// under 120 seconds old.
[[nodiscard]] std::optional<Labelled> liveLabelled(const std::optional<Labelled>& labelled,
                                                   const ToviCore::Observation& observation, double now);
[[nodiscard]] std::optional<Labelled> liveLabelled(const SightMemory& memory, const ToviCore::Observation& observation,
                                                   double now);

struct Asking {
    bool modelTask = false;
    std::shared_ptr<ToviCore::ModelSession> session;
    std::shared_ptr<ToviCore::CancelToken> cancel;
    const ToviCore::Clock* clock = nullptr;
    std::int64_t epoch = 0;  // the engine's action epoch
};

// Answers a look request about the observation the tool result shows; none
// when this task and session cannot look (no model call is made then).
[[nodiscard]] std::optional<LookResult> showLook(const Sight::Look& look, SightMemory& memory,
                                                 const ToviCore::Observation& observation, const Asking& asking);

}  // namespace LookPictures

}  // namespace ToviAgent
