/*
 * Turns a proposed action and the latest look at the screen into a verdict: allow, confirm or
 * deny. Control narrows in steps: assess compares the looked-at app with the front app,
 * assessNamedMenu settles which app a menu belongs to, assessListed splits held keys and drags
 * into simpler acts, and assessOne judges one act. A WaiverLedger travels along and counts the
 * acts already spent on what the user asked for; trial judgings work on copies so that one act is
 * not charged repeatedly. The needsFreshLook methods say separately when the look must be renewed
 * before judging.
 */
#include <cmath>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/OneActPerAsk.h"
#include "ToviReflex/Commands/TextChars.h"
#include "ToviReflex/Policy/NeverBudget.h"
#include "ToviReflex/Evidence/Recipients.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyEvidence.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::AppInfo;
using ToviCore::GateVerdict;
using ToviCore::KeyCombo;
using ToviCore::KeyModifier;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;
using ToviCore::AssistantName::named;
using namespace PolicyText;
using Judged = SafetyPolicy::Judged;

namespace {

const std::string kBudgetReason =
    named("It is too long for @NAME@ to check against the never-list, so check it yourself.");

// Sums across all kinds, which lets mergeInto break a tie between equally severe verdicts in
// favour of the fuller count.
std::int64_t totalUsed(const WaiverLedger& ledger) {
    std::int64_t total = 0;
    for (const auto& [kind, n] : ledger.used) total += n;
    return total;
}

// Keeps the more severe verdict with its ledger; on equal severity the ledger that counted more.
void mergeInto(std::optional<GateVerdict>& kept, WaiverLedger& keptLedger, GateVerdict verdict, WaiverLedger ledger) {
    if (!kept) {
        kept = std::move(verdict);
        keptLedger = std::move(ledger);
        return;
    }
    const int a = SafetyPolicy::severity(*kept);
    const int b = SafetyPolicy::severity(verdict);
    if (b > a) {
        kept = std::move(verdict);
        keptLedger = std::move(ledger);
    } else if (b == a && totalUsed(ledger) > totalUsed(keptLedger)) {
        keptLedger = std::move(ledger);
    }
}

// Tells assessNamedMenu whether a second judging without picture-read elements is needed.
bool hasSeen(const Observation* o) {
    if (!o) return false;
    for (const UIElementInfo& e : o->elements)
        if (e.seen) return true;
    return false;
}

// A missing name and a blank one both become empty, so callers have one case to test.
std::string trimmedName(const std::optional<std::string>& app) { return app ? Text::trimmed(*app) : std::string(); }

}  // namespace

// --- Small readers ----------------------------------------------------------------

Observation SafetyPolicy::bareLook(const AppInfo& app) {
    // A look that knows the app and nothing else. Judging against it shows what can be said about
    // a step when the app's window has not been seen.
    Observation o;
    o.id = 0;
    o.app = app;
    return o;
}

// Covers input that follows keyboard focus, plus a menu with no app named. Clicks are left out
// here, unlike in actsOnFrontApp, so assess does not judge them a second time against the front
// app.
bool SafetyPolicy::goesToFrontApp(const Action& action) {
    if (action.is<Action::Type>() || action.is<Action::Key>() || action.is<Action::HoldKey>()) return true;
    if (const auto* menu = action.as<Action::Menu>()) return !menu->app || menu->app->empty();
    return false;
}

// The wider test, used for deciding on a fresh look. It adds pointer, value and window actions to
// the keyboard ones.
bool SafetyPolicy::actsOnFrontApp(const Action& action) {
    if (action.is<Action::Click>() || action.is<Action::Type>() || action.is<Action::Key>() ||
        action.is<Action::Drag>() || action.is<Action::SetValue>() || action.is<Action::Window>() ||
        action.is<Action::HoldKey>() || action.is<Action::HoldPress>())
        return true;
    // A stroke without points touches nothing, so it does not count as acting on the app.
    if (const auto* stroke = action.as<Action::Stroke>()) return !stroke->points.empty();
    if (const auto* menu = action.as<Action::Menu>()) return !menu->app || menu->app->empty();
    return false;
}

