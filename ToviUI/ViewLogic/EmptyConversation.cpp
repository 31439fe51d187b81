/*
 * Builds the sentence on how to ask, chosen by listening mode, and hands out a fixed table of
 * example requests, whose chosen text goes to the router as the composer's prefill.
 */
#include "ToviUI/ViewLogic/EmptyConversation.h"

#include "ToviPlatform/Text/AssistantName.h"

namespace ToviUI {

namespace {
constexpr ExampleRequest examples[] = {
    {.symbol = "safari", .text = "Open Safari and go to wikipedia.org"},
    {.symbol = "magnifyingglass", .text = "Find the PDF I downloaded yesterday"},
    {.symbol = "rectangle.split.2x1", .text = "Put Notes on the left and Safari on the right"},
    {.symbol = "calendar.badge.plus", .text = "Add lunch with Mira on Friday at 1"},
    {.symbol = "moon", .text = "Turn on Do Not Disturb for an hour"},
    {.symbol = "eye", .text = "Describe what is on my screen"},
};
}  // namespace

// The span views a static array, so it stays valid for the whole run and callers may keep it.
std::span<const ExampleRequest> exampleRequests() { return examples; }

std::string invitation(const UISettings& settings, ToviPlatform::DesktopKind desktop) {
    switch (settings.listenMode) {
        case UIListenMode::off: {
            // Without a talk shortcut the hold sentence is left out whole. Its own leading space
            // and the one before @NAME@ keep the sentences apart in both cases.
            const std::string hold =
                settings.talkShortcut.empty()
                    ? ""
                    : " Hold " + ToviPlatform::DesktopWords::shortcutShown(settings.talkShortcut, desktop) +
                          " to talk.";
            return "Type a request below." + hold +
                   ToviPlatform::AssistantName::named(" @NAME@ works in your other apps while you watch.");
        }
        case UIListenMode::continuous:
            return ToviPlatform::AssistantName::named(
                "Just say it, or type below. @NAME@ works in your other apps while you watch.");
        case UIListenMode::wakeWord:
            return "Say “" + settings.wakeWord + "” and then what you want, or type below.";
    }
    // Reached only by a value outside the three modes, since each case returns.
    return "";
}

void chooseExample(ToviRouter& router, std::string_view text) {
    router.composerPrefill.set(std::string(text));
    router.focusComposer();
}

}  // namespace ToviUI
