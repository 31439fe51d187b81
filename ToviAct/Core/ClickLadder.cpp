/*
 * Decides how a click is delivered: which rungs to try in which order, and which accessibility
 * action, if any, suits an element. The record of the last click steers the order, since repeating
 * a click that had no effect starts above the rung that failed. The functions keep no state; the
 * caller supplies the record and the time.
 */
#include "ToviAct/Core/ClickLadder.h"

#include <algorithm>
#include <cmath>

#include "ToviCore/Support/RawValue.h"

namespace ToviAct {

namespace {
constexpr ToviCore::RawTable::Table<AXPrimary, 4> primaryWords{{
    {AXPrimary::press, "press"},
    {AXPrimary::focus, "focus"},
    {AXPrimary::selectRow, "selectRow"},
    {AXPrimary::pick, "pick"},
}};
}  // namespace

std::string rawValue(AXPrimary primary) { return ToviCore::RawTable::word(primaryWords, primary); }

namespace ClickLadder {

const std::set<std::string>& pressRoles() {
    static const std::set<std::string> roles{
        "AXButton",      "AXLink",       "AXCheckBox",    "AXRadioButton",        "AXTab",           "AXMenuItem",
        "AXMenuBarItem", "AXMenuButton", "AXPopUpButton", "AXDisclosureTriangle", "AXToolbarButton", "AXDockItem",
        "AXSegment",     "AXImage",      "AXIncrementor", "AXColorWell"};
    return roles;
}

const std::set<std::string>& textRoles() {
    static const std::set<std::string> roles{"AXTextField", "AXTextArea", "AXComboBox", "AXSearchField"};
    return roles;
}

const std::set<std::string>& stopRoles() {
    static const std::set<std::string> roles{
        "AXWindow",  "AXApplication", "AXWebArea", "AXScrollArea", "AXSplitGroup", "AXTable",     "AXOutline",
        "AXBrowser", "AXSheet",       "AXDrawer",  "AXMenuBar",    "AXLayoutArea", "AXSystemWide"};
    return roles;
}

const std::set<std::string>& noPressRoles() {
    static const std::set<std::string> roles{"AXGroup", "AXStaticText", "AXCell", "AXUnknown", "AXList", "AXRow"};
    return roles;
}

// A repeat needs an earlier click without effect inside the time window, and then the same key or
// a nearby point. Differing keys do not rule it out, as the distance is still checked.
bool isRepeat(const std::optional<ClickRecord>& last, const std::optional<std::string>& key, ToviCore::Point point,
              double now) {
    if (!last || !last->noEffect) return false;
    // A record later than now is refused as well, so a clock set back does not produce a repeat.
    if (!(last->time <= now && now - last->time <= repeatWindow)) return false;
    if (key && last->key && *key == *last->key) return true;
    return std::hypot(point.x - last->point.x, point.y - last->point.y) <= samePointRadius;
}

// Under background input a repeat after ax gives pid, hid, and a repeat after pid gives hid alone.
std::vector<ClickRung> rungs(InputStyle style, const std::optional<ClickRecord>& last,
                             const std::optional<std::string>& key, ToviCore::Point point, double now) {
    std::vector<ClickRung> plain{ClickRung::ax, ClickRung::hid};
    if (style == InputStyle::background) plain = {ClickRung::ax, ClickRung::pid, ClickRung::hid};
    if (!isRepeat(last, key, point, now)) return plain;
    const auto failed = std::find(plain.begin(), plain.end(), last->rung);
    // A rung the style does not use (pid under reliable input) sits between ax and hid.
    std::vector<ClickRung> above;
    if (failed != plain.end())
        above.assign(failed + 1, plain.end());
    else
        above = {ClickRung::hid};
    // When the last rung itself had no effect nothing is left above it; hid is tried again so that
    // the list is never empty.
    if (above.empty()) above = {ClickRung::hid};
    return above;
}

// The order of the checks settles overlaps: a text field that offers AXPress is focused, and a row
// is selected whatever actions it offers.
std::optional<AXPrimary> axPrimary(const std::string& role, const std::optional<std::string>& subrole,
                                   const std::vector<std::string>& actions) {
    const auto offers = [&](std::string_view action) {
        return std::find(actions.begin(), actions.end(), action) != actions.end();
    };
    if (subrole == "AXSecureTextField") return AXPrimary::focus;
    if (textRoles().count(role)) return AXPrimary::focus;
    if (role == "AXRow") return AXPrimary::selectRow;
    const bool container = noPressRoles().count(role) || stopRoles().count(role);
    // A role in none of the sets may be pressed if it offers AXPress. An AXGroup offering both
    // actions gets pick, an AXWindow offering both gets nothing.
    if (offers("AXPress") && (pressRoles().count(role) || !container)) return AXPrimary::press;
    if (offers("AXPick")) {
        if (stopRoles().count(role)) return std::nullopt;
        return AXPrimary::pick;
    }
    return std::nullopt;
}

}  // namespace ClickLadder
}  // namespace ToviAct
