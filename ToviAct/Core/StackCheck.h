#pragma once
// Whether the window at a point is still the one a look saw there.
#include <cstdint>
#include <set>
#include <variant>

namespace ToviAct {

// A window by its app and window number (0: the number is not known).
struct WindowRef {
    std::int32_t pid = 0;
    std::int64_t number = 0;

    bool operator==(const WindowRef&) const = default;
};

struct StackCheck {
    enum class Kind { ok, changed, bringForward };
    Kind kind = Kind::ok;
    std::int32_t pid = 0;  // the app to bring forward

    static StackCheck ok() { return {}; }
    static StackCheck changed() { return {Kind::changed, 0}; }
    static StackCheck bringForward(std::int32_t pid) { return {Kind::bringForward, pid}; }
    bool operator==(const StackCheck&) const = default;

    // `observed`: the window the look recorded on top at the point; `live`:
    // the one on top now; `recorded`: the look recorded any window at all;
    // `allowed`: apps that may have come forward since the look.
    [[nodiscard]] static StackCheck decide(const WindowRef* observed, const WindowRef* live, bool recorded,
                                           bool observedAppFrontmost, const std::set<std::int32_t>& allowed);
};

}  // namespace ToviAct
