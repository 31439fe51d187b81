/*
 * Remembers which actions were tried during a task and how each ended, and turns repeated trouble
 * into a short note for the model. An action becomes an Attempt with an identity key, quotable
 * texts and flags; batch() joins the attempts of one reply, compares the places before and after,
 * and folds the result into `entries` through update(). That method moves the entry it touches to
 * the back, so `entries` runs from the least to the most recently tried. block() renders a note
 * from recent entries and remembers what it showed, while lessons() words the lasting findings per
 * scope. The move watched in `away` links one batch to the next, so batches must be reported in
 * the order they ran.
 */
#include "ToviAgent/Task/TriedLedger.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviCore/Actions/PayloadVocabulary.h"
#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviPlatform/Text/ShortHash.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {

namespace {

using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;
using ToviPlatform::Text::lowercased;

// Shift is left out: shortcut() uses this set, and shift with a letter alone is a capital, not a
// shortcut.
const std::set<std::string>& keyModifiers() {
    static const std::set<std::string> words{"cmd", "command", "⌘",   "ctrl", "control",
                                             "⌃",   "option",  "opt", "alt",  "⌥"};
    return words;
}

// Control is left out, so commandWith() does not take "ctrl+cmd+c" for a copy. Shift and option
// are in, so "cmd+shift+s" still reads as a save.
const std::set<std::string>& commandOnlyModifiers() {
    static const std::set<std::string> words{"cmd", "command", "⌘", "shift", "option", "alt", "opt"};
    return words;
}

std::string withoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

// Each byte of `separators` splits on its own. Callers pass ASCII separators, which never occur
// inside a multi-byte UTF-8 character, so "⌘" stays whole. With `keepEmpty`, "cmd++" gives "cmd",
// "" and ""; without it, just "cmd".
std::vector<std::string> splitAt(std::string_view text, std::string_view separators, bool keepEmpty) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (separators.find(c) == std::string_view::npos) {
            piece += c;
            continue;
        }
        if (keepEmpty || !piece.empty()) pieces.push_back(piece);
        piece.clear();
    }
    if (keepEmpty || !piece.empty()) pieces.push_back(piece);
    return pieces;
}

// A combination ending in one of `lastKeys` held with the command key and
// nothing but command-like modifiers.
bool commandWith(const std::string& combo, std::string_view lastKeys) {
    const auto pieces = splitAt(combo, "+", false);
    // The last piece must be a single byte, which rules out named keys such as "space" before
    // their first letter could match by accident.
    if (pieces.size() < 2 || pieces.back().size() != 1 || lastKeys.find(pieces.back()[0]) == std::string_view::npos)
        return false;
    // Modifiers alone are not enough: "shift+s" passes the set check below but holds no command
    // key, so the result stays false.
    bool command = false;
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
        if (!commandOnlyModifiers().contains(pieces[i])) return false;
        command = command || pieces[i] == "cmd" || pieces[i] == "command" || pieces[i] == "⌘";
    }
    return command;
}

std::string count(std::int64_t n) { return n == 1 ? "once" : std::to_string(n) + " times"; }

// The key and summary of an action aimed by sight: what it does and the words it was aimed at.
std::string sightKey(const Action& action, const Sight::Names& names) {
    std::vector<std::string> texts;
    for (const auto& ask : names.all()) texts.push_back(ask.text());
    return lowercased(action.name() + ":" + ToviPlatform::Text::joined(texts, ">"));
}

// The readable counterpart of sightKey(). Quote marks inside an ask are stripped first so they
// cannot nest in the ones added here.
std::string sightSummary(const Action& action, const Sight::Names& names) {
    std::vector<std::string> texts;
    for (const auto& ask : names.all()) texts.push_back("“" + TriedLedger::bare(ask.text()) + "”");
    return action.name() + " " + ToviPlatform::Text::joined(texts, " → ");
}

// Names a target by what it is rather than by its number, so the same control gets the same key
// when its number differs between observations. Falls back step by step: role and label, role and
// rough position, then the bare number.
std::string targetKey(const Target& target, const Observation* obs) {
    if (const auto* id = target.elementID()) {
        const auto* element = obs ? obs->element(*id) : nullptr;
        if (!element) return "id:" + std::to_string(*id);
        if (element->label.empty()) return lowercased(element->role) + "|@" + TriedLedger::snap(element->centre());
        // Labels that agree in their first 40 characters, whatever the letter case, share a key
        // when the role matches too.
        return lowercased(element->role) + "|" + ToviPlatform::Text::prefix(lowercased(element->label), 40);
    }
    if (const auto* point = target.pointValue()) return "@" + TriedLedger::snap(*point);
    // Reached when the target is neither an element nor a point, so the named words are taken to
    // be present and are dereferenced unchecked.
    return "named|" + lowercased(*target.namedWords());
}

