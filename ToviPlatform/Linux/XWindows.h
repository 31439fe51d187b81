#pragma once
// The window list and the displays of an X screen, as the window manager
// keeps them (EWMH) and RandR tells them. The list is the managed clients
// front to back (_NET_CLIENT_LIST_STACKING read from its top, then by
// layer), each a row under the window server's keys: the owner's pid
// (_NET_WM_PID) and name (WM_CLASS's class, else the process's own name),
// the title (_NET_WM_NAME, else WM_NAME; ill-formed text made safe), the
// client window's frame in global points, the layer its type and state
// give (layerRules), its opacity, whether it is on screen (mapped, not
// hidden, on the current desktop) and its number (the client window's
// id). A request the server cannot answer, or a window gone while it is
// read, leaves that window out; a server gone gives no list.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/PropertyList.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Linux/XDisplays.h"

namespace ToviPlatform::Linux {

// The Mac window level of a window's type or state: the first rule any of
// its words meets; normal (0) when none does.
struct LayerRule {
    std::string_view word;  // an EWMH window type or state
    std::int64_t layer;
};
inline constexpr std::int64_t desktopLayer = -2147483624;  // the desktop picture's level
inline constexpr LayerRule layerRules[] = {
    {"_NET_WM_WINDOW_TYPE_DESKTOP", desktopLayer},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", 25},  // the status level
    {"_NET_WM_WINDOW_TYPE_DOCK", 20},          // the Dock's level
    {"_NET_WM_STATE_ABOVE", 3},                // floating
};
[[nodiscard]] std::int64_t layerOf(const std::vector<std::string_view>& words);

// What one managed client tells of itself.
struct ClientFacts {
    std::uint32_t window = 0;
    std::optional<std::int32_t> pid;
    std::string owner;
    std::string title;
    std::vector<std::string_view> words;  // those of layerRules its type and state hold
    bool onScreen = false;
    PixelBox frame;
    double alpha = 1;
    std::string instance;  // WM_CLASS's instance ("xterm")
    std::string appId;     // _GTK_APPLICATION_ID ("org.xfce.mousepad")
    bool hidden = false;   // minimised (_NET_WM_STATE_HIDDEN)
    bool normal = true;    // an ordinary window or a dialog, not a panel, menu or splash
    bool operator==(const ClientFacts&) const = default;
};

// The window server's rows for clients listed front to back, as
// copyWindowInfo's options pick them.
[[nodiscard]] std::vector<PlistDict> windowRows(const std::vector<ClientFacts>& frontToBack, std::uint32_t options,
                                                std::uint32_t relativeToWindow, const ScreenSpace& space);

class XConnection;

class XWindows : public Windows {
public:
    // On the display named, or $DISPLAY; null when it cannot be reached,
    // with the reason in `why`.
    [[nodiscard]] static std::shared_ptr<XWindows> open(const std::optional<std::string>& display = std::nullopt,
                                                        std::string* why = nullptr);
    ~XWindows() override;
    XWindows(const XWindows&) = delete;
    XWindows& operator=(const XWindows&) = delete;

    std::optional<std::vector<PlistDict>> copyWindowInfo(std::uint32_t options,
                                                         std::uint32_t relativeToWindow = 0) override;
    std::optional<std::vector<std::uint32_t>> activeDisplayList() override;
    Rect displayBounds(std::uint32_t display) override;
    std::uint32_t mainDisplayID() override;
    std::vector<Display> displays() override;

    // The managed clients front to back; none once the server is gone.
    [[nodiscard]] std::optional<std::vector<ClientFacts>> clients();
    // The displays and the space of points now.
    [[nodiscard]] std::optional<DisplayLayout> layout();

private:
    struct Atoms;
    explicit XWindows(std::unique_ptr<XConnection> x);
    std::unique_ptr<XConnection> x_;
    std::unique_ptr<Atoms> atoms_;
};

}  // namespace ToviPlatform::Linux
