#pragma once
// Which rectangle of the screen a capture or a recording takes, as pure
// functions of the look, the displays and the live readings passed in.
// Every rectangle here is in global points with the origin at the top left,
// except a `rect` area, which is in the look's screenshot pixels until
// globalRect maps it.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ToviCore/Screen/MediaRecords.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviAct::ClipArea {

using ToviCore::Rect;

// The visible part of an element, and whether that is less than all of it.
struct Visible {
    Rect rect;
    bool partial = false;
    bool operator==(const Visible&) const = default;
};

// A window in front-to-back order for the protected-app check.
struct Shown {
    Rect frame;
    bool isProtected = false;
};

// A rectangle, or the sentence that says why there is none.
template <class T>
using Answer = std::variant<T, std::string>;

// The area's words in the result sentence ("element 7", "that rectangle" ...).
[[nodiscard]] std::string words(const ToviCore::CaptureArea& area);

// The global rectangle to take, cut to the display that holds most of it.
// A listed element's frame and a rectangle are in screenshot pixels; a
// live element's frame and the front window's frame in global points.
[[nodiscard]] Answer<Rect> globalRect(const ToviCore::CaptureArea& area, const ToviCore::Observation* observation,
                                      const std::optional<Rect>& frontWindow, const std::vector<Rect>& displays,
                                      const std::optional<Rect>& liveElement);

// The part of an element's live frame inside its clipping container.
[[nodiscard]] Answer<Visible> visibleElement(std::int64_t id, const Rect& live, const std::optional<Rect>& window);

// The common part of the rectangles; an empty meet keeps its origin at size 0 × 0.
[[nodiscard]] std::optional<Rect> container(const std::vector<Rect>& rects);

// A protected window that no window in front of it hides shows in the rectangle.
[[nodiscard]] bool showsProtected(const Rect& rect, const std::vector<Shown>& windows);

// A recording's length as words: "5 s", "2.5 s"; "a recording" when unknown.
[[nodiscard]] std::string seconds(std::optional<double> s);

// A number cut to an integer for a sentence, held to the 64-bit range.
[[nodiscard]] std::string whole(double value);
// "a×b" with both numbers written by `whole`.
[[nodiscard]] std::string size(double width, double height);

}  // namespace ToviAct::ClipArea
