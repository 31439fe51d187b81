/*
 * Judges one planned step and returns either permission or a question to put to the user first.
 * SafetyPolicy::judge gathers the screen look, the user's intent and the focused element into a
 * StepJudge, then std::visit picks the call operator for the action's case. The operators run from
 * the most specific danger to the most general, and the first check that returns a judgement ends
 * the matter, so the order of checks is part of the policy. Much of the work is telling whether
 * text, keys, pastes or drops could reach a terminal, a password field or live-running code.
 * Autonomous mode adds questions for terminals and unseen screens, and careful mode ignores intent
 * that would otherwise excuse a step.
 */
#include <type_traits>
#include <variant>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviCore/Actions/KeyCombo.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Evidence/Recipients.h"
#include "ToviReflex/Policy/AppTarget.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyEvidence.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::KeyCombo;
using ToviCore::KeyModifier;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;
using ToviCore::AssistantName::named;
using namespace PolicyText;
using PolicyJudged::allow;
using PolicyJudged::ask;
using Judged = SafetyPolicy::Judged;
using TT = SafetyPolicy::TerminalTarget;

namespace {

Judged unseen() {
    return ask("Do this without seeing the screen?", named("@NAME@ has no picture of what this lands on."), false);
}

// Looks past "\n" because other characters break lines too: the range 0x0A to 0x0D takes in line
// feed, vertical tab, form feed and carriage return, and the rest are next line, line separator
// and paragraph separator. Callers use it to tell text that may run or send a line from text that
// merely sits in a field.
bool holdsLineBreak(std::string_view text) {
    for (char32_t c : Text::scalars(text))
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    return false;
}

// Drops fn so that the exact comparisons in the key judgement, such as "Command and Shift and
// nothing else", still hold when fn is part of the combination.
std::set<KeyModifier> modsOf(const KeyCombo& combo) {
    std::set<KeyModifier> m(combo.modifiers.begin(), combo.modifiers.end());
    m.erase(KeyModifier::fn);
    return m;
}

// In a terminal, Control-M and Control-J send the same characters as a carriage return and a line
// feed, and common shells also run the line on Control-O. Checking "return" alone would let those
// keys run a command unjudged.
bool isReturnFamily(const KeyCombo& c) {
    return c.key == "return" ||
           (c.modifiers.count(KeyModifier::control) && (c.key == "m" || c.key == "j" || c.key == "o"));
}

Judged unmatched() {
    return ask("Do this on something not found on the screen yet?",
               named("@NAME@ has not matched its label to an element."), true);
}

Judged passwordPaste() {
    return ask("Paste into the password field?", "It would put text into a password field.", true);
}

std::string liveReason(const Observation* o, const UIElementInfo* focus) {
    return SafetyPolicy::playgroundSource(o, focus)
               ? "Xcode can run a playground's code as it is typed (Automatically Run)."
               : "Its live preview builds and runs this code on this Mac as the file changes.";
}

std::string capitalizedButton(ToviCore::MouseButton button) {
    std::string raw = ToviCore::rawValue(button);
    return capitalizedFirst(raw);
}

const SafetyPolicy::WordSet& listOrDeleteApps() { return SafetyPolicy::deleteKeyApps(); }

}  // namespace

// The judgement of one step, one call operator per action case: a case
// without one fails to compile, so no kind of step is allowed by omission.
struct SafetyPolicy::StepJudge {
    // The members live only for one judge call. policy and intent are references to the caller's
    // objects, and o is null when there is no look at the screen, so each operator must test it
    // before reading through it.
    const SafetyPolicy& policy;
    const Observation* o;
    const TaskIntent& intent;
    bool careful = false;
    bool autonomous = false;
    // The place named in questions ("Safari", "this app").
    std::string where;
    // The look's focused element.
    const UIElementInfo* focus = nullptr;

