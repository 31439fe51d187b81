// libFuzzer target: any bytes as a terminal's text and as a control's label.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

// The same sanitized text plays every part: terminal contents, control label, typed text and the
// request given to the gate. The single readers of SafetyPolicy come first, with bounds checked on
// what they return. Then a two-element Terminal screen is built from the same text area, and
// assess judges a key press, typing and a click on it. Only the typing verdict is compared with
// another reader, terminalControl; the other two just have to return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ToviReflex::SafetyPolicy;
    const std::string text =
        ToviPlatform::Text::sanitizeUTF8(std::string_view(reinterpret_cast<const char*>(data), size));

    const ToviReflex::TerminalText t = SafetyPolicy::terminalText(text);
    // An empty lines list leaves start with nothing to point at, so it is exempt. otherStarts has
    // no such exemption: with no lines, a single entry there aborts.
    if (!t.lines.empty() && t.start >= t.lines.size()) std::abort();
    for (std::size_t other : t.otherStarts)
        if (other >= t.lines.size()) std::abort();
    (void)t.window();
    ToviCore::UIElementInfo e;
    e.id = 1;
    e.role = "textarea";
    e.label = text;
    e.value = text;
    e.frame = ToviCore::Rect{0, 0, 100, 100};
    const auto readings = SafetyPolicy::promptReadings(&e);
    // There is at least one reading even for empty text, and at most 24 however long the input is.
    if (readings.empty() || readings.size() > 24) std::abort();
    (void)SafetyPolicy::promptLine(e, text);
    (void)SafetyPolicy::readsAsShellPrompt(&e);
    (void)SafetyPolicy::namesTerminalLike(e);

    for (const std::string& word : SafetyPolicy::labelWords(text)) {
        // The empty test must come first, since front() and back() are undefined on an empty
        // string. An apostrophe inside a word, as in "don't", passes.
        if (word.empty() || word.front() == '\'' || word.back() == '\'') std::abort();
    }
    (void)SafetyPolicy::isPowerLabel(text);
    (void)SafetyPolicy::clip(text, 4);
    (void)SafetyPolicy::normalizedOpenTarget(text);
    (void)SafetyPolicy::parsedURL(text);
    (void)SafetyPolicy::isVBAEditorTitle(text);
    (void)SafetyPolicy::titleFolder(text);
    // Unifying must settle in one pass: a second one may not change the text.
    if (SafetyPolicy::unifyLineBreaks(SafetyPolicy::unifyLineBreaks(text)) != SafetyPolicy::unifyLineBreaks(text))
        std::abort();

    // The whole gate over a terminal showing the text, typing the text, and a button labelled with it.
    static const SafetyPolicy policy(ToviReflex::Autonomy::autonomous, std::string(ToviCore::AssistantName::display));
    ToviCore::Observation look;
    look.id = 1;
    look.app = ToviCore::AppInfo{"Terminal", std::string("com.apple.Terminal"), 7};
    look.elements = {e};
    look.elements.push_back(e);
    look.elements[1].id = 2;
    look.elements[1].role = "button";
    // Moved clear of the text area, which spans x from 0 to 100, so the copy does not overlap the
    // element it was made from.
    look.elements[1].frame = ToviCore::Rect{200, 0, 50, 20};
    look.focusedElementID = 1;
    for (const ToviCore::Action& action : {ToviCore::Action(ToviCore::Action::Key{"return", 1}),
                                           ToviCore::Action(ToviCore::Action::Type{text, std::nullopt, false, true}),
                                           ToviCore::Action(ToviCore::Action::Click{ToviCore::Target::element(2)})}) {
        const ToviCore::GateVerdict v = policy.assess(action, &look, text, look.app);
        // If typing is allowed, terminalControl must find nothing in the same text. Its false and
        // true repeat the values in the Type action above; change them together.
        if (v.isAllow() && action.is<ToviCore::Action::Type>() && SafetyPolicy::terminalControl(text, false, true))
            std::abort();
    }
    return 0;
}
