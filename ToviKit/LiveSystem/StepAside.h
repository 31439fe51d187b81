#pragma once
// Which of the app's own windows moves how before the agent acts where they
// are: the bar (and the reading card) is ordered out, to bring itself back
// after the action; normal windows go behind the other apps' windows and stay
// there. Pure, but for the one read of the window server's list.
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "ToviPlatform/Desktop/AppWindows.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviKit::StepAside {

// One of the app's windows as the plan sees it.
struct WindowFacts {
    std::uint32_t number = 0;
    bool isBar = false;  // the bar's panel or the reading card's
    bool isPanel = false;
    bool visible = false;
    bool takesClicks = false;  // does not ignore mouse events
    bool normalLevel = false;  // its level is the normal level
    bool isKey = false;
    bool summoned = false;  // the bar is in summon mode
    bool operator==(const WindowFacts&) const = default;
};

enum class Move { orderBack, orderOut };

[[nodiscard]] constexpr std::string_view rawValue(Move move) {
    return move == Move::orderOut ? "orderOut" : "orderBack";
}

[[nodiscard]] constexpr std::optional<Move> moveFromRaw(std::string_view raw) {
    if (raw == "orderBack") return Move::orderBack;
    if (raw == "orderOut") return Move::orderOut;
    return std::nullopt;
}

[[nodiscard]] WindowFacts factsOf(const ToviPlatform::AppWindow& window);

// The move of each window that moves, by window number. The bar is ordered
// out only when it can bring itself back and is not showing a confirmation
// card, typed in or summoned; other windows go back when they are ordinary
// windows at the normal level. A later window of the same number wins.
[[nodiscard]] std::map<std::uint32_t, Move> plan(const std::vector<WindowFacts>& windows, bool canBringBarBack,
                                                 bool cardShowing);

// Whether the window server lists any of these windows on screen; false
// when its list cannot be read.
[[nodiscard]] bool listedOnScreen(const std::vector<std::uint32_t>& numbers,
                                  const ToviPlatform::Desktop& desktop = ToviPlatform::desktop());

}  // namespace ToviKit::StepAside
