#pragma once
// What a live action (a click or key each time something shows, a timed
// watch) needs of the engine and what it reports: the host's operations,
// the report of one run, the strip picture a batch carries into the tool
// result, the questions asked about loop pictures, and those pictures.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Models/LLMTypes.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviAgent {

// What one act of a live action came to.
struct LiveAct {
    enum class Kind { ok, failed, stopped };
    Kind kind = Kind::ok;
    std::string reason;  // of a failure

    static LiveAct ok() { return {}; }
    static LiveAct failed(std::string reason) { return {Kind::failed, std::move(reason)}; }
    static LiveAct stopped() { return {Kind::stopped, {}}; }
    bool operator==(const LiveAct&) const = default;
};

// The engine's side of a live action. Every operation blocks its caller;
// `ask` may throw (an LLMError for the model's failures) and ends early,
// throwing, once its token is cancelled. Waits are on `sleeper`, paired
// with `clock`.
struct LiveHost {
    std::function<std::optional<ToviCore::Observation>()> look;
    std::function<std::string(const std::string& question, const std::string& jpeg, const std::string& schema,
                              const std::shared_ptr<ToviCore::CancelToken>& cancel)>
        ask;
    std::function<LiveAct(const std::optional<ToviCore::Point>& point, const ToviCore::Observation& look)> act;
    std::shared_ptr<ToviCore::CancelToken> cancel;
    const ToviCore::Clock* clock = nullptr;
    ToviCore::Sleeper* sleeper = nullptr;

    [[nodiscard]] double now() const { return clock->now(); }
    [[nodiscard]] bool cancelled() const { return cancel && cancel->isCancelled(); }
};

// Counts and times of one live run.
struct LiveReport {
    std::int64_t acted = 0;
    std::int64_t looks = 0;
    std::int64_t absent = 0;
    std::int64_t same = 0;
    std::int64_t still = 0;
    std::int64_t stale = 0;
    double seconds = 0;
    bool stopped = false;
    std::optional<std::string> failure;
    std::optional<ToviCore::Rect> region;  // fractions of the picture
    std::vector<double> delaysMS;
    std::vector<double> questionMS;
    std::vector<double> lookMS;
    std::vector<double> prepareMS;
    std::vector<double> actMS;
    bool operator==(const LiveReport&) const = default;
};

// A live action's picture strip and whether the screen changed.
struct LiveOutcome {
    std::optional<std::string> strip;  // JPEG
    bool changed = false;
    bool operator==(const LiveOutcome&) const = default;
};

// The live outcomes of one tool call.
struct LiveBatch {
    std::optional<std::string> picture;  // JPEG
    bool changed = false;

    // False for none; else the outcome's change and strip are taken in.
    bool add(const std::optional<LiveOutcome>& outcome);
    // Puts the batch's picture in place of the result's; false (nothing
    // changed) without one. The caller then forgets which look the result
    // pictured.
    bool apply(ToviCore::ToolResult& result) const;
};

namespace LiveQuestions {
// Where the words' thing is, as a box with "shown".
[[nodiscard]] std::string box(std::string_view words);
[[nodiscard]] const std::string& boxSchema();
// The box grown by `margin` (fractions) on every side within the picture;
// none unless shown, inside 0…1000 and at least 5 across and down.
[[nodiscard]] std::optional<ToviCore::Rect> parseBox(std::string_view answer, double margin);
// The "yes" of the answer: a number's or boolean's truth, or the words
// true/yes/false/no.
[[nodiscard]] std::optional<bool> parseYes(std::string_view answer);
}  // namespace LiveQuestions

// A picture ready to ask about: cut to a region and scaled to an edge.
struct LivePicture {
    std::string jpeg;
    ToviPlatform::Picture image;  // what jpeg shows
    ToviCore::Rect crop;          // of the full picture, in its pixels
    std::int64_t fullWidth = 0;
    std::int64_t fullHeight = 0;

    // Region in fractions of the picture (the whole picture when it would
    // be under 8 pixels a side), longer side at most maxEdge; none when the
    // JPEG does not decode or encode.
    [[nodiscard]] static std::optional<LivePicture> prepare(std::string_view jpeg,
                                                            const std::optional<ToviCore::Rect>& region,
                                                            std::int64_t maxEdge, double quality);
    // The same picture at scale 1 or more; smaller sides rounded, at least 1.
    [[nodiscard]] static std::optional<ToviPlatform::Picture> scaled(const ToviPlatform::Picture& image, double scale);
    [[nodiscard]] static std::optional<std::string> encode(const ToviPlatform::Picture& image, double quality);
};

}  // namespace ToviAgent
