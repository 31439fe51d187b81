/*
 * Makes the decisions about activation, input target, focus and shortcuts from pids, window rows
 * and names that the caller passes in. The activation log is the one piece of state that lasts
 * between calls: observe has to see a new look before record adds to it, and pids gives the list
 * oldest first, the order choose expects. The two focus checks share one search for an app's top
 * proper window and rely on rows listed front to back.
 */
#include "ToviAct/Core/ActivationRules.h"

#include <algorithm>

#include "ToviCore/Support/RawValue.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAct {

// Ids are expected to grow. With 5 current, seeing 5 or 4 keeps the list and 6 clears it. An
// app-only look hides the list without erasing it: after 0, another 5 brings the same pids back.
void ActivationLog::observe(std::optional<std::uint64_t> id) {
    if (!id) {
        appOnly = false;
        return;
    }
    if (*id == 0) {
        appOnly = true;
        return;
    }
    appOnly = false;
    if (!observationID || *observationID < *id) {
        observationID = *id;
        recorded.clear();
    }
}

void ActivationLog::record(std::int32_t pid) {
    if (appOnly) return;
    // Erasing first keeps each pid once and moves a repeat to the newest place: 7, 9 and then 7
    // again gives 9, 7.
    std::erase(recorded, pid);
    recorded.push_back(pid);
}

std::vector<std::int32_t> ActivationLog::pids() const { return appOnly ? std::vector<std::int32_t>{} : recorded; }

namespace {
constexpr ToviCore::RawTable::Table<ActivationRung, 4> rungWords{{
    {ActivationRung::activate, "activate"},
    {ActivationRung::axFrontmost, "axFrontmost"},
    {ActivationRung::openApplication, "openApplication"},
    {ActivationRung::openCLI, "openCLI"},
}};
}  // namespace

std::string rawValue(ActivationRung rung) { return ToviCore::RawTable::word(rungWords, rung); }

std::optional<ActivationRung> activationRung(std::string_view raw) { return ToviCore::RawTable::find(rungWords, raw); }

namespace ActivationRungs {

// Two rungs share the label "workspace", so a label cannot be turned back into its rung; the words
// of rawValue can.
std::string_view via(ActivationRung rung) {
    switch (rung) {
        case ActivationRung::axFrontmost:
            return "ax-frontmost";
        case ActivationRung::openCLI:
            return "open-cli";
        case ActivationRung::activate:
        case ActivationRung::openApplication:
            break;
    }
    return "workspace";
}

// Just the first two rungs trade places; the two that open the app stay last, in the same order.
std::vector<ActivationRung> order(bool toviActive) {
    if (toviActive)
        return {ActivationRung::activate, ActivationRung::axFrontmost, ActivationRung::openApplication,
                ActivationRung::openCLI};
    return {ActivationRung::axFrontmost, ActivationRung::activate, ActivationRung::openApplication,
            ActivationRung::openCLI};
}

}  // namespace ActivationRungs

namespace AsIsActivation {
// An empty optional never equals a plain pid, so an unknown front app or focus counts as not
// having come forward.
bool cameForward(std::int32_t owner, std::optional<std::int32_t> frontmost, std::optional<std::int32_t> focused) {
    return frontmost == owner || focused == owner;
}
}  // namespace AsIsActivation

namespace InputTarget {

// Empty means that no target can be named. Example with own pid 1, a look at 10, 20 activated
// since, all alive, 30 in front and no focused app: the input goes to 20, and 30 is to be brought
// back because neither the look nor the log knows it.
std::optional<Decision> choose(std::optional<std::int32_t> observationPID,
                               const std::vector<std::int32_t>& activatedSince, std::optional<std::int32_t> frontmost,
                               std::optional<std::int32_t> focusedApp, std::int32_t ownPID,
                               const std::function<bool(std::int32_t)>& alive) {
    std::vector<std::int32_t> candidates;
    for (const auto pid : activatedSince)
        if (pid != ownPID && alive(pid)) candidates.push_back(pid);
    // The looked-at app stays known even when a later activation outranks it as target, so finding
    // it in front does not count as foreign.
    const bool lookCounts = observationPID && *observationPID != ownPID && alive(*observationPID);
    std::set<std::int32_t> known(candidates.begin(), candidates.end());
    if (lookCounts) known.insert(*observationPID);
    // Without a look there is no target, even if live apps were activated.
    if (!observationPID) return std::nullopt;
    std::int32_t last = 0;
    // The newest live activation wins over the looked-at app, which is used when no activation is
    // left.
    if (!candidates.empty())
        last = candidates.back();
    else if (lookCounts)
        last = *observationPID;
    else
        return std::nullopt;
    // Focus that is unknown, in the front app or in the program itself says nothing about a panel,
    // so the last activated app takes the input.
    if (!focusedApp || focusedApp == frontmost || *focusedApp == ownPID) {
        const bool bringBack = frontmost && *frontmost != ownPID && *frontmost != last && !known.count(*frontmost);
        return Decision{.pid = last, .bringBack = bringBack, .viaPanel = false};
    }
    // Here the focus is in an app that is not the front one. It is accepted if known: in the
    // example above, focus in 10 gives 10 by its panel, while focus in 40 gives no decision.
    if (known.count(*focusedApp)) return Decision{.pid = *focusedApp, .bringBack = false, .viaPanel = true};
    return std::nullopt;
}

}  // namespace InputTarget

