/*
 * Turns loosely typed facts about a control into the plain answers needed to set it. kind sorts
 * the control by its accessibility role, and currentState reduces the value types it knows to one
 * optional Boolean, using parseBool for texts. An empty answer means the state is not known, which
 * shouldPress takes as a reason to press. closeEnough and steps do the arithmetic for numeric
 * controls. The functions share nothing but constant tables.
 */
#include "ToviAct/Core/SetValueLogic.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <utility>

#include "ToviCore/Support/Numbers.h"
#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

namespace {
// Both directions of the conversion read this one table, so a kind and its word cannot drift
// apart.
constexpr ToviCore::RawTable::Table<SetValueKind, 6> kindWords{{
    {SetValueKind::text, "text"},
    {SetValueKind::toggle, "toggle"},
    {SetValueKind::numeric, "numeric"},
    {SetValueKind::choice, "choice"},
    {SetValueKind::disclosure, "disclosure"},
    {SetValueKind::other, "other"},
}};
}  // namespace

std::string rawValue(SetValueKind kind) { return ToviCore::RawTable::word(kindWords, kind); }

std::optional<SetValueKind> setValueKind(std::string_view raw) { return ToviCore::RawTable::find(kindWords, raw); }

namespace SetValueLogic {

SetValueKind kind(const std::string& role, const std::optional<std::string>& subrole) {
    static const std::array<std::pair<SetValueKind, std::set<std::string>>, 5> table{{
        {SetValueKind::text, {"AXTextField", "AXTextArea", "AXSearchField"}},
        {SetValueKind::toggle, {"AXCheckBox", "AXRadioButton", "AXSwitch", "AXToggle"}},
        {SetValueKind::numeric,
         {"AXSlider", "AXStepper", "AXIncrementor", "AXValueIndicator", "AXLevelIndicator", "AXScrollBar"}},
        {SetValueKind::choice, {"AXPopUpButton", "AXComboBox", "AXMenuButton"}},
        {SetValueKind::disclosure, {"AXRow", "AXDisclosureTriangle"}},
    }};
    for (const auto& [k, roles] : table)
        if (roles.count(role)) return k;
    // Reached only for a role outside the table, so a listed role wins over the subrole. Role
    // "AXButton" with subrole "AXSwitch" gives toggle.
    if (subrole == "AXSwitch" || subrole == "AXToggle") return SetValueKind::toggle;
    return SetValueKind::other;
}

std::optional<bool> parseBool(std::string_view text) {
    static const std::set<std::string> yes{"on",     "true",     "1",      "yes",      "checked", "enabled",
                                           "enable", "selected", "expand", "expanded", "open"};
    static const std::set<std::string> no{"off",     "false",      "0",        "no",        "unchecked", "disabled",
                                          "disable", "unselected", "collapse", "collapsed", "close",     "closed"};
    const std::string word =
        ToviPlatform::Text::lowercased(ToviPlatform::Text::trimmed(text, ToviPlatform::Text::CharSet::whitespaces));
    if (yes.count(word)) return true;
    if (no.count(word)) return false;
    return std::nullopt;
}

std::optional<bool> currentState(const std::optional<ToviPlatform::AttributeValue>& value) {
    if (!value) return std::nullopt;
    if (const auto* b = value->as<bool>()) return *b;
    // Any integer but 0 is on, so 2 reads as on here, though the text "2" is neither on nor off.
    if (const auto* i = value->as<std::int64_t>()) return *i != 0;
    // The integer part, held to the range (a value that is not a number reads as 0).
    if (const auto* d = value->as<double>()) return ToviCore::Numbers::saturatedInt64(*d) != 0;
    if (const auto* s = value->as<std::string>()) return parseBool(*s);
    if (const auto* a = value->as<ToviPlatform::AttributedString>()) return parseBool(a->text);
    return std::nullopt;
}

bool shouldPress(std::optional<bool> current, bool wanted) { return !current || *current != wanted; }

bool closeEnough(double got, double wanted, std::optional<double> min, std::optional<double> max) {
    // A range of 0 to 200 allows 1 either way; without a usable range, a wanted 200 allows 2 and a
    // wanted 10 allows 0.5.
    const double tolerance = min && max && *min < *max ? (*max - *min) * 0.005 : std::max(std::abs(wanted) * 0.01, 0.5);
    return std::abs(got - wanted) <= tolerance;
}

std::int64_t steps(double current, double target, double step, std::int64_t cap) {
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0)) return 0;
    const std::int64_t limit = std::max<std::int64_t>(cap, 0);
    // From 2 to 10 by 2 makes 4 steps, held to 3 by a cap of 3. The limit is never negative
    // because std::clamp needs its low bound not above its high one.
    return std::clamp(ToviCore::Numbers::roundedInt64((target - current) / step), -limit, limit);
}

}  // namespace SetValueLogic
}  // namespace ToviAct
