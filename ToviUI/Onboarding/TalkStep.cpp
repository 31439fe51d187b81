/*
 * Builds the tips' wording from the settings and passes the step's two choices, a first request
 * and an autonomy level, to the model's action table. It keeps no state of its own.
 */
#include "ToviUI/Onboarding/TalkStep.h"

#include "ToviPlatform/Text/AssistantName.h"
#include "ToviPlatform/Text/DesktopWords.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviUI::TalkStep {

namespace {
// The fallback has to read well in its sentence, which is why the last tip passes "use the stop
// shortcut" with its verb.
std::string orElse(const std::string& shortcut, std::string_view fallback, ToviPlatform::DesktopKind desktop) {
    return shortcut.empty() ? std::string(fallback) : ToviPlatform::DesktopWords::shortcutShown(shortcut, desktop);
}
}  // namespace

std::array<Tip, 4> tips(const UISettings& settings, ToviPlatform::DesktopKind desktop) {
    using ToviPlatform::AssistantName::named;
    return {{
        {"mic", "Hold " + orElse(settings.talkShortcut, "the talk shortcut", desktop) + " and speak",
         "Or turn on listening and just talk; it stays on."},
        {"text.bubble", named("@NAME@ answers in text"),
         "On the floating bar, and in its window. It reads a reply aloud when you ask."},
        {"keyboard",
         "Press " + orElse(settings.summonShortcut, "the summon shortcut", desktop) + " to type from any app",
         "A small box appears; Return sends."},
        {"stop.circle",
         "Say \u201cstop\u201d, press Esc, or " + orElse(settings.stopShortcut, "use the stop shortcut", desktop),
         "With a question open, press Esc twice to stop."},
    }};
}

bool canSend(std::string_view text) {
    // Line breaks count as text here but not in tryIt(), so "\n" enables the button and still
    // sends nothing.
    const auto first = text.find_first_not_of(" \t");
    return first != std::string_view::npos;
}

bool tryIt(const AppModel& model, std::string_view text) {
    const std::string request = ToviPlatform::Text::trimmed(text);
    if (request.empty()) return false;
    // A copy of the table, so both calls go through the same one even if completing the onboarding
    // replaces it in the model.
    const auto actions = model.actions.get();
    actions.completeOnboarding();
    actions.submit(request);
    return true;
}

void chooseAutonomy(const AppModel& model, UIAutonomy level) {
    // Saving takes the whole settings, so the level is changed on a copy of those in force.
    UISettings copy = model.settings.get();
    copy.autonomy = level;
    model.actions.get().saveSettings(copy);
}

}  // namespace ToviUI::TalkStep
