#pragma once
// The sentences and pieces of sentences the pointer verbs share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Support/Numbers.h"
#include "ToviCore/Screen/ScreenGeometry.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Desktop/Desktop.h"

namespace ToviAct::PointerWords {

// An accessibility answer that came late (-25204) still counts as done.
inline constexpr std::string_view busy = " (the app has not finished responding yet)";
inline constexpr std::string_view unconfirmed = " (could not confirm)";
inline constexpr std::string_view screenChanged =
    "the screen changed since I looked (another window is on top there now); look again";

[[nodiscard]] inline std::string noMouse() {
    return ToviCore::AssistantName::named(
        "@NAME@ is not allowed to control the mouse; turn on Accessibility for @NAME@ in System Settings");
}
// The same refusal made before any plan, without the place to look.
[[nodiscard]] inline std::string noMouseYet() {
    return ToviCore::AssistantName::named(
        "@NAME@ is not allowed to control the mouse; turn on Accessibility for @NAME@");
}
// Held input was let go from outside (the agent paused) before the act ended.
[[nodiscard]] inline std::string letGo() {
    return ToviCore::AssistantName::named("let go: @NAME@ was paused in the middle of this; look again");
}
// Modifier names that are not a set of modifiers, joined with plus signs.
[[nodiscard]] inline std::string notModifiers(const std::vector<std::string>& names) {
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : "+") + name;
    return "\u201C" + joined + "\u201D is not a set of modifiers; use cmd, shift, option, control";
}
[[nodiscard]] inline std::string ownBar() {
    return ToviCore::AssistantName::named(
        "that spot is under @NAME@'s own bar; use the element's id, or choose a nearby point");
}
[[nodiscard]] inline std::string noAppAtPoint() {
    return ToviCore::AssistantName::named("@NAME@ could not tell which app is at that point; look again");
}
[[nodiscard]] inline std::string covered(const std::string& name) {
    return "a window of " + name + " covers that point; move it or act on " + name + " instead";
}
// The running app's localized name.
[[nodiscard]] inline std::optional<std::string> localizedName(std::int32_t pid) {
    auto* workspace = ToviPlatform::desktop().workspaceFacility.get();
    const auto app = workspace ? workspace->runningApplication(pid) : std::nullopt;
    return app ? app->localizedName : std::nullopt;
}
// " at x,y", each coordinate cut toward zero.
[[nodiscard]] inline std::string at(ToviCore::Point p) {
    return " at " + ToviCore::Numbers::truncatedText(p.x) + "," + ToviCore::Numbers::truncatedText(p.y);
}

}  // namespace ToviAct::PointerWords