// Uses the strongest identity both sides have: process ID, then bundle ID, then name. Two running
// copies with pids 10 and 11 differ even if their bundle IDs match. Two missing apps are equal;
// one missing app differs from any present one.
bool SafetyPolicy::sameApp(const std::optional<AppInfo>& a, const std::optional<AppInfo>& b) {
    if (!a && !b) return true;
    if (!a || !b) return false;
    if (a->pid > 0 && b->pid > 0) return a->pid == b->pid;
    const std::string ba = Text::lowercased(a->bundleID.value_or(""));
    const std::string bb = Text::lowercased(b->bundleID.value_or(""));
    if (!ba.empty() && !bb.empty()) return ba == bb;
    return Text::lowercased(a->name) == Text::lowercased(b->name);
}

// Reduces rarer actions to forms the rules already cover: a held press becomes one left click, a
// held key one key press, and a stroke a drag from its first point to its last. Points in between
// are not judged, and an empty stroke stays as it is.
Action SafetyPolicy::judgedAs(const Action& action) {
    if (const auto* hold = action.as<Action::HoldPress>())
        return Action::Click{hold->target, ToviCore::MouseButton::left, 1, {}};
    if (const auto* hold = action.as<Action::HoldKey>()) return Action::Key{hold->combo, 1};
    if (const auto* stroke = action.as<Action::Stroke>(); stroke && !stroke->points.empty())
        return Action::Drag{stroke->points.front(), stroke->points.back()};
    return action;
}

// Shortens text for a question. Lines are trimmed, blank ones dropped, and the rest joined with a
// visible return sign so that line breaks can still be seen.
std::string SafetyPolicy::shown(std::string_view text) {
    std::string t = TextChars::replaceAll(unifyLineBreaks(text), kQuotedBreakUTF8, "\n");
    std::vector<std::string> lines;
    for (const std::string& line : split(t, '\n', false)) {
        std::string trimmed = Text::trimmed(line, Text::CharSet::whitespaces);
        if (!trimmed.empty()) lines.push_back(std::move(trimmed));
    }
    const std::string joined = Text::joined(lines, " \u23CE ");
    // The return sign has spaces around it, so it counts as a word. Two lines of 8 words make 17,
    // and the last 16 are shown after an ellipsis. The end is kept, not the start.
    const auto words = split(joined, ' ', false);
    if (words.size() <= 16) return joined;
    return "\u2026" + Text::joined(std::vector<std::string>(words.end() - 16, words.end()), " ");
}

// Picks the text the step would act on, so the user can judge what could not be checked in full.
// It must not quote a secure field, hence the test on the focused element.
std::string SafetyPolicy::budgetQuestion(const Action& action, const Observation* o) const {
    std::string text;
    if (const auto* set = action.as<Action::SetValue>()) {
        text = set->value;
    } else if (const auto* drag = action.as<Action::Drag>()) {
        if (const UIElementInfo* e = element(drag->from, o)) text = e->value.empty() ? e->label : e->value;
    } else if (const auto* type = action.as<Action::Type>()) {
        text = type->text;
    } else {
        if (const UIElementInfo* f = focused(o); f && !f->secure) {
            const TerminalText t = terminalText(f->value);
            // A readable terminal value is joined from its start line. Otherwise the last line
            // stands in for it, if there is one.
            if (t.reading == TerminalText::Reading::readable)
                text = joinLines(t.lines, t.start, false);
            else if (!t.lines.empty())
                text = t.lines.back();
        }
        if (const auto* key = action.as<Action::Key>()) {
            const auto combo = KeyCombo::parse(key->combo);
            // Cmd+V brings in the clipboard, so that text replaces the field's own in the
            // question. The reader may be unset and may return nothing; then the field's text
            // stays.
            if (combo && combo->key == "v" && combo->modifiers.count(KeyModifier::cmd) && clipboardText)
                if (auto clip = clipboardText()) text = *clip;
        }
    }
    const std::string s = shown(text);
    return s.empty() ? "Go ahead with this step?" : "Go ahead with \u00AB" + s + "\u00BB?";
}