namespace FocusAgreement {

namespace {
// The index of the pid's first proper window.
std::optional<std::size_t> topProper(std::int32_t pid, const std::vector<ElementWindowCheck::Row>& rows) {
    // Rows run front to back, so the first match is the topmost.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].pid == pid && rows[i].isNormal()) return i;
    return std::nullopt;
}
}  // namespace

// A smaller index is further in front. With the focused window at 1, a top proper window at 2
// agrees and one at 0 does not. A focused window absent from the rows gives false; a pid without a
// proper window gives true.
std::optional<bool> agrees(std::optional<std::uint32_t> focusedID, std::int32_t pid,
                           const std::vector<ElementWindowCheck::Row>& rows) {
    if (!focusedID) return std::nullopt;
    std::optional<std::size_t> focused;
    for (std::size_t i = 0; i < rows.size() && !focused; ++i)
        if (rows[i].id == *focusedID) focused = i;
    if (!focused) return false;
    const auto top = topProper(pid, rows);
    return !top || *top >= *focused;
}

// A missing axWindowStatus or axTopRow fails the look, since nothing then proves the match; a
// missing axFocusNotTop is accepted.
bool lookStillHolds(const ToviCore::Observation* observation, std::int32_t pid,
                    const std::vector<ElementWindowCheck::Row>& rows) {
    if (!observation || !observation->app || observation->app->pid != pid) return false;
    const auto& timings = observation->timings;
    const auto status = timings.find("axWindowStatus");
    if (status == timings.end() || status->second != 0) return false;  // 0: the tree reader matched the windows
    const auto notTop = timings.find("axFocusNotTop");
    if (notTop != timings.end() && notTop->second == 1) return false;
    const auto topRow = timings.find("axTopRow");
    const auto top = topProper(pid, rows);
    return topRow != timings.end() && top && topRow->second == static_cast<double>(rows[*top].id);
}

}  // namespace FocusAgreement

namespace FocusShortcut {

namespace {

// Splits at everything that is neither letter nor number, so on and off are matched as whole
// words: "turn-on focus" yields turn, on, focus, while "python focus" yields no on.
std::vector<std::string> words(const std::string& lowered) {
    std::vector<std::string> out;
    std::string word;
    for (const char32_t c : ToviPlatform::Text::scalars(lowered)) {
        if (ToviPlatform::Text::isLetter(c) || ToviPlatform::Text::isNumber(c)) {
            word += ToviPlatform::Text::fromScalar(c);
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            // A moved-from string has no guaranteed content, so it is emptied before the next word
            // is collected.
            word.clear();
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

}  // namespace

// Names that say both or neither, such as "Focus on/off" or "Toggle Focus", are passed over. For
// on, "Turn On Focus" with 13 characters wins over "Enable Do Not Disturb" with 21.
std::optional<std::string> pick(const std::vector<std::string>& names, bool on) {
    static const std::set<std::string> onWords{"on", "enable", "start", "begin", "activate"};
    static const std::set<std::string> offWords{"off", "disable", "stop", "end", "deactivate"};
    std::optional<std::string> best;
    std::size_t bestLength = 0;
    for (const auto& name : names) {
        const std::string lowered = ToviPlatform::Text::lowercased(name);
        if (!ToviPlatform::Text::contains(lowered, "do not disturb") && !ToviPlatform::Text::contains(lowered, "dnd") &&
            !ToviPlatform::Text::contains(lowered, "focus"))
            continue;
        bool saysOn = false;
        bool saysOff = false;
        for (const auto& word : words(lowered)) {
            saysOn = saysOn || onWords.count(word);
            saysOff = saysOff || offWords.count(word);
        }
        if (!(on ? saysOn && !saysOff : saysOff && !saysOn)) continue;
        const std::size_t length = ToviPlatform::Text::clusterCount(name);
        if (!best || length < bestLength) {
            best = name;
            bestLength = length;
        }
    }
    return best;
}

}  // namespace FocusShortcut

namespace KeyboardHolders {

const std::set<std::string>& agentNames() {
    static const std::set<std::string> names{"securityagent",          "coreauthd",   "coreservicesuiagent",
                                             "usernotificationcenter", "loginwindow", "screensaverengine",
                                             "universalaccessauthwarn"};
    return names;
}

const std::set<std::string>& launcherCombos() {
    static const std::set<std::string> combos{"cmd+space", "option+cmd+space", "option+space", "control+space"};
    return combos;
}

// Either identity is enough; a name that does not match still leaves the bundle identifier to
// decide.
bool isSystemAgent(const std::optional<std::string>& name, const std::optional<std::string>& bundleID) {
    if (name) {
        // Folded the same way as the stored names: "Login Window" becomes loginwindow.
        std::string folded = ToviPlatform::Text::lowercased(*name);
        std::erase(folded, ' ');
        if (agentNames().count(folded)) return true;
    }
    if (!bundleID) return false;
    const std::string id = ToviPlatform::Text::lowercased(*bundleID);
    // The first prefix ends in a dot, so com.apple.securityagent does not match it and needs its
    // own entry in the set below.
    if (id.starts_with("com.apple.security.") || id.starts_with("com.apple.localauthentication")) return true;
    static const std::set<std::string> agents{"com.apple.securityagent",          "com.apple.coreauthd",
                                              "com.apple.coreservicesuiagent",    "com.apple.loginwindow",
                                              "com.apple.screensaver.engine",     "com.apple.usernotificationcenter",
                                              "com.apple.universalaccessauthwarn"};
    return agents.count(id) > 0;
}

}  // namespace KeyboardHolders
}  // namespace ToviAct
