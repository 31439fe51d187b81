// The two checks before a real-pointer drag lets go: a visible part of the
// window to drop onto, and the window live at the end being the one meant.
#include <algorithm>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Desktop.h"
#include "ToviAct/Core/MacActuator.h"
#include "ToviAct/Core/WindowRows.h"
#include "ToviAct/Pointer/internal/PointerWords.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct {

namespace P = ToviPlatform;
using ToviCore::Point;
using ToviCore::Rect;

namespace {

std::string windowName(const ToviCore::ScreenWindow& window) {
    return window.app + "'s window w" + std::to_string(window.number);
}

// The left and top edges belong to the rectangle, the right and bottom ones do not. With displays
// at x 0 to 100 and 100 to 200, a point at x 100 is held by the second alone, so a shared edge
// never matches both.
bool holds(const Rect& r, Point p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

}  // namespace

// Throws when the window is gone or has no uncovered part big enough, and otherwise returns the
// place WindowDropCheck::point found. The near point is used only to pick the display to search.
Point MacActuator::liveDropPoint(const ToviCore::ScreenWindow& window, Point near, const std::vector<Rect>& own,
                                 ActContext& context) {
    // Must come before the window reads below, so that the rows show the screen as it is now and
    // not as an earlier step saw it.
    Desktop::invalidateCaches(&context);
    const auto rows = Desktop::windows(&context);
    const bool listed = std::any_of(rows.begin(), rows.end(), [&](const Desktop::WindowRow& r) {
        // An ID of 0 identifies no window, so any listed window of the same process counts as a
        // match.
        return window.windowID == 0 ? r.pid == window.pid : r.id == window.windowID;
    });
    if (!listed) throw ActFailure(windowName(window) + " is no longer on screen; nothing was dropped. Look again");
    const auto displays = Desktop::displays();
    Rect screen{0, 0, 0, 0};
    if (!displays.empty()) {
        // The front display stands in when no display holds the near point. With no displays at
        // all, the rectangle keeps its zero size.
        screen = displays.front();
        for (const auto& d : displays)
            if (holds(d, near)) {
                screen = d;
                break;
            }
    }
    const auto place = WindowDropCheck::point({.windowID = window.windowID,
                                               .pid = window.pid,
                                               .rows = windowRows(&context),
                                               .own = own,
                                               .dock = DockTile::band(dockPrefs(), displays),
                                               .screen = screen,
                                               .screenPID = Desktop::ownPID(),
                                               .displays = displays,
                                               .passThrough = Desktop::passThroughPIDs(rows)});
    if (!place)
        throw ActFailure("no part of " + windowName(window) +
                         " big enough to drop on is uncovered now (other windows or the Dock are over it); nothing "
                         "was dropped");
    return *place;
}

// A given window is judged by WindowDropCheck::refusal alone and the expected one is then ignored.
// With neither given, any end point passes.
void MacActuator::checkDropEnd(Point end, const ToviCore::ScreenWindow* window,
                               const std::optional<WindowRef>& expected, ActContext& context) {
    Desktop::invalidateCaches(&context);
    const auto top = Desktop::liveTop(end, &context);
    const auto nameOf = [&](const Desktop::WindowRow& row) -> std::optional<std::string> {
        if (auto name = PointerWords::localizedName(row.pid)) return name;
        if (!row.owner.empty()) return row.owner;
        return std::nullopt;
    };
    if (window) {
        std::optional<WindowDropCheck::Live> live;
        std::optional<std::string> name;
        if (top) {
            live = WindowDropCheck::Live{.pid = top->pid, .id = top->id};
            name = nameOf(*top);
        }
        // With nothing on top at the end point, live and name are both empty and the refusal is
        // still asked for. An empty answer lets the drop go ahead.
        if (auto refusal = WindowDropCheck::refusal(live, name, dockHit(end).has_value(), *window))
            throw ActFailure(*refusal);
        return;
    }
    if (!expected) return;
    // The process must match, but window numbers are compared only when both are known. Numbers 7
    // and 9 in one process fail, while 0 and 9 pass.
    if (top && top->pid == expected->pid && (top->id == 0 || expected->number == 0 || top->id == expected->number))
        return;
    std::string there = "nothing";
    if (top) {
        // With a companion set, the message does not name the app that is on top.
        const bool companion = context.companionPID || settings().companionPID;
        there = (companion ? std::string("another app") : nameOf(*top).value_or("another app")) + "'s window";
    }
    throw ActFailure("the screen changed since I looked (" + there + " is on top where the drag ends); look again");
}

}  // namespace ToviAct
