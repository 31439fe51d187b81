/*
 * Decides whether typing, pressing a key or pasting would land in code that Xcode may run by
 * itself, a playground or a SwiftUI file with a live preview, and words the question to put first.
 * The evidence comes from one Observation: the app, window title, element labels and visible
 * editor text, plus any text about to be entered. Playgrounds are tested before previews, so a
 * window that fits both gets the playground wording. An empty result means only that these checks
 * raise no question.
 */
#include "ToviPlatform/Text/Regex.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
using ToviCore::KeyCombo;
using ToviCore::KeyModifier;
using ToviCore::Observation;
using ToviCore::UIElementInfo;
using ToviCore::AssistantName::named;
using namespace PolicyText;
using Judged = SafetyPolicy::Judged;

namespace {

// The lookahead refuses a letter or digit after the extension: "Demo.playground" matches,
// "Demo.playgrounds" does not.
const ToviPlatform::Regex& playgroundTitle() {
    static const ToviPlatform::Regex re("\\.playground(?![A-Za-z0-9])", {.caseInsensitive = true});
    return re;
}

// "App.swift" matches but "App.swiftpm" does not, because a letter follows the extension.
const ToviPlatform::Regex& swiftFileTitle() {
    static const ToviPlatform::Regex re("\\.swift(?![A-Za-z0-9_])", {.caseInsensitive = true});
    return re;
}

// Case counts here, unlike in the title patterns. "#Preview {" and ": PreviewProvider" match,
// while "#Previews" and "MyPreviewProvider" fail on the word boundaries.
const ToviPlatform::Regex& previewMarker() {
    static const ToviPlatform::Regex re("#Preview(?![A-Za-z0-9_])|(?<![A-Za-z0-9_])PreviewProvider(?![A-Za-z0-9_])");
    return re;
}

// Covers the import of a single symbol too, so "import struct SwiftUI.Text" matches. "import
// SwiftUICore" does not.
const ToviPlatform::Regex& swiftUIImport() {
    static const ToviPlatform::Regex re(
        "(?<![A-Za-z0-9_])import\\s+(?:(?:typealias|struct|class|enum|protocol|let|var|func)\\s+)?SwiftUI(?![A-Za-z0-9_"
        "])");
    return re;
}

// Not secure, not search-like, and in a code pane or of an unclear role.
bool qualifies(const UIElementInfo& target, const Observation& o) {
    return !target.secure && !SafetyPolicy::isSearchLike(target, &o) &&
           (SafetyPolicy::inCodePane(target, o) || SafetyPolicy::unclearRoles().count(SafetyPolicy::lowerRole(target)));
}

// Dropping fn lets fn+Home compare as Home with no modifiers. As a set, the result also ignores
// the order in which modifiers were listed.
std::set<KeyModifier> withoutFn(const KeyCombo& combo) {
    std::set<KeyModifier> m(combo.modifiers.begin(), combo.modifiers.end());
    m.erase(KeyModifier::fn);
    return m;
}

// A key takes precedence over the paste flag, so the flag matters only when no key is given.
std::string verbPart(bool paste, const std::optional<KeyCombo>& key) {
    if (key) return "Press " + key->canonical() + " in";
    return paste ? "Paste into" : "Type into";
}

bool matchesText(const ToviPlatform::Regex& re, const std::optional<std::string>& text) {
    return text && !text->empty() && re.matches(*text);
}

}  // namespace

// Accepts null and returns false for it, which is why callers can dereference o once this has
// returned true.
bool SafetyPolicy::isXcodePlayground(const Observation* o) {
    return o && o->app && isXcode(o->app) && playgroundTitle().matches(o->windowTitle);
}

// Looks for signs of the canvas in element labels, one element at a time. Two adjacent words from
// the phrase table count in every role that is not skipped; a single word is weaker evidence and
// counts in fewer roles.
bool SafetyPolicy::showsPreviewCanvas(const Observation& o) {
    static const WordSet notCanvas{"menuitem",    "menubaritem", "menu",     "menubutton",     "textfield",
                                   "searchfield", "textarea",    "combobox", "securetextfield"};
    static const WordSet nameRoles{"statictext", "text", "row", "cell", "outline", "table", "list", "link", "image"};
    static const std::vector<std::pair<std::string, std::string>> phrases{
        {"preview", "updating"}, {"preview", "paused"}, {"previews", "paused"}, {"live", "preview"},
        {"pin", "preview"},      {"pinned", "preview"}, {"resume", "preview"},  {"refresh", "preview"},
        {"preview", "crashed"},  {"preview", "canvas"}, {"canvas", "preview"},  {"xcode", "previews"}};
    for (const UIElementInfo& e : o.elements) {
        const std::string role = lowerRole(e);
        if (notCanvas.count(role) || isCodePane(e)) continue;
        const auto words = labelWords(e.label);
        if (words.empty()) continue;
        bool phrase = false;
        for (std::size_t i = 0; i + 1 < words.size() && !phrase; ++i)
            for (const auto& [a, b] : phrases)
                if (words[i] == a && words[i + 1] == b) {
                    phrase = true;
                    break;
                }
        if (phrase) return true;
        // Rows, cells, links and plain text often carry file names, so a row labelled "Preview" is
        // passed over here, though "Preview paused" would already have matched above.
        if (nameRoles.count(role)) continue;
        if (words[0] == "canvas" || words == std::vector<std::string>{"preview"} ||
            words == std::vector<std::string>{"previews"} ||
            (words == std::vector<std::string>{"resume"} && role == Roles::button))
            return true;
    }
    return false;
}

