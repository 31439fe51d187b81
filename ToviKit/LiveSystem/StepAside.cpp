/*
 * Turns the facts of the app's windows into at most one move per window number, and answers from a
 * single read of the window server's list whether moved windows are still on screen. The plan
 * works on plain values, so nothing is moved here and the caller must carry out the result.
 */
#include "ToviKit/LiveSystem/StepAside.h"

#include <algorithm>

namespace ToviKit::StepAside {

namespace P = ToviPlatform;

WindowFacts factsOf(const P::AppWindow& window) {
    return WindowFacts{.number = window.number,
                       .isBar = window.role != P::AppWindowRole::other,
                       .isPanel = window.isPanel,
                       .visible = window.visible,
                       .takesClicks = !window.ignoresMouseEvents,
                       .normalLevel = window.level == P::normalWindowLevel,
                       .isKey = window.isKey,
                       .summoned = window.summoned};
}

std::map<std::uint32_t, Move> plan(const std::vector<WindowFacts>& windows, bool canBringBarBack, bool cardShowing) {
    std::map<std::uint32_t, Move> moves;
    for (const WindowFacts& w : windows) {
        if (!w.visible) continue;
        std::optional<Move> move;
        if (w.isBar) {
            // A bar that fails any of these tests stays where it is; it is never sent behind other
            // windows instead.
            if (canBringBarBack && w.takesClicks && !cardShowing && !w.isKey && !w.summoned) move = Move::orderOut;
        } else if (w.normalLevel && !w.isPanel) {
            move = Move::orderBack;
        }
        if (move) moves.insert_or_assign(w.number, *move);
    }
    return moves;
}

bool listedOnScreen(const std::vector<std::uint32_t>& numbers, const P::Desktop& desktop) {
    // With no numbers to look for, the window server is not asked at all.
    if (numbers.empty() || !desktop.windowsFacility) return false;
    const auto rows = desktop.windowsFacility->copyWindowInfo(P::WindowListOption::onScreenOnly);
    if (!rows) return false;
    return std::any_of(rows->begin(), rows->end(), [&](const P::PlistDict& row) {
        const auto found = row.find(P::WindowKey::number);
        if (found == row.end()) return false;
        const auto number = found->second.number();
        // A row without a readable number is passed over rather than ending the search.
        return number &&
               std::find(numbers.begin(), numbers.end(), static_cast<std::uint32_t>(*number)) != numbers.end();
    });
}

}  // namespace ToviKit::StepAside
