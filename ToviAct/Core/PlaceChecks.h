#pragma once
// Small questions a pointer verb asks before and after acting: whether the
// element found at the point is the one meant, whether a press changed the
// element's state, and whether the window at the point is still the one
// resolved. The window stack at the point is StackCheck's.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviAct/Core/StackCheck.h"

namespace ToviAct {

namespace PlaceCheck {

// One element of the chain from the element hit at the point up through
// its ancestors.
struct Link {
    bool meant = false;  // the meant element, or one the caller counts as it
    std::string role;
    bool operator==(const Link&) const = default;
};

// The click ladder's stop roles with "AXGroup", "AXUnknown" and "AXList".
[[nodiscard]] const std::set<std::string>& containers();

inline constexpr std::string_view notEscalatedNote =
    "pressed through accessibility again, not with the pointer: the app does not confirm this element is where it "
    "lists it";

// Some link of a known chain is the meant element.
[[nodiscard]] bool confirms(const std::optional<std::vector<Link>>& chain);
// No link is meant, and the point shows another element of the meant role
// that is no container.
[[nodiscard]] bool elsewhere(const std::string& meantRole, const std::vector<Link>& chain);
// The refusal when the place shows something else (`other`, quoted to 60
// characters; empty: "something else").
[[nodiscard]] std::string message(std::string_view what, std::string_view other, bool drag);

}  // namespace PlaceCheck

enum class PressCheck { changed, unchanged, unknown };

namespace PressVerdict {
// Unknown when either reading is missing.
[[nodiscard]] PressCheck verdict(std::optional<bool> before, std::optional<bool> now);
}  // namespace PressVerdict

namespace PointTopCheck {
// Both absent, or the same app with numbers that agree (0 agrees with any).
[[nodiscard]] bool unchanged(const std::optional<WindowRef>& resolved, const std::optional<WindowRef>& live);
// The top window at the point is the target's own and above the normal
// layer (its menu or pop-up).
[[nodiscard]] bool clickAsIs(std::int32_t target, std::optional<std::int32_t> topPID,
                             std::optional<std::int64_t> topLayer);
}  // namespace PointTopCheck

}  // namespace ToviAct