// Takes its own copy to sort, so "shift, cmd" and "cmd, shift" give one key and the action itself
// keeps its order.
std::string sortedModifiers(std::vector<std::string> modifiers) {
    std::sort(modifiers.begin(), modifiers.end());
    return ToviPlatform::Text::joined(modifiers, "+");
}

// The observation as the ledger quotes it: labels and values made safe for
// the model's conversation; for kept texts their quote marks are dropped so
// the description's own quotes do not nest.
Observation screenText(const Observation& obs, bool quoted) {
    // Works on a copy because the caller's observation is also used for keys, which must be built
    // from the unaltered labels.
    Observation out = obs;
    for (auto& element : out.elements) {
        element.label = ToviCore::ScreenBlock::sanitize(quoted ? TriedLedger::bare(element.label) : element.label);
        element.value = ToviCore::ScreenBlock::sanitize(element.value);
    }
    return out;
}

// Clipping comes first, so the replacements after it can leave the result longer than `textChars`.
std::string cleanText(std::string_view text) {
    return TriedLedger::withoutRecordText(
        ToviCore::ScreenBlock::sanitize(ActionCodec::clip(text, TriedLedger::textChars)));
}

std::string label(const Action& action, const Observation* obs) {
    // This has to run before the quotes are turned curly, since the lookahead wants a straight
    // one. Together the two steps make `[12] "Save"` into `“Save”`.
    static const ToviPlatform::Regex idBeforeQuote(R"re(\[\d+\] (?="))re");
    static const ToviPlatform::Regex straightQuotes(R"re("([^"]*)")re");
    // Held in a local so that the pointer handed to brief() stays valid for the call; without an
    // observation it is null.
    std::optional<Observation> quoting;
    if (obs) quoting = screenText(*obs, false);
    std::string text = ActionCodec::brief(action, quoting ? &*quoting : nullptr);
    text = idBeforeQuote.replace(text, "");
    text = straightQuotes.replace(text, "“$1”");
    return cleanText(text);
}

// Wording for texts that outlive the task's note. Unlike label(), it drops quote marks from
// element labels before the description adds its own.
std::string keptText(const Action& action, const Observation* obs) {
    std::optional<Observation> quoting;
    if (obs) quoting = screenText(*obs, true);
    return cleanText(ActionCodec::describe(action, quoting ? &*quoting : nullptr, true));
}

bool isFailedHow(const TriedLedger::Outcome& outcome, std::initializer_list<TriedLedger::FailHow> hows) {
    const auto* failed = std::get_if<TriedLedger::Failed>(&outcome);
    return failed && std::find(hows.begin(), hows.end(), failed->how) != hows.end();
}

}  // namespace

// --- Pure helpers ------------------------------------------------------------

std::string TriedLedger::withoutRecordText(std::string_view text) {
    // Screen text that reads like the heading written by render() is replaced, so a quoted label
    // cannot pass for the ledger's own note. Any run of white space between the words matches.
    static const ToviPlatform::Regex record(R"(tovi['’]s\s+record)", {.caseInsensitive = true});
    return record.replace(text, "[text: tovis-record]");
}

std::string TriedLedger::bare(std::string_view text) {
    // Most of these marks take several bytes in UTF-8, so they are searched and erased as strings,
    // not as single characters. The plain ASCII apostrophe is not listed: "don't" survives, while
    // "don’t" becomes "dont".
    static const std::vector<std::string_view> quotes{"“", "”", "\"", "‘", "’", "„", "«", "»"};
    std::string out(text);
    for (auto quote : quotes)
        for (auto at = out.find(quote); at != std::string::npos; at = out.find(quote)) out.erase(at, quote.size());
    std::replace(out.begin(), out.end(), '\t', ' ');
    return out;
}

std::string TriedLedger::hash(std::string_view text) { return ToviPlatform::Text::shortHash(text); }

// Rounds to a grid of 24 units so that nearly equal aims count as the same try. (100, 50) gives
// 4.17 and 2.08, hence "4,2"; (110, 50) gives "5,2".
std::string TriedLedger::snap(ToviCore::Point point) {
    // Rounding a NaN or an infinity to an integer has no defined result, so such points share one
    // placeholder.
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) return "?";
    return std::to_string(std::llround(point.x / 24)) + "," + std::to_string(std::llround(point.y / 24));
}