// Gathers the text the markers are searched in: the target's own value first, then editor text
// areas in element order. Values of secure elements are left out, and without a target every
// matching editor pane is taken.
std::string SafetyPolicy::visibleSource(const Observation& o, const UIElementInfo* target) {
    std::vector<std::string> pieces;
    if (target && !target->secure) pieces.push_back(target->value);
    for (const UIElementInfo& e : o.elements) {
        if (lowerRole(e) != Roles::textArea || namesTerminalLike(e) || !isEditorPaneLabel(e.label) || e.secure)
            continue;
        if (target) {
            // The id test keeps the target's value from being added twice. Panes whose frame has
            // no usable size, or does not fit the target's, say nothing about the code being
            // edited.
            if (e.id == target->id || !positive(e.frame) || !positive(target->frame) ||
                !insideFrame(target->frame, e.frame))
                continue;
        }
        pieces.push_back(e.value);
    }
    return ToviPlatform::Text::joined(pieces, "\n");
}

// Needs Xcode in front and, if a target is given, one that could hold code. Then any one sign is
// enough: a visible canvas, a preview marker, or a .swift title together with a SwiftUI import.
// The last two signs may come from the screen or from the typed text.
bool SafetyPolicy::previewSource(const Observation* o, const UIElementInfo* target,
                                 const std::optional<std::string>& typed) {
    if (!o || !o->app || !isXcode(o->app)) return false;
    if (target) {
        if (target->secure || isSearchLike(*target, o)) return false;
        if (!inCodePane(*target, *o) && !unclearRoles().count(lowerRole(*target))) return false;
    }
    if (showsPreviewCanvas(*o)) return true;
    const std::string source = visibleSource(*o, target);
    if ((!source.empty() && previewMarker().matches(source)) || matchesText(previewMarker(), typed)) return true;
    // An import alone is weak evidence, so it counts only when the title names a Swift file.
    if (o->windowTitle.empty() || !swiftFileTitle().matches(o->windowTitle)) return false;
    return (!source.empty() && swiftUIImport().matches(source)) || matchesText(swiftUIImport(), typed);
}

bool SafetyPolicy::liveCodeSource(const Observation* o, const UIElementInfo* target,
                                  const std::optional<std::string>& typed) {
    if (isXcodePlayground(o) && (!target || qualifies(*target, *o))) return true;
    return previewSource(o, target, typed);
}

bool SafetyPolicy::playgroundSource(const Observation* o, const UIElementInfo* target) {
    if (!o || !isXcodePlayground(o)) return false;
    return !target || qualifies(*target, *o);
}

// Says only that a Swift file is being edited, with no sign of a preview required. livePasteAsk
// falls back on it when the clipboard is unknown.
bool SafetyPolicy::xcodeSwiftSource(const Observation* o, const UIElementInfo* target) {
    if (!o || !o->app || !isXcode(o->app)) return false;
    if (o->windowTitle.empty() || !swiftFileTitle().matches(o->windowTitle)) return false;
    return !target || qualifies(*target, *o);
}

// Arrows pass with any modifiers, paging keys and Escape with none but fn, and the listed letters
// with exactly cmd. So cmd+S passes, while cmd+shift+S, shift+Home and a plain "s" do not.
bool SafetyPolicy::playgroundSafeKey(const KeyCombo& combo) {
    static const WordSet arrows{"up", "down", "left", "right"};
    static const WordSet pages{"home", "end", "pageup", "pagedown", "escape"};
    static const WordSet commands{"c", "a", "f", "g", "s", "w"};
    const auto m = withoutFn(combo);
    if (arrows.count(combo.key)) return true;
    if (pages.count(combo.key)) return m.empty();
    if (commands.count(combo.key)) return m == std::set<KeyModifier>{KeyModifier::cmd};
    return false;
}

Judged SafetyPolicy::playgroundAsk(const Observation* o, bool paste, const std::optional<KeyCombo>& key) {
    return PolicyJudged::ask(verbPart(paste, key) + " this playground in " + place(o) + "?",
                             "Xcode can run a playground's code as it is typed (Automatically Run).", true);
}

Judged SafetyPolicy::previewAsk(const Observation* o, bool paste, const std::optional<KeyCombo>& key) {
    return PolicyJudged::ask(verbPart(paste, key) + " a SwiftUI file in " + place(o) + "?",
                             "Its live preview builds and runs this code on this Mac as the file changes.", true);
}

std::optional<Judged> SafetyPolicy::liveCodeAsk(const Observation* o, const UIElementInfo* target, bool paste,
                                                const std::optional<KeyCombo>& key,
                                                const std::optional<std::string>& typed) {
    if (isXcodePlayground(o) && (!target || qualifies(*target, *o))) return playgroundAsk(o, paste, key);
    if (previewSource(o, target, typed)) return previewAsk(o, paste, key);
    return std::nullopt;
}

std::optional<Judged> SafetyPolicy::livePasteAsk(const Observation* o, const UIElementInfo* target) const {
    // An unset hook and a failed read both leave clip empty of a value, and the last check below
    // depends on telling that apart from text that was read.
    const std::optional<std::string> clip = clipboardText ? clipboardText() : std::nullopt;
    if (isXcodePlayground(o) && (!target || qualifies(*target, *o))) return playgroundAsk(o, true, std::nullopt);
    if (previewSource(o, target, clip)) return previewAsk(o, true, std::nullopt);
    // Reached only when the screen shows no preview. With the pasted text unknown, a Swift file is
    // reason enough to ask.
    if (!clip && xcodeSwiftSource(o, target))
        return PolicyJudged::ask(
            "Paste into a Swift file in " + place(o) + "?",
            named("@NAME@ can't read what would be pasted, and a SwiftUI preview builds and runs pasted code."), true);
    return std::nullopt;
}

}  // namespace ToviReflex