// --- Entry ----------------------------------------------------------------------

GateVerdict SafetyPolicy::assess(const Action& action, const Observation* o, const std::string& task) {
    // Passing no front app switches off the comparison with the app in front, so only the given
    // look counts.
    return static_cast<const SafetyPolicy&>(*this).assess(action, o, task, std::nullopt);
}

GateVerdict SafetyPolicy::assessAlone(const Action& action, const Observation* o, const std::string& task) {
    return static_cast<const SafetyPolicy&>(*this).assess(action, o, task, std::nullopt);
}

GateVerdict SafetyPolicy::assess(const Action& action, const Observation* o, const std::string& task,
                                 const std::optional<AppInfo>& front) const {
    // The counts gathered here are dropped on return. A caller that must remember spent acts
    // across steps has to use the overload that takes a ledger.
    WaiverLedger ledger;
    return assess(action, o, task, front, ledger);
}

// Judges against the look first, then, if the front app has changed since, against a bare look at
// the new one. A denial from either side wins.
GateVerdict SafetyPolicy::assess(const Action& action, const Observation* o, const std::string& task,
                                 const std::optional<AppInfo>& front, WaiverLedger& ledger) const {
    GateVerdict v = assessNamedMenu(action, o, task, ledger);
    // The second judging is skipped when there is nothing to compare, when the step does not
    // follow focus, when the apps match, or when the answer is already a denial.
    if (!o || !front || !goesToFrontApp(action) || sameApp(o->app, front) || v.denyReason()) return v;
    const Observation bare = bareLook(*front);
    // A copy, so whatever the second judging counts is not kept.
    WaiverLedger scratch = ledger;
    GateVerdict v2 = assessNamedMenu(action, &bare, task, scratch);
    if (v2.denyReason()) return v2;
    const std::string a = o->app ? clip(o->app->name, 3) : std::string("no app");
    const std::string f = clip(front->name, 3);
    const std::string m = named("@NAME@ last looked at ") + a + ", and this step goes to " + f +
                          ", so it cannot check what the step does there.";
    // Prefers the question raised for the app that will really receive the step. Even when both
    // judgings allow it, the mismatch alone leads to a confirmation.
    const ToviCore::ConfirmRequest* first = v2.confirmRequest() ? v2.confirmRequest() : v.confirmRequest();
    if (!first) return GateVerdict::confirm({"Do this in " + f + "?", m, std::nullopt});
    return GateVerdict::confirm({first->question, first->reason.empty() ? m : first->reason + " " + m, std::nullopt});
}

