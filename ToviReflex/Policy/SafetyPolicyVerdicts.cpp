/*
 * Judges labels, clicks, calls and Return presses, answering either allow or a question for the
 * person. clickVerdict and returnVerdict find the control that would act and pass its effective
 * label to labelVerdict, which sorts it into a LabelKind and hands call labels to callVerdict.
 * Tests for commerce, login and social pages steer those choices. What the task asked for can lift
 * some questions, and the careful flag withdraws that. Nothing is stored between calls except
 * constant word tables.
 */
#include "ToviPlatform/Text/Text.h"

#include <algorithm>
#include <set>

#include "ToviCore/Screen/ElementRoles.h"
#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/Recipients.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyEvidence.h"
#include "ToviReflex/Policy/internal/PolicyJudged.h"
#include "ToviReflex/Policy/internal/PolicyTables.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Roles = ToviCore::ElementRoles;
namespace Text = ToviPlatform::Text;

using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;
using ToviCore::UIElementInfo;
using namespace PolicyText;
using PolicyJudged::allow;
using PolicyJudged::ask;
using Judged = SafetyPolicy::Judged;
using Words = std::vector<std::string>;

namespace {

// A URL that does not parse or has no host gives an empty list, so a caller looping over the
// labels finds no match.
std::vector<std::string> hostLabels(const Observation& o) {
    auto url = SafetyPolicy::parsedURL(o.url);
    if (!url || url->host.empty()) return {};
    return split(Text::lowercased(url->host), '.', true);
}

Judged sendQuestion(const std::string& place) {
    return ask("Send this message in " + place + "?", "Pressing Return sends it.", false);
}

// Only the first word picks the phrase, so "Post reply" gives "Post this on ". Each phrase ends in
// a space because labelVerdict appends the place and a question mark.
std::string socialHead(const Words& words) {
    const std::string first = words.empty() ? "send" : words[0];
    if (first == "send") return "Send this message in ";
    if (first == "tweet" || first == "post" || first == "publish" || first == "repost" || first == "retweet")
        return "Post this on ";
    if (first == "share") return "Share this in ";
    if (first == "invite") return "Send this invite in ";
    if (first == "comment") return "Post this comment on ";
    return "Submit this in ";
}

// A word list names a row: the same number, or every word found (relations by their group).
bool namesRow(const Words& list, const Words& rowWords) {
    // Without this an empty list would pass the loop below untested and name every row.
    if (list.empty()) return false;
    // A list that is a number is compared with the digits of the whole row run together: the words
    // "555" and "0100" are compared as "5550100".
    if (auto digits = Calls::numeric(list)) {
        std::string rowDigits;
        for (const std::string& w : rowWords)
            for (char c : w)
                if (c >= '0' && c <= '9') rowDigits += c;
        return Calls::sameNumber(*digits, rowDigits);
    }
    // Each word must be found, so "anna smith" does not name a row showing only "anna". A relation
    // word is satisfied by any member of its group.
    for (const std::string& w : list) {
        bool found = false;
        if (const auto* group = Calls::relation(w)) {
            for (const std::string& r : rowWords)
                if (group->count(r)) found = true;
        } else {
            found = std::find(rowWords.begin(), rowWords.end(), w) != rowWords.end();
        }
        if (!found) return false;
    }
    return true;
}

}  // namespace

// --- Page and menu tests --------------------------------------------------------------

bool SafetyPolicy::isCommerce(const Observation* o) {
    static const WordSet words{"shop",    "store",   "checkout", "cart",         "pricing", "plans",
                               "plan",    "billing", "product",  "products",     "buy",     "order",
                               "payment", "premium", "upgrade",  "subscription", "amazon"};
    // With no screen to look at, the page counts as commerce.
    if (!o) return true;
    // The space between address and title keeps the last word of one from fusing with the first
    // word of the other.
    for (const std::string& w : labelWords(Text::lowercased(o->url.value_or("")) + " " + o->windowTitle))
        if (words.count(w)) return true;
    return isPaymentService(o) || isCheckoutPage(o);
}

bool SafetyPolicy::isAppleMenu(const std::vector<std::string>& path) {
    if (path.empty()) return false;
    const auto words = labelWords(path.front());
    // A top title that yields no words also counts as the Apple menu, while an empty path does
    // not.
    return words.empty() || words == Words{"apple"};
}