// Depends on the wording of the message: a text without this phrase, in any letter case, gives
// false.
bool TriedLedger::notReady(std::string_view message) {
    return lowercased(message).find("disabled right now") != std::string::npos;
}

std::vector<std::string> TriedLedger::comboParts(std::string_view combo) {
    const std::string text = lowercased(combo);
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A comma right after a plus is the key being pressed, not a separator. "cmd+c, cmd+,"
        // therefore splits once, into "cmd+c" and "cmd+,".
        if (text[i] == ',' && !(i > 0 && text[i - 1] == '+')) {
            parts.push_back(part);
            part.clear();
        } else {
            part += text[i];
        }
    }
    parts.push_back(part);
    std::vector<std::string> kept;
    for (const auto& p : parts)
        if (auto t = ToviPlatform::Text::trimmed(p); !t.empty()) kept.push_back(t);
    return kept;
}

// True for keys whose effect may not show on the screen: media keys, and copy, cut or save.
// screenOnly() uses it so that an unchanged screen is not held against them.
bool TriedLedger::offScreenKey(std::string_view combo) {
    // Blanks go first so that "fast forward" matches "fastforward" and "cmd + c" splits into clean
    // pieces. The media words match anywhere in the text.
    const std::string text = withoutBlanks(lowercased(combo));
    static const std::vector<std::string_view> media{"volume", "mute",  "brightness", "play",       "pause",
                                                     "track",  "media", "rewind",     "fastforward"};
    for (auto word : media)
        if (text.find(word) != std::string::npos) return true;
    for (const auto& one : splitAt(text, ",;", false))
        if (commandWith(one, "cxs")) return true;
    return false;
}

// Also covers paste, which offScreenKey() leaves out because pasted content does show. attempt()
// uses this to keep such shortcuts from counting as navigation.
bool TriedLedger::clipboardOrSave(std::string_view combo) {
    for (const auto& one : comboParts(combo))
        if (commandWith(withoutBlanks(one), "cxsv")) return true;
    return false;
}

bool TriedLedger::shortcut(const Action& action) {
    const auto* key = action.as<Action::Key>();
    if (!key) return false;
    for (const auto& one : comboParts(key->combo)) {
        // Empty pieces are kept so that "cmd++", the plus key held with command, still has a
        // modifier followed by something. Dropping them would leave "cmd" alone and the
        // combination would be skipped.
        const auto pieces = splitAt(withoutBlanks(one), "+", true);
        if (pieces.size() < 2) continue;
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
            if (keyModifiers().contains(pieces[i])) return true;
    }
    return false;
}

// Tells whether success ought to be visible. batch() records NoChange for an unchanged screen only
// if this holds for the whole batch; otherwise silence proves nothing and the batch counts as Ok.
bool TriedLedger::screenOnly(const Action& action) {
    if (action.is<Action::Click>() || action.is<Action::Hover>() || action.is<Action::Type>() ||
        action.is<Action::Scroll>() || action.is<Action::Drag>() || action.is<Action::Stroke>() ||
        action.is<Action::HoldPress>() || action.is<Action::SetValue>() || action.is<Action::Window>() ||
        action.is<Action::SwitchWindow>())
        return true;
    if (const auto* key = action.as<Action::Key>()) return !offScreenKey(key->combo);
    if (const auto* hold = action.as<Action::HoldKey>()) return !offScreenKey(hold->combo);
    if (const auto* menu = action.as<Action::Menu>()) {
        // Must precede the call to back(), which is undefined on an empty path.
        if (menu->path.empty()) return true;
        const std::string last = lowercased(ToviPlatform::Text::trimmed(menu->path.back()));
        // Judged by the start of the last menu item, so "Copy Link" and "Save As…" count as
        // off-screen too.
        return !(last.starts_with("copy") || last.starts_with("cut") || last.starts_with("save"));
    }
    return false;
}

// Decides whether an action can be described in a lesson. Typed text, strokes, set values and
// window switches are excluded, and every target must be identifiable by words.
bool TriedLedger::keepable(const Action& action, const Observation* obs) {
    if (action.is<Action::Type>() || action.is<Action::Stroke>() || action.is<Action::SetValue>() ||
        action.is<Action::SwitchWindow>())
        return false;
    for (const auto& target : action.targets()) {
        if (target.isNamed()) continue;
        const auto* id = target.elementID();
        const auto* element = id && obs ? obs->element(*id) : nullptr;
        // Points, ids the observation does not know, and labels made up of nothing but quote marks
        // or blanks all fail here.
        if (!element || ToviPlatform::Text::trimmed(bare(element->label)).empty()) return false;
    }
    return true;
}

