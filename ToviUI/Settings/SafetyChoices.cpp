/*
 * Supplies the wording and option lists for choosing autonomy, limits, takeover and hidden apps,
 * and edits the hidden-app list. The functions keep no state of their own: a caller passes the
 * current value or list and gets text or options back, or has its own vector changed in place.
 * Texts that contain @NAME@ pass through AssistantName::named before anyone sees them.
 */
#include "ToviUI/Settings/SafetyChoices.h"

#include "ToviPlatform/Text/AssistantName.h"

#include <algorithm>

#include "ToviPlatform/Text/Text.h"

namespace ToviUI::SafetyChoices {

namespace Text = ToviPlatform::Text;

// The autonomy table keeps only a string_view of this string, so it must have static lifetime and
// stay above the table: initialisation within one source file runs from top to bottom.
const std::string reviewCaption =
    ToviPlatform::AssistantName::named("Preview each action before @NAME@ performs it, including instant commands.");

const std::array<AutonomyChoice, 5> autonomy{{
    {UIAutonomy::guide, "Guide", "Show where to go and explain the next step. You do the clicking and typing."},
    {UIAutonomy::review, "Review each step", reviewCaption},
    {UIAutonomy::careful, "Careful", "Asks before anything that sends, deletes, buys or runs commands."},
    {UIAutonomy::balanced, "Balanced",
     "Asks before purchases, sensitive changes, broad sharing, most commands and unrequested sends or deletions."},
    {UIAutonomy::autonomous, "Autonomous", "Can send, delete, buy and run commands without asking."},
}};

namespace {

// Sorting must come before unique, which drops only neighbouring duplicates. With the minute
// choices, a current value of 45 lands between 30 and 60, while 30 leaves the list at its seven
// entries.
std::vector<std::int64_t> withCurrent(std::vector<std::int64_t> options, std::int64_t current) {
    options.push_back(current);
    std::sort(options.begin(), options.end());
    options.erase(std::unique(options.begin(), options.end()), options.end());
    return options;
}

// First letter of each word upper case, the rest lower case.
std::string capitalised(std::string_view text) {
    std::string out;
    bool wordStart = true;
    // Works on clusters rather than bytes, so a letter and its combining marks change case
    // together.
    for (const auto& cluster : Text::clusters(text)) {
        const auto scalars = Text::scalars(cluster);
        const bool blank = !scalars.empty() && Text::isWhiteSpace(scalars.front());
        out += blank ? cluster : wordStart ? Text::uppercased(cluster) : Text::lowercased(cluster);
        wordStart = blank;
    }
    return out;
}

}  // namespace

std::vector<std::int64_t> minuteOptions(std::int64_t current) {
    return withCurrent({1, 5, 15, 30, 60, 120, 240}, current);
}

std::vector<std::int64_t> roundOptions(std::int64_t current) {
    return withCurrent({1, 5, 10, 25, 50, 100, 500, 20000}, current);
}

std::string minuteLabel(std::int64_t minutes) { return std::to_string(minutes) + " min"; }

std::string roundLabel(std::int64_t rounds) {
    // The minus is applied to the unsigned value because negating the smallest int64 would
    // overflow.
    const std::string digits = std::to_string(rounds < 0 ? -static_cast<std::uint64_t>(rounds) : rounds);
    std::string out = rounds < 0 ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left are a multiple of three: for 20000 that
        // is at i = 2, giving 20,000. The i > 0 test keeps 100 from starting with a comma.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string takeoverDetail(UITakeover takeover) {
    return takeover == UITakeover::stop
               ? "Take back control immediately."
               : ToviPlatform::AssistantName::named("Use Esc or the stop shortcut to interrupt @NAME@.");
}

std::string_view takeoverTitle(UITakeover takeover) {
    return takeover == UITakeover::stop ? "Stop the task" : "Keep going";
}

std::string hiddenAppsTitle(const std::vector<std::string>& hiddenApps) {
    return hiddenApps.empty() ? "No apps hidden" : ToviPlatform::AssistantName::named("Excluded from @NAME@");
}

void addHidden(std::vector<std::string>& hiddenApps, const std::vector<std::optional<std::string>>& chosen) {
    for (const auto& id : chosen) {
        // The search also sees entries appended earlier in this loop, so an identifier chosen
        // twice is added once.
        if (!id || std::find(hiddenApps.begin(), hiddenApps.end(), *id) != hiddenApps.end()) continue;
        hiddenApps.push_back(*id);
    }
}

void removeHidden(std::vector<std::string>& hiddenApps, std::string_view bundleID) { std::erase(hiddenApps, bundleID); }

std::string hiddenAppName(std::string_view bundleID, const std::optional<std::string>& displayName) {
    if (displayName) return Text::replacingAll(*displayName, ".app", "");
    const auto parts = Text::components(bundleID, ".");
    // Walks back past empty components, so "com.example.notes." still gives "Notes". An identifier
    // that is empty or only dots falls through and is returned unchanged.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        if (!it->empty()) return capitalised(*it);
    return std::string(bundleID);
}

std::string hiddenAppDetail(std::string_view bundleID, bool installed) {
    return installed ? std::string(bundleID) : "Not installed \u00B7 " + std::string(bundleID);
}

}  // namespace ToviUI::SafetyChoices
