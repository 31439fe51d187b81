/*
 * Answers yes-or-no questions about what lies under a pointer position and whether a press took
 * effect, using only readings the caller has already made. Missing readings are handled explicitly
 * in each answer, so a caller can tell lack of evidence from a real mismatch where that matters.
 */
#include "ToviAct/Core/PlaceChecks.h"

#include <algorithm>

#include "ToviAct/Core/ClickLadder.h"
#include "ToviAct/Core/Wording.h"

namespace ToviAct {

namespace PlaceCheck {

const std::set<std::string>& containers() {
    static const std::set<std::string> roles = [] {
        auto all = ClickLadder::stopRoles();
        all.insert({"AXGroup", "AXUnknown", "AXList"});
        return all;
    }();
    return roles;
}

namespace {
bool anyMeant(const std::vector<Link>& chain) {
    return std::any_of(chain.begin(), chain.end(), [](const Link& l) { return l.meant; });
}
}  // namespace

// An unknown chain and an empty one both give false, so false means "not confirmed", not
// "somewhere else".
bool confirms(const std::optional<std::vector<Link>>& chain) { return chain && anyMeant(*chain); }

bool elsewhere(const std::string& meantRole, const std::vector<Link>& chain) {
    if (chain.empty() || meantRole.empty() || anyMeant(chain)) return false;
    // Only the element hit directly is compared. For a meant "AXButton", an unrelated "AXButton"
    // in front counts as elsewhere, but an "AXStaticText" does not; a shared container role proves
    // nothing.
    return chain.front().role == meantRole && !containers().count(meantRole);
}

std::string message(std::string_view what, std::string_view other, bool drag) {
    const std::string shown = other.empty() ? std::string("something else") : Wording::quoted(other, 60);
    const std::string_view advice =
        drag ? "do it with presses by id instead: press the thing, then press where it goes" : "press it by id instead";
    return "the app reports " + std::string(what) + " at a place where it shows " + shown +
           ", so the pointer would act on that instead; " + std::string(advice);
}

}  // namespace PlaceCheck

namespace PressVerdict {
PressCheck verdict(std::optional<bool> before, std::optional<bool> now) {
    if (!before || !now) return PressCheck::unknown;
    return *before == *now ? PressCheck::unchanged : PressCheck::changed;
}
}  // namespace PressVerdict

namespace PointTopCheck {

bool unchanged(const std::optional<WindowRef>& resolved, const std::optional<WindowRef>& live) {
    // When just one of the two windows is missing, that counts as a change.
    if (!resolved || !live) return !resolved && !live;
    // With equal pids, numbers 0 and 77 agree, while 12 and 77 do not.
    return resolved->pid == live->pid &&
           (resolved->number == 0 || live->number == 0 || resolved->number == live->number);
}

bool clickAsIs(std::int32_t target, std::optional<std::int32_t> topPID, std::optional<std::int64_t> topLayer) {
    // Layers compare as unsigned numbers: a negative layer counts as a very high one.
    return topPID && topLayer && *topPID == target && static_cast<std::uint64_t>(*topLayer) > 0;
}

}  // namespace PointTopCheck
}  // namespace ToviAct
