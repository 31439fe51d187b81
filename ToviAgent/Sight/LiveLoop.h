#pragma once
// Live actions: finding the area a live action watches, and the sentence
// for the model once a loop of looks, questions and acts has ended.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ToviAgent/Sight/LiveHost.h"
#include "ToviCore/Actions/Action.h"

namespace ToviAgent::LiveLoop {

inline constexpr std::int64_t maxEdge = 640;       // of every loop picture
inline constexpr std::size_t depth = 2;            // questions in flight at most
inline constexpr double minGapMS = 50;             // between two looks, at least
inline constexpr double freshAfterActMS = 15;      // a look counts from this long after an act
inline constexpr double settleWindowMS = 150;      // after a click, looks there only renew its patch
inline constexpr double nearFraction = 0.04;       // "the same place", of the longer picture side
inline constexpr double questionTimeoutMS = 4000;  // a question unanswered this long fails
inline constexpr int maxErrors = 3;                // failed answers in a row that end the loop

// Looks, asks and acts each time the action's words show (a click) or hold
// (a key), until its count, its seconds, a failure or a stop; each question
// runs on a thread of its own while the next look is taken. `before` is
// the picture the model saw when it asked for the loop.
[[nodiscard]] LiveReport run(const ToviCore::EachSpec& spec, const LiveHost& host, double quality,
                             const std::optional<std::string>& before);
// The place (fractions of the loop picture) looks as it did in every earlier
// picture of the same size (true when there is none).
[[nodiscard]] bool still(ToviCore::Point place, const LivePicture& picture, const std::vector<LivePicture>& earlier);

using Region = std::pair<std::optional<ToviCore::Rect>, std::optional<std::string>>;

// The area (fractions of the picture) the words name in a fresh look, or
// why there is none.
[[nodiscard]] Region findRegion(std::string_view words, const LiveHost& host);
// The same in the given picture.
[[nodiscard]] Region findRegion(std::string_view words, const std::string& jpeg, const LiveHost& host);
// Whether the loop went as asked, and its sentence for the model.
[[nodiscard]] std::pair<bool, std::string> outcome(const ToviCore::EachSpec& spec, const LiveReport& report);

}  // namespace ToviAgent::LiveLoop
