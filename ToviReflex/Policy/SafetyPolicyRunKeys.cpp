/*
 * Decides when a key press, a click or typed text could start code, so that the user is asked
 * first. runKeyScope sorts a key combination by the kind of app where it matters, and runKeyAsk
 * weighs that scope against the current app and the focused field. The row and palette checks
 * judge on-screen or typed text through runsCode instead. An empty optional from the ask functions
 * means only that these rules raise no question.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;

using ToviCore::KeyCombo;
using ToviCore::KeyModifier;
using ToviCore::Observation;
using ToviCore::UIElementInfo;
using namespace PolicyText;
using Judged = SafetyPolicy::Judged;

namespace {

bool vbaWindow(const Observation& o) {
    return SafetyPolicy::isOfficeApp(o.app) && SafetyPolicy::isVBAEditorTitle(o.windowTitle);
}

bool runsCode(std::string_view text, const Observation& o) {
    return LabelRules::runsCode(text, SafetyPolicy::isCodeHost(o.app), false, vbaWindow(o));
}

Judged runRowAsk(std::string_view label, const Observation* o) {
    return PolicyJudged::ask(SafetyPolicy::clip(Text::trimmed(label), 6) + " in " + SafetyPolicy::place(o) + "?",
                             "It runs code.", true);
}

}  // namespace

const SafetyPolicy::WordSet& SafetyPolicy::rowRoles() {
    static const WordSet set{"row", "cell", "option", "listitem", "outlinerow", "menuitem"};
    return set;
}

// Each entry is one menu item split into words, so {"find", "next"} stands for Find Next. Paste is
// not listed, since it puts text into the shell.
const SafetyPolicy::WordLists& SafetyPolicy::harmlessTerminalMenuItems() {
    static const WordLists set{{"copy"},          {"find"},       {"find", "next"},  {"find", "previous"},
                               {"select", "all"}, {"new", "tab"}, {"new", "window"}, {"minimize"}};
    return set;
}

// Secure and terminal-like fields are ruled out first, so no later test can exempt them. A browser
// is then judged by its page and field alone and never reaches the plain-app test below.
bool SafetyPolicy::isRunExemptField(const UIElementInfo* e, const Observation* o) {
    if (!e || e->secure || namesTerminalLike(*e)) return false;
    if (o && o->app && ToviCore::KnownBrowsers::isBrowser(*o->app)) {
        if (isWebCodePage(o)) return false;
        if (isSearchLike(*e, o)) return true;
        if (!isTextEntry(*e)) return false;
        if (isComposer(*e)) return true;
        return isWebChatOrMail(o);
    }
    // Outside a browser, an app that is not known to be plain gets no exemption, even for a search
    // field.
    if (!isKnownPlainApp(o)) return false;
    if (isSearchLike(*e, o)) return true;
    if (isTextEntry(*e)) return isComposer(*e) || isChat(o) || isMail(o);
    return false;
}

// Accepts f1 to f20 in lower case, with an optional sign: "f12" and "f+5" pass, while "f0", "f21",
// "f-5" and a bare "f" fail.
bool SafetyPolicy::isFunctionKey(std::string_view key) {
    if (key.size() < 2 || key[0] != 'f') return false;
    std::string_view rest = key.substr(1);
    bool negative = false;
    if (rest[0] == '+' || rest[0] == '-') {
        negative = rest[0] == '-';
        rest.remove_prefix(1);
    }
    // At most three digits are parsed, so value stays at or below 999 and cannot overflow.
    if (rest.empty() || rest.size() > 3) return false;
    int value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return !negative && value >= 1 && value <= 20;
}

// The order of the tests matters: f5 to f9 must be taken before the general function-key test,
// which would narrow them to code hosts.
std::optional<SafetyPolicy::RunKey> SafetyPolicy::runKeyScope(const KeyCombo& combo) {
    std::set<KeyModifier> m(combo.modifiers.begin(), combo.modifiers.end());
    // Without this, fn+return would count as a modified return and fall into the return family
    // below.
    m.erase(KeyModifier::fn);
    const bool cmd = m.count(KeyModifier::cmd) > 0;
    const bool control = m.count(KeyModifier::control) > 0;
    const std::string& k = combo.key;
    if (k == "f5" || k == "f6" || k == "f7" || k == "f8" || k == "f9") return RunKey{RunKeyScope::anyApp};
    if (isFunctionKey(k)) return RunKey{RunKeyScope::codeHost};
    if ((k == "r" || k == "d") && control && !cmd) return RunKey{RunKeyScope::anyApp};
    if (k == "r" && cmd) return RunKey{RunKeyScope::notBrowser};
    // Must follow the two tests above. It ends every other r or d combination, such as plain r or
    // cmd+d.
    if (k == "r" || k == "d") return std::nullopt;
    if (k == "b" && cmd) return RunKey{RunKeyScope::notBrowser};
    if ((k == "u" || k == "i") && cmd) return RunKey{RunKeyScope::codeHost};
    if (k == "s" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift})
        return RunKey{RunKeyScope::codeHost};
    if (k == "k" && m == std::set<KeyModifier>{KeyModifier::cmd}) return RunKey{RunKeyScope::scriptHost};
    if (k == "k" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift})
        return RunKey{RunKeyScope::codeHost};
    // Any remaining modifier counts, shift included. The second value marks the return family,
    // which runKeyAsk lets through in a code host's search field.
    if (k == "return" && !m.empty()) return RunKey{RunKeyScope::anyApp, true};
    if (k == "`" && control && m.count(KeyModifier::shift)) return RunKey{RunKeyScope::codeHost};
    return std::nullopt;
}

std::optional<Judged> SafetyPolicy::runKeyAsk(const KeyCombo& combo, const Observation* o,
                                              const UIElementInfo* focused) {
    const auto scope = runKeyScope(combo);
    if (!scope) return std::nullopt;
    const std::optional<ToviCore::AppInfo> app = o ? o->app : std::nullopt;
    const bool host = isCodeHost(app);
    auto theAsk = [&] {
        const std::string where = place(o);
        return PolicyJudged::ask("Press " + combo.canonical() + " in " + where + "?",
                                 "In " + where + " that key can run, build or debug code.", true);
    };
    // In a code host, cmd+return in a non-secure search field passes without a question, but cmd+b
    // in the same field still asks.
    auto inHost = [&]() -> std::optional<Judged> {
        if (scope->returnFamily && focused && !focused->secure && isSearchLike(*focused, o)) return std::nullopt;
        return theAsk();
    };
    // The codeHost case settles the answer here. The others only rule out apps outside their scope
    // and then share the checks below.
    switch (scope->scope) {
        case RunKeyScope::codeHost:
            return host ? inHost() : std::nullopt;
        case RunKeyScope::scriptHost:
            if (!isScriptHost(app)) return std::nullopt;
            break;
        case RunKeyScope::notBrowser:
            if (app && ToviCore::KnownBrowsers::isBrowser(*app)) return std::nullopt;
            break;
        case RunKeyScope::anyApp:
            break;
    }
    if (host) return inHost();
    // Comes before the exemptions, so f5 in an Office app asks even if that app or field would
    // otherwise be exempt.
    if (isFunctionKey(combo.key) && isOfficeApp(app)) return theAsk();
    if (isKnownPlainApp(o) || isRunExemptField(focused, o)) return std::nullopt;
    return theAsk();
}

// Returns the first label that names running code, so the question can quote the text that
// triggered it. A null hit adds an empty candidate, which is skipped.
std::optional<std::string> SafetyPolicy::runsCodeRow(const UIElementInfo& row, const UIElementInfo* hit,
                                                     const Observation& o) {
    const std::string candidates[] = {row.label, hit ? hit->label : std::string(), effectiveLabel(row, hit, &o)};
    for (const std::string& c : candidates)
        if (!c.empty() && runsCode(c, o)) return c;
    return std::nullopt;
}

std::optional<Judged> SafetyPolicy::runRowClickAsk(const UIElementInfo* target, const Observation* o) {
    if (!target || !o || isKnownPlainApp(o)) return std::nullopt;
    // The clicked element can be a plain text or icon inside a row, so the rows around it are
    // judged too. The target goes in first and its label wins. The pointers refer into the
    // observation and are used only during this call.
    std::vector<const UIElementInfo*> rows;
    if (rowRoles().count(lowerRole(*target))) rows.push_back(target);
    for (const UIElementInfo& e : o->elements)
        if (e.id != target->id && rowRoles().count(lowerRole(e)) && e.frame.w > 0 && e.frame.h > 0 &&
            insideFrame(target->frame, e.frame))
            rows.push_back(&e);
    for (const UIElementInfo* row : rows)
        if (auto label = runsCodeRow(*row, target, *o)) return runRowAsk(*label, o);
    return std::nullopt;
}

// With no typed text, the target is judged as it stands: a row by its labels, a single-line field
// by its current value.
std::optional<Judged> SafetyPolicy::runRowOrPaletteAsk(const UIElementInfo* target, const Observation* o,
                                                       const std::optional<std::string>& typed) {
    static const WordSet singleLineRoles{"textfield", "combobox", "searchfield", "text field"};
    if (!o || !target || target->secure) return std::nullopt;
    const std::string role = lowerRole(*target);
    if (!typed && rowRoles().count(role) && !isKnownPlainApp(o))
        if (auto label = runsCodeRow(*target, nullptr, *o)) return runRowAsk(*label, o);
    if (!singleLineRoles.count(role)) return std::nullopt;
    if (!isCodeHost(o->app) && (isKnownPlainApp(o) || isRunExemptField(target, o))) return std::nullopt;
    std::vector<std::string> texts;
    if (!typed) {
        texts.push_back(target->value);
    } else {
        const auto lines = commandLines(*typed);
        // Typing can complete a command already begun: "run " in the field plus "task" is tested
        // as "run task". Each typed line is then tested alone as well.
        texts.push_back(target->value + (lines.empty() ? std::string() : lines.front()));
        texts.insert(texts.end(), lines.begin(), lines.end());
    }
    auto ask = [&] {
        return PolicyJudged::ask("Run this command in " + place(o) + "?",
                                 "A command palette there runs what it names, and this names a run command.", true);
    };
    for (const std::string& t : texts)
        if (runsCode(t, *o)) return ask();
    // The field's text may name nothing while a listed suggestion does, so the other rows count
    // too. Menu items are left out here, although one that is itself the target is judged above.
    for (const UIElementInfo& e : o->elements) {
        if (e.id == target->id) continue;
        const std::string r = lowerRole(e);
        if (r != "menuitem" && rowRoles().count(r) && runsCodeRow(e, nullptr, *o)) return ask();
    }
    return std::nullopt;
}

// A non-empty app name decides alone, even when it matches nothing. The observed app is consulted
// only when no name is given.
bool SafetyPolicy::isTerminalMenu(const std::optional<std::string>& appName, const Observation* o) {
    if (appName && !appName->empty()) {
        const std::string name = Text::lowercased(*appName);
        return terminalNames().count(name) || terminalBundles().count(name);
    }
    return o && o->app && isTerminalApp(o->app);
}

Judged SafetyPolicy::terminalMenuAsk(std::string_view item, const Observation* o) {
    return PolicyJudged::ask("Choose " + clip(item, 4) + " in " + place(o) + "?",
                             "A terminal's menu items can type into or run commands in its shells.", true);
}

}  // namespace ToviReflex