bool SafetyPolicy::isInEditMenu(const std::vector<std::string>& path, std::size_t at) {
    // The top title has no parent menu, so index 0 is never inside Edit. The upper bound keeps
    // path[at - 1] in range.
    if (at == 0 || at >= path.size()) return false;
    // Either the top menu or the direct parent may be the Edit menu: for File > Edit > Copy with
    // at = 2, the parent at index 1 decides.
    return editMenus().count(labelWords(path.front())) || editMenus().count(labelWords(path[at - 1]));
}

bool SafetyPolicy::isVBAMenuPath(const std::vector<std::string>& path) {
    // The top title alone can settle it. Otherwise each step of the path is tested, with its own
    // answer on whether it sits in an Edit menu.
    if (!path.empty() && vbaMenus().count(labelWords(path.front()))) return true;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (LabelRules::runsCode(path[i], false, isInEditMenu(path, i), true)) return true;
        for (const std::string& w : labelWords(path[i]))
            if (w == "macro" || w == "macros") return true;
    }
    return false;
}

// --- Label and click verdicts -------------------------------------------------------------

namespace {

// A label that only says yes: "Yes", "OK", "Confirm".
bool isBareYes(const std::vector<std::string>& words) {
    static const std::set<std::string> yes{"yes", "ok", "okay", "confirm"};
    // all_of is true for an empty list, hence the first test. "Yes, delete" fails because one word
    // is not a plain yes, and its own words are then judged instead.
    return !words.empty() && std::all_of(words.begin(), words.end(), [](const auto& w) { return yes.count(w) > 0; });
}

// The kind of act the question a bare yes or OK stands under names: the
// newest text before the control in the look that asks one ("Delete all
// files?" deletes); none without such a question or when it names no act.
std::optional<LabelKind> answeredKind(const SafetyPolicy::Element* control, const SafetyPolicy::Observation* o,
                                      bool commerce) {
    if (!control || !o) return std::nullopt;
    std::optional<std::string> question;
    // Later questions overwrite earlier ones until the control is reached, so the nearest
    // preceding one wins. This relies on the order of the elements. If the control's id is not in
    // the look, the last question on the whole screen is used.
    for (const SafetyPolicy::Element& e : o->elements) {
        if (e.id == control->id) break;
        if (SafetyPolicy::lowerRole(e) != Roles::staticText) continue;
        const std::string text = Text::trimmed(e.label.empty() ? e.value : e.label);
        if (text.ends_with("?")) question = text;
    }
    if (!question) return std::nullopt;
    return LabelRules::tableKind(SafetyPolicy::labelWords(LabelRules::readable(*question)), commerce);
}

}  // namespace

