#pragma once
// What one display shows, as plain values for the painter: the wallpaper, the
// menu bar, the windows back to front with their elements, open menus, the
// Dock and the pointer. Frames are in global points (top-left origin).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Pictures/Picture.h"

namespace ToviSim {
// The simulation is written in the platform's own vocabulary.
using namespace ToviPlatform;
}  // namespace ToviSim

namespace ToviSim::Render {

struct ElementLook {
    std::string role;     // "AXButton", "AXTextField", …
    std::string subrole;  // "AXSecureTextField", "AXSearchField", …
    std::string title;
    std::string value;
    std::string placeholder;
    DrawRect frame;
    bool enabled = true;
    bool focused = false;
    bool selected = false;
    bool expanded = false;     // disclosed outline rows
    bool disclosable = false;  // outline rows with children
    bool isDefault = false;    // the default button of its window
    int depth = 0;             // outline rows: nesting level
    // Selected text in UTF-8 bytes of the shown value: [start, start + length).
    std::optional<std::pair<std::size_t, std::size_t>> selection;
    double minValue = 0;
    double maxValue = 1;
    // How the app draws it: "" plain, "terminal" (light monospace on dark,
    // the last lines showing), "display" (large right-aligned digits).
    std::string style;
    // What shows of it inside the scroll areas and web areas above it (none: all of it).
    std::optional<DrawRect> clip;
};

struct WindowLook {
    std::int32_t pid = 0;  // the owner, for captures that leave some apps out
    std::string title;
    DrawRect frame;
    bool key = false;
    bool sheet = false;  // attached sheet or dialog: no title bar
    bool titled = true;
    double alpha = 1;
    std::vector<ElementLook> elements;  // parents before children
};

struct MenuItemLook {
    std::string title;
    std::string shortcut;  // as shown, "⌘S"
    bool enabled = true;
    bool highlighted = false;
    bool separator = false;
    bool checked = false;
    bool submenu = false;
};

struct MenuLook {
    DrawRect frame;
    std::vector<MenuItemLook> items;
};

struct MenuTitleLook {
    MenuTitleLook(std::string title, std::optional<DrawRect> frame = std::nullopt)
        : title(std::move(title)), frame(frame) {}
    MenuTitleLook(const char* title) : title(title) {}
    std::string title;
    std::optional<DrawRect> frame;  // where the title sits; none: laid out after the previous one
};

struct MenuBarLook {
    std::string appName;
    std::vector<MenuTitleLook> titles;
    std::optional<std::size_t> openTitle;  // index of the title whose menu is open
    std::string clock;                     // shown at the right
    double height = 24;
};

struct DockItemLook {
    std::string name;
    bool running = false;
    std::optional<DrawRect> frame;  // none: laid out in a row centred at the bottom
};

struct DisplayLook {
    std::uint32_t id = 0;
    DrawRect frame;
    double scale = 2;
    Colour wallpaperTop = Colour::rgb(64, 94, 140);
    Colour wallpaperBottom = Colour::rgb(118, 148, 186);
    std::optional<MenuBarLook> menuBar;  // the main display's
    std::vector<WindowLook> windows;     // back to front
    std::vector<MenuLook> menus;         // open menus, drawn above the windows
    std::vector<DockItemLook> dock;      // empty: no Dock on this display
    std::optional<DrawPoint> pointer;
};

// Height of the menu bar and of a window's title bar, in points.
inline constexpr double menuBarHeight = 24;
inline constexpr double titleBarHeight = 28;
// Height of the Dock strip from the display's bottom edge.
inline constexpr double dockHeight = 64;

}  // namespace ToviSim::Render