GateVerdict SafetyPolicy::assessNamedMenu(const Action& action, const Observation* o, const std::string& task,
                                          WaiverLedger& ledger) const {
    // Judged with assessListed, and again without picture-read elements when the look has any.
    auto seenCheck = [&](const Action& step, const Observation* look, WaiverLedger& into) {
        // Both passes start from the same ledger, so one act is not counted twice. countAtLeast
        // then brings the second ledger up to the first, and the more severe verdict is returned.
        WaiverLedger first = into;
        GateVerdict v1 = assessListed(step, look, task, first);
        if (!hasSeen(look)) {
            into = std::move(first);
            return v1;
        }
        WaiverLedger second = into;
        const Observation without = look->withoutSeen();
        // Targets that point at picture-read elements become points, because those elements no
        // longer exist in the reduced look.
        GateVerdict v2 = assessListed(step.withSeenTargetsAsPoints(look), &without, task, second);
        second.countAtLeast(first);
        into = std::move(second);
        return moreSevere(v1, v2);
    };

    const auto* menu = action.as<Action::Menu>();
    const std::string name = menu ? trimmedName(menu->app) : std::string();
    // Other actions, and menus with no app named, need no search for an owner.
    if (!menu || name.empty()) return seenCheck(action, o, ledger);

    // The same menu path without its app, for judging against a look that already stands for that
    // app.
    Action stripped = Action::Menu{menu->path, std::nullopt};
    MenuTargets found = namedMenuTargets(name, o);
    // If the name was not resolved but fits the app in the look, that app joins the candidates as
    // an unresolved match.
    if (!found.resolved && o && o->app && namesApp(name, *o->app)) found.apps.push_back({*o->app, false});
    const bool hadCandidates = !found.apps.empty();
    std::vector<AppInfo> others;
    for (const MenuTarget& c : found.apps) {
        bool isLook = false;
        if (o && o->app) {
            const AppInfo& l = *o->app;
            const std::string cb = Text::lowercased(c.app.bundleID.value_or(""));
            const std::string lb = Text::lowercased(l.bundleID.value_or(""));
            // A resolved candidate is compared by pid, bundle ID, then plain name. An unresolved
            // one skips the pid and falls back on normalized names, since its identity is less
            // certain.
            if (c.resolved) {
                if (c.app.pid > 0 && l.pid > 0)
                    isLook = c.app.pid == l.pid;
                else if (!cb.empty() && !lb.empty())
                    isLook = cb == lb;
                else
                    isLook = Text::lowercased(c.app.name) == Text::lowercased(l.name);
            } else {
                if (!cb.empty() && !lb.empty())
                    isLook = cb == lb;
                else
                    isLook = normalizedAppName(c.app.name, false) == normalizedAppName(l.name, false);
            }
        }
        if (!isLook) others.push_back(c.app);
    }
    // Every candidate is the app already in view, so the full look applies and the app name can be
    // dropped.
    if (hadCandidates && others.empty()) return seenCheck(stripped, o, ledger);

    const bool unknown = !hadCandidates;
    // No candidate at all: a placeholder app built from the name is judged instead, so the menu
    // path is still checked.
    if (unknown) others = {unknownNamedApp(name)};
    // The action as given is judged against the current look first, and this is the judging whose
    // counts reach the caller's ledger.
    GateVerdict v0 = seenCheck(action, o, ledger);
    if (v0.denyReason()) return v0;
    std::optional<GateVerdict> kept;
    // The name may fit several apps, so each is judged on a bare look. A denial ends the loop at
    // once; the first confirmation is kept while later candidates are still tested for a denial.
    for (const AppInfo& target : others) {
        const Observation bare = bareLook(target);
        WaiverLedger copy = ledger;
        GateVerdict v = assessListed(stripped, &bare, task, copy);
        if (v.denyReason()) return v;
        if (!kept && v.confirmRequest()) kept = v;
        if (!kept)
            if (auto ask = unseenWindowAsk(menu->path, target)) kept = *ask;
    }
    if (kept) return *kept;
    if (v0.confirmRequest()) return v0;
    // With full autonomy an unknown app would otherwise pass without a question, so one is asked
    // here. Other modes return the verdict already reached.
    if (unknown && autonomy == Autonomy::autonomous) {
        const std::string item = menu->path.empty() ? std::string() : clip(menu->path.back(), 4);
        const std::string f = clip(name, 3);
        return GateVerdict::confirm(
            {"Choose " + item + " in " + f + "?",
             named("@NAME@ does not know an app called ") + f + ", so it cannot check what this menu item does.",
             std::nullopt});
    }
    return v0;
}