// Builds the identity under which repeats are counted, so any change to the format splits or
// merges entries. Free text such as typed words, commands and scripts goes in as a hash of the
// exact text, letter case included, while names and combinations are lowercased.
std::string TriedLedger::key(const Action& action, const Observation* obs, const Sight::Names* names) {
    if (names && !names->isEmpty()) return "sight:" + sightKey(action, *names);
    const auto T = [&](const Target& target) { return targetKey(target, obs); };
    if (const auto* a = action.as<Action::Click>()) {
        std::string mods = sortedModifiers(a->modifiers);
        return "click:" + ToviCore::rawValue(a->button) + "×" + std::to_string(a->count) +
               (mods.empty() ? "" : "+" + mods) + ":" + T(a->target);
    }
    if (const auto* a = action.as<Action::Hover>()) return "hover:" + T(a->target);
    if (const auto* a = action.as<Action::Type>())
        return "type:" + (a->into ? T(*a->into) : "focus") + ":" + hash(a->text) + (a->replace ? ":r" : "") +
               (a->submit ? ":s" : "");
    // The count appears from two upwards: "Cmd + T" pressed three times gives "key:cmd+t×3", and
    // pressed once gives "key:cmd+t".
    if (const auto* a = action.as<Action::Key>())
        return "key:" + withoutBlanks(lowercased(a->combo)) + (a->times >= 2 ? "×" + std::to_string(a->times) : "");
    if (const auto* a = action.as<Action::Scroll>()) {
        // Vertical movement decides first; `dx` is looked at only when `dy` is zero. The distance
        // is left out, so a long and a short scroll the same way share a key.
        const char* way = a->dy > 0 ? "down" : a->dy < 0 ? "up" : a->dx < 1 ? "left" : "right";
        return std::string("scroll:") + way + ":" + (a->target ? T(*a->target) : "-");
    }
    if (const auto* a = action.as<Action::Drag>()) return "drag:" + T(a->from) + ">" + T(a->to);
    if (const auto* a = action.as<Action::Stroke>()) {
        std::vector<std::string> points;
        for (const auto& p : a->points) points.push_back(T(p));
        std::string mods = sortedModifiers(a->modifiers);
        return "stroke:" + ToviPlatform::Text::joined(points, ",") + (mods.empty() ? "" : "+" + mods);
    }
    if (const auto* a = action.as<Action::HoldKey>()) return "holdkey:" + lowercased(a->combo);
    if (const auto* a = action.as<Action::HoldPress>()) return "holdpress:" + T(a->target);
    if (const auto* a = action.as<Action::SetValue>())
        return "set:" + T(Target::element(a->element)) + ":" + hash(a->value);
    if (const auto* a = action.as<Action::Menu>())
        return "menu:" + lowercased(ToviPlatform::Text::joined(a->path, ">")) +
               (a->app ? "@" + lowercased(*a->app) : "");
    if (const auto* a = action.as<Action::Open>()) return "open:" + hash(a->what);
    if (const auto* a = action.as<Action::App>())
        return "app:" + ToviCore::rawValue(a->verb) + ":" + lowercased(a->name);
    if (const auto* a = action.as<Action::Window>()) return "window:" + ToviCore::rawValue(a->verb);
    if (const auto* a = action.as<Action::SwitchWindow>()) {
        // App and title identify the window where it can be looked up, so the key follows the
        // window and not its number in the list.
        if (const auto* window = obs ? obs->window(a->number) : nullptr)
            return "switch:" + lowercased(window->app) + ":" + hash(window->title);
        return "switch:" + std::to_string(a->number);
    }
    if (const auto* a = action.as<Action::System>()) return "system:" + ToviCore::rawValue(a->verb);
    if (const auto* a = action.as<Action::Shell>()) return "shell:" + hash(a->command);
    if (const auto* a = action.as<Action::AppleScript>()) return "applescript:" + hash(a->source);
    return action.name() + ":" + hash(ActionCodec::describe(action));
}

