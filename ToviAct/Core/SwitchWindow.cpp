/*
 * Brings one chosen window to the front and reports success only after seeing it there. run
 * collects the app's windows as candidates, WindowMatch::pick finds the one meant, and a floating
 * window takes its own path. Other windows are unminimised if needed, raised, and raised again if
 * the app had to be activated. Both paths then poll the host until the window shows on top.
 * Cancellation is checked between steps and ends with the stopped message.
 */
#include "ToviAct/Core/SwitchWindow.h"

#include <algorithm>
#include <cmath>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Core/Wording.h"
#include "ToviCore/Support/AssistantName.h"

namespace ToviAct {

using ElementWindowCheck::Row;
using ToviCore::Rect;

namespace {

// The backward search stops at `begin`, so a text of blanks alone comes out empty.
std::string trimmed(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    auto begin = std::find_if_not(text.begin(), text.end(), blank);
    auto end = std::find_if_not(text.rbegin(), std::string::const_reverse_iterator(begin), blank).base();
    return std::string(begin, end);
}

}  // namespace

namespace WindowMatch {

// Each edge value may differ by up to 4: x at 100 and 104 agree, 100 and 105 do not.
bool samePlace(const Rect& a, const Rect& b) {
    return std::abs(a.x - b.x) <= 4 && std::abs(a.y - b.y) <= 4 && std::abs(a.w - b.w) <= 4 && std::abs(a.h - b.h) <= 4;
}

// Tries the surest evidence first: the window's ID, then for a floating window its place alone,
// then title with place, then title alone. Apart from the ID, evidence counts only if exactly one
// candidate fits, so doubt gives none rather than a wrong window.
std::optional<std::size_t> pick(const ToviCore::ScreenWindow& window, const std::vector<Candidate>& among) {
    const auto atPlace = [&](const Candidate& c) { return c.frame && samePlace(*c.frame, window.frame); };
    if (window.windowID != 0)
        for (std::size_t i = 0; i < among.size(); ++i)
            if (among[i].windowID == window.windowID) return i;
    if (window.floating) {
        std::vector<std::size_t> placed;
        for (std::size_t i = 0; i < among.size(); ++i)
            if (atPlace(among[i])) placed.push_back(i);
        if (placed.size() == 1) return placed.front();
    }
    const std::string title = trimmed(window.title);
    std::vector<std::size_t> titled, placed;
    for (std::size_t i = 0; i < among.size(); ++i) {
        // The ID search has already failed, so a candidate with an ID of its own is a different
        // window, even under the same title.
        if (window.windowID != 0 && among[i].windowID) continue;
        if (trimmed(among[i].title) != title) continue;
        titled.push_back(i);
        if (atPlace(among[i])) placed.push_back(i);
    }
    if (placed.size() == 1) return placed.front();
    // An empty title proves nothing by itself; such a window needs its place to agree as well.
    if (!title.empty() && titled.size() == 1) return titled.front();
    return std::nullopt;
}

// Takes the first normal row of the app, so the rows must be listed front to back.
std::optional<std::uint32_t> frontWindowID(std::int32_t pid, const std::vector<Row>& rows) {
    for (const auto& row : rows)
        if (row.pid == pid && row.isNormal()) return row.id;
    return std::nullopt;
}

}  // namespace WindowMatch

namespace SwitchWindowCore {

std::string displayName(const ToviCore::ScreenWindow& window) {
    if (window.title.empty()) return window.app;
    return window.app + " " + Wording::quoted(window.title, 60);
}

namespace {

const std::string stopped(stoppedMessage);

Outcome floating(const ToviCore::ScreenWindow& window, std::size_t live, const WindowMatch::Candidate& candidate,
                 WindowHost& host, const ToviCore::CancelToken& cancel, const ActClock& time) {
    const std::string name = displayName(window);
    const Rect frame = candidate.frame.value_or(window.frame);
    const ToviCore::Point centre{frame.x + frame.w / 2, frame.y + frame.h / 2};
    const std::uint32_t wanted = candidate.windowID.value_or(static_cast<std::uint32_t>(window.windowID));
    host.raise(live);
    // nudge is called only when the app is not in front already. Its failure does not end the
    // switch: the window may still be on top, and only the message changes.
    const bool forward = host.isFrontmost() || host.nudge();
    if (cancel.isCancelled()) return stopped;
    const bool onTop = poll(300, 10, cancel, time, [&] {
        // The centre must show a window of this app above layer 0 or otherwise off it. The place
        // stands in when the ID does not agree.
        const auto top = host.topAt(centre);
        return top && top->pid == window.pid && top->layer != 0 &&
               (top->id == wanted || WindowMatch::samePlace(top->bounds, frame));
    });
    if (cancel.isCancelled()) return stopped;
    if (!onTop) return "the floating window " + name + " is not on top any more; look again";
    if (forward) return Switched{"switched to " + name, "ax-raise"};
    return Switched{name + " is on top, but " + window.app +
                        " did not come to the front, so its buttons are not listed; click them where the picture "
                        "shows them",
                    "ax-raise"};
}

}  // namespace

Outcome run(const ToviCore::ScreenWindow& window, WindowHost& host, const ToviCore::CancelToken& cancel,
            const ActClock& time) {
    const std::string name = displayName(window);
    std::size_t count = 0;
    const auto error = host.windows(count);
    if (error == ToviPlatform::AXErrors::cannotComplete)
        return window.app + " is not responding, so its windows cannot be switched now; wait, or tell the person";
    if (error == ToviPlatform::AXErrors::apiDisabled)
        return std::string(ToviCore::AssistantName::named(
            "@NAME@ is not allowed to use accessibility; turn on Accessibility for @NAME@ in System Settings"));
    // Other errors count as an app without windows, so pick finds nothing and the message asks for
    // another look.
    if (error != ToviPlatform::AXErrors::success) count = 0;
    std::vector<WindowMatch::Candidate> candidates;
    for (std::size_t i = 0; i < count; ++i) {
        if (cancel.isCancelled()) return stopped;
        // Candidates keep the host's order with none left out, because the index pick returns is
        // passed back to the host.
        candidates.push_back(host.candidate(i));
    }
    const auto chosen = WindowMatch::pick(window, candidates);
    if (!chosen)
        return ToviCore::AssistantName::named("@NAME@ could not find the window ") + name + " of " + window.app +
               " any more; look again";
    if (cancel.isCancelled()) return stopped;
    const auto& candidate = candidates[*chosen];
    // A minimised floating window goes on below, since it must be unminimised before it can be on
    // top.
    if (window.floating && !candidate.minimized) return floating(window, *chosen, candidate, host, cancel, time);

    if (candidate.minimized) host.unminimize(*chosen);
    host.raise(*chosen);
    std::string via = "ax-raise";
    if (!host.isFrontmost()) {
        auto step = host.activate();
        if (!step) {
            if (cancel.isCancelled()) return stopped;
            return window.app + " did not come to the front; try open " + window.app;
        }
        // The first raise happened while the app was behind, so the window is raised again now
        // that the app is active.
        host.raise(*chosen);
        via = *step;
    }

    // The ID read from the candidate comes before the recorded one. With neither, the poll below
    // asks whether the window is the app's main one.
    std::optional<std::uint32_t> wanted = candidate.windowID;
    if (!wanted && window.windowID != 0) wanted = static_cast<std::uint32_t>(window.windowID);
    std::vector<std::uint32_t> others;
    for (const auto& c : candidates)
        if (c.standard && c.windowID && c.windowID != wanted) others.push_back(*c.windowID);
    // The wanted window must come before the app's other standard windows. With 12 wanted and 15
    // among the others, rows 7, 12, 15 succeed because 7 is in neither role, while 15, 12 fail
    // until the order changes.
    const bool inFront = poll(400, 10, cancel, time, [&] {
        if (!host.isFrontmost()) return false;
        if (!wanted) return host.isMain(*chosen);
        for (const auto& row : host.rows()) {
            if (row.id == *wanted) return true;
            if (row.isNormal() && std::find(others.begin(), others.end(), row.id) != others.end()) return false;
        }
        return false;
    });
    // Checked before the result, so a cancelled wait is not reported as a window that failed to
    // come forward.
    if (cancel.isCancelled()) return stopped;
    if (!inFront) return window.app + " came forward but the window " + name + " did not come to the front; look again";
    return Switched{"switched to " + name + (candidate.minimized ? " (it was minimised)" : ""), via};
}

}  // namespace SwitchWindowCore

}  // namespace ToviAct
