#include "ToviCore/Actions/KeyCombo.h"
#include "ToviReflex/Commands/AppleScriptRisk.h"
#include "ToviReflex/Evidence/Recipients.h"
#include "ToviReflex/Policy/AppTarget.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyEvidence.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using ToviCore::Action;
using ToviCore::KeyCombo;
using ToviCore::KeyModifier;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;
using namespace PolicyText;
using PolicyJudged::allow;
using PolicyJudged::ask;
using Judged = SafetyPolicy::Judged;
using TT = SafetyPolicy::TerminalTarget;

namespace {

Judged unseen() {
    return ask("Do this without seeing the screen?", "Lanternfly has no picture of what this lands on.", false);
}

bool holdsLineBreak(std::string_view text) {
    for (char32_t c : Text::scalars(text))
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029) return true;
    return false;
}

std::set<KeyModifier> modsOf(const KeyCombo& combo) {
    std::set<KeyModifier> m(combo.modifiers.begin(), combo.modifiers.end());
    m.erase(KeyModifier::fn);
    return m;
}

bool isReturnFamily(const KeyCombo& c) {
    return c.key == "return" ||
           (c.modifiers.count(KeyModifier::control) && (c.key == "m" || c.key == "j" || c.key == "o"));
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

Judged SafetyPolicy::judge(const Action& action, const Observation* o, const TaskIntent& intent, bool careful) const {
    const bool autonomous = autonomy == Autonomy::autonomous;
    const std::string where = place(o);
    const UIElementInfo* focus = focused(o);

    if (action.is<Action::Click>() || action.is<Action::Drag>())
        for (const Target& t : targets(action))
            if (t.isNamed())
                return ask("Do this on something not found on the screen yet?",
                           "Lanternfly has not matched its label to an element.", true);

    if (const auto* click = action.as<Action::Click>()) {
        const bool plainClick = click->button == ToviCore::MouseButton::left && click->modifiers.empty();
        if (!autonomous || plainClick) {
            if (!o) return unseen();
        } else {
            if (!o)
                return ask("Click this way without seeing the screen?",
                           "It may land on a terminal, where it can paste or run things.", true);
            const UIElementInfo* e = element(click->target, o);
            if (!e) e = focus;
            const TT t = terminalTarget(o, e, click->target);
            if (t != TT::notTerminal) {
                const std::string how = click->button != ToviCore::MouseButton::left
                                            ? capitalizedButton(click->button) + "-click"
                                            : "Click with " + Text::joined(click->modifiers, "+");
                return ask(how + " in " + where + "?",
                           "In a terminal that click can paste text or run something that Lanternfly cannot check.",
                           true);
            }
        }
        const ClickResolution r = resolveClick(click->target, o);
        std::vector<std::string> labels;
        if (r.hit) labels.push_back(effectiveLabel(*r.hit, nullptr, o));
        if (r.commit) labels.push_back(effectiveLabel(*r.commit, r.hit ? &*r.hit : nullptr, o));
        for (const std::string& label : labels) {
            if (!isPasteLabel(label)) continue;
            if (focus && focus->secure) return passwordPaste();
            const PasteKind kind = labelIs(label, {"paste"}) ? PasteKind::plain : PasteKind::variant;
            if (auto j = terminalPaste(kind, focus, o, careful)) return *j;
            if (auto j = livePasteAsk(o, focus)) return *j;
            break;
        }
        for (const std::string& label : labels) {
            const auto words = labelWords(label);
            if (words.empty() || (words[0] != "paste" && !textEditHeads().count(words[0]))) continue;
            if (liveCodeSource(o, focus, std::nullopt))
                return ask("Choose " + clip(label, 4) + " in " + where + "?", liveReason(o, focus), true);
            break;
        }
        if (autonomous && isTerminalApp(o->app) && r.commit && lowerRole(*r.commit) == "menuitem") {
            const std::string label = effectiveLabel(*r.commit, r.hit ? &*r.hit : nullptr, o);
            if (!harmlessTerminalMenuItems().count(labelWords(label))) return terminalMenuAsk(label, o);
        }
        return clickVerdict(click->target, o, where, careful, intent);
    }

    if (const auto* type = action.as<Action::Type>()) {
        const UIElementInfo* prompt = promptElement(type->into, o);
        const TT t = terminalTarget(o, prompt, type->into);
        const bool runsLine = type->submit || holdsLineBreak(type->text);
        if (t == TT::terminal)
            return terminalTypingVerdict(type->text, type->submit, prompt, careful, true, terminalTitle(o), false);
        if (t == TT::maybeTerminal && (autonomous || runsLine))
            return maybeTerminalTypingVerdict(type->text, type->submit, prompt, o, careful, false);
        if (o && runsLine)
            if (auto j = runRowOrPaletteAsk(prompt, o, type->text)) return *j;
        if (auto j = liveCodeAsk(o, prompt, false, std::nullopt, type->text)) return *j;
        const UIElementInfo* field = (type->into && o) ? element(*type->into, o) : nullptr;
        if (!field) field = focus;
        if (auto j = Recipients::entering(type->text, field, intent.text)) return *j;
        if (!o) {
            if (autonomous) {
                if (!type->text.empty() || type->submit)
                    return ask("Type this without seeing the screen?",
                               "It may land on a terminal's command line, which Lanternfly cannot read.", true);
                return allow();
            }
            if (!type->submit && !holdsLineBreak(type->text)) return allow();
            if (tooLongToCheck(type->text))
                return ask("Type and run this long text?", "It is too long for Lanternfly to check line by line.",
                           true);
            return unseen();
        }
        if (!type->submit && !endsWith(unifyLineBreaks(type->text), "\n")) return allow();
        return returnVerdict(field, o, where, careful, intent);
    }

    if (const auto* key = action.as<Action::Key>()) {
        const auto combo = KeyCombo::parse(key->combo);
        if (!combo) return allow();
        const auto m = modsOf(*combo);
        if (combo->key == "q" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift})
            return ask("Log out of this Mac?", "Every app will close.", true);
        const bool pasteKey = combo->key == "v" && combo->modifiers.count(KeyModifier::cmd);
        const PasteKind pasteKind =
            m == std::set<KeyModifier>{KeyModifier::cmd} ? PasteKind::plain : PasteKind::variant;
        const TT t = terminalTarget(o, focus, std::nullopt);
        const bool controlC = combo->key == "c" && m == std::set<KeyModifier>{KeyModifier::control};
        if (t != TT::terminal) {
            if (auto j = runKeyAsk(*combo, o, focus)) return *j;
            if (combo->key == "return" || (combo->key == "space" && focus && rowRoles().count(lowerRole(*focus))))
                if (auto j = runRowOrPaletteAsk(focus, o, std::nullopt)) return *j;
            if (!playgroundSafeKey(*combo)) {
                if (pasteKey) {
                    if (auto j = livePasteAsk(o, focus)) return *j;
                } else if (auto j = liveCodeAsk(o, focus, false, *combo, std::nullopt)) {
                    return *j;
                }
            }
        }
        auto general = [&]() -> Judged {
            if (!o && combo->key == "return") return unseen();
            const bool send =
                (combo->key == "return" && (m.count(KeyModifier::cmd) || m.count(KeyModifier::control))) ||
                (combo->key == "d" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift});
            if (send && Recipients::sending(o, intent.text)) return Recipients::review(std::nullopt);
            if (combo->key == "return" || combo->key == "space") {
                if (auto control = commitAround(focus, o))
                    return labelVerdict(effectiveLabel(*control, focus, o), control->role, o, where, careful, intent,
                                        &*control, false);
            }
            if (combo->key == "return" && (m.count(KeyModifier::cmd) || m.count(KeyModifier::control))) {
                if (isPaymentService(o) || isCheckoutPage(o)) return moneyFormAsk(where);
                if (!isChat(o) && !isMail(o) && (!focus || !isTextEntry(*focus))) return allow();
                return sendVerdict(where, careful, intent, isMail(o));
            }
            if (combo->key == "d" && m == std::set<KeyModifier>{KeyModifier::cmd, KeyModifier::shift} && isMail(o))
                return sendVerdict(where, careful, intent, true);
            if (combo->key == "return") {
                if (m.empty()) return returnVerdict(focus, o, where, careful, intent);
                return allow();
            }
            if (combo->key == "delete" || combo->key == "forwarddelete") {
                if (focus && isTextEntry(*focus)) return allow();
                if (o && o->app) {
                    const std::string bundle = lower(o->app->bundleID.value_or(""));
                    const std::string name = lower(o->app->name);
                    const bool deleteApp = listOrDeleteApps().count(bundle) || listOrDeleteApps().count(name);
                    const bool deletesItems =
                        (m.count(KeyModifier::cmd) && deleteApp) ||
                        (focus && listRoles().count(lowerRole(*focus)) && (deleteApp || isMail(o) || isChat(o)));
                    if (deletesItems) {
                        if (!careful && (intent.delete_ || intent.cmdDelete)) return allow();
                        return ask("Delete the selected items in " + where + "?", "It deletes the selected items.",
                                   false);
                    }
                }
                return allow();
            }
            return allow();
        };
        if (t == TT::notTerminal) {
            if (!o && autonomous) {
                if (isReturnFamily(*combo) || pasteKey)
                    return ask("Press " + combo->canonical() + " without seeing the screen?",
                               "It may run a terminal's command line, which Lanternfly cannot read.", true);
                if (!m.count(KeyModifier::cmd) && !controlC) return terminalKeyAsk(*combo, o);
                return general();
            }
            if (pasteKey) {
                if (focus && focus->secure) return passwordPaste();
                if (auto j = terminalPaste(pasteKind, focus, o, careful)) return *j;
            }
            return general();
        }
        if (t == TT::maybeTerminal) {
            if (isReturnFamily(*combo)) return maybeTerminalReturnVerdict(focus, o, careful);
            if (pasteKey && !(focus && focus->secure))
                return terminalPasteVerdict(focus, careful, pasteKind, std::nullopt);
            if (!autonomous) {
                if (pasteKey && focus && focus->secure) return passwordPaste();
                return general();
            }
            if (m.count(KeyModifier::cmd) || keepsTerminalLine(*combo)) {
                if (m.count(KeyModifier::cmd) || controlC || readsAsShellPrompt(focus)) {
                    if (pasteKey && focus && focus->secure) return passwordPaste();
                    return general();
                }
                return notAPromptAsk(*combo, o);
            }
            return terminalKeyAsk(*combo, o);
        }
        const std::optional<std::string> title = terminalTitle(o);
        if (isReturnFamily(*combo)) return terminalReturnVerdict(focus, careful, title);
        if (pasteKey) return terminalPasteVerdict(focus, careful, pasteKind, title);
        if (!autonomous) return allow();
        if (keepsTerminalLine(*combo)) {
            if (controlC || readsAsShellPrompt(focus)) return allow();
            return notAPromptAsk(*combo, o);
        }
        return terminalKeyAsk(*combo, o);
    }

    if (const auto* drag = action.as<Action::Drag>()) {
        if (!o) return unseen();
        const UIElementInfo* drop = element(drag->to, o);
        bool secureDrop = drop && drop->secure;
        if (const auto* p = drag->to.pointValue())
            for (const UIElementInfo& e : o->elements)
                if (e.secure && e.frame.contains(p->x, p->y)) secureDrop = true;
        if (secureDrop)
            return ask("Drop this into the password field?", "It would put text into a password field.", true);
        if (terminalTarget(o, drop, drag->to) == TT::notTerminal) {
            const auto words = drop ? labelWords(drop->label) : std::vector<std::string>{};
            const bool trash = std::find(words.begin(), words.end(), "trash") != words.end() ||
                               std::find(words.begin(), words.end(), "bin") != words.end() ||
                               words == std::vector<std::string>{"deleted", "items"};
            if (trash && (careful || !intent.delete_)) {
                const UIElementInfo* from = element(drag->from, o);
                std::string thing = from ? clip(from->label, 3) : std::string();
                if (thing.empty()) thing = "this";
                return ask("Move " + thing + " to the Trash?", "It deletes it.", false);
            }
            return allow();
        }
        return ask("Drop this into " + where + "?",
                   "A drop on a terminal puts text on its command line that Lanternfly cannot check.", autonomous);
    }

    if (const auto* set = action.as<Action::SetValue>()) {
        const UIElementInfo* listed = o ? o->element(set->element) : nullptr;
        const UIElementInfo* field = listed ? listed : focus;
        if (!o && autonomous)
            return ask("Set this text without seeing the screen?",
                       "It may land on a terminal's command line, which Lanternfly cannot read.", true);
        const TT t = terminalTarget(o, field, std::nullopt);
        if (t == TT::terminal)
            return terminalTypingVerdict(set->value, false, field, careful, false, terminalTitle(o), true);
        if (t == TT::maybeTerminal && (autonomous || holdsLineBreak(set->value)))
            return maybeTerminalTypingVerdict(set->value, false, field, o, careful, true);
        if (auto j = liveCodeAsk(o, field, false, std::nullopt, set->value)) return *j;
        if (auto j = Recipients::entering(set->value, listed, intent.text)) return *j;
        return allow();
    }

    if (const auto* menu = action.as<Action::Menu>()) {
        const auto& path = menu->path;
        const std::string last = path.empty() ? std::string() : path.back();
        const bool noApp = !menu->app || menu->app->empty();
        if (isAppleMenu(path))
            for (const std::string& item : path)
                if (isPowerLabel(item)) return ask(clip(last, 4) + " this Mac?", "It closes every app.", true);
        if (noApp && isVBAEditor(o) && isVBAMenuPath(path)) {
            const std::string app =
                o && o->app && !o->app->name.empty() ? clip(o->app->name, 3) : "the Visual Basic editor";
            return ask("Choose " + clip(last, 4) + " in " + app + "?",
                       "In the Visual Basic editor this can run a macro.", true);
        }
        if (!path.empty() && isPasteLabel(last)) {
            if (focus && focus->secure) return passwordPaste();
            const PasteKind kind = labelIs(last, {"paste"}) ? PasteKind::plain : PasteKind::variant;
            if (auto j = terminalPaste(kind, focus, o, careful)) return *j;
            if (auto j = livePasteAsk(o, focus)) return *j;
        }
        if (editsText(path) && liveCodeSource(o, focus, std::nullopt))
            return ask("Choose " + clip(last, 4) + " in " + where + "?", liveReason(o, focus), true);
        if (autonomous && isTerminalMenu(menu->app, o) && !harmlessTerminalMenuItems().count(labelWords(last)))
            return terminalMenuAsk(last, o);
        if (!path.empty() && labelIs(path.front(), {"edit"}) && labelIs(last, {"delete"}) && focus &&
            isTextEntry(*focus))
            return allow();
        for (std::size_t i = 0; i < path.size(); ++i) {
            Judged j = labelVerdict(path[i], "menuitem", o, where, careful, intent, nullptr, isInEditMenu(path, i));
            if (j.verdict.confirmRequest() || j.verdict.denyReason()) return j;
        }
        return allow();
    }

    if (const auto* open = action.as<Action::Open>()) {
        if (auto j = Recipients::opening(open->what, intent.text)) return *j;
        return openVerdict(open->what);
    }

    if (const auto* app = action.as<Action::App>()) {
        using ToviCore::AppVerb;
        if (app->verb == AppVerb::activate) return allow();
        const bool meant = AppTarget::isMeant(app->name, intent.text, o ? o->app : std::nullopt);
        const std::string name = clip(app->name, 4);
        if (app->verb == AppVerb::forceQuit) {
            if (!careful && meant && intent.forceQuit) return allow();
            return ask("Force quit " + name + "?", "Unsaved work in it will be lost.", false);
        }
        if (meant) return allow();
        const std::string verb = app->verb == AppVerb::quit   ? "Quit "
                                 : app->verb == AppVerb::hide ? "Hide "
                                                              : "Restart ";
        return ask(verb + name + "?", "Your words do not name this app.", false);
    }

    if (const auto* system = action.as<Action::System>()) {
        if (system->verb == ToviCore::SystemVerb::emptyTrash && (careful || !intent.delete_))
            return ask("Empty the Trash?", "Files in the Trash will be deleted for good.", false);
        return allow();
    }

    if (const auto* shell = action.as<Action::Shell>()) {
        if (shellOpensDownloaded(shell->command))
            return ask("Run this command: " + clip(shell->command, 6) + "?", "It opens a downloaded program.", true);
        return commandVerdict(shell->command, careful);
    }

    if (const auto* script = action.as<Action::AppleScript>()) {
        const auto target = AppleScriptRisk::targetApp(script->source);
        const std::string question =
            target ? "Run an AppleScript that controls " + clip(*target, 3) + "?" : "Run this AppleScript?";
        std::string reason;
        if (AppleScriptRisk::deleteWord().matches(lower(script->source)))
            reason = "It deletes data.";
        else if (AppleScriptRisk::runsCode(script->source))
            reason = "It runs shell commands, other scripts or keystrokes, which Lanternfly cannot read whole.";
        else
            reason = "Scripts can do anything the app allows, and Lanternfly cannot read for sure what this one does.";
        return ask(question, reason, true);
    }

    if (const auto* rule = action.as<Action::Rule>()) {
        if (trimAll(rule->request).empty()) return allow();
        if (!careful && ruleIsGrounded(rule->trigger, rule->request, intent.text)) return allow();
        return ask("Each time " + ToviCore::spoken(rule->trigger) + ", run \u201C" + rule->request + "\u201D?",
                   "Its words will run later as if you had said them.", true);
    }

    if (action.is<Action::Write>()) {
        if (wordsAskForAChange(intent.text)) {
            if (careful)
                return ask("Rewrite this document?",
                           "Its whole text is replaced; the earlier text is kept as a backup.", false);
            return allow();
        }
        return ask("Rewrite this document?", "Your request did not ask to change it; its whole text would be replaced.",
                   true);
    }

    if (action.is<Action::Camera>()) {
        if (careful)
            return ask("Look through the camera?", "It takes a picture of what is in front of the Mac.", false);
        return allow();
    }

    return allow();
}

}  // namespace ToviReflex
