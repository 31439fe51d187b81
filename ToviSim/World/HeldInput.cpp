// Held keys, as a Mac's keyboard repeats them: a key the person holds down
// sends key downs marked as repeats (field 8) after the initial delay and
// then at the repeat interval of the global preferences InitialKeyRepeat
// and KeyRepeat (in 15 ms ticks), until it is let go or another key goes
// down. Only the person's own keys repeat: a program posting a key down
// sends its repeats itself.
#include <algorithm>

#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviSim/World/World.h"

namespace ToviSim {
namespace {

constexpr std::int64_t tickMillis = 15;
constexpr double defaultInitialTicks = 25, defaultRepeatTicks = 6;

// The modifier keys (Command, Shift, Caps Lock, Option, Control and their right-hand twins, fn).
bool isModifierKey(std::uint16_t code) { return code >= 54 && code <= 63; }

// A global key-repeat preference in milliseconds (at least one tick).
std::int64_t repeatSetting(const std::map<std::string, PlistDict>& preferences, std::string_view key, double ticks) {
    if (auto domain = preferences.find(std::string(PreferencesDomain::global)); domain != preferences.end())
        if (auto value = domain->second.find(key); value != domain->second.end())
            if (auto number = value->second.number()) ticks = *number;
    return std::llround(std::min(std::max(1.0, ticks), 1e6) * static_cast<double>(tickMillis));
}

}  // namespace

void World::personKey(const Event& event) {
    if (event.type == EventType::keyDown) {
        if (event.integerField(EventField::keyboardEventAutorepeat) != 0 || isModifierKey(event.keyCode())) return;
        heldKey = HeldKey{
            .down = event,
            .nextAt = nowMillis() + repeatSetting(preferences, PreferencesKey::initialKeyRepeat, defaultInitialTicks)};
    } else if (event.type == EventType::keyUp && heldKey && heldKey->down.keyCode() == event.keyCode()) {
        heldKey.reset();
    }
}

void World::sessionKey(const Event& event) {
    if (!event.isKeyboard()) return;
    sessionFlags = event.flags;
    if (event.type == EventType::keyDown) sessionKeysDown.insert(event.keyCode());
    if (event.type == EventType::keyUp) sessionKeysDown.erase(event.keyCode());
}

void World::repeatHeldKey(Tx& tx) {
    const std::int64_t now = nowMillis();
    while (heldKey && heldKey->nextAt <= now) {
        const std::int64_t at = heldKey->nextAt;
        heldKey->nextAt = at + repeatSetting(preferences, PreferencesKey::keyRepeat, defaultRepeatTicks);
        Event repeat = heldKey->down;
        repeat.setIntegerField(EventField::keyboardEventAutorepeat, 1);
        repeat.timestamp = static_cast<std::uint64_t>(std::max<std::int64_t>(0, at)) * 1'000'000;
        repeat.location = cursor;
        events.push_back(PostedEvent{repeat, std::nullopt, true, static_cast<double>(at) / 1000});
        routeEvent(tx, repeat, std::nullopt, true);
    }
}

}  // namespace ToviSim