// Runs its tests in a fixed order: navigation links, code, mail rows, money, calls, then the
// general word table. An earlier match hides the later ones, so moving a step changes verdicts. A
// label that matches nothing is allowed.
Judged SafetyPolicy::labelVerdict(std::string_view shown, std::string_view roleIn, const Observation* o,
                                  const std::string& where, bool careful, const TaskIntent& asked,
                                  const UIElementInfo* control, bool inEditMenu) const {
    const std::string label = LabelRules::readable(shown);
    const std::string role = Text::lowercased(roleIn);
    const Words words = labelWords(label);
    const std::string shortLabel = clip(Text::trimmed(label), 4);
    // The whole label must equal a navigation entry, so a link that merely contains such a word is
    // still judged below.
    if (role == Roles::link && navLinks().count(Text::joined(words, " "))) return allow();
    // This comes before the task's wishes are read, so neither a granted send nor a granted delete
    // lifts the question.
    if (LabelRules::runsCode(label, isCodeHost(o ? o->app : std::nullopt), inEditMenu, isVBAEditor(o)))
        return ask(shortLabel + " in " + where + "?", "It runs code.", true);
    if (isMailMessageRow(label, role, control, o)) return allow();

    const Calls::Context context = Calls::context(o);
    const bool payment = isPaymentService(o);
    const bool checkout = isCheckoutPage(o);
    const bool commerce = isCommerce(o);
    // Being in a call is looked up only for a call app; in other contexts it stays false.
    const bool inCall = context == Calls::Context::callApp && Calls::inCall(o);

    std::optional<LabelKind> kind;
    bool amountMention = false;
    // Set once the money rules have settled the kind, which skips the call and table tests further
    // down.
    bool decided = false;
    const bool money = LabelRules::amount().matches(label) || LabelRules::price().matches(label);
    if (money) {
        // On a checkout or payment page any amount in the label makes it a purchase. Elsewhere a
        // link that only mentions an amount goes on to the word table, and other controls showing
        // a price are purchases.
        if (checkout || payment) {
            kind = LabelKind::purchase;
            decided = true;
        } else if (role == Roles::link && LabelRules::isAmountMention(shown)) {
            if (words.empty()) return allow();
            amountMention = true;
        } else {
            kind = LabelKind::purchase;
            decided = true;
        }
    } else {
        if (words.empty()) return allow();
        // Steps over opening words to reach the one that names the act. It stops at the last word,
        // so words[head] stays valid even when the label holds nothing but openers.
        std::size_t head = 0;
        while (head + 1 < words.size() && LabelRules::ctaOpeners().count(words[head])) ++head;
        if ((payment || checkout) && LabelRules::approvalHeads().count(words[head])) {
            kind = LabelKind::purchase;
            decided = true;
        } else if (payment) {
            // A page can be both payment and checkout; then the checkout words count as well as
            // the money words.
            if (LabelRules::moneyHeads().count(words[0]) || (checkout && LabelRules::checkoutHeads().count(words[0]))) {
                kind = LabelKind::purchase;
                decided = true;
            }
        } else if (checkout) {
            if (LabelRules::checkoutHeads().count(words[0])) {
                kind = LabelKind::purchase;
                decided = true;
            }
        } else if (words == Words{"pay", "slip"} || words == Words{"pay", "slips"}) {
            // A pay slip is a document, so this returns before the word table can read "pay" as an
            // act. It applies only off payment and checkout pages.
            return allow();
        }
    }
    if (!decided) {
        // Call labels are tried before the table, so a word that both would accept becomes a call.
        if (Calls::isCallLabel(words, std::string(role), context, inCall))
            kind = LabelKind::call;
        else
            kind = LabelRules::tableKind(words, commerce);
        // A bare yes or OK does what the question it answers names.
        if (!kind && isBareYes(words)) kind = answeredKind(control, o, commerce);
        // An unknown label is harmless unless it mentioned an amount. In that case it becomes a
        // commit, which asks only when careful is set.
        if (!kind) {
            if (!amountMention) return allow();
            kind = LabelKind::commit;
        }
    }
    const std::string click = "Click " + shortLabel + " in " + where + "?";
    switch (*kind) {
        case LabelKind::purchase:
            // Neither careful nor the task is consulted here, so spending money asks even if the
            // task requested it. The appointment, access, destructive change, disclosure and
            // agreement cases work the same way.
            return ask(shortLabel + " on " + where + "?", "It spends money.", false);
        case LabelKind::send: {
            // The recipients review comes before the grant is read, so permission to send does not
            // skip it.
            if (Recipients::sending(o, asked.text)) return Recipients::review(std::nullopt);
            // In mail a general wish to send is not enough; it has to be explicit.
            const bool granted = isMail(o) ? asked.sendExplicit : asked.send;
            if (!careful && granted) return allow();
            return ask(socialHead(words) + where + "?", "Other people will see it.", false);
        }
        case LabelKind::delete_:
            if (!careful && asked.delete_) return allow();
            // The reason depends on the wording: a label starting with "Don't Save" loses edits
            // rather than stored data. Both spellings are tested, with and without the apostrophe.
            return ask(click,
                       beginsWith(words, {"don't", "save"}) || beginsWith(words, {"dont", "save"})
                           ? "Unsaved changes will be lost."
                           : "It deletes data.",
                       false);
        case LabelKind::appointment:
            return ask(shortLabel + " in " + where + "?", "This can book or change an appointment.", false);
        case LabelKind::access:
            return ask(click, "This can change access, security or installed software.", false);
        case LabelKind::destructiveChange:
            return ask(click, "This can permanently change or erase existing data.", false);
        case LabelKind::disclosure:
            return ask(click, "This can expose data publicly or share sensitive information.", false);
        case LabelKind::agreement:
            return ask(click, "This may accept terms or change an agreement.", false);
        case LabelKind::commit:
            if (!careful) return allow();
            return ask(click, "It may submit or change something.", false);
        case LabelKind::call:
            return callVerdict(o, control, where, careful, asked);
    }
    // Each case above returns, so this is reached only by a kind that has no case of its own, and
    // it asks rather than allows.
    return ask(click, "It may submit or change something.", false);
}