std::optional<TriedLedger::Address> TriedLedger::address(std::string_view raw) {
    std::string text = ToviPlatform::Text::trimmed(raw);
    if (text.empty() || text.find(' ') != std::string::npos || text.find('\t') != std::string::npos)
        return std::nullopt;
    if (text.find("://") == std::string::npos && !lowercased(text).starts_with("about:")) {
        // Text without a scheme needs a dot and must not begin like a file path, so plain words
        // and "/tmp/a.txt" are refused.
        if (text.find('.') == std::string::npos || text.starts_with("/") || text.starts_with(".")) return std::nullopt;
        text = "https://" + text;
    }
    const auto colon = text.find(':');
    if (colon == std::string::npos || colon == 0) return std::nullopt;
    Address out{.scheme = lowercased(text.substr(0, colon))};
    std::string rest = text.substr(colon + 1);
    if (rest.starts_with("//")) {
        rest.erase(0, 2);
        const auto end = rest.find_first_of("/?#");
        std::string authority = rest.substr(0, end);
        rest = end == std::string::npos ? "" : rest.substr(end);
        // Drops any user name and password. The last "@" is used because the host begins after it.
        if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
        // A bracketed IPv6 host contains colons of its own, so with a "]" present nothing is cut
        // and a port stays.
        if (auto port = authority.rfind(':'); port != std::string::npos && authority.find(']') == std::string::npos)
            authority.erase(port);
        out.host = lowercased(authority);
        if (out.host.starts_with("www.")) out.host.erase(0, 4);
    }
    // Query and fragment are cut, so addresses that differ only there have the same path.
    out.path = rest.substr(0, rest.find_first_of("?#"));
    return out;
}

// The scope is part of the identity, so the same key in two apps or on two sites makes two
// entries. Without a scope the id starts with "#".
std::string TriedLedger::id(const Attempt& attempt) { return attempt.scope.value_or("") + "#" + attempt.key; }

// Says where a finding applies: the app, narrowed to the site when the address has a host. Without
// a bundle id there is no scope, and lessons() then skips the entry.
std::optional<TriedLedger::Scope> TriedLedger::scope(const Observation* obs) {
    if (!obs || !obs->app || !obs->app->bundleID || obs->app->bundleID->empty()) return std::nullopt;
    const std::string& bundle = *obs->app->bundleID;
    if (obs->url)
        if (auto read = address(*obs->url); read && !read->host.empty())
            return Scope{.scope = bundle + "|" + read->host, .app = read->host};
    return Scope{.scope = bundle, .app = bare(obs->app->name)};
}

// Returns nothing when the location cannot be told; batch() then treats the pair as not moved
// instead of guessing.
std::optional<TriedLedger::Place> TriedLedger::place(const Observation* obs) {
    if (!obs) return std::nullopt;
    Place out;
    if (obs->app) out.bundle = obs->app->bundleID.value_or(obs->app->name);
    if (!obs->url) {
        // Without an address the window title is what tells places apart. With one, the title is
        // left unset, so a page that merely renames itself has not become another place.
        out.title = obs->windowTitle;
        const std::string title = ToviPlatform::Text::trimmed(obs->windowTitle);
        out.blank = title.empty() || title.starts_with("Untitled") || title.starts_with("New Tab");
        return out;
    }
    const auto read = address(*obs->url);
    if (!read) return std::nullopt;
    const bool web = read->scheme == "http" || read->scheme == "https";
    if (web && read->host.empty()) return std::nullopt;
    out.host = read->host;
    out.path = read->path;
    out.hasURL = true;
    // Any scheme that is neither web, file nor an extension's counts as blank; "about:blank" has
    // the scheme "about" and so qualifies.
    out.blank = !(web || read->scheme == "file" || read->scheme.find("extension") != std::string::npos);
    return out;
}

TriedLedger::Attempt TriedLedger::attempt(const Action& action, const Observation* obs, const Sight::Names* names) {
    Attempt out{.key = key(action, obs, names)};
    const bool bySight = names && !names->isEmpty();
    if (bySight) {
        std::vector<std::string> parts;
        for (const auto& ask : names->all()) parts.push_back(bare(ask.text()));
        out.label = cleanText(action.name() + " “" + ToviPlatform::Text::joined(parts, "” → “") + "”");
        // bare() takes away the quote marks sightSummary() has just put around each ask.
        out.kept = cleanText(bare(sightSummary(action, *names)));
    } else {
        // The texts come from this altered action, while the key above comes from the original
        // one.
        const Action unlabelled = action.withSeenTargetsAsPoints(obs);
        out.label = label(unlabelled, obs);
        out.kept = keptText(unlabelled, obs);
    }
    if (auto where = scope(obs)) {
        out.scope = where->scope;
        out.app = where->app;
    }
    out.screenOnly = screenOnly(action);
    // Actions aimed by sight are never kept for lessons, whatever their targets.
    out.keepable = !bySight && out.screenOnly && keepable(action, obs);
    out.shortcut = shortcut(action);
    const auto* key = action.as<Action::Key>();
    out.navigation = action.is<Action::Click>() || action.is<Action::Menu>() || action.is<Action::App>() ||
                     action.is<Action::Window>() || action.is<Action::SwitchWindow>() ||
                     (key && out.shortcut && !clipboardOrSave(key->combo));
    return out;
}

