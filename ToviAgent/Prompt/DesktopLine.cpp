/*
 * Builds the sentence that describes the Linux desktop and, when usable app names are left after
 * cleaning, adds them as one comma-separated list. Names pass through a sorted set, so the order
 * and the repeats in the input do not affect the text.
 */
#include "ToviAgent/Prompt/DesktopLine.h"

#include <set>

#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::Prompt {

std::string thisDesktopLine(const std::vector<std::string>& appNames) {
    std::set<std::string> names;
    for (const auto& name : appNames) {
        // Trimming is repeated after the replacements because they can leave spaces at the ends:
        // "Files (2)" becomes "Files  2 " and is stored as "Files  2".
        auto clean = ToviPlatform::Text::trimmed(ToviCore::ScreenBlock::sanitize(name));
        // One name a slot: nothing that reads as a list of its own.
        for (const char* breaking : {",", "\n", "\r", "(", ")", "\u0085", "\u2028", "\u2029"})
            clean = ToviPlatform::Text::replacingAll(clean, breaking, " ");
        clean = ToviPlatform::Text::trimmed(clean);
        if (!clean.empty()) names.insert(clean);
    }
    std::string apps;
    std::size_t listed = 0;
    for (const auto& name : names) {
        // The test comes before the append, so exactly 30 names are listed without an ellipsis and
        // a 31st turns into ", …".
        if (listed == desktopLineApps) {
            apps += ", …";
            break;
        }
        apps += (listed++ ? ", " : "") + name;
    }
    std::string line =
        "This computer is not a Mac: it is a Linux desktop on X, so there is no AppleScript, Dock, Spotlight or "
        "Shortcuts app, menus are in each window, and apps keep their shortcuts on Control (ctrl+s saves, ctrl+c "
        "copies; cmd is pressed as Control).";
    if (!apps.empty()) line += " Its apps have their own names here: " + apps + ".";
    return line;
}

}  // namespace ToviAgent::Prompt