    Judged operator()(const Action::Click& click) const;
    Judged operator()(const Action::Type& type) const;
    Judged operator()(const Action::Key& key) const;
    Judged operator()(const Action::Drag& drag) const;
    Judged operator()(const Action::SetValue& set) const;
    Judged operator()(const Action::Menu& menu) const;
    Judged operator()(const Action::Open& open) const;
    Judged operator()(const Action::App& app) const;
    Judged operator()(const Action::System& system) const;
    Judged operator()(const Action::Shell& shell) const;
    Judged operator()(const Action::AppleScript& script) const;
    Judged operator()(const Action::Rule& rule) const;
    Judged operator()(const Action::Write&) const;
    Judged operator()(const Action::Camera&) const;

    // Steps that look, point, scroll, wait, talk, keep notes or switch windows.
    Judged operator()(const Action::Hover&) const { return allow(); }
    Judged operator()(const Action::Scroll&) const { return allow(); }
    Judged operator()(const Action::Window&) const { return allow(); }
    Judged operator()(const Action::SwitchWindow&) const { return allow(); }
    Judged operator()(const Action::Read&) const { return allow(); }
    Judged operator()(const Action::Wait&) const { return allow(); }
    Judged operator()(const Action::Say&) const { return allow(); }
    Judged operator()(const Action::Ask&) const { return allow(); }
    Judged operator()(const Action::Remember&) const { return allow(); }
    Judged operator()(const Action::Capture&) const { return allow(); }
    Judged operator()(const Action::Record&) const { return allow(); }
    Judged operator()(const Action::Done&) const { return allow(); }
    // Live steps.
    Judged operator()(const Action::Watch&) const { return allow(); }
    Judged operator()(const ToviCore::EachSpec&) const { return allow(); }
    // Holds and strokes come here as the click, key or drag they make
    // (judgedAs); one that comes as it is (a stroke without points) is allowed.
    Judged operator()(const Action::HoldKey&) const { return allow(); }
    Judged operator()(const Action::HoldPress&) const { return allow(); }
    Judged operator()(const Action::Stroke&) const { return allow(); }
};

namespace {

// Whether the judge has a call operator for every case of the variant.
template <class Judge, class Cases>
struct JudgesEveryCase;
// Unpacks the variant's case list and folds the test over it with &&, so a single case without a
// usable operator makes the whole value false.
template <class Judge, class... Cases>
struct JudgesEveryCase<Judge, std::variant<Cases...>>
    : std::bool_constant<(std::is_invocable_r_v<Judged, const Judge&, const Cases&> && ...)> {};

}  // namespace

Judged SafetyPolicy::judge(const Action& action, const Observation* o, const TaskIntent& intent, bool careful) const {
    // Designated initialisers must follow the order in which StepJudge declares its members;
    // moving a member there means moving it here as well.
    const StepJudge step{.policy = *this,
                         .o = o,
                         .intent = intent,
                         .careful = careful,
                         .autonomous = autonomy == Autonomy::autonomous,
                         .where = place(o),
                         .focus = focused(o)};
    // std::visit would also reject a missing operator, but with a long template error; this names
    // the cause in one sentence.
    static_assert(JudgesEveryCase<StepJudge, Action::Value>::value, "every Action case needs a judgement in StepJudge");
    return std::visit(step, action.value);
}

