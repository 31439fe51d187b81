#pragma once
// What a drag did, judged from a probe of the dragged element before and
// after it, and the sentence that tells the model. Frames are global points.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ToviCore/Screen/ScreenGeometry.h"

namespace ToviAct {

// One reading of the dragged element.
struct DragProbe {
    std::optional<ToviCore::Rect> frame;
    std::optional<std::string> value;
    std::optional<double> number;  // the value as a number
    std::optional<std::string> selection;
    std::optional<std::string> content;  // the element's own text
    std::optional<std::int64_t> index;   // among its siblings
    bool alive = true;
    bool operator==(const DragProbe&) const = default;
};

// What kind of change a drag of the element can show.
enum class DragSubject { value, text, item, none };

[[nodiscard]] std::string rawValue(DragSubject subject);

namespace DragSubjects {
[[nodiscard]] DragSubject of(const std::optional<std::string>& role, const std::optional<ToviCore::Rect>& frame,
                             double distance);
}  // namespace DragSubjects

struct DragOutcome {
    enum class Kind {
        moved,
        resized,
        reshaped,
        valueChanged,
        valueSame,
        selected,
        reordered,
        gone,
        unchanged,
        unclear,
        unknown
    };
    Kind kind = Kind::unknown;
    ToviCore::Rect frame;  // moved, resized, reshaped: the frame after
    std::string from;      // valueChanged
    std::string text;      // valueChanged: the new value; valueSame: the value; selected: the selection

    bool operator==(const DragOutcome&) const = default;
    [[nodiscard]] bool isChange() const;

    static DragOutcome of(Kind kind) { return DragOutcome{.kind = kind}; }
    static DragOutcome moved(ToviCore::Rect r) { return {.kind = Kind::moved, .frame = r}; }
    static DragOutcome resized(ToviCore::Rect r) { return {.kind = Kind::resized, .frame = r}; }
    static DragOutcome reshaped(ToviCore::Rect r) { return {.kind = Kind::reshaped, .frame = r}; }
    static DragOutcome valueChanged(std::string from, std::string to) {
        return {.kind = Kind::valueChanged, .from = std::move(from), .text = std::move(to)};
    }
    static DragOutcome valueSame(std::string value) { return {.kind = Kind::valueSame, .text = std::move(value)}; }
    static DragOutcome selected(std::string text) { return {.kind = Kind::selected, .text = std::move(text)}; }

    // The point lies within min(side / 4, 8) points of the rectangle's border.
    [[nodiscard]] static bool byEdge(ToviCore::Point point, const ToviCore::Rect& rect);
    [[nodiscard]] static DragOutcome judge(DragSubject subject, const std::optional<DragProbe>& before,
                                           const std::optional<DragProbe>& after,
                                           const std::optional<ToviCore::Point>& grab);
};

namespace DragReport {

struct Result {
    bool ok = true;
    std::string message;
    bool operator==(const Result&) const = default;
};

// `what`: the dragged thing as the model knows it (may be empty); `onto`:
// the app that was to take the drop.
[[nodiscard]] Result result(std::string_view what, const DragOutcome& outcome, bool copy, bool background,
                            const std::optional<std::string>& onto);

}  // namespace DragReport
}  // namespace ToviAct