// Expands one action into the acts it may amount to and keeps the most severe verdict, with the
// ledger that belongs to it.
GateVerdict SafetyPolicy::assessListed(const Action& action, const Observation* o, const std::string& task,
                                       WaiverLedger& ledger) const {
    if (const auto* hold = action.as<Action::HoldKey>()) {
        if (auto held = ToviCore::HeldKeys::together(hold->combo)) {
            std::optional<GateVerdict> kept;
            WaiverLedger keptLedger = ledger;
            // Held keys are judged one combination at a time, each as a single press on its own
            // ledger copy. If the hold yields no combination, the step is allowed.
            for (const KeyCombo& combo : held->combos()) {
                WaiverLedger copy = ledger;
                GateVerdict v = assessOne(Action::Key{combo.canonical(), 1}, o, task, copy);
                mergeInto(kept, keptLedger, std::move(v), std::move(copy));
            }
            if (!kept) return GateVerdict::allow();
            ledger = std::move(keptLedger);
            return *kept;
        }
    }
    const Action j = judgedAs(action);
    // A drag can also work as a click, for instance when it barely moves. It is judged as a drag
    // first, then as a left click at each place clickPlaces returns.
    if (const auto* drag = j.as<Action::Drag>()) {
        WaiverLedger l0 = ledger;
        GateVerdict v0 = assessOne(j, o, task, l0);
        std::optional<GateVerdict> kept = v0;
        WaiverLedger keptLedger = l0;
        for (const Target& t : clickPlaces(drag->from, drag->to, o)) {
            // Each click starts from the ledger left by the drag, not from the previous click's,
            // so alternatives do not add up.
            WaiverLedger copy = l0;
            GateVerdict v = assessOne(Action::Click{t, ToviCore::MouseButton::left, 1, {}}, o, task, copy);
            mergeInto(kept, keptLedger, std::move(v), std::move(copy));
        }
        ledger = std::move(keptLedger);
        return *kept;
    }
    return assessOne(j, o, task, ledger);
}

// The order is the rule here: outright denials, then the judgement, then the count of asked-for
// acts, then autonomy, and last the budget. Moving the autonomy step later would wipe out the
// budget question.
GateVerdict SafetyPolicy::assessOne(const Action& action, const Observation* o, const std::string& task,
                                    WaiverLedger& ledger) const {
    NeverBudget budget;
    NeverBudget::Binding bind(budget);
    // Returns before autonomy is considered, so full autonomy cannot lift this denial.
    if (auto sentence = denyReason(action, o)) return GateVerdict::deny(*sentence);
    const TaskIntent intent(task);
    const bool careful = autonomy == Autonomy::careful;
    Judged j = judge(action, o, intent, careful);
    // Counting matters only for an allowed step; one that already asks or denies spends nothing.
    if (j.verdict.isAllow())
        if (auto once = oneActPerAsk(action, o, intent, careful, ledger)) j = *once;
    // Full autonomy turns the verdict into an allow unless the judgement is marked to hold even
    // then.
    if (autonomy == Autonomy::autonomous && !j.evenAutonomous) j.verdict = GateVerdict::allow();
    // If the never-list check ran out of budget or stayed incomplete, an allow proves little, so
    // the user is asked in every mode.
    if ((budget.exhausted || budget.incomplete) && !j.verdict.denyReason())
        return GateVerdict::confirm({budgetQuestion(action, o), kBudgetReason, std::nullopt});
    return j.verdict;
}

// --- Fresh looks ------------------------------------------------------------------

bool SafetyPolicy::needsFreshLook(const Action& action, const Observation* o) { return needsFreshLookFor(action, o); }

// Tests the step against the look, then against a bare look at the front app. Failing both, a step
// on the front app needs a fresh look when that app is not the one last seen.
bool SafetyPolicy::needsFreshLook(const Action& action, const Observation* o,
                                  const std::optional<AppInfo>& front) const {
    if (needsFreshLookFor(action, o)) return true;
    if (!front) return false;
    const Observation bare = bareLook(*front);
    if (needsFreshLookFor(action, &bare)) return true;
    if (!o || !actsOnFrontApp(action)) return false;
    return !sameApp(o->app, front);
}

