#pragma once
// Bringing a window of the latest look to the front: the pure rules that
// find the live window again (WindowMatch), and the switch itself
// (SwitchWindowCore::run) written against a host, whose live form works
// through accessibility and the window server. Frames are global points
// with the origin at the top left, as both report them.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ToviAct/Core/Waits.h"
#include "ToviAct/Core/WindowRows.h"
#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Desktop/AXTypes.h"

namespace ToviAct {

namespace WindowMatch {

// What is known of one live window of the app.
struct Candidate {
    std::optional<std::uint32_t> windowID;
    std::string title;
    std::optional<ToviCore::Rect> frame;
    bool minimized = false;
    bool standard = true;  // "AXStandardWindow", or no subrole at all
    bool operator==(const Candidate&) const = default;
};

// The candidate that is the recorded window: by number, a floating one by
// place, else by title (and place among equal titles); none when ambiguous.
[[nodiscard]] std::optional<std::size_t> pick(const ToviCore::ScreenWindow& window,
                                              const std::vector<Candidate>& among);
// The pid's front ordinary window (layer 0, visible, at least 40 × 40).
[[nodiscard]] std::optional<std::uint32_t> frontWindowID(std::int32_t pid,
                                                         const std::vector<ElementWindowCheck::Row>& rows);
// Within 4 points on each of x, y, width and height.
[[nodiscard]] bool samePlace(const ToviCore::Rect& a, const ToviCore::Rect& b);

}  // namespace WindowMatch

// The switch's view of the system; windows are named by their index in
// the app's list.
class WindowHost {
public:
    virtual ~WindowHost() = default;
    // The app's windows; the error when they cannot be read.
    virtual ToviPlatform::AXError windows(std::size_t& count) = 0;
    virtual WindowMatch::Candidate candidate(std::size_t window) = 0;
    // "AXMain" set and "AXRaise" performed.
    virtual void raise(std::size_t window) = 0;
    virtual void unminimize(std::size_t window) = 0;
    [[nodiscard]] virtual bool isFrontmost() = 0;
    // The app's main window is this one.
    [[nodiscard]] virtual bool isMain(std::size_t window) = 0;
    // The window server's rows, front to back.
    [[nodiscard]] virtual std::vector<ElementWindowCheck::Row> rows() = 0;
    // The row on top at a point, fresh.
    [[nodiscard]] virtual std::optional<ElementWindowCheck::Row> topAt(ToviCore::Point point) = 0;
    // Brings the app forward; the name of the step that did, or none.
    virtual std::optional<std::string> activate() = 0;
    // Hands the app activation; whether it became frontmost within 150 ms.
    virtual bool nudge() = 0;
};

namespace SwitchWindowCore {

struct Switched {
    std::string message;
    std::string via;
};
using Outcome = std::variant<Switched, std::string>;  // the failure's sentence

[[nodiscard]] Outcome run(const ToviCore::ScreenWindow& window, WindowHost& host, const ToviCore::CancelToken& cancel,
                          const ActClock& time);

// The recorded app name and, when there is one, the title quoted.
[[nodiscard]] std::string displayName(const ToviCore::ScreenWindow& window);

}  // namespace SwitchWindowCore

}  // namespace ToviAct