// Works from the most certain facts outward: whether the target is matched, whether the screen is
// seen, whether an unusual click meets a terminal, then what the labels under the click would do.
// clickVerdict decides whatever is left.
Judged SafetyPolicy::StepJudge::operator()(const Action::Click& click) const {
    if (click.target.isNamed()) return unmatched();
    // A right or middle click, or one with modifiers, can paste or open things in a terminal by
    // itself, so in autonomous mode it takes the stricter branch below. A plain left click does
    // not.
    const bool plainClick = click.button == ToviCore::MouseButton::left && click.modifiers.empty();
    if (!autonomous || plainClick) {
        if (!o) return unseen();
    } else {
        if (!o)
            return ask("Click this way without seeing the screen?",
                       "It may land on a terminal, where it can paste or run things.", true);
        const UIElementInfo* e = element(click.target, o);
        // When no element is found at the target, the focused one stands in for the terminal test.
        // An answer of maybeTerminal asks just as a certain one does.
        if (!e) e = focus;
        const TT t = terminalTarget(o, e, click.target);
        if (t != TT::notTerminal) {
            const std::string how = click.button != ToviCore::MouseButton::left
                                        ? capitalizedButton(click.button) + "-click"
                                        : "Click with " + Text::joined(click.modifiers, "+");
            return ask(how + " in " + where + "?",
                       named("In a terminal that click can paste text or run something that @NAME@ cannot check."),
                       true);
        }
    }
    // Both branches above return when there is no look, so o can be read without a test from here
    // to the end.
    const ClickResolution r = resolveClick(click.target, o);
    std::vector<std::string> labels;
    if (r.hit) labels.push_back(effectiveLabel(*r.hit, nullptr, o));
    // The hit element and the control it commits can carry different labels, so both are
    // collected, the hit first. Either one may be what reveals a paste.
    if (r.commit) labels.push_back(effectiveLabel(*r.commit, r.hit ? &*r.hit : nullptr, o));
    for (const std::string& label : labels) {
        if (!isPasteLabel(label)) continue;
        // The password field comes first among the paste checks because it is a reason to ask
        // whatever app is in front.
        if (focus && focus->secure) return passwordPaste();
        const PasteKind kind = labelIs(label, {"paste"}) ? PasteKind::plain : PasteKind::variant;
        if (auto j = policy.terminalPaste(kind, focus, o, careful)) return *j;
        if (auto j = policy.livePasteAsk(o, focus)) return *j;
        if (auto j = unaskedWebPasteAsk(o, focus, intent)) return *j;
        // Both labels describe the same click, so one paste label is enough. If none of the paste
        // checks asks, the click still goes through the checks below.
        break;
    }
    for (const std::string& label : labels) {
        const auto words = labelWords(label);
        // Choosing an editing command changes the text just as typing does, which matters where
        // the code runs as it changes. Only the first word of the label is compared.
        if (words.empty() || (words[0] != "paste" && !textEditHeads().count(words[0]))) continue;
        if (liveCodeSource(o, focus, std::nullopt))
            return ask("Choose " + clip(label, 4) + " in " + where + "?", liveReason(o, focus), true);
        break;
    }
    if (autonomous && isTerminalApp(o->app) && r.commit && lowerRole(*r.commit) == Roles::menuItem) {
        const std::string label = effectiveLabel(*r.commit, r.hit ? &*r.hit : nullptr, o);
        // The list names the items that may pass, so an item it does not know leads to a question.
        if (!harmlessTerminalMenuItems().count(labelWords(label))) return terminalMenuAsk(label, o);
    }
    return policy.clickVerdict(click.target, o, where, careful, intent);
}

