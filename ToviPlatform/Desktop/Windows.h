#pragma once
// The window server: the on-screen window list and the displays.
//
// The window list is what CGWindowListCopyWindowInfo gives: one dictionary
// per window, front to back, under the system's keys (WindowKey), with the
// bounds as a dictionary of "X", "Y", "Width", "Height". Readers apply their
// own rules for missing keys, so a back-end leaves out what it does not know.
//
// Displays are in global top-left points: the main display's origin is
// (0, 0); a display left of or above it has negative coordinates.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Desktop/PropertyList.h"

namespace ToviPlatform {

namespace WindowKey {
inline constexpr std::string_view ownerPID = "kCGWindowOwnerPID";
inline constexpr std::string_view ownerName = "kCGWindowOwnerName";
inline constexpr std::string_view layer = "kCGWindowLayer";
inline constexpr std::string_view bounds = "kCGWindowBounds";
inline constexpr std::string_view alpha = "kCGWindowAlpha";
inline constexpr std::string_view number = "kCGWindowNumber";
inline constexpr std::string_view name = "kCGWindowName";
inline constexpr std::string_view isOnscreen = "kCGWindowIsOnscreen";
inline constexpr std::string_view sharingState = "kCGWindowSharingState";
inline constexpr std::string_view memoryUsage = "kCGWindowMemoryUsage";
// Keys of the bounds dictionary.
inline constexpr std::string_view x = "X";
inline constexpr std::string_view y = "Y";
inline constexpr std::string_view width = "Width";
inline constexpr std::string_view height = "Height";
}  // namespace WindowKey

// CGWindowListOption bits.
namespace WindowListOption {
inline constexpr std::uint32_t all = 0;
inline constexpr std::uint32_t onScreenOnly = 1;
inline constexpr std::uint32_t onScreenAboveWindow = 2;
inline constexpr std::uint32_t onScreenBelowWindow = 4;
inline constexpr std::uint32_t includingWindow = 8;
inline constexpr std::uint32_t excludeDesktopElements = 16;
}  // namespace WindowListOption

// The bounds dictionary of a rectangle, and back (absent when `value` is
// not a dictionary; a missing entry counts as 0).
PlistDict boundsDictionary(const Rect& rect);
std::optional<Rect> rectFromBoundsDictionary(const PlistValue& value);

struct Display {
    std::uint32_t id = 0;
    Rect bounds;        // global top-left points
    Rect visibleFrame;  // bounds less the menu bar and the Dock, same space
    double scale = 1;   // backing pixels per point
    bool isMain = false;
    bool operator==(const Display&) const = default;
};

class Windows {
public:
    virtual ~Windows() = default;
    // CGWindowListCopyWindowInfo(options, relativeToWindow); nullopt when
    // the window server gives no list.
    virtual std::optional<std::vector<PlistDict>> copyWindowInfo(std::uint32_t options,
                                                                 std::uint32_t relativeToWindow = 0) = 0;
    // CGGetActiveDisplayList; nullopt when it cannot be read. The main
    // display comes first.
    virtual std::optional<std::vector<std::uint32_t>> activeDisplayList() = 0;
    // CGDisplayBounds; a zero rectangle for an unknown display.
    virtual Rect displayBounds(std::uint32_t display) = 0;
    virtual std::uint32_t mainDisplayID() = 0;
    // The screens (NSScreen) with frame, visible frame and scale, main first.
    virtual std::vector<Display> displays() = 0;
};

}  // namespace ToviPlatform
