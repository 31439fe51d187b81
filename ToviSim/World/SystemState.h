#pragma once
// The Mac's own settings that the system verbs change and a person can see:
// the display's brightness, what is playing, the screen lock, Do Not
// Disturb and the Trash; and how long each served program runs. A scene
// starts them (Scene::system) and the world keeps them live (World::system).
#include <cstdint>
#include <optional>

#include "ToviPlatform/Desktop/AXTypes.h"
#include <string>
#include <string_view>
#include <vector>

namespace ToviSim {

// How long runs of a served program take, on the clock; the first entry
// whose program and leading arguments match a run counts.
struct ProgramTime {
    std::string program;                 // absolute path
    std::vector<std::string> arguments;  // the run's first arguments (empty: any run)
    double seconds = 0;
    bool operator==(const ProgramTime&) const = default;
};

struct SystemSpec {
    double brightness = 0.75;  // the main display's, 0 to 1; the brightness keys move it by 1/16
    bool mediaPlaying = false;
    std::int64_t track = 0;  // the now-playing position the next and previous keys move (not below 0)
    bool screenLocked = false;
    bool doNotDisturb = false;
    std::vector<std::string> trash;  // the names of the items in the Trash
    std::vector<ProgramTime> programTimes;
    bool operator==(const SystemSpec&) const = default;
};

// What a control mirroring a setting shows (its `mirrors`: "brightness" as
// a percentage, "mediaPlaying" and "doNotDisturb" as 0 or 1); none for
// another name.
[[nodiscard]] std::optional<ToviPlatform::AttributeValue> systemMirrorValue(std::string_view mirrors,
                                                                            const SystemSpec& system);
// The setting takes a mirroring control's new value.
void setSystemMirror(std::string_view mirrors, SystemSpec& system, double value);
// The names of the settings a control may mirror.
inline constexpr std::string_view systemMirrors[] = {"brightness", "mediaPlaying", "doNotDisturb"};

// Media keys (the system's special-key numbers) that change these settings:
// brightness up 2 and down 3, play/pause 16, next 17, previous 18. False
// for any other key.
bool takeSystemMediaKey(SystemSpec& system, int key);

// What a shortcut of the person's switches, read from its name as the
// person wrote it: Do Not Disturb (or DND, or a Focus) on or off; none when
// the name says neither or both.
[[nodiscard]] std::optional<bool> doNotDisturbSwitchOf(std::string_view shortcut);

// How long a run of `program` with `arguments` takes (0: it answers at once).
[[nodiscard]] double programSeconds(const SystemSpec& system, std::string_view program,
                                    const std::vector<std::string>& arguments);

}  // namespace ToviSim
