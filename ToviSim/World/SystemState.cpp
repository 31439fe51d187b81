// The system settings the world keeps, and the keys and shortcuts that
// change them.
#include "ToviSim/World/SystemState.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "ToviPlatform/Text/Text.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

// Moves the settings in a SystemSpec by a control's mirror name or a media key, and looks up what
// a shortcut's name or a program run means. The free functions touch only the spec they are handed
// and send no notices; takeLockChord works on the world's own settings, because it needs the
// keyboard layout and the session notice. Brightness is stored as 0 to 1, and both paths that
// write it here clamp to that range.
constexpr double brightnessStep = 1.0 / 16;

// The words of `text`, lowercased: runs of letters and digits.
std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : Text::lowercased(text)) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += c;
        } else if (!word.empty()) {
            // A moved-from string holds an unspecified value, so it is cleared before the next
            // word is gathered.
            words.push_back(std::move(word));
            word.clear();
        }
    }
    // The last word has no separator after it to push it: "Turn DND-on" gives turn, dnd and, from
    // here, on.
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

}  // namespace

std::optional<AttributeValue> systemMirrorValue(std::string_view mirrors, const SystemSpec& system) {
    // Rounded to a whole percentage: one key step up from 0.75 is 0.8125, which shows as 81.
    if (mirrors == "brightness") return AttributeValue(std::round(system.brightness * 100));
    if (mirrors == "mediaPlaying") return AttributeValue(std::int64_t{system.mediaPlaying ? 1 : 0});
    if (mirrors == "doNotDisturb") return AttributeValue(std::int64_t{system.doNotDisturb ? 1 : 0});
    return std::nullopt;
}

void setSystemMirror(std::string_view mirrors, SystemSpec& system, double value) {
    // The control speaks in percent, so 40 stores 0.4 and 150 is held at 1. A name that matches
    // none of the three changes nothing.
    if (mirrors == "brightness") system.brightness = std::clamp(value / 100, 0.0, 1.0);
    if (mirrors == "mediaPlaying") system.mediaPlaying = value != 0;
    if (mirrors == "doNotDisturb") system.doNotDisturb = value != 0;
}

bool takeSystemMediaKey(SystemSpec& system, int key) {
    switch (key) {
        case 2:
        case 3:
            system.brightness = std::clamp(system.brightness + (key == 2 ? brightnessStep : -brightnessStep), 0.0, 1.0);
            return true;
        case 16:
            system.mediaPlaying = !system.mediaPlaying;
            return true;
        case 17:
            ++system.track;
            return true;
        case 18:
            // Previous at track 0 stays at 0, yet the key still counts as taken.
            system.track = std::max<std::int64_t>(0, system.track - 1);
            return true;
        default:
            return false;
    }
}

std::optional<bool> doNotDisturbSwitchOf(std::string_view shortcut) {
    const auto words = wordsOf(shortcut);
    auto has = [&](std::string_view w) { return std::find(words.begin(), words.end(), w) != words.end(); };
    // Whole words are compared, so "refocus" does not count as "focus".
    bool named = has("dnd") || has("focus");
    // The three words must stand next to each other in this order. Writing the bound as i + 2
    // keeps the unsigned size from wrapping when there are fewer than three words.
    for (std::size_t i = 0; i + 2 < words.size() && !named; ++i)
        named = words[i] == "do" && words[i + 1] == "not" && words[i + 2] == "disturb";
    // The two tests are equal when the name has both words or neither, and then it gives no
    // direction.
    if (!named || has("on") == has("off")) return std::nullopt;
    return has("on");
}

double programSeconds(const SystemSpec& system, std::string_view program, const std::vector<std::string>& arguments) {
    for (const auto& time : system.programTimes) {
        // The size check also keeps std::equal from reading past the end of the run's arguments.
        if (time.program != program || time.arguments.size() > arguments.size()) continue;
        // The first match wins, so an entry with no arguments hides any later entry for the same
        // program.
        if (std::equal(time.arguments.begin(), time.arguments.end(), arguments.begin())) return time.seconds;
    }
    return 0;
}

bool World::takeLockChord(Tx& tx, const Event& event) {
    // Control-Command-Q (the Q where the layout puts it) locks the screen before any app sees it.
    constexpr std::uint64_t chord = EventFlags::control | EventFlags::command;
    constexpr std::uint64_t others = EventFlags::shift | EventFlags::option;
    // Both chord keys must be down and neither Shift nor Option; other flags are ignored.
    if (event.type != EventType::keyDown || (event.flags & chord) != chord || (event.flags & others) != 0) return false;
    // The key is translated without modifiers, so the comparison is with the plain letter.
    if (layout().translate(event.keyCode(), 0).value_or("") != "q") return false;
    // The notice marks the change only; repeating the chord while locked is still taken but
    // announces nothing.
    if (!system.screenLocked) sessionNotice(tx, SessionNotice::screenLocked);
    system.screenLocked = true;
    return true;
}

}  // namespace ToviSim