// True when a step looks like sending and the screen is mail or has a recipient field, so the
// recipients are read again just before the act.
bool SafetyPolicy::recipientsNeedFreshLook(const Action& action, const Observation* observation) {
    if (!observation) return false;
    std::optional<std::string> label;
    if (const auto* click = action.as<Action::Click>()) {
        const auto resolved = resolveClick(click->target, observation);
        if (!resolved.commit) return false;
        label = effectiveLabel(*resolved.commit, resolved.hit ? &*resolved.hit : nullptr, observation);
    } else if (const auto* menu = action.as<Action::Menu>()) {
        label = menu->path.empty() ? std::string() : menu->path.back();
    } else if (const auto* key = action.as<Action::Key>()) {
        const auto combo = ToviCore::KeyCombo::parse(key->combo);
        if (!combo) return false;
        using M = ToviCore::KeyModifier;
        // Return or space counts when a commit control surrounds the focus. Otherwise Return needs
        // Cmd or Control, and D needs exactly Cmd+Shift: an extra modifier stops the match.
        bool sends = false;
        if ((combo->key == "return" || combo->key == "space") && commitAround(focused(observation), observation))
            sends = true;
        else if (combo->key == "return")
            sends = combo->modifiers.count(M::cmd) || combo->modifiers.count(M::control);
        else if (combo->key == "d")
            sends = combo->modifiers == std::set<M>{M::cmd, M::shift};
        if (!sends) return false;
    } else {
        return false;
    }
    // Clicks and menus carry a label and must pass the wording rules. Key presses leave it unset
    // and go straight to the recipient test.
    if (label) {
        // Amounts, prices and "pay slip" are sorted out before the table lookup, so they are not
        // taken for a send label.
        if (LabelRules::amount().matches(*label) || LabelRules::price().matches(*label)) return false;
        const std::vector<std::string> w = labelWords(*label);
        if (w.empty() || w == std::vector<std::string>{"pay", "slip"} || w == std::vector<std::string>{"pay", "slips"})
            return false;
        if (LabelRules::tableKind(w, true) != LabelKind::send) return false;
    }
    if (isMail(observation)) return true;
    for (const UIElementInfo& e : observation->elements)
        if (Recipients::isField(e)) return true;
    return false;
}

// Apart from recipients, a fresh look is asked for when a terminal is involved and the step can
// enter or run text: typing, setting a value, pasting or pressing Return.
bool SafetyPolicy::needsFreshLookFor(const Action& action, const Observation* o) const {
    const Action step = judgedAs(action);
    if (recipientsNeedFreshLook(step, o)) return true;
    const UIElementInfo* focus = focused(o);
    if (terminalTarget(o, focus, std::nullopt) != TerminalTarget::terminal && !hostsTerminal(o ? o->app : std::nullopt))
        return false;
    if (const auto* click = step.as<Action::Click>()) {
        const ClickResolution r = resolveClick(click->target, o);
        // Both the element hit and its commit control are tried, since either may carry the paste
        // label. The hit is passed as context only when the commit control is being read.
        for (const std::optional<UIElementInfo>* e : {&r.hit, &r.commit}) {
            if (!*e) continue;
            const UIElementInfo* hit = r.hit ? &*r.hit : nullptr;
            if (isPasteLabel(effectiveLabel(**e, e == &r.commit ? hit : nullptr, o))) return true;
        }
        return false;
    }
    if (step.is<Action::Type>() || step.is<Action::SetValue>()) return true;
    if (const auto* menu = step.as<Action::Menu>()) return !menu->path.empty() && isPasteLabel(menu->path.back());
    if (const auto* key = step.as<Action::Key>()) {
        const auto combo = KeyCombo::parse(key->combo);
        if (!combo) return false;
        if (combo->key == "return") return true;
        // In a terminal Control+M and Control+J send a carriage return and a line feed, and
        // Control+O also accepts the line in common shells, so these count like Return.
        if (combo->modifiers.count(KeyModifier::control) &&
            (combo->key == "m" || combo->key == "j" || combo->key == "o"))
            return true;
        return combo->key == "v" && combo->modifiers.count(KeyModifier::cmd);
    }
    return false;
}

// Asks about menu items whose effect depends on a window that has not been seen. Empty means the
// path and app raise no such doubt, not that the step is allowed.
std::optional<GateVerdict> SafetyPolicy::unseenWindowAsk(const std::vector<std::string>& path, const AppInfo& app) {
    const std::string name = clip(app.name, 3);
    const std::string item = path.empty() ? std::string() : clip(path.back(), 4);
    if (isXcode(app) && editsText(path))
        return GateVerdict::confirm({"Choose " + item + " in " + name + "?",
                                     named("@NAME@ cannot see ") + name +
                                         "'s window: if it is a playground that runs automatically, or a SwiftUI file "
                                         "with a live preview, this edit can run its code.",
                                     std::nullopt});
    if (isOfficeApp(app) && (editsText(path) || isVBAMenuPath(path)))
        return GateVerdict::confirm({"Choose " + item + " in " + name + "?",
                                     named("@NAME@ cannot see ") + name +
                                         "'s window: if it is the Visual Basic editor, this can change or run a macro.",
                                     std::nullopt});
    return std::nullopt;
}