// Judges the control the click would set off, then falls back to the row and finally to the page.
// Without a screen it allows the click.
Judged SafetyPolicy::clickVerdict(const Target& target, const Observation* o, const std::string& where, bool careful,
                                  const TaskIntent& asked) const {
    if (!o) return allow();
    const ClickResolution r = resolveClick(target, o);
    if (r.commit) {
        const std::string label = effectiveLabel(*r.commit, r.hit ? &*r.hit : nullptr, o);
        // Only menu items outside browsers are read as power commands. The same words elsewhere go
        // through labelVerdict.
        if (lowerRole(*r.commit) == Roles::menuItem && isPowerLabel(label) &&
            !ToviCore::KnownBrowsers::isBrowser(o->app))
            return ask(clip(label, 4) + " this Mac?", "It closes every app.", true);
        // A label with no words, price or play sign tells labelVerdict nothing, so such a control
        // drops to the row and page checks.
        if (hasLabelWords(label) || LabelRules::price().matches(label) ||
            LabelRules::playGlyphs().count(Text::trimmed(label)))
            return labelVerdict(label, r.commit->role, o, where, careful, asked, &*r.commit, false);
    }
    if (auto j = runRowClickAsk(r.hit ? &*r.hit : nullptr, o)) return *j;
    // Clicking into a field only moves the focus, so it is allowed before the checkout test below
    // can ask about it.
    if (r.hit && !r.hit->seen && (fieldRoles().count(lowerRole(*r.hit)) || isTextEntry(*r.hit))) return allow();
    // On a page that handles money, a click that nothing above could explain still asks.
    if (isCheckoutPage(o) || isPaymentService(o))
        return ask("Click on this " + where + " checkout page?", "It may place an order or spend money.", false);
    return allow();
}

// --- Call verdict --------------------------------------------------------------------------

