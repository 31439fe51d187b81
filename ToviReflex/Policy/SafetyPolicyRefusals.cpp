/*
 * Finds the reason an action must be refused outright. denyReason branches on the kind of action
 * and returns a sentence explaining the refusal, or nothing when it has no objection. The refusals
 * cover password fields, quitting the assistant, logging out, links that run code, and text or
 * scripts that would run forbidden commands. Typed and set text both pass through typedTextReason,
 * which works out whether the text lands in a terminal before choosing the check. The first reason
 * found wins, so the order of tests decides which sentence is returned.
 */
#include <algorithm>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Routing/AppNames.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::KeyCombo;
using ToviCore::KeyModifier;
using ToviCore::Observation;
using ToviCore::UIElementInfo;
using ToviCore::AssistantName::named;
using namespace PolicyText;

namespace {

const std::string kPassword =
    named("That is a password field. @NAME@ never types passwords; ask the person to type it.");
constexpr std::string_view kControlKeys =
    "It types control keys (\u2303O, Tab, Escape, Backspace\u2026) into the terminal, so the line that runs cannot be "
    "read. "
    "Press those with key.";

// Walks code points, not bytes, because the byte 0x85 also occurs inside other UTF-8 characters:
// "Å" is C3 85. The range 0x0A to 0x0D takes in line feed, vertical tab, form feed and carriage
// return.
bool holdsLineBreak(std::string_view text) {
    for (char32_t c : Text::scalars(text))
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    return false;
}

}  // namespace

bool SafetyPolicy::isOwnName(std::string_view name) const {
    auto squeezed = [](std::string_view text) {
        std::string n = AppNames::normalize(text);
        n.erase(std::remove(n.begin(), n.end(), ' '), n.end());
        return n;
    };
    const std::string self = squeezed(assistantName);
    // Names that differ only in spacing match. An empty assistant name matches nothing; otherwise
    // an empty argument would count as a match.
    return !self.empty() && squeezed(name) == self;
}

std::string SafetyPolicy::quitSentence() const { return "say \u201Cquit " + assistantName + "\u201D to quit me"; }

std::optional<std::string> SafetyPolicy::neverLinesReason(std::string_view text) const {
    const std::string unified = unifyLineBreaks(text);
    const std::string joined = joinContinuations(unified);
    // Reads the text both with continued lines joined and with them apart, line by line and then
    // whole, since a match may show in just one of these forms. The first answer is returned, so
    // joined lines take precedence.
    std::vector<std::string> texts = commandLines(joined);
    for (std::string& l : commandLines(unified)) texts.push_back(std::move(l));
    texts.push_back(joined);
    texts.push_back(unified);
    for (const std::string& t : texts)
        if (auto answer = memoLineCheck(t)) return answer;
    return std::nullopt;
}

std::optional<std::string> SafetyPolicy::typedTextReason(std::string_view text, bool submit,
                                                         const std::optional<ToviCore::Target>& target,
                                                         const UIElementInfo* given, const Observation* o) const {
    // A line break in the text counts like a submit, since a terminal would run the line at that
    // point.
    const bool runs = submit || holdsLineBreak(text);
    // The caller's element comes first, then the target's, then the focused one; it can still be
    // null when none is found.
    const UIElementInfo* e = given ? given : (target ? element(*target, o) : nullptr);
    if (!e) e = focused(o);
    const std::optional<std::string> title = terminalTitle(o);
    switch (terminalTarget(o, e, target)) {
        case TerminalTarget::terminal:
            // Control keys are refused here only where the app itself is a terminal. Other
            // terminal targets, sure or possible, go straight to the command check.
            if (isTerminalApp(o ? o->app : std::nullopt)) {
                if (terminalControl(text, false, runs)) return std::string(kControlKeys);
                return terminalNeverReason(text, submit, e, title);
            }
            return terminalNeverReason(text, submit, e, title);
        case TerminalTarget::maybeTerminal:
            return terminalNeverReason(text, submit, e, title);
        case TerminalTarget::notTerminal:
            break;
    }
    return nonTerminalNeverReason(text, runs, e, o);
}