// Lists where a drag may act as a click. Without a look nothing can be resolved, so the list is
// empty.
std::vector<Target> SafetyPolicy::clickPlaces(const Target& from, const Target& to, const Observation* o) {
    if (!o) return {};
    const ClickResolution a = resolveClick(from, o);
    const ClickResolution b = resolveClick(to, o);
    auto pointOf = [&](const Target& t) -> std::optional<ToviCore::Point> {
        if (const auto* p = t.pointValue()) return *p;
        if (const auto* id = t.elementID())
            if (const UIElementInfo* e = o->element(*id)) return ToviCore::Point{e->frame.midX(), e->frame.midY()};
        return std::nullopt;
    };
    const auto pa = pointOf(from);
    const auto pb = pointOf(to);
    // From (10,10) to (16,18) the distance is 10, within 12, so both ends are judged. From (0,0)
    // to (9,12) it is 15, and the element tests below decide. An element's centre stands for its
    // point.
    if (pa && pb && std::hypot(pa->x - pb->x, pa->y - pb->y) <= 12) return {to, from};
    const std::optional<UIElementInfo>& ea = a.commit ? a.commit : a.hit;
    const std::optional<UIElementInfo>& eb = b.commit ? b.commit : b.hit;
    // Starting and ending on the same control works as a click on it, however far the pointer
    // moved.
    if (ea && eb && ea->id == eb->id) return {to};
    for (const std::optional<UIElementInfo>* e : {&b.hit, &b.commit}) {
        if (!*e) continue;
        const std::string role = lowerRole(**e);
        // Letting go over a menu item chooses it, wherever the drag began.
        if (role == Roles::menuItem || role == Roles::menuBarItem) return {to};
    }
    return {};
}

// --- One act per ask ------------------------------------------------------------------

