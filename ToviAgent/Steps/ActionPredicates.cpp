// Which actions can change something, and whether an earlier refusal applies to a new target.
#include "ToviAgent/Steps/ActionPredicates.h"

#include <algorithm>
#include <array>
#include <set>

#include "ToviAgent/Requests/WindowNotes.h"
#include "ToviAgent/Requests/WindowSwitch.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ActionPredicates {

namespace {

// Keys that move the focus or the view without changing anything.
bool movesOnly(std::string combo) {
    // Compared as whole combos after the clean-up below, so "Shift + Tab" is found as "shift+tab".
    // A combo that is not listed, such as an arrow with another modifier, counts as a change.
    static constexpr std::array<std::string_view, 12> combos = {
        "up", "down", "left", "right", "pageup", "pagedown", "home", "end", "tab", "shift+tab", "space", "escape"};
    combo = ToviPlatform::Text::lowercased(combo);
    std::erase(combo, ' ');
    return std::find(combos.begin(), combos.end(), combo) != combos.end();
}

}  // namespace

bool changesSomething(const ToviCore::Action& action) {
    using A = ToviCore::Action;
    if (const auto* key = action.as<A::Key>()) return !movesOnly(key->combo);
    if (const auto* app = action.as<A::App>()) return app->verb != ToviCore::AppVerb::activate;
    if (const auto* window = action.as<A::Window>()) return window->verb == ToviCore::WindowVerb::close;
    // The list names the harmless actions, so a kind of action that is missing from it counts as
    // changing something. Add a new kind here only if it leaves nothing behind.
    return !(action.is<A::Hover>() || action.is<A::Scroll>() || action.is<A::Open>() || action.is<A::SwitchWindow>() ||
             action.is<A::Read>() || action.is<A::Wait>() || action.is<A::Say>() || action.is<A::Ask>() ||
             action.is<A::Remember>() || action.is<A::Done>() || action.is<A::Watch>() || action.is<A::Camera>());
}

bool windowOfRefusedApp(std::string_view key, const std::optional<std::string>& refused) {
    if (!refused || !refused->starts_with("app:") || !key.starts_with("window:")) return false;
    const std::string_view rest = key.substr(7);
    // With "window:Mail|Inbox" this gives "Mail", which matches a refused "app:Mail". Without a
    // bar, the whole rest is taken as the app. An empty app name matches nothing.
    const std::string_view app = rest.substr(0, rest.find('|'));
    return !app.empty() && app == std::string_view(*refused).substr(4);
}

bool personNamed(std::string_view key, std::string_view text) {
    const auto said = WindowNotes::words(text);
    const std::set<std::string> words(said.begin(), said.end());
    std::string_view name;
    if (key.starts_with("app:")) {
        name = key.substr(4);
    } else {
        // For a window key these general words are enough, whichever window it is; for an app key
        // they are not looked at.
        for (const char* general : {"window", "windows", "tab", "tabs"})
            if (words.contains(general)) return true;
        // The min keeps substr from throwing when the key is shorter than the 7 characters of
        // "window:".
        const std::string_view rest = key.substr(std::min<std::size_t>(7, key.size()));
        name = rest.substr(0, rest.find('|'));
    }
    const auto& makers = WindowSwitch::vendorWords();
    // One word of the name is enough, provided it has at least three characters and is not a
    // maker's name, which could stand for several apps.
    for (const auto& word : WindowNotes::words(name))
        if (ToviPlatform::Text::clusterCount(word) >= 3 && !makers.contains(word) && words.contains(word)) return true;
    return false;
}

}  // namespace ToviAgent::ActionPredicates