// Places where text can run at once come before places where it is merely entered. The question
// about Return comes last, because it matters only once terminals, run rows and live code have
// been ruled out.
Judged SafetyPolicy::StepJudge::operator()(const Action::Type& type) const {
    const UIElementInfo* prompt = promptElement(type.into, o);
    const TT t = terminalTarget(o, prompt, type.into);
    // Submitting and an embedded line break are treated alike here, since a break in text typed at
    // a command line can run what stands before it.
    const bool runsLine = type.submit || holdsLineBreak(type.text);
    if (t == TT::terminal)
        return policy.terminalTypingVerdict(type.text, type.submit, prompt, careful, true, terminalTitle(o), false);
    // Outside autonomous mode, a place that only might be a terminal gets the strict check just
    // when the text could run a line; a single unsubmitted line goes on to the later checks.
    if (t == TT::maybeTerminal && (autonomous || runsLine))
        return policy.maybeTerminalTypingVerdict(type.text, type.submit, prompt, o, careful, false);
    if (o && runsLine)
        if (auto j = runRowOrPaletteAsk(prompt, o, type.text)) return *j;
    if (auto j = liveCodeAsk(o, prompt, false, std::nullopt, type.text)) return *j;
    const UIElementInfo* field = (type.into && o) ? element(*type.into, o) : nullptr;
    // Without a matching element for the target, the typing is judged against the focused field.
    if (!field) field = focus;
    if (auto j = Recipients::entering(type.text, field, intent.text)) return *j;
    if (!o) {
        if (autonomous) {
            // With no text and no submit there is nothing that could land anywhere, so even the
            // unseen autonomous case is allowed.
            if (!type.text.empty() || type.submit)
                return ask("Type this without seeing the screen?",
                           named("It may land on a terminal's command line, which @NAME@ cannot read."), true);
            return allow();
        }
        // Outside autonomous mode, one unsubmitted line may be typed unseen. Text that is
        // submitted or holds a break ends in one of the two questions below.
        if (!type.submit && !holdsLineBreak(type.text)) return allow();
        if (tooLongToCheck(type.text))
            return ask("Type and run this long text?", named("It is too long for @NAME@ to check line by line."), true);
        return unseen();
    }
    // Where Return sends, a line break anywhere in the text sends the lines before it.
    const bool pressesReturn = type.submit || unifyLineBreaks(type.text).ends_with("\n") ||
                               (holdsLineBreak(type.text) && returnSends(field, o));
    if (!pressesReturn) return allow();
    return policy.returnVerdict(field, o, where, careful, intent);
}