TriedLedger::Attempt TriedLedger::joined(const std::vector<Attempt>& attempts) {
    // A lone attempt passes through whole, `shortcut` included. That flag is not carried over when
    // several are joined.
    if (attempts.size() == 1) return attempts.front();
    std::vector<std::string> keys, labels, kepts;
    // The flags start true and are cleared by the first attempt that lacks them. An empty list
    // would keep them all true, which is why both callers here return early on one.
    Attempt out{.screenOnly = true, .keepable = true, .navigation = true};
    for (const auto& a : attempts) {
        keys.push_back(a.key);
        labels.push_back(a.label);
        kepts.push_back(a.kept);
        out.screenOnly = out.screenOnly && a.screenOnly;
        out.keepable = out.keepable && a.keepable;
        out.navigation = out.navigation && a.navigation;
    }
    out.key = ToviPlatform::Text::joined(keys, "|");
    out.label = ActionCodec::clip(ToviPlatform::Text::joined(labels, ", "), static_cast<std::int64_t>(textChars));
    out.kept = ActionCodec::clip(ToviPlatform::Text::joined(kepts, ", "), static_cast<std::int64_t>(textChars));
    if (!attempts.empty()) {
        // The last attempt's scope stands for the whole batch.
        out.scope = attempts.back().scope;
        out.app = attempts.back().app;
    }
    return out;
}

// --- Folding in --------------------------------------------------------------

void TriedLedger::update(const Attempt& attempt, std::int64_t reply, const Outcome& outcome) {
    const std::string entryID = id(attempt);
    Entry entry{.id = entryID};
    if (auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == entryID; });
        at != entries.end()) {
        // Taken out here and pushed again at the end, which keeps the list in order of the latest
        // try.
        entry = *at;
        entries.erase(at);
    }
    // A gap longer than `staleReplies` breaks a run of bad results, so old trouble is not added to
    // new. The total in `tries` still grows.
    const bool stale = entry.tries >= 1 && reply - entry.lastReply > staleReplies;
    const Outcome before = entry.last;
    Attempt kept = attempt;
    if (!attempt.scope) {
        kept.scope = entry.attempt.scope;
        kept.app = entry.attempt.app;
    }
    entry.attempt = std::move(kept);
    entry.tries += 1;
    entry.last = outcome;
    entry.lastReply = reply;
    if (const auto* failed = std::get_if<Failed>(&outcome)) {
        const auto* was = std::get_if<Failed>(&before);
        // `bad` counts the current run of one kind of failure. Two `ran` failures followed by a
        // `refused` give 1, 2, 1.
        entry.bad = was && was->how == failed->how && !stale ? entry.bad + 1 : 1;
    } else if (std::holds_alternative<NoChange>(outcome)) {
        entry.bad = std::holds_alternative<NoChange>(before) && !stale ? entry.bad + 1 : 1;
    } else {
        entry.bad = 0;
    }
    entries.push_back(std::move(entry));
    if (entries.size() <= maxEntries) return;
    // When full, the oldest entry that ended Ok goes first, since failures are what the note is
    // made of. If none ended Ok, the oldest entry goes.
    auto resolvedEntry =
        std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return std::holds_alternative<Ok>(e.last); });
    entries.erase(resolvedEntry != entries.end() ? resolvedEntry : entries.begin());
}

void TriedLedger::workedAtEnd(const std::vector<Attempt>& attempts, std::int64_t reply) {
    if (attempts.empty()) return;
    const Attempt all = joined(attempts);
    worked.push_back(Worked{.reply = reply, .id = id(all), .kept = all.kept, .keepable = all.keepable});
    if (worked.size() > maxWorked) worked.erase(worked.begin(), worked.end() - maxWorked);
}

