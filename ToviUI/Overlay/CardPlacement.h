#pragma once
// Where the reading card and the glimpse go beside the floating bar, and
// when each may show. `visible` is the visible frame (without menu bar and
// dock) of the screen that holds the bar; all in the top-left space of
// ScreenSpace.h, so "above the bar" is a smaller y.
#include <vector>

#include "ToviUI/Overlay/ScreenSpace.h"

namespace ToviUI {

namespace ReadingCardRule {
// The main window shows the same reply itself, so the card keeps away
// while it is key; the glimpse does not.
[[nodiscard]] inline bool showsCard(bool hasCard, bool mainWindowKey, bool steppedAside) {
    return hasCard && !mainWindowKey && !steppedAside;
}
[[nodiscard]] inline bool showsGlimpse(bool hasGlimpse, bool steppedAside) { return hasGlimpse && !steppedAside; }
}  // namespace ReadingCardRule

namespace CardPlacement {
inline constexpr double margin = 8;      // from every edge of the visible frame
inline constexpr double gap = 4;         // between the glimpse and the bar, and between stacked frames
inline constexpr double barReach = 580;  // least width kept clear around the bar

// The bar grown leftward from its right edge to at least barReach wide.
[[nodiscard]] Rect barZone(const Rect& bar);
// What the card keeps clear of: the bar zone and the glimpse's frame while
// the bar shows (the glimpse's even when it does not show), else the
// glimpse's while it shows.
[[nodiscard]] std::vector<Rect> avoid(const Rect& bar, bool barShowing, const Rect& glimpse, bool glimpseShowing);
// Above the bar with left edges aligned, below it when there is no room
// above, kept `margin` inside `visible` (the right and top limits win on a
// screen too small for both).
[[nodiscard]] Rect glimpseFrame(Size size, const Rect& bar, const Rect& visible);
// The lowest free place in the right column, else in the left one, else the
// top of the right column whatever it covers.
[[nodiscard]] Rect cardFrame(Size size, const Rect& visible, const std::vector<Rect>& avoid);
}  // namespace CardPlacement

}  // namespace ToviUI