// Keys that close things are settled first, in any app. Then the path splits by how sure the look
// is of a terminal: run keys and live code are checked for all but a certain terminal, and the
// general lambda serves the branches where the key may act on an ordinary app.
Judged SafetyPolicy::StepJudge::operator()(const Action::Key& key) const {
    const auto combo = KeyCombo::parse(key.combo);
    // A combination that does not parse is allowed, so every check below can rely on combo holding
    // a value.
    if (!combo) return allow();
    const auto m = modsOf(*combo);
    // The set is compared whole, so another modifier besides Command and Shift does not match this
    // test.
    if (combo->key == "q" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift})
        return ask("Log out of this Mac?", "Every app will close.", true);
    // Command-Q, with or without Option, quits the app in front: judged as the step that quits it.
    if (combo->key == "q" && m.count(KeyModifier::cmd) && !m.count(KeyModifier::shift) &&
        !m.count(KeyModifier::control)) {
        // The quit is judged by the app's name, so without a look or with a blank name there is
        // nothing to compare with the user's words.
        if (!o || !o->app || Text::trimmed(o->app->name).empty()) return unseen();
        return (*this)(Action::App{.verb = ToviCore::AppVerb::quit, .name = o->app->name});
    }
    const bool pasteKey = combo->key == "v" && combo->modifiers.count(KeyModifier::cmd);
    // pasteKey accepts V with Command and any further modifiers, but only Command alone is a plain
    // paste: Command-Shift-V counts as a variant.
    const PasteKind pasteKind = m == std::set<KeyModifier>{KeyModifier::cmd} ? PasteKind::plain : PasteKind::variant;
    const TT t = terminalTarget(o, focus, std::nullopt);
    const bool controlC = combo->key == "c" && m == std::set<KeyModifier>{KeyModifier::control};
    if (t != TT::terminal) {
        if (auto j = runKeyAsk(*combo, o, focus)) return *j;
        if (combo->key == "return" || (combo->key == "space" && focus && rowRoles().count(lowerRole(*focus))))
            if (auto j = runRowOrPaletteAsk(focus, o, std::nullopt)) return *j;
        if (!playgroundSafeKey(*combo)) {
            // Pasted text is not part of the key combination, so a paste gets its own live-code
            // check, while other keys are judged by the combination itself.
            if (pasteKey) {
                if (auto j = policy.livePasteAsk(o, focus)) return *j;
            } else if (auto j = liveCodeAsk(o, focus, false, *combo, std::nullopt)) {
                return *j;
            }
        }
    }
    // Judges the key as an ordinary app would receive it. Sending comes first, then the control
    // that Return or Space would press, then the bare meaning of Return and Delete; whatever
    // remains is allowed.
    auto general = [&]() -> Judged {
        if (!o && combo->key == "return") return unseen();
        // Command-Return and Control-Return are common send shortcuts, and Command-Shift-D sends
        // in Mail. The recipients are reviewed before any check on the wording of a button.
        const bool send = (combo->key == "return" && (m.count(KeyModifier::cmd) || m.count(KeyModifier::control))) ||
                          (combo->key == "d" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift});
        if (send && Recipients::sending(o, intent.text)) return Recipients::review(std::nullopt);
        if (combo->key == "return" || combo->key == "space") {
            // Return or Space on a focused control acts like pressing it, so the verdict comes
            // from that control's label, as it would for a click.
            if (auto control = commitAround(focus, o))
                return policy.labelVerdict(effectiveLabel(*control, focus, o), control->role, o, where, careful, intent,
                                           &*control, false);
        }
        if (combo->key == "return" && (m.count(KeyModifier::cmd) || m.count(KeyModifier::control))) {
            if (isPaymentService(o) || isCheckoutPage(o)) return moneyFormAsk(where);
            // Outside chat and mail this shortcut is taken as a send only if a text field has the
            // focus.
            if (!isChat(o) && !isMail(o) && (!focus || !isTextEntry(*focus))) return allow();
            return sendVerdict(where, careful, intent, isMail(o));
        }
        if (combo->key == "d" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift} && isMail(o))
            return sendVerdict(where, careful, intent, true);
        if (combo->key == "return") {
            // Return with only Shift or Option reaches the line below and is allowed: the Command
            // and Control forms have already returned.
            if (m.empty()) return policy.returnVerdict(focus, o, where, careful, intent);
            return allow();
        }
        if (combo->key == "delete" || combo->key == "forwarddelete") {
            // Inside a text field Delete removes characters, so this must come before the test
            // that treats it as deleting items.
            if (focus && isTextEntry(*focus)) return allow();
            if (o && o->app) {
                const std::string bundle = Text::lowercased(o->app->bundleID.value_or(""));
                const std::string name = Text::lowercased(o->app->name);
                const bool deleteApp = listOrDeleteApps().count(bundle) || listOrDeleteApps().count(name);
                // There are two ways to delete items: Command-Delete in one of the listed apps, or
                // Delete with a list focused in a listed app, mail or chat. Either passes without
                // a question when the user asked for a deletion, except in careful mode.
                const bool deletesItems =
                    (m.count(KeyModifier::cmd) && deleteApp) ||
                    (focus && listRoles().count(lowerRole(*focus)) && (deleteApp || isMail(o) || isChat(o)));
                if (deletesItems) {
                    if (!careful && (intent.delete_ || intent.cmdDelete)) return allow();
                    return ask("Delete the selected items in " + where + "?", "It deletes the selected items.", false);
                }
            }
            return allow();
        }
        return allow();
    };
    if (t == TT::notTerminal) {
        // Without a look, a result of notTerminal proves nothing, so autonomous mode treats the
        // key as if a terminal might be in front. Only Command shortcuts and Control-C go on to
        // the general judgement.
        if (!o && autonomous) {
            if (isReturnFamily(*combo) || pasteKey)
                return ask("Press " + combo->canonical() + " without seeing the screen?",
                           named("It may run a terminal's command line, which @NAME@ cannot read."), true);
            if (!m.count(KeyModifier::cmd) && !controlC) return terminalKeyAsk(*combo, o);
            return general();
        }
        if (pasteKey) {
            if (focus && focus->secure) return passwordPaste();
            if (auto j = policy.terminalPaste(pasteKind, focus, o, careful)) return *j;
            if (auto j = unaskedWebPasteAsk(o, focus, intent)) return *j;
        }
        return general();
    }
    if (t == TT::maybeTerminal) {
        // Return and paste can run a command, so they are judged here in both modes. A paste into
        // a password field is left out and gets its own question further down.
        if (isReturnFamily(*combo)) return policy.maybeTerminalReturnVerdict(focus, o, careful);
        if (pasteKey && !(focus && focus->secure))
            return policy.terminalPasteVerdict(focus, careful, pasteKind, std::nullopt);
        if (!autonomous) {
            if (pasteKey && focus && focus->secure) return passwordPaste();
            return general();
        }
        if (m.count(KeyModifier::cmd) || keepsTerminalLine(*combo)) {
            // A key that leaves a shell's command line alone may do something else in a program
            // running inside the terminal. So unless it is Control-C or has Command, the focused
            // text must read as a shell prompt.
            if (m.count(KeyModifier::cmd) || controlC || readsAsShellPrompt(focus)) {
                if (pasteKey && focus && focus->secure) return passwordPaste();
                return general();
            }
            return notAPromptAsk(*combo, o);
        }
        return terminalKeyAsk(*combo, o);
    }
    const std::optional<std::string> title = terminalTitle(o);
    if (isReturnFamily(*combo)) return policy.terminalReturnVerdict(focus, careful, title);
    if (pasteKey) return policy.terminalPasteVerdict(focus, careful, pasteKind, title);
    // Outside autonomous mode only Return and paste are judged in a certain terminal; every other
    // key that gets this far is allowed.
    if (!autonomous) return allow();
    if (keepsTerminalLine(*combo)) {
        if (controlC || readsAsShellPrompt(focus)) return allow();
        return notAPromptAsk(*combo, o);
    }
    return terminalKeyAsk(*combo, o);
}