std::optional<Judged> SafetyPolicy::oneActPerAsk(const Action& action, const Observation* o, const TaskIntent& intent,
                                                 bool careful, WaiverLedger& ledger) const {
    // These actions do not advance the step number, so a wait between a press and its confirmation
    // does not break the follow-through test.
    static const WordSet nonSteps{"wait", "say",    "ask",     "remember", "done",
                                  "read", "camera", "capture", "record",   "rule"};
    // Must come before any count is read, because it ties the ledger to the epoch of the current
    // request.
    ledger.sync(intent.epoch);
    if (!nonSteps.count(action.name())) ++ledger.seq;
    const std::int64_t acts = OneActPerAsk::actCount(action);
    std::vector<WaiverKind> counted;
    for (WaiverKind kind : ToviCore::allCases<WaiverKind>()) {
        auto asked = intent.asks.find(kind);
        if (asked == intent.asks.end() || asked->second <= 0) continue;
        // Judges the step again as if this kind had not been asked for. If that raises a question,
        // the step relies on the user's request and has to be counted; if not, the kind is
        // skipped.
        const Judged without = judge(action, o, intent.without(kind), careful);
        const ToviCore::ConfirmRequest* ask = without.verdict.confirmRequest();
        if (!ask) continue;
        // A plural request sets no number, so there is no limit to enforce.
        if (intent.plural.count(kind)) continue;
        if (kind == WaiverKind::delete_) {
            const UIElementInfo* near = nullptr;
            std::optional<UIElementInfo> resolved;
            if (const auto* click = action.as<Action::Click>()) {
                const ClickResolution r = resolveClick(click->target, o);
                resolved = r.commit ? r.commit : r.hit;
                if (resolved) near = &*resolved;
            } else if (action.is<Action::Type>() || action.is<Action::Key>()) {
                near = focused(o);
            }
            // One delete can remove a whole selection, which the act count would miss. With 3
            // items selected and a singular request, the user is asked about all 3.
            const std::int64_t selected = OneActPerAsk::selectedItems(o, near);
            if (selected > 1)
                return PolicyJudged::ask("Delete the " + std::to_string(selected) + " selected items?",
                                         "You asked for one.", without.evenAutonomous);
        }
        // Confirming the dialog that a counted act opened belongs to that act and is not charged
        // again.
        if (isFollowThrough(kind, action, o, ledger)) continue;
        std::int64_t allowed = asked->second;
        // In mail, sending is limited further to the explicit requests to send.
        if (kind == WaiverKind::send && isMail(o)) allowed = std::min(allowed, intent.explicitSendAsks);
        // Asked for 2, already spent 2, and this step adds 1: after is 3, the excess is 1, and the
        // question says "one more". A negative spent value is treated as 0.
        const std::int64_t after = std::max<std::int64_t>(ledger.spent(kind), 0) + acts;
        if (allowed < after) {
            const std::int64_t excess = after - allowed;
            const std::string more = excess == 1 ? "one more" : OneActPerAsk::numberWord(excess) + " more";
            return PolicyJudged::ask(
                ask->question,
                ask->reason + " You asked for " + OneActPerAsk::numberWord(allowed) + "; this would be " + more + ".",
                without.evenAutonomous);
        }
        // Charging waits until every kind has passed, so a step that ends in a question spends
        // nothing for any kind.
        counted.push_back(kind);
    }
    for (WaiverKind kind : counted) {
        ledger.used[kind] += acts;
        // Remembers the step number and the dialogs open now, so isFollowThrough can recognise one
        // that appears afterwards.
        ledger.lastCounted[kind] = WaiverLedger::Counted{ledger.seq, OneActPerAsk::dialogs(o)};
    }
    return std::nullopt;
}

bool SafetyPolicy::isFollowThrough(WaiverKind kind, const Action& action, const Observation* o,
                                   const WaiverLedger& ledger) {
    auto last = ledger.lastCounted.find(kind);
    // Only the very next step qualifies: an act counted at step 4 can be followed through at step
    // 5, not at step 6.
    if (last == ledger.lastCounted.end() || last->second.seq != ledger.seq - 1 || !o) return false;
    std::optional<UIElementInfo> pressed;
    if (const auto* key = action.as<Action::Key>()) {
        const auto combo = KeyCombo::parse(key->combo);
        // Repeated presses are refused, because a second one could reach something beyond the
        // dialog.
        if (key->times > 1 || !combo || (combo->key != "return" && combo->key != "space")) return false;
        const UIElementInfo* f = focused(o);
        if (!f) return false;
        if (isCommitRole(*f)) {
            const auto r = resolveClick(Target::element(f->id), o);
            pressed = r.commit ? r.commit : std::optional<UIElementInfo>(*f);
        } else if (isTextEntry(*f)) {
            // Return in a text field may submit other content, so it does not pass for a
            // confirmation.
            return false;
        } else {
            // Focus is on neither a button nor a text field, so the press counts only if a commit
            // control can be resolved from it.
            pressed = resolveClick(Target::element(f->id), o).commit;
        }
    } else if (const auto* click = action.as<Action::Click>()) {
        if (click->count > 1) return false;
        const auto r = resolveClick(click->target, o);
        pressed = r.commit ? r.commit : r.hit;
    } else {
        return false;
    }
    if (!pressed) return false;
    // The pressed control must lie inside a dialog of positive size that was not open when the act
    // was counted. A dialog without an ID cannot be compared and is accepted as new.
    for (const UIElementInfo& e : o->elements) {
        if (!OneActPerAsk::dialogRoles().count(lowerRole(e)) || e.frame.w <= 0 || e.frame.h <= 0) continue;
        if (!insideFrame(pressed->frame, e.frame)) continue;
        const auto id = OneActPerAsk::dialogID(e);
        if (!id || !last->second.dialogs.count(*id)) return true;
    }
    return false;
}

}  // namespace ToviReflex