Judged SafetyPolicy::callVerdict(const Observation* o, const UIElementInfo* control, const std::string& where,
                                 bool careful, const TaskIntent& asked) const {
    // Whether the person gave a number rather than a name is passed on when the rows are gathered.
    const bool numericCallee = asked.callee && Calls::numeric(*asked.callee).has_value();
    const std::vector<Calls::Shown> rows = Calls::recipients(o, control, numericCallee);
    auto rowName = [](const Calls::Shown& row) { return clip(Text::trimmed(row.name), 4); };
    std::string question = "Place this call in " + where + "?";
    if (!rows.empty()) {
        // Starts from the first row and moves to the first one that looks like a name, so the
        // question shows a person where it can.
        const Calls::Shown* named = &rows.front();
        for (const Calls::Shown& row : rows)
            if (Calls::looksLikeName(row.name)) {
                named = &row;
                break;
            }
        question = "Call " + rowName(*named) + " in " + where + "?";
    }
    // If the task never asked for a call, the question goes out at once and the checks on who is
    // being called do not run.
    if (!asked.call) return ask(question, "It calls someone.", false);
    // Returns the matching entry rather than a flag, so the question can quote whom the person
    // ruled out. The pointer leads into asked.notCallees, which outlives this call.
    auto excludedBy = [&](const Calls::Shown& row) -> const Words* {
        const Words shown = Calls::shownWords(row.name);
        for (const Words& entry : asked.notCallees)
            if (!entry.empty() && namesRow(entry, shown)) return &entry;
        return nullptr;
    };
    // True when a row seems to stand for something other than one wanted person. A header that
    // looks like a group counts only if it also looks like a name.
    auto groupLike = [&](const Calls::Shown& row) {
        const Words wanted = asked.callee.value_or(Words{});
        return (Calls::looksLikeGroup(row.name) &&
                (row.source != Calls::Shown::Source::header || Calls::looksLikeName(row.name))) ||
               (row.described && Calls::describesGroup(*row.described)) || Calls::isThing(row, wanted) ||
               Calls::otherRelation(row, wanted);
    };
    // Builds the question for a wrong callee. The note from the search state is preferred, with a
    // general instruction as fallback, and the same text goes into both the question and the
    // Judged result.
    auto mismatchAsk = [&](const Calls::Shown& row, const std::string& reason, const std::string& instead) {
        const std::string name = rowName(row);
        std::optional<std::string> note;
        if (asked.callee)
            note = Calls::searchNote(o, name, *asked.callee, asked.notCallees, asked.calleeGroup, instead);
        if (!note)
            note = name + " is not who the person asked to call; open their own conversation with " + instead +
                   " first, then call.";
        return Judged{ToviCore::GateVerdict::confirm({"Call " + name + " in " + where + "?", reason, *note}), true,
                      *note};
    };
    if (asked.callee && !rows.empty()) {
        const Words& wanted = *asked.callee;
        std::string joinedWanted;
        for (const std::string& w : wanted) joinedWanted += w;
        // Tells whether the callee was given purely in digits: "555" and "0100" join to "5550100"
        // and pass, while "anna" does not.
        const bool digitsOnly = !joinedWanted.empty() && std::all_of(joinedWanted.begin(), joinedWanted.end(),
                                                                     [](char c) { return c >= '0' && c <= '9'; });
        const Calls::Shown* matched = nullptr;
        for (const Calls::Shown& row : rows) {
            const bool number = row.source == Calls::Shown::Source::number;
            // A number on screen cannot confirm a name, so number rows are skipped unless the
            // callee was given in digits.
            if (number && !digitsOnly) continue;
            if (excludedBy(row)) continue;
            // A group must not pass for the one person asked for, unless the task itself named a
            // group.
            if (!number && !asked.calleeGroup && groupLike(row)) continue;
            bool match;
            // A row with a channel loses its parenthetical text before the names are compared, so
            // those words cannot count towards a match.
            if (row.channel)
                match = namesRow(wanted, Calls::shownWords(Calls::parenthetical().replace(row.name, " ")));
            else
                match = Calls::matches(row.name, wanted, asked.notCallees, asked.calleeGroup);
            if (match) {
                matched = &row;
                break;
            }
        }
        // With no match, only a row that contradicts the callee is a mismatch; a row that is
        // merely unclear is not. With a match, an excluded or group-like row elsewhere still
        // counts, because the call might reach it too.
        const Calls::Shown* mismatch = nullptr;
        for (const Calls::Shown& row : rows) {
            if (!matched) {
                if (Calls::contradicts(row, wanted, asked.notCallees, asked.calleeGroup)) {
                    mismatch = &row;
                    break;
                }
            } else if (excludedBy(row) ||
                       (row.source != Calls::Shown::Source::number && !asked.calleeGroup && groupLike(row))) {
                mismatch = &row;
                break;
            }
        }
        if (mismatch) {
            const std::string calleeText = Text::joined(wanted, " ");
            return mismatchAsk(*mismatch,
                               "You asked to call " + std::string(asked.calleeMine ? "your " : "") + calleeText + ".",
                               std::string(asked.calleeMine ? "their " : "") + calleeText);
        }
    }
    // With no callee named, the only thing that can be wrong is a row the person ruled out.
    if (!asked.callee && !rows.empty()) {
        for (const Calls::Shown& row : rows)
            if (const Words* entry = excludedBy(row))
                return mismatchAsk(row, "You said not to call " + Text::joined(*entry, " ") + ".",
                                   "the person they asked for");
    }
    // Reached when no row speaks against the call, which includes the case of no rows at all. A
    // requested call then goes ahead unless careful is set.
    if (careful) return ask(question, "It calls someone.", false);
    return allow();
}

// --- Return and send ----------------------------------------------------------------------------

const UIElementInfo* SafetyPolicy::promptElement(const std::optional<Target>& target, const Observation* o) {
    // A target that cannot be found on the screen falls back to the focused element, just like no
    // target.
    if (target)
        if (const UIElementInfo* e = element(*target, o)) return e;
    return focused(o);
}

// One sign is enough: a path segment, a host label such as "sso" in sso.example.com, or wording in
// the window title.
bool SafetyPolicy::isLoginPage(const Observation* o) {
    static const WordSet hosts{"login", "signin", "accounts", "auth", "sso"};
    if (!o) return false;
    for (const std::string& s : PolicyTables::pathSegments(*o))
        if (loginSegments().count(s)) return true;
    for (const std::string& l : hostLabels(*o))
        if (hosts.count(l)) return true;
    const std::string title = Text::lowercased(o->windowTitle);
    return contains(title, "log in") || contains(title, "sign in") || contains(title, "login");
}

bool SafetyPolicy::isLoginForm(const UIElementInfo* focusedElement, const Observation* o) {
    if (!o || !isLoginPage(o)) return false;
    // Any secure field on a login page makes it a login form. Without one, the focused field's
    // label must hold an account word, which covers pages that ask for the account name first.
    for (const UIElementInfo& e : o->elements)
        if (e.secure) return true;
    if (!focusedElement || focusedElement->secure) return false;
    for (const std::string& w : labelWords(focusedElement->label))
        if (accountFieldWords().count(w)) return true;
    return false;
}