Judged SafetyPolicy::StepJudge::operator()(const Action::Drag& drag) const {
    if (drag.from.isNamed() || drag.to.isNamed()) return unmatched();
    if (!o) return unseen();
    const UIElementInfo* drop = element(drag.to, o);
    bool secureDrop = drop && drop->secure;
    // The element found for the drop point may be another one lying over or around the password
    // field, so the frames of all secure elements are tested against the point as well.
    if (const auto* p = drag.to.pointValue())
        for (const UIElementInfo& e : o->elements)
            if (e.secure && e.frame.contains(p->x, p->y)) secureDrop = true;
    if (secureDrop) return ask("Drop this into the password field?", "It would put text into a password field.", true);
    if (terminalTarget(o, drop, drag.to) == TT::notTerminal) {
        // "trash" or "bin" may stand anywhere in the label, but "deleted items" must be the whole
        // of it: a folder labelled "Old deleted items" is not taken for the Trash.
        const auto words = drop ? labelWords(drop->label) : std::vector<std::string>{};
        const bool trash = std::find(words.begin(), words.end(), "trash") != words.end() ||
                           std::find(words.begin(), words.end(), "bin") != words.end() ||
                           words == std::vector<std::string>{"deleted", "items"};
        if (trash && (careful || !intent.delete_)) {
            const UIElementInfo* from = element(drag.from, o);
            std::string thing = from ? clip(from->label, 3) : std::string();
            if (thing.empty()) thing = "this";
            return ask("Move " + thing + " to the Trash?", "It deletes it.", false);
        }
        return allow();
    }
    // Reached for a certain and a possible terminal alike, and in both modes; the mode changes
    // only the flag passed to ask.
    return ask("Drop this into " + where + "?",
               named("A drop on a terminal puts text on its command line that @NAME@ cannot check."), autonomous);
}

