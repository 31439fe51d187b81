#pragma once
// The controls a window manager draws around a client window, outside the
// app's own tree, as EWMH tells them: the buttons of its title bar (those
// of the actions _NET_WM_ALLOWED_ACTIONS allows a window framed with a
// title bar, _NET_FRAME_EXTENTS), where openbox draws them (the windows of
// its frame, matched to the letters of its title layout), and the
// requests a pager sends to press them: _NET_CLOSE_WINDOW, WM_CHANGE_STATE
// to iconic and _NET_ACTIVE_WINDOW back, _NET_MOVERESIZE_WINDOW, and the
// _NET_WM_STATE of full screen and of maximised both ways (what the
// window manager's own maximise button sets). Each request waits, within its bound, until
// the window manager has done it.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Linux/XDisplays.h"

namespace ToviPlatform::Linux {

class XConnection;

enum class TitleButton { close, minimize, zoom };

// What the window manager tells of one client window.
struct TitleBarFacts {
    std::vector<TitleButton> buttons;  // those its title bar holds
    bool canFullScreen = false;
    bool canMinimize = false;  // with a title bar or without (full screen)
    bool fullScreen = false;
    bool minimized = false;  // _NET_WM_STATE_HIDDEN
    bool zoomed = false;     // maximised vertically and horizontally
    PixelBox client;         // the client window in root pixels
};

// The letters of <titleLayout> in the text of openbox's rc.xml; none
// without one. Linear in the text.
[[nodiscard]] std::optional<std::string> openboxTitleLayout(std::string_view rcXml);

// The boxes of the pieces openbox draws, by their letters of `layout`: the
// letters of `drawn` in that order stand for `pieces`, the title bar's
// pieces left to right, the label (L) the widest. A side of the label whose
// count differs is left out, as is a layout without a label.
[[nodiscard]] std::map<char, PixelBox> titlePieces(std::string_view layout, std::string_view drawn,
                                                   std::span<const PixelBox> pieces);

class XTitleBar {
public:
    // On the display named, or $DISPLAY; null when it cannot be reached.
    [[nodiscard]] static std::shared_ptr<XTitleBar> open(const std::optional<std::string>& display);
    ~XTitleBar();
    XTitleBar(const XTitleBar&) = delete;
    XTitleBar& operator=(const XTitleBar&) = delete;

    // None for a window gone or not managed.
    [[nodiscard]] std::optional<TitleBarFacts> facts(std::uint32_t window);
    // Where the button is drawn, in root pixels; none when the window
    // manager's layout cannot be known.
    [[nodiscard]] std::optional<PixelBox> buttonBox(std::uint32_t window, TitleButton button);
    [[nodiscard]] std::optional<DisplayLayout> layout();

    // Each true once done within `bound`.
    [[nodiscard]] bool close(std::uint32_t window, std::chrono::milliseconds bound);
    [[nodiscard]] bool setMinimized(std::uint32_t window, bool minimized, std::chrono::milliseconds bound);
    [[nodiscard]] bool setFullScreen(std::uint32_t window, bool fullScreen, std::chrono::milliseconds bound);
    // Maximised both ways, or given back the frame the window manager kept.
    [[nodiscard]] bool setZoomed(std::uint32_t window, bool zoomed, std::chrono::milliseconds bound);

private:
    struct Atoms;
    explicit XTitleBar(std::unique_ptr<XConnection> x);
    std::optional<TitleBarFacts> factsLocked(std::uint32_t window);
    void send(std::uint32_t window, std::uint32_t type, std::span<const std::uint32_t> data);
    // The client window moved and sized to `client` (root pixels).
    bool placeLocked(std::uint32_t window, const PixelBox& client, std::chrono::milliseconds bound);
    // The states `add` (or removed) told, and done once told and the client placed anew.
    bool setStates(std::uint32_t window, std::span<const std::uint32_t> states, bool add,
                   std::chrono::milliseconds bound);
    // The client's box once it stays put; none when it does not within `bound`.
    std::optional<PixelBox> settledClient(std::uint32_t window, std::chrono::milliseconds bound);
    // Whether the window is mapped with all its ancestors.
    bool viewable(std::uint32_t window);
    template <class Done>
    bool waitFor(std::chrono::milliseconds bound, Done done);

    std::unique_ptr<XConnection> x_;
    std::unique_ptr<Atoms> atoms_;
    std::mutex lock_;                            // one request and its replies at a time
    std::map<std::uint32_t, PixelBox> shownAt_;  // a minimised window's client where it stood
};

}  // namespace ToviPlatform::Linux
