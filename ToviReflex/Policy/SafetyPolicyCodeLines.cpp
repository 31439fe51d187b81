/*
 * Checks typed text against the never-list together with what the field already holds, because a
 * fragment can complete a refused line that neither part shows alone. nonTerminalNeverReason
 * leads: it tries the AppleScript rules for Script Editor, then decides from the app, the field
 * and the look whether the text can be code, and passes it to codeLineNeverReason. That method
 * joins the typed text to lastLine of the field and tests each reading. An empty optional means
 * that no reason was found; a string is the reason itself.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Screen/ElementRoles.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;

using ToviCore::Observation;
using ToviCore::UIElementInfo;
using namespace PolicyText;

namespace {

bool isScriptEditor(const Observation* o) {
    if (!o || !o->app) return false;
    return Text::lowercased(o->app->bundleID.value_or("")) == "com.apple.scripteditor2" ||
           Text::lowercased(o->app->name) == "script editor";
}

}  // namespace

// An element counts when it is a code pane or lies inside one. Frames without positive size are
// skipped, since containment means nothing for them, and a terminal-like name rules the element
// out first.
bool SafetyPolicy::inCodePane(const UIElementInfo& element, const Observation& observation) {
    if (namesTerminalLike(element)) return false;
    if (isCodePane(element)) return true;
    if (!positive(element.frame)) return false;
    for (const UIElementInfo& e : observation.elements) {
        if (e.id == element.id || !positive(e.frame)) continue;
        if (isCodePane(e) && insideFrame(element.frame, e.frame)) return true;
    }
    return false;
}

// Doubt counts as code: a look with no app, or a code host with no known target, returns true.
// With no look at all the answer is false.
bool SafetyPolicy::codeLikeTarget(const Observation* o, const UIElementInfo* target) {
    if (!o) return false;
    if (!o->app) return true;
    if (!isCodeHost(o->app)) return false;
    if (!target) return true;
    if (inCodePane(*target, *o)) return false;
    const std::string role = lowerRole(*target);
    return role == Roles::textArea || unclearRoles().count(role);
}

// "a\nb" gives "b", and a value ending in a line break gives an empty string. A secure field's
// value is never read here.
std::string SafetyPolicy::lastLine(const UIElementInfo* element) {
    if (!element || element->secure || element->value.empty()) return {};
    const std::string v = unifyLineBreaks(element->value);
    const std::size_t at = v.rfind('\n');
    return at == std::string::npos ? v : v.substr(at + 1);
}

// Tests just the first typed line, since it is the one that merges with text already there. Blank
// existing lines are skipped because they add nothing to the join.
std::optional<std::string> SafetyPolicy::joinedFirstLineNeverReason(std::string_view typed,
                                                                    const std::vector<std::string>& existing) const {
    const std::string unified = unifyLineBreaks(typed);
    const std::string first = unified.substr(0, unified.find('\n'));
    for (const std::string& line : existing) {
        if (Text::trimmed(line, Text::CharSet::whitespaces).empty()) continue;
        for (const std::string& head : joinHeads(line, unified)) {
            std::vector<std::string> candidates{Text::trimmed(head + first, Text::CharSet::whitespaces)};
            // A first line ending in a continuation runs on into the next typed line, so the
            // joined form is tested as a second candidate.
            if (endsInContinuation(first)) {
                const std::string joined = joinContinuations(head + unified);
                candidates.push_back(Text::trimmed(joined.substr(0, joined.find('\n')), Text::CharSet::whitespaces));
            }
            for (const std::string& c : candidates) {
                if (c.empty()) continue;
                // A candidate over the length limit gets the heads check first, and the full check
                // still follows if that finds nothing.
                if (longerThanChecked(c))
                    if (auto r = headsNeverReason(c)) return r;
                if (auto r = fullNeverCheck(c, true)) return r;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> SafetyPolicy::codeLineNeverReason(std::string_view typed,
                                                             const UIElementInfo* prompt) const {
    // Oversized text gets the cheap scan plus the joined first line, instead of every reading in
    // full.
    if (tooLongToCheck(typed)) {
        if (auto r = cheapNeverReason(typed)) return r;
        return joinedFirstLineNeverReason(typed, {lastLine(prompt)});
    }
    const std::string t = unifyLineBreaks(typed);
    const std::string l = lastLine(prompt);
    // The typed text is read alone and, when the field's last line is not blank, after each
    // possible head as well. The first reading with a reason ends the search.
    std::vector<std::string> readings = bothReadings(t);
    if (!Text::trimmed(l, Text::CharSet::whitespaces).empty())
        for (const std::string& head : joinHeads(l, t))
            for (std::string& r : bothReadings(head + t)) readings.push_back(std::move(r));
    for (const std::string& r : readings)
        if (auto answer = memoLineCheck(r)) return answer;
    return cheapNeverReason(t);
}

// The script is tried alone, then appended to the field's full value, as a script can span many
// lines. An overlong join is not tried.
std::optional<std::string> SafetyPolicy::scriptEditorNeverReason(std::string_view typed,
                                                                 const UIElementInfo* prompt) const {
    const std::string self = Text::lowercased(assistantName);
    if (auto r = AppleScriptRisk::scriptDeny(typed, self)) return r;
    if (prompt && !prompt->secure && !prompt->value.empty()) {
        const std::string joined = prompt->value + std::string(typed);
        if (!tooLongToCheck(joined)) return AppleScriptRisk::scriptDeny(joined, self);
    }
    return std::nullopt;
}

// The runs flag opens the ordinary code-host route. The playground and preview routes ignore it,
// because there an edit alone can run code.
std::optional<std::string> SafetyPolicy::nonTerminalNeverReason(std::string_view typed, bool runs,
                                                                const UIElementInfo* prompt,
                                                                const Observation* o) const {
    if (isScriptEditor(o))
        if (auto r = scriptEditorNeverReason(typed, prompt)) return r;
    bool check = false;
    if (runs && o && o->app && isCodeHost(o->app)) {
        if (!prompt) {
            check = true;
        } else {
            const std::string role = lowerRole(*prompt);
            if ((role == Roles::textArea || unclearRoles().count(role)) && !inCodePane(*prompt, *o)) check = true;
        }
    } else if (runs && o && !o->app) {
        // With no app known, text that runs is checked rather than assumed to be prose.
        check = true;
    }
    if (!check) {
        if (!o) return std::nullopt;
        if (isXcodePlayground(o)) {
            if (!prompt) {
                check = true;
            } else if (!prompt->secure && !isSearchLike(*prompt, o) &&
                       (inCodePane(*prompt, *o) || unclearRoles().count(lowerRole(*prompt)))) {
                check = true;
            }
        }
        if (!check) {
            // Last chance to find a reason for checking: unless the look is a preview source, the
            // text is left alone.
            if (!previewSource(o, prompt, std::string(typed))) return std::nullopt;
            check = true;
        }
    }
    return codeLineNeverReason(typed, prompt);
}

}  // namespace ToviReflex