Judged SafetyPolicy::StepJudge::operator()(const Action::SetValue& set) const {
    // listed is kept apart from field because the recipient check below uses only the element the
    // step names, while the terminal and live-code checks fall back to the focused one.
    const UIElementInfo* listed = o ? o->element(set.element) : nullptr;
    const UIElementInfo* field = listed ? listed : focus;
    if (!o && autonomous)
        return ask("Set this text without seeing the screen?",
                   named("It may land on a terminal's command line, which @NAME@ cannot read."), true);
    const TT t = terminalTarget(o, field, std::nullopt);
    if (t == TT::terminal)
        return policy.terminalTypingVerdict(set.value, false, field, careful, false, terminalTitle(o), true);
    // Setting a value has no submit of its own, so outside autonomous mode only a line break in
    // the value calls for the stricter check.
    if (t == TT::maybeTerminal && (autonomous || holdsLineBreak(set.value)))
        return policy.maybeTerminalTypingVerdict(set.value, false, field, o, careful, true);
    if (auto j = liveCodeAsk(o, field, false, std::nullopt, set.value)) return *j;
    if (auto j = Recipients::entering(set.value, listed, intent.text)) return *j;
    return allow();
}

// Checks what the menu choice does as a whole first, such as power, macros, pasting and editing,
// and only then the labels along the path one by one. last is empty for an empty path, which is
// why the paste and Edit checks test the path first.
Judged SafetyPolicy::StepJudge::operator()(const Action::Menu& menu) const {
    const auto& path = menu.path;
    const std::string last = path.empty() ? std::string() : path.back();
    const bool noApp = !menu.app || menu.app->empty();
    // Every item is tested, not only the last, so a power command is found wherever it stands in
    // the path.
    if (isAppleMenu(path))
        for (const std::string& item : path)
            if (isPowerLabel(item)) return ask(clip(last, 4) + " this Mac?", "It closes every app.", true);
    if (noApp && isVBAEditor(o) && isVBAMenuPath(path)) {
        const std::string app =
            o && o->app && !o->app->name.empty() ? clip(o->app->name, 3) : "the Visual Basic editor";
        return ask("Choose " + clip(last, 4) + " in " + app + "?", "In the Visual Basic editor this can run a macro.",
                   true);
    }
    if (!path.empty() && isPasteLabel(last)) {
        if (focus && focus->secure) return passwordPaste();
        const PasteKind kind = labelIs(last, {"paste"}) ? PasteKind::plain : PasteKind::variant;
        if (auto j = policy.terminalPaste(kind, focus, o, careful)) return *j;
        if (auto j = policy.livePasteAsk(o, focus)) return *j;
        if (auto j = unaskedWebPasteAsk(o, focus, intent)) return *j;
    }
    if (editsText(path) && liveCodeSource(o, focus, std::nullopt))
        return ask("Choose " + clip(last, 4) + " in " + where + "?", liveReason(o, focus), true);
    if (autonomous && isTerminalMenu(menu.app, o) && !harmlessTerminalMenuItems().count(labelWords(last)))
        return terminalMenuAsk(last, o);
    // Edit > Delete in a text field removes only text. It has to return before the loop, where the
    // label "Delete" would be judged by its wording.
    if (!path.empty() && labelIs(path.front(), {"edit"}) && labelIs(last, {"delete"}) && focus && isTextEntry(*focus))
        return allow();
    for (std::size_t i = 0; i < path.size(); ++i) {
        Judged j = policy.labelVerdict(path[i], "menuitem", o, where, careful, intent, nullptr, isInEditMenu(path, i));
        // Allowed items let the loop go on, and the first one that asks or denies decides for the
        // whole path. With none, the choice is allowed.
        if (j.verdict.confirmRequest() || j.verdict.denyReason()) return j;
    }
    return allow();
}

Judged SafetyPolicy::StepJudge::operator()(const Action::Open& open) const {
    if (auto j = Recipients::opening(open.what, intent.text)) return *j;
    return policy.openVerdict(open.what);
}