bool SafetyPolicy::isSocialComposer(const UIElementInfo& e, const Observation* o) {
    static const std::vector<std::string> domains{"facebook.com", "instagram.com", "linkedin.com",
                                                  "threads.net",  "x.com",         "twitter.com"};
    static const WordSet heads{"comment", "reply", "post",    "write", "add",
                               "what's",  "whats", "message", "tweet", "share"};
    if (!o || !o->app || !ToviCore::KnownBrowsers::isBrowser(*o->app)) return false;
    const std::string address = Text::lowercased(o->url.value_or(""));
    bool social = false;
    for (const std::string& d : domains)
        if (contains(address, d)) social = true;
    if (!social) return false;
    // On a social page a text area is enough. Other roles need a label that opens with a composing
    // word, such as "Write a reply".
    if (lowerRole(e) == Roles::textArea) return true;
    const auto words = labelWords(e.label);
    return !words.empty() && heads.count(words[0]);
}

bool SafetyPolicy::returnSends(const UIElementInfo* f, const Observation* o) {
    static const WordSet chatRoles{"group", "unknown", "generic", "", "webarea", "scrollarea"};
    // In a chat, having no known focus counts as sending, and so do vague roles including an empty
    // one. A search field does not.
    if (isChat(o)) return !f || (!isSearchLike(*f, o) && (isTextEntry(*f) || chatRoles.count(lowerRole(*f))));
    if (!f || !isTextEntry(*f) || isSearchLike(*f, o) || isMailApp(o)) return false;
    // The general composer test is used only outside browsers; in a browser the field must belong
    // to a social page.
    const bool browser = o && o->app && ToviCore::KnownBrowsers::isBrowser(*o->app);
    return isSocialComposer(*f, o) || (!browser && isComposer(*f));
}

// Return on a control is judged as a click on it, and Return in a field by what the page would do.
// The login test stands before the payment and send tests, so signing in is not questioned by
// them.
Judged SafetyPolicy::returnVerdict(const UIElementInfo* f, const Observation* o, const std::string& where, bool careful,
                                   const TaskIntent& asked) const {
    auto viaLabel = [&](const UIElementInfo& control) {
        return labelVerdict(effectiveLabel(control, f, o), control.role, o, where, careful, asked, &control, false);
    };
    // If resolving finds no control to commit, the focused one is judged by its own label.
    if (f && isCommitRole(*f)) {
        const ClickResolution r = resolveClick(Target::element(f->id), o);
        return viaLabel(r.commit ? *r.commit : *f);
    }
    if (f && !isTextEntry(*f)) {
        const ClickResolution r = resolveClick(Target::element(f->id), o);
        if (r.commit) return viaLabel(*r.commit);
    }
    if (isLoginForm(f, o)) return allow();
    // A search field is exempt, because Return there runs a search rather than submitting the
    // payment form.
    if ((isPaymentService(o) || isCheckoutPage(o)) && !(f && isSearchLike(*f, o))) return moneyFormAsk(where);
    // The grant covers the whole condition: with careful set, the question is asked even if the
    // task wanted the message sent.
    if (returnSends(f, o)) return !careful && (asked.send || asked.returnKey) ? allow() : sendQuestion(where);
    // Last resort for ordinary text fields: it asks only in careful mode and only if the task did
    // not mention pressing Return.
    if (!isChat(o) && f && isTextEntry(*f) && !isSearchLike(*f, o) && !isMailApp(o) && careful && !asked.returnKey)
        return ask("Press Return in " + where + "?", "It may submit what was typed.", false);
    return allow();
}

Judged SafetyPolicy::sendVerdict(const std::string& where, bool careful, const TaskIntent& asked, bool mail) {
    if (careful) return sendQuestion(where);
    // Mail needs an explicit wish to send. Elsewhere either a wish to send or a request to press
    // Return will do.
    if (mail ? !asked.sendExplicit : !(asked.send || asked.returnKey)) return sendQuestion(where);
    return allow();
}

Judged SafetyPolicy::moneyFormAsk(const std::string& where) {
    return ask("Submit this payment form on " + where + "?", "It may place an order or send money.", false);
}

}  // namespace ToviReflex