std::optional<std::string> SafetyPolicy::denyReason(const Action& action, const Observation* o) const {
    const UIElementInfo* focus = focused(o);
    const bool focusedSecure = focus && focus->secure;

    if (const auto* click = action.as<Action::Click>()) {
        const ClickResolution r = resolveClick(click->target, o);
        // The words may sit on the control or on the element hit, so both are read. "quit"
        // followed by the assistant's name is enough; a bare "quit" counts only when the observed
        // app is the assistant.
        for (const std::optional<UIElementInfo>* e : {&r.commit, &r.hit}) {
            if (!*e) continue;
            const auto words = labelWords((*e)->label);
            if (words.size() >= 2 && words[0] == "quit" &&
                isOwnName(Text::joined(std::vector<std::string>(words.begin() + 1, words.end()), " ")))
                return quitSentence();
            if (words == std::vector<std::string>{"quit"} && o && o->app && isOwnName(o->app->name))
                return quitSentence();
        }
        return std::nullopt;
    }

    if (const auto* type = action.as<Action::Type>()) {
        if (targetsSecure(type->into, o)) return kPassword;
        if (type->into) {
            const ClickResolution r = resolveClick(*type->into, o);
            // A control around the hit is no objection if the hit itself is a text entry.
            if (r.commit && (!r.hit || !isTextEntry(*r.hit)))
                return "That target is a control, not a text field. Use a text field id for typing.";
        }
        const bool runs = type->submit || holdsLineBreak(type->text);
        // Without an observation the destination is unknown, so the text is first judged as if it
        // went to a terminal. Text too long to check in full gets only the cheaper test and
        // returns at once.
        if (!o) {
            if (terminalControl(type->text, true, runs)) return std::string(kControlKeys);
            if (tooLongToCheck(type->text)) return cheapNeverReason(type->text);
            if (auto r = neverLinesReason(type->text)) return r;
        }
        return typedTextReason(type->text, type->submit, type->into, nullptr, o);
    }

    if (const auto* key = action.as<Action::Key>()) {
        const auto combo = KeyCombo::parse(key->combo);
        if (!combo)
            return "I could not read the key combination \u00AB" + key->combo +
                   "\u00BB; use a form like cmd+l or return.";
        const auto& m = combo->modifiers;
        const bool cmd = m.count(KeyModifier::cmd) > 0;
        const bool shift = m.count(KeyModifier::shift) > 0;
        const bool option = m.count(KeyModifier::option) > 0;
        const bool control = m.count(KeyModifier::control) > 0;
        const bool oneCharacter = Text::clusterCount(combo->key) == 1 || combo->key == "space";
        // Shift and option still type characters, so only cmd or control lifts the block: with a
        // secure field focused, option+e is refused and cmd+a passes.
        if (oneCharacter && !cmd && !control && focusedSecure) return kPassword;
        if (combo->key == "q" && cmd && shift && option) return "It logs out at once and loses unsaved work.";
        if (combo->key == "q" && cmd && !shift && o && o->app && isOwnName(o->app->name)) return quitSentence();
        return std::nullopt;
    }

    if (const auto* drag = action.as<Action::Drag>()) {
        if (!o) return std::nullopt;
        const UIElementInfo* drop = element(drag->to, o);
        const TerminalTarget t = terminalTarget(o, drop, drag->to);
        if (t == TerminalTarget::notTerminal) return std::nullopt;
        const UIElementInfo* from = element(drag->from, o);
        if (!from || from->secure) return std::nullopt;
        // Dropping onto a terminal, or a possible one, is judged as typing the dragged element's
        // value, or its label if the value is empty, without a submit.
        const std::string text = from->value.empty() ? from->label : from->value;
        if (text.empty()) return std::nullopt;
        return terminalNeverReason(text, false, drop, terminalTitle(o));
    }

    if (const auto* set = action.as<Action::SetValue>()) {
        const UIElementInfo* e = o ? o->element(set->element) : nullptr;
        if (e && e->secure) return kPassword;
        if (!e) e = focus;
        return typedTextReason(set->value, false, std::nullopt, e, o);
    }

    if (const auto* menu = action.as<Action::Menu>()) {
        if (menu->path.empty()) return std::nullopt;
        const auto words = labelWords(menu->path.back());
        if (words.empty() || words[0] != "quit") return std::nullopt;
        // Four signs can each tie the item to the assistant: the first entry of the path, the app
        // named in the action, the words after "quit", or the observed app.
        if (menu->path.size() >= 2 && isOwnName(menu->path.front())) return quitSentence();
        if (menu->app && isOwnName(*menu->app)) return quitSentence();
        if (words.size() > 1 && isOwnName(Text::joined(std::vector<std::string>(words.begin() + 1, words.end()), " ")))
            return quitSentence();
        if (o && o->app && isOwnName(o->app->name)) return quitSentence();
        return std::nullopt;
    }

    if (const auto* open = action.as<Action::Open>()) {
        // Uses the same normalised target as openVerdict and lower-cases it, so "JavaScript:f()"
        // yields "javascript" before the colon.
        const std::string t = Text::lowercased(normalizedOpenTarget(open->what));
        const auto pieces = split(t, ':', false);
        const std::string first = pieces.empty() ? t : pieces.front();
        if (first == "javascript" || first == "data" || first == "vbscript")
            return named("That link runs code. @NAME@ does not open it.");
        return std::nullopt;
    }

    if (const auto* app = action.as<Action::App>()) {
        // Activating is let through first, so the name tests below apply only to the other verbs.
        if (app->verb == ToviCore::AppVerb::activate) return std::nullopt;
        if (isOwnName(app->name)) return quitSentence();
        if (systemProcesses().count(Text::lowercased(app->name)))
            return "It would log the person out and lose unsaved work.";
        return std::nullopt;
    }

    if (const auto* shell = action.as<Action::Shell>()) {
        const std::string self = Text::lowercased(assistantName);
        const ShellRisk::Reading plain = ShellRisk::normalizeNoting(shell->command, false, false);
        std::optional<std::string> r = ShellRisk::denyReason(plain.text, shell->command, self, 0);
        // A quoted space or line break leaves more than one way to read the command. Each extra
        // reading is tried only when it was noted and no reason has been found so far.
        if (!r && plain.quotedSpace)
            r = ShellRisk::denyReason(ShellRisk::normalizeNoting(shell->command, false, true).text, shell->command,
                                      self, 0);
        if (!r && plain.quotedBreak)
            r = ShellRisk::denyReason(ShellRisk::normalizeNoting(shell->command, true, false).text, shell->command,
                                      self, 0);
        if (r) return r;
        // With a secure field focused, a command that sends keystrokes could type into it, so the
        // word alone is enough to refuse.
        if (focusedSecure && contains(Text::lowercased(shell->command), "keystroke")) return kPassword;
        return std::nullopt;
    }

    if (const auto* script = action.as<Action::AppleScript>()) {
        if (auto r = AppleScriptRisk::scriptDeny(script->source, Text::lowercased(assistantName))) return r;
        if (focusedSecure && contains(Text::lowercased(script->source), "keystroke")) return kPassword;
        return std::nullopt;
    }

    return std::nullopt;
}

}  // namespace ToviReflex