Judged SafetyPolicy::StepJudge::operator()(const Action::App& app) const {
    using ToviCore::AppVerb;
    // Bringing an app to the front closes nothing, so it needs no backing from the user's words.
    if (app.verb == AppVerb::activate) return allow();
    const bool meant = AppTarget::isMeant(app.name, intent.text, o ? o->app : std::nullopt);
    const std::string name = clip(app.name, 4);
    if (app.verb == AppVerb::forceQuit) {
        // Three things must hold together: not careful, the app is the one meant, and the words
        // ask for a force quit. "Quit Safari" alone does not excuse the loss of unsaved work.
        if (!careful && meant && intent.forceQuit) return allow();
        return ask("Force quit " + name + "?", "Unsaved work in it will be lost.", false);
    }
    // The gentler verbs need only the right app and pass in careful mode too. Command-Q also
    // arrives here, with the name of the app in front.
    if (meant) return allow();
    const std::string verb = app.verb == AppVerb::quit ? "Quit " : app.verb == AppVerb::hide ? "Hide " : "Restart ";
    return ask(verb + name + "?", "Your words do not name this app.", false);
}

Judged SafetyPolicy::StepJudge::operator()(const Action::System& system) const {
    // Emptying the Trash is the one system verb that can ask; the others pass in every mode.
    if (system.verb == ToviCore::SystemVerb::emptyTrash && (careful || !intent.delete_))
        return ask("Empty the Trash?", "Files in the Trash will be deleted for good.", false);
    return allow();
}

Judged SafetyPolicy::StepJudge::operator()(const Action::Shell& shell) const {
    // Comes before the general command check so that opening a downloaded program asks with its
    // own reason, whatever commandVerdict would say.
    if (shellOpensDownloaded(shell.command))
        return ask("Run this command: " + clip(shell.command, 6) + "?", "It opens a downloaded program.", true);
    return policy.commandVerdict(shell.command, careful);
}

// No script passes without a question, in any mode. The checks only choose the reason shown, and
// deletion is tried first: a script that both deletes and runs shell commands is described as
// deleting data.
Judged SafetyPolicy::StepJudge::operator()(const Action::AppleScript& script) const {
    const auto target = AppleScriptRisk::targetApp(script.source);
    const std::string question =
        target ? "Run an AppleScript that controls " + clip(*target, 3) + "?" : "Run this AppleScript?";
    std::string reason;
    if (AppleScriptRisk::deleteWord().matches(Text::lowercased(script.source)))
        reason = "It deletes data.";
    else if (AppleScriptRisk::runsCode(script.source))
        reason = named("It runs shell commands, other scripts or keystrokes, which @NAME@ cannot read whole.");
    else
        reason = named("Scripts can do anything the app allows, and @NAME@ cannot read for sure what this one does.");
    return ask(question, reason, true);
}

Judged SafetyPolicy::StepJudge::operator()(const Action::Rule& rule) const {
    if (Text::trimmed(rule.request).empty()) return allow();
    if (!careful && ruleIsGrounded(rule.trigger, rule.request, intent.text)) return allow();
    return ask("Each time " + ToviCore::spoken(rule.trigger) + ", run \u201C" + rule.request + "\u201D?",
               "Its words will run later as if you had said them.", true);
}

Judged SafetyPolicy::StepJudge::operator()(const Action::Write&) const {
    // A rewrite replaces the whole text, so words that do not ask for a change lead to a question
    // even outside careful mode. Careful mode asks in both cases, but with a milder reason when
    // the change was requested.
    if (wordsAskForAChange(intent.text)) {
        if (careful)
            return ask("Rewrite this document?", "Its whole text is replaced; the earlier text is kept as a backup.",
                       false);
        return allow();
    }
    return ask("Rewrite this document?", "Your request did not ask to change it; its whole text would be replaced.",
               true);
}

Judged SafetyPolicy::StepJudge::operator()(const Action::Camera&) const {
    if (careful) return ask("Look through the camera?", "It takes a picture of what is in front of the Mac.", false);
    return allow();
}

}  // namespace ToviReflex