void TriedLedger::batch(const std::vector<Attempt>& attempts, const std::optional<Place>& from,
                        const std::optional<Place>& to, bool changed, const std::string& titleAfter,
                        std::int64_t reply) {
    if (attempts.empty()) return;
    const Attempt all = joined(attempts);
    // Both places must be known; an unknown one counts as no move.
    const bool moved = from && to && *from != *to;
    // True when this batch exactly reverses the watched move. If one batch went from A to B and
    // the next goes from B to A, the first is marked Bounced, not the one that came back.
    const bool cameBack = away && moved && *from == away->to && *to == away->from;
    if (cameBack) {
        // Clears the watch while taking its contents, so the return trip is not itself watched as
        // a new move.
        const Away left = *std::exchange(away, std::nullopt);
        if (auto entry = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.id == left.id; });
            entry != entries.end()) {
            // The first bounce sets the flag and later ones can only clear it: one landing on a
            // page that is not blank ends it for good.
            entry->blankEachTime = left.to.blank && (entry->bounces == 0 || entry->blankEachTime);
            entry->last = Bounced{.title = left.title};
            entry->bad = 0;
            entry->bounces += 1;
        }
        // A step that had to be undone must not be listed later among the things that worked.
        std::erase_if(worked, [&](const Worked& w) { return w.id == left.id; });
        lastLeft = from;
        // Comes after the edit above because update() may move or erase entries, which would
        // invalidate the iterator.
        update(all, reply, Ok{});
        return;
    }
    // Only the latest move away is watched: any other batch ends the watch.
    away.reset();
    if (moved) {
        away = Away{.id = id(all),
                    .from = *from,
                    .to = *to,
                    .title = titleAfter.empty() ? std::nullopt : std::optional<std::string>(titleAfter)};
        lastLeft = from;
    }
    // An unchanged screen counts against the batch only if every action in it should have been
    // visible.
    if (all.screenOnly && !changed)
        update(all, reply, NoChange{});
    else
        update(all, reply, Ok{});
    if (worked.size() > maxWorked) worked.erase(worked.begin(), worked.end() - maxWorked);
}

// A refusal is worth a note at once; other trouble needs a second time. A `gate` failure does not
// call for a note by itself, though render() lists it when something else does.
bool TriedLedger::callsForNote(const Entry& entry) {
    if (isFailedHow(entry.last, {FailHow::refused})) return true;
    if (isFailedHow(entry.last, {FailHow::ran, FailHow::notReady})) return entry.bad > 1;
    if (std::holds_alternative<Bounced>(entry.last)) return entry.bounces > 1;
    if (std::holds_alternative<NoChange>(entry.last)) return entry.bad > 1;
    return false;
}

std::optional<std::string> TriedLedger::block(std::int64_t reply) {
    std::vector<Entry> recent;
    std::set<std::string> signature;
    for (const auto& entry : entries) {
        if (reply - entry.lastReply > staleReplies) continue;
        recent.push_back(entry);
        // Tries and bounces are part of the signature, so one more attempt at the same thing makes
        // it new and brings the note back early.
        if (callsForNote(entry))
            signature.insert(entry.id + "\x01" + std::to_string(entry.tries) + "\x01" + std::to_string(entry.bounces));
    }
    if (signature.empty()) return std::nullopt;
    // Stays silent while everything worth noting was in the last note and that note is fewer than
    // `repeatReplies` old. std::includes needs sorted ranges, which std::set provides.
    if (shownAt && reply - *shownAt < repeatReplies &&
        std::includes(shownSignature.begin(), shownSignature.end(), signature.begin(), signature.end()))
        return std::nullopt;
    // Returning a note also marks it as shown, so a caller that discards the text will not get it
    // again on the next call.
    shownSignature = std::move(signature);
    shownAt = reply;
    return render(recent);
}

// --- Rendering ---------------------------------------------------------------

std::string TriedLedger::lastTimes(std::int64_t n) {
    return n == 1 ? "the last time" : "the last " + std::to_string(n) + " times";
}

std::string TriedLedger::line(const Entry& entry) {
    const std::string sawNothing = std::string(ToviCore::AssistantName::display) + " saw no change on the screen";
    std::string out = "- " + entry.attempt.label + ": ";
    if (const auto* failed = std::get_if<Failed>(&entry.last)) {
        // With 3 tries of which the last 2 failed, this reads "tried 3 times, failed the last 2
        // times"; when all failed, just "failed 3 times".
        out += entry.bad < entry.tries ? "tried " + count(entry.tries) + ", failed " + lastTimes(entry.bad)
                                       : "failed " + count(entry.tries);
        if (!failed->message.empty()) out += " (" + failed->message + ")";
    } else if (const auto* bounced = std::get_if<Bounced>(&entry.last)) {
        out += count(entry.bounces) + ", each time leading to " +
               (bounced->title ? "“" + *bounced->title + "”" : std::string("another place")) + " and straight back";
    } else if (std::holds_alternative<NoChange>(entry.last)) {
        out += entry.bad < entry.tries ? "tried " + count(entry.tries) + ", " + sawNothing + " " + lastTimes(entry.bad)
                                       : count(entry.tries) + ", " + sawNothing;
    } else {
        out += count(entry.tries);
    }
    return out;
}

