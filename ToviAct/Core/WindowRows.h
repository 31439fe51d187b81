#pragma once
// One window of the window server's list (front to back) as the pure
// window rules read it, and the rules over that list: is an element's
// window on top, which windows count as covering, where a drop onto a
// window lands, whether the program's own clickable windows cover a point,
// the frame a window verb gives, and whether an app should be reopened.
// Bounds, points, displays and visible areas are global points with the
// origin at the top left, as the window server gives them. Layers are
// compared as unsigned numbers: a negative layer counts as a very high one.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct {

// A layer below `limit`, read as an unsigned number.
[[nodiscard]] inline bool layerBelow(std::int64_t layer, std::uint64_t limit) {
    return static_cast<std::uint64_t>(layer) < limit;
}

namespace ElementWindowCheck {

struct Row {
    std::int32_t pid = 0;
    std::uint32_t id = 0;    // window number
    std::int64_t layer = 0;  // 0: the normal layer
    ToviCore::Rect bounds;
    double alpha = 1;
    bool operator==(const Row&) const = default;

    // An ordinary window: normal layer, visible, at least 40 × 40 points.
    [[nodiscard]] bool isNormal() const { return layer == 0 && alpha > 0.01 && bounds.w >= 40 && bounds.h >= 40; }
};

struct Behind {
    std::uint32_t topID = 0;  // the window in front
    bool operator==(const Behind&) const = default;
};
struct OnTop {
    bool operator==(const OnTop&) const = default;
};
struct OffScreen {
    bool operator==(const OffScreen&) const = default;
};
// The app's standard windows are needed to judge.
struct NeedsWindows {
    bool operator==(const NeedsWindows&) const = default;
};
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
using Decision = std::variant<Behind, OnTop, OffScreen, NeedsWindows, Unknown>;

// Whether the element's window is on top (at the point, when given) among
// its app's ordinary windows; `standardWindows` are the app's standard ones.
[[nodiscard]] Decision decide(std::optional<std::uint32_t> elementWindow, std::optional<ToviCore::Point> point,
                              const std::vector<Row>& rows,
                              const std::optional<std::set<std::uint32_t>>& standardWindows);

}  // namespace ElementWindowCheck

namespace TopWindowRule {
// Whether a window counts as covering what lies behind it. A pass-through
// window (the window server's, the Dock's) above layer 0 counts only when
// it is smaller than 90 % of every display.
[[nodiscard]] bool counts(std::int32_t pid, std::int64_t layer, double alpha, const ToviCore::Rect& frame,
                          std::int32_t ownPID, const std::vector<ToviCore::Rect>& displays, bool passThrough);
}  // namespace TopWindowRule

namespace WindowDropCheck {

struct Where {
    std::uint32_t windowID = 0;  // 0: the pid's first window at layer 0
    std::int32_t pid = 0;
    std::vector<ElementWindowCheck::Row> rows;
    std::vector<ToviCore::Rect> own;
    std::vector<ToviCore::Rect> dock;
    ToviCore::Rect screen;
    std::int32_t screenPID = 0;  // the window server's own rows
    std::vector<ToviCore::Rect> displays;
    std::set<std::int32_t> passThrough;
};
// The centre of the largest uncovered part of the window below its top strip.
[[nodiscard]] std::optional<ToviCore::Point> point(const Where& where);

struct Live {
    std::int32_t pid = 0;
    std::uint32_t id = 0;
};
// The sentence when a drop onto the window must not happen.
[[nodiscard]] std::optional<std::string> refusal(const std::optional<Live>& live,
                                                 const std::optional<std::string>& liveName, bool onDock,
                                                 const ToviCore::ScreenWindow& window);

}  // namespace WindowDropCheck

namespace OwnWindowObstruction {
// Whether one of the program's own clickable windows is what the point hits.
[[nodiscard]] bool obstructed(const std::vector<ElementWindowCheck::Row>& rows, ToviCore::Point point,
                              std::int32_t ownPID, const std::optional<std::vector<ToviCore::Rect>>& ownClickable,
                              const std::vector<ToviCore::Rect>& displays);
}  // namespace OwnWindowObstruction

namespace WindowMath {
// The frame a verb gives inside the visible area of the window's screen;
// none for the verbs that do not set a frame.
[[nodiscard]] std::optional<ToviCore::Rect> frame(ToviCore::WindowVerb verb, const ToviCore::Rect& current,
                                                  const ToviCore::Rect& visible);
}  // namespace WindowMath

namespace ReopenDecision {
[[nodiscard]] bool hasVisibleWindow(std::int32_t pid, const std::vector<ElementWindowCheck::Row>& rows);
[[nodiscard]] bool shouldReopen(bool isTovi, bool regular, bool visibleWindow, bool finishedLaunching,
                                std::optional<std::int64_t> axWindows);
}  // namespace ReopenDecision

}  // namespace ToviAct
