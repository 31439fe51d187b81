#pragma once
// One look at the screen and what a look gathers. Element frames and the
// cursor are in screenshot pixels; window frames and the map's display
// frame are in global points.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace ToviCore {

struct AppInfo {
    std::string name;
    std::optional<std::string> bundleID;
    std::int32_t pid = 0;
    // What kind of app it is, in the words of its desktop entry's
    // Categories ("TerminalEmulator", "WebBrowser"); a Mac's apps have none.
    std::vector<std::string> categories;

    bool operator==(const AppInfo&) const = default;

    [[nodiscard]] bool hasCategory(std::string_view category) const;

    // "bundleID" is left out when absent, "categories" when empty.
    [[nodiscard]] ToviPlatform::Json toJson() const;
    static AppInfo fromJson(const ToviPlatform::Json& json);
};

struct UIElementInfo {
    std::int64_t id = 0;
    // The role as ElementRoles.h names it: the system's role in lower case
    // without its "AX" ("AXButton" is "button"), so compare it as it is.
    std::string role;
    std::string label;
    std::string value;
    Rect frame;
    bool enabled = false;
    bool focused = false;
    bool secure = false;
    std::int64_t depth = 0;
    std::vector<std::string> actions;
    // Read from the screenshot rather than from the application.
    bool seen = false;

    Point centre() const { return Point{frame.midX(), frame.midY()}; }

    bool operator==(const UIElementInfo&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // "seen" absent or null reads as false.
    static UIElementInfo fromJson(const ToviPlatform::Json& json);
};

struct ScreenWindow {
    std::int64_t number = 0;
    std::string app;
    std::string title;
    std::int32_t pid = 0;
    std::uint32_t windowID = 0;
    Rect frame;
    bool front = false;
    bool floating = false;

    bool operator==(const ScreenWindow&) const = default;

    [[nodiscard]] ToviPlatform::Json toJson() const;
    // "floating" absent or null reads as false.
    static ScreenWindow fromJson(const ToviPlatform::Json& json);
};

struct Screenshot {
    std::string jpeg;  // JPEG bytes
    std::int64_t width = 0;
    std::int64_t height = 0;

    bool operator==(const Screenshot&) const = default;
};

struct Observation {
    std::uint64_t id = 0;  // 0 marks a placeholder
    double time = 0;
    std::optional<AppInfo> app;
    std::string windowTitle;
    std::optional<std::string> url;
    std::optional<Screenshot> screenshot;
    ScreenMap map;
    std::vector<UIElementInfo> elements;
    bool elementsTruncated = false;
    std::optional<std::int64_t> focusedElementID;
    std::optional<Point> cursor;
    std::vector<std::string> otherApps;
    std::vector<ScreenWindow> windows;
    std::vector<std::string> dock;
    std::map<std::string, double> timings;
    std::optional<std::string> notice;
    bool seenTruncated = false;
    std::optional<std::string> untaggedJPEG;
    // Screenshot pixels of every secure field the picture has painted black,
    // those of the windows behind the front app's as well.
    std::vector<Rect> secureFrames;

    // The first listed element / window with that id / number.
    const UIElementInfo* element(std::int64_t id) const;
    const ScreenWindow* window(std::int64_t number) const;
    // The untagged JPEG when present, else the screenshot's.
    [[nodiscard]] std::optional<std::string> plainJPEG() const;
    // The look as the application alone shows it: no picture-read elements, no id tags.
    Observation withoutSeen() const;
};

struct ObserveOptions {
    bool verifyDrafts = false;
    std::set<std::string> draftReadbackLabels;
    bool screenshot = false;
    bool elements = false;
    std::int64_t maxEdge = 0;
    double quality = 0;
    std::int64_t maxElements = 0;
    std::int64_t axBudgetMS = 0;
    bool seen = false;
    bool seenTags = false;
    bool seenWait = false;
    bool pictureOnly = false;

    bool operator==(const ObserveOptions&) const = default;

    static const ObserveOptions& full();
    static const ObserveOptions& elementsOnly();
    static ObserveOptions picture(const ObserveOptions& like);
};

}  // namespace ToviCore

template <>
struct std::hash<ToviCore::AppInfo> {
    std::size_t operator()(const ToviCore::AppInfo& a) const noexcept;
};
template <>
struct std::hash<ToviCore::ScreenWindow> {
    std::size_t operator()(const ToviCore::ScreenWindow& w) const noexcept;
};