std::string TriedLedger::render(const std::vector<Entry>& recent) {
    // Callers of the note first, then the other failures; newest first, and
    // of equal replies the later in the ledger first.
    std::vector<std::size_t> calling, others;
    // Walking backwards puts later entries first, and the stable sorts below keep that order among
    // equal replies. The test lowers `i` before use, so the unsigned index never wraps inside the
    // loop.
    for (std::size_t i = recent.size(); i-- > 0;) {
        if (callsForNote(recent[i]))
            calling.push_back(i);
        else if (!std::holds_alternative<Ok>(recent[i].last))
            others.push_back(i);
    }
    auto newestFirst = [&](std::size_t a, std::size_t b) { return recent[a].lastReply > recent[b].lastReply; };
    std::stable_sort(calling.begin(), calling.end(), newestFirst);
    std::stable_sort(others.begin(), others.end(), newestFirst);
    std::vector<std::string> lines;
    for (const auto* group : {&calling, &others})
        for (std::size_t i : *group)
            if (lines.size() < noteLines) lines.push_back(line(recent[i]));

    const std::string heading =
        "Already tried in this task (" + std::string(ToviCore::AssistantName::display) + "'s record):";
    const std::string closing =
        "If you still need what these were for, get it done another way (a different control, the app's own menu, a "
        "shortcut, set_value), or say what is in the way. The same again will go the same way.";
    // Reads `lines` afresh at each call, so the loop below measures the note again after dropping
    // its last, least pressing line. One line always stays.
    auto compose = [&] { return heading + "\n" + ToviPlatform::Text::joined(lines, "\n") + "\n" + closing; };
    while (ToviPlatform::Text::clusterCount(compose()) > noteChars && lines.size() > 1) lines.pop_back();
    // The 2 stands for the newlines around a single line. What `noteChars` leaves beyond this
    // frame is the room that line is clipped to, with at least 1 so the limit cannot underflow.
    const std::size_t frame = ToviPlatform::Text::clusterCount(heading) + ToviPlatform::Text::clusterCount(closing) + 2;
    if (!lines.empty() && ToviPlatform::Text::clusterCount(compose()) > noteChars)
        lines.front() =
            ActionCodec::clip(lines.front(), static_cast<std::int64_t>(noteChars > frame ? noteChars - frame : 1));
    return compose();
}

// --- Queries -----------------------------------------------------------------

std::vector<TriedLedger::Entry> TriedLedger::unresolved() const {
    std::vector<Entry> out;
    // Bounces are never reset, so an entry with two of them stays here even if its latest try went
    // well, and then appears in resolved() as well.
    for (const auto& entry : entries)
        if (entry.bounces > 1 || isFailedHow(entry.last, {FailHow::ran, FailHow::gate})) out.push_back(entry);
    return out;
}

std::vector<TriedLedger::Resolved> TriedLedger::resolved() const {
    std::vector<Resolved> out;
    for (const auto& entry : entries)
        if (std::holds_alternative<Ok>(entry.last))
            out.push_back(Resolved{.id = entry.id, .key = entry.attempt.key, .scope = entry.attempt.scope});
    return out;
}

std::vector<TriedLedger::LessonText> TriedLedger::lessons(bool done) const {
    static constexpr std::size_t workedShown = 4;
    std::vector<LessonText> out;
    for (const auto& entry : entries) {
        // A lesson needs a scope to be filed under and wording that makes sense without the screen
        // it came from.
        if (!entry.attempt.keepable || !entry.attempt.scope) continue;
        std::string text;
        // Requires two `ran` failures in a row up to the latest try; the text then gives the total
        // number of tries, which may be higher.
        if (isFailedHow(entry.last, {FailHow::ran}) && entry.bad >= 2)
            text = entry.attempt.kept + ": failed (" + std::to_string(entry.tries) + " tries).";
        else if (entry.bounces > 1 && entry.blankEachTime && entry.attempt.shortcut)
            text = entry.attempt.kept + ": led to another page or window and was undone each time (" +
                   std::to_string(entry.bounces) + " tries).";
        else
            continue;
        if (done) {
            std::vector<std::string> after;
            // Takes the first few successes from replies strictly after the entry's last try, in
            // the order they happened. They are added only when the task was done.
            for (const auto& w : worked)
                if (w.keepable && w.reply > entry.lastReply && after.size() < workedShown) after.push_back(w.kept);
            if (!after.empty())
                text += " What worked after that: " + ToviPlatform::Text::joined(after, ", then ") + ".";
        }
        out.push_back(LessonText{.scope = *entry.attempt.scope, .key = entry.attempt.key, .text = std::move(text)});
    }
    return out;
}

}  // namespace ToviAgent
