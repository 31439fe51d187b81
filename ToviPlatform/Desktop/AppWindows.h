#pragma once
// The app's own windows, as the app itself knows them (the application's
// window list, its window notifications, ordering a window out or to the
// back): what the own-window tracker reads before the agent acts.
//
// Frames are in global top-left points, the space of Geometry.h. (The Mac
// gives bottom-left frames that its reader flips with the first screen's
// height; a back-end here hands them over already flipped.)
//
// The window notifications the tracker follows (moved, resized, key, close,
// miniaturise, occlusion, screen, the application hidden and shown, the
// bar's overlay shown) come through one watch, each change carrying the
// name of the notification it stands for.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/Geometry.h"
#include "ToviPlatform/Desktop/RunLoop.h"
#include "ToviPlatform/Desktop/Watchers.h"

namespace ToviPlatform {

namespace AppWindowNotification {
inline constexpr std::string_view didMove = "NSWindowDidMoveNotification";
inline constexpr std::string_view didResize = "NSWindowDidResizeNotification";
inline constexpr std::string_view didBecomeKey = "NSWindowDidBecomeKeyNotification";
inline constexpr std::string_view didResignKey = "NSWindowDidResignKeyNotification";
inline constexpr std::string_view willClose = "NSWindowWillCloseNotification";
inline constexpr std::string_view didMiniaturize = "NSWindowDidMiniaturizeNotification";
inline constexpr std::string_view didDeminiaturize = "NSWindowDidDeminiaturizeNotification";
inline constexpr std::string_view didChangeOcclusionState = "NSWindowDidChangeOcclusionStateNotification";
inline constexpr std::string_view didChangeScreen = "NSWindowDidChangeScreenNotification";
inline constexpr std::string_view applicationDidHide = "NSApplicationDidHideNotification";
inline constexpr std::string_view applicationDidUnhide = "NSApplicationDidUnhideNotification";
// Posted by the bar once an overlay has faded in.
inline constexpr std::string_view overlayShown = "ToviOverlayShown";
}  // namespace AppWindowNotification

// What a window of the app is to it: the floating bar's panel, the reading
// card's panel, or anything else (the main window, settings).
enum class AppWindowRole { other, bar, readingCard };

[[nodiscard]] constexpr std::string_view rawValue(AppWindowRole role) {
    switch (role) {
        case AppWindowRole::bar:
            return "bar";
        case AppWindowRole::readingCard:
            return "readingCard";
        case AppWindowRole::other:
            break;
    }
    return "other";
}

[[nodiscard]] constexpr std::optional<AppWindowRole> appWindowRoleFromRaw(std::string_view raw) {
    if (raw == "other") return AppWindowRole::other;
    if (raw == "bar") return AppWindowRole::bar;
    if (raw == "readingCard") return AppWindowRole::readingCard;
    return std::nullopt;
}

// The normal window level (NSWindow.Level.normal).
inline constexpr std::int64_t normalWindowLevel = 0;

struct AppWindow {
    std::uint32_t number = 0;  // the window server's number
    Rect frame;                // global top-left points
    bool visible = false;      // ordered in (occluded or not)
    bool ignoresMouseEvents = false;
    bool miniaturized = false;
    double alpha = 1;
    bool occlusionVisible = false;  // the occlusion state has its visible flag
    bool onActiveSpace = true;
    bool isPanel = false;
    std::int64_t level = normalWindowLevel;
    bool isKey = false;
    AppWindowRole role = AppWindowRole::other;
    bool summoned = false;  // the bar is in summon mode (meaningful for the bar only)
    bool operator==(const AppWindow&) const = default;
};

// One change of the app's windows: the notification it stands for.
struct AppWindowsChange {
    std::string notification;
    bool operator==(const AppWindowsChange&) const = default;
};

class AppWindows {
public:
    virtual ~AppWindows() = default;
    // Every window of the app, in the application's window order, ordered in
    // or not.
    [[nodiscard]] virtual std::vector<AppWindow> windows() = 0;
    // The application is hidden.
    [[nodiscard]] virtual bool isHidden() = 0;
    // Takes the window off the screen (it stays the app's); false when the
    // app has no window of that number.
    virtual bool orderOut(std::uint32_t number) = 0;
    // Sends the window behind the other applications' windows; false when
    // the app has no window of that number.
    virtual bool orderBack(std::uint32_t number) = 0;
    // Each change from now on, on `runLoop`; cancel (or drop) the watch to
    // hear no more.
    [[nodiscard]] virtual std::shared_ptr<Watch> watch(RunLoop runLoop,
                                                       std::function<void(const AppWindowsChange&)> handler) = 0;
};

// An app without windows of its own yet: no windows, never hidden, nothing
// to order, no changes (a watch that never fires).
class NoAppWindows : public AppWindows {
public:
    [[nodiscard]] std::vector<AppWindow> windows() override { return {}; }
    [[nodiscard]] bool isHidden() override { return false; }
    bool orderOut(std::uint32_t) override { return false; }
    bool orderBack(std::uint32_t) override { return false; }
    [[nodiscard]] std::shared_ptr<Watch> watch(RunLoop runLoop,
                                               std::function<void(const AppWindowsChange&)> handler) override {
        return changes_.add(std::move(runLoop), std::move(handler));
    }

private:
    Watchers<AppWindowsChange> changes_;
};

}  // namespace ToviPlatform
