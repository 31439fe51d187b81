/*
 * Turns one spoken or typed utterance into a control intent, a list of actions with a spoken
 * reply, or nothing. route tokenizes the text, drops the wake word and fillers, then applies its
 * gates in a fixed order: pending answer, pending confirmation, controls, stop, and last the
 * checks that turn away questions, meeting mutes and long text. What survives goes to clause as a
 * whole, and is split into up to four clauses if that fails. Clauses of one utterance share a
 * ClauseState, and the phrase tables are shared between routers.
 */
#include "ToviReflex/Routing/IntentRouter.h"

#include <algorithm>

#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviReflex {
namespace W = ToviReflex::Words;

namespace {

using Set = ToviPlatform::Text::WordSet;

// Tested against the first word in route. An utterance that opens with one of these is declined
// unless its phrase key is in table_, so a fixed phrase can still begin with a question word.
const Set& questionWords() {
    static const Set set{"what", "what's", "whats",  "why",    "how",   "how's", "where", "where's", "when",
                         "who",  "who's",  "which",  "whose",  "is",    "are",   "does",  "did",     "was",
                         "were", "isn't",  "aren't", "should", "shall", "has",   "have",  "don't",   "dont"};
    return set;
}
// Verbs whose remaining words are free text. splitCompound stops splitting after one of them, and
// route exempts them from the question mark check, since the mark may belong to the text to be
// typed or searched.
const Set& payloadVerbs() {
    static const Set set{"type", "search", "google", "look", "wikipedia"};
    return set;
}
// Entries mix bundle identifiers and display names because appIn tests both. They must be
// lowercase: appIn lowercases the app's side before the lookup, so an entry with a capital would
// never match.
const Set& meetingApps() {
    static const Set set{"us.zoom.xos",
                         "zoom.us",
                         "zoom",
                         "com.microsoft.teams",
                         "com.microsoft.teams2",
                         "microsoft teams",
                         "teams",
                         "com.apple.facetime",
                         "facetime",
                         "com.cisco.webexmeetingsapp",
                         "webex",
                         "com.hnc.discord",
                         "discord",
                         "com.tinyspeck.slackmacgap",
                         "slack",
                         "google meet",
                         "around",
                         "tuple",
                         "com.google.meet"};
    return set;
}
// While one of these is in front, controlIntent does not accept a table match for newConversation.
// Some apps are in meetingApps as well, and both rules then apply to them.
const Set& chatApps() {
    static const Set set{"com.openai.chat",
                         "chatgpt",
                         "com.anthropic.claudefordesktop",
                         "claude",
                         "com.apple.mobilesms",
                         "messages",
                         "com.tinyspeck.slackmacgap",
                         "slack",
                         "com.hnc.discord",
                         "discord",
                         "net.whatsapp.whatsapp",
                         "whatsapp",
                         "ru.keepcoder.telegram",
                         "telegram",
                         "com.microsoft.teams2",
                         "microsoft teams",
                         "com.google.gemini",
                         "gemini",
                         "ai.perplexity.mac",
                         "perplexity",
                         "org.whispersystems.signal-desktop",
                         "signal"};
    return set;
}
// Compared with the bundle identifier alone in route, so display names would have no effect here.
// A match sets historyFront, which lets clause accept history entries outside a browser.
const Set& historyApps() {
    static const Set set{"com.apple.finder", "com.apple.systempreferences"};
    return set;
}
// Matched against the whole reply after confirmation has trimmed its ends, never as a prefix. "yes
// but not that one" is therefore no approval.
const Set& yesPhrases() {
    static const Set set{"yes",           "yeah",         "yep",
                         "yup",           "ya",           "yea",
                         "yes please",    "yes do it",    "go ahead",
                         "do it",         "confirm",      "approve",
                         "yes yes",       "yeah do it",   "yes please do it",
                         "yep go ahead",  "yes go ahead", "yes send it",
                         "yes confirm",   "yes do that",  "yeah go ahead",
                         "yes approve",   "please do",    "yes please go ahead",
                         "yes i confirm", "i confirm"};
    return set;
}
const Set& noPhrases() {
    static const Set set{"cancel", "cancel it", "never mind", "nevermind", "wait", "hold on", "deny", "negative"};
    return set;
}
const Set& leadWords() {
    static const Set set{"ok", "okay", "sure", "alright", "tovi", "well", "um", "uh"};
    return set;
}
// Matched word by word at the start of a reply, whatever follows, so "no leave it alone" refuses.
// This is looser than yesPhrases: a refusal may carry extra words, an approval may not.
const std::vector<std::vector<std::string_view>>& refusalOpenings() {
    static const std::vector<std::vector<std::string_view>> list{{"no"},         {"nope"},       {"nah"},
                                                                 {"don't"},      {"dont"},       {"do", "not"},
                                                                 {"not", "now"}, {"not", "yet"}, {"absolutely", "not"},
                                                                 {"negative"}};
    return list;
}

// Chooses the test for the words after the verb: name goes through isName, which accepts the wider
// nameVariants_, and exact goes through isExactName, which accepts just the compacted names
// themselves.
enum class Rest { name, exact };
// One "verb plus assistant name" pattern. The views in lead point at string literals, which live
// as long as the program; a row built from temporary strings would dangle.
struct VerbRow {
    std::vector<std::string_view> lead;
    ControlIntent intent;
    Rest rest;
};
const std::vector<VerbRow>& verbRows() {
    static const std::vector<VerbRow> rows{
        {{"shut", "down"}, ControlIntent::quitTovi, Rest::name},
        {{"turn", "off"}, ControlIntent::quitTovi, Rest::name},
        {{"good", "bye"}, ControlIntent::quitTovi, Rest::name},
        {{"quit"}, ControlIntent::quitTovi, Rest::name},
        {{"exit"}, ControlIntent::quitTovi, Rest::name},
        {{"kill"}, ControlIntent::quitTovi, Rest::name},
        {{"shutdown"}, ControlIntent::quitTovi, Rest::name},
        {{"goodbye"}, ControlIntent::quitTovi, Rest::name},
        {{"bye"}, ControlIntent::quitTovi, Rest::exact},
        {{"close", "down"}, ControlIntent::hideWindow, Rest::name},
        {{"close"}, ControlIntent::hideWindow, Rest::name},
        {{"open"}, ControlIntent::showWindow, Rest::exact},
        {{"show"}, ControlIntent::showWindow, Rest::exact},
        {{"bring", "up"}, ControlIntent::showWindow, Rest::exact},
        {{"hide"}, ControlIntent::hideWindow, Rest::name},
        {{"minimize"}, ControlIntent::hideWindow, Rest::exact},
        {{"mute"}, ControlIntent::dismissMessage, Rest::exact},
    };
    return rows;
}

// True if either the display name or the bundle identifier is in the set, ignoring case. No app
// gives false, and a missing bundle identifier leaves the name as the sole evidence.
bool appIn(const std::optional<ToviCore::AppInfo>& app, const Set& set) {
    if (!app) return false;
    if (set.contains(ToviPlatform::Text::lowercased(app->name))) return true;
    return app->bundleID && set.contains(ToviPlatform::Text::lowercased(*app->bundleID));
}

// Gives the form in which exactNames_ is stored and queried. Both sides must use it, so that a
// name heard as two words equals the same name written as one.
std::string compactName(std::string_view name) {
    std::string out;
    for (char c : AppNames::normalize(name))
        if (c != ' ') out += c;
    return out;
}

std::string trimmedWake(std::string text) {
    auto strip = [](std::string_view s) {
        // The em dash takes several bytes in UTF-8, so it is compared as a whole string. Putting
        // it in the single-character lists below would cut stray bytes off other non-ASCII
        // characters.
        static constexpr std::string_view em = "\u2014";
        bool changed = true;
        // Each turn removes one item from one end and then starts again, so mixed runs such as a
        // comma, a space and a dash vanish in any order. Punctuation inside the text stays.
        while (changed && !s.empty()) {
            changed = false;
            if (s.ends_with(em)) {
                s.remove_suffix(em.size());
                changed = true;
            } else if (s.starts_with(em)) {
                s.remove_prefix(em.size());
                changed = true;
            } else if (std::string_view(" ,.;:!?-").find(s.front()) != std::string_view::npos) {
                s.remove_prefix(1);
                changed = true;
            } else if (std::string_view(" ,.;:!?-").find(s.back()) != std::string_view::npos) {
                s.remove_suffix(1);
                changed = true;
            }
        }
        return std::string(s);
    };
    return strip(text);
}

}  // namespace

bool ReflexContext::frontIsBrowser() const { return ToviCore::KnownBrowsers::isBrowser(frontApp); }

IntentRouter::IntentRouter(std::shared_ptr<const AppDirectory> apps, std::string assistantName)
    : apps_(std::move(apps)), assistantName_(std::move(assistantName)) {
    // Reads the member, not the parameter, which has already been moved from.
    nameVariants_ = variants(assistantName_);
    exactNames_.insert(compactName(assistantName_));
    for (const auto& name : ToviCore::AssistantName::answersTo()) {
        auto more = variants(name);
        nameVariants_.insert(more.begin(), more.end());
        exactNames_.insert(compactName(name));
    }
    // A name that compacts to nothing would leave an empty entry, and isExactName would then
    // accept words that also compact to nothing.
    exactNames_.erase("");
    // Local statics are built once, on the first construction, and later routers share the same
    // const maps. The tables must therefore not depend on the assistant's name; anything that does
    // belongs in the per-object sets.
    static const auto sharedTable = std::make_shared<const std::unordered_map<std::string, Entry>>(buildTable());
    static const auto sharedControls =
        std::make_shared<const std::unordered_map<std::string, ControlIntent>>(buildControls());
    table_ = sharedTable;
    controls_ = sharedControls;
    appCache_ = std::make_shared<AppIndexCache>();
}

// Joins up to three words without spaces and looks them up in nameVariants_, first as heard and
// then without apostrophes. "the tovi app" loses its first and last word and is tested as "tovi".
// If nothing is left, as with "the app", the answer is false.
bool IntentRouter::isName(std::span<const std::string> words) const {
    if (!words.empty() && words.front() == "the") words = words.subspan(1);
    if (!words.empty() && (words.back() == "app" || words.back() == "assistant")) words = words.first(words.size() - 1);
    if (words.empty() || words.size() > 3) return false;
    std::string joined;
    for (const auto& w : words) joined += w;
    if (nameVariants_.contains(joined)) return true;
    joined.erase(std::remove(joined.begin(), joined.end(), '\''), joined.end());
    return nameVariants_.contains(joined);
}

// Stricter than isName: it looks in exactNames_ and does not drop a trailing "assistant". Rows
// such as "open" use it, so a mere variant of the name is not taken for the assistant and the
// utterance can go on to clause.
bool IntentRouter::isExactName(std::span<const std::string> words) const {
    if (!words.empty() && words.front() == "the") words = words.subspan(1);
    if (!words.empty() && words.back() == "app") words = words.first(words.size() - 1);
    if (words.empty()) return false;
    return exactNames_.contains(compactName(W::join(words)));
}

std::optional<ControlIntent> IntentRouter::controlIntent(std::span<const std::string> words,
                                                         const ReflexContext& context) const {
    // The full phrase is tried first, then the phrase without a trailing name, so "stop listening
    // tovi" is also looked up as "stop listening". A two-word name is tested before a one-word
    // name, and the size checks keep at least one word of command.
    std::vector<std::span<const std::string>> candidates{words};
    if (words.size() >= 3 && isName(words.subspan(words.size() - 2)))
        candidates.push_back(words.first(words.size() - 2));
    else if (words.size() >= 2 && isName(words.subspan(words.size() - 1)))
        candidates.push_back(words.first(words.size() - 1));
    for (auto candidate : candidates) {
        auto it = controls_->find(W::join(candidate));
        if (it == controls_->end()) continue;
        ControlIntent intent = it->second;
        // In a meeting app, a phrase with "mic" or "microphone" is not taken as a listening
        // control. continue rather than return leaves the next candidate and the verb rows below
        // their chance.
        if ((intent == ControlIntent::pauseListening || intent == ControlIntent::resumeListening) &&
            appIn(context.frontApp, meetingApps()) &&
            std::any_of(candidate.begin(), candidate.end(),
                        [](const std::string& w) { return w == "mic" || w == "microphone"; }))
            continue;
        if (intent == ControlIntent::newConversation && appIn(context.frontApp, chatApps())) continue;
        return intent;
    }

    std::span<const std::string> all = words;
    // Stops at two words, the least that a verb and a name need. "quit tovi please now" shrinks to
    // "quit tovi".
    while (all.size() >= 3 && (all.back() == "please" || all.back() == "now" || all.back() == "thanks"))
        all = all.first(all.size() - 1);
    for (const auto& row : verbRows()) {
        // Needs at least one word after the verb, so a bare "quit" or "close" never matches a row.
        if (all.size() <= row.lead.size()) continue;
        bool begins = true;
        for (std::size_t i = 0; i < row.lead.size(); ++i)
            if (all[i] != row.lead[i]) begins = false;
        if (!begins) continue;
        auto rest = all.subspan(row.lead.size());
        // Drops one trailing window word if something remains before it: "close tovi window"
        // leaves "tovi" for the name test. With "close window" the rest is a single word and stays
        // as it is.
        if (row.intent == ControlIntent::hideWindow && rest.size() >= 2) {
            const auto& last = rest.back();
            if (last == "window" || last == "application" || last == "completely" || last == "entirely")
                rest = rest.first(rest.size() - 1);
        }
        if (row.rest == Rest::name ? isName(rest) : isExactName(rest)) return row.intent;
    }
    // Handles the name standing inside the verb, as in "shut tovi down", which the rows miss
    // because they expect their lead words side by side.
    if (words.size() > 2 && (words.front() == "shut" || words.front() == "turn") &&
        (words.back() == "down" || words.back() == "off") && isName(words.subspan(1, words.size() - 2)))
        return ControlIntent::quitTovi;
    return std::nullopt;
}

// Reads a reply to a pending confirmation, after peeling polite words off both ends. An empty
// result means neither yes nor no, and route then goes on to controls and stop.
std::optional<ControlIntent> IntentRouter::confirmation(std::span<const std::string> words) const {
    // One word is always kept, so a lone "okay" or "sure" is not stripped away. As neither is in
    // yesPhrases, it does not count as approval; "okay go ahead" does.
    if (words.size() >= 2 && (leadWords().contains(words.front()) || nameVariants_.contains(words.front())))
        while (words.size() >= 2 && (leadWords().contains(words.front()) || nameVariants_.contains(words.front())))
            words = words.subspan(1);
    while (words.size() >= 2) {
        const auto& last = words.back();
        if (last == "please" || last == "thanks" || last == "thank") {
            words = words.first(words.size() - 1);
        } else if (last == "you" && words[words.size() - 2] == "thank") {
            words = words.first(words.size() - 1);
        } else {
            break;
        }
    }
    std::string joined = W::join(words);
    if (yesPhrases().contains(joined)) return ControlIntent::confirmYes;
    if (noPhrases().contains(joined)) return ControlIntent::confirmNo;
    for (const auto& opening : refusalOpenings()) {
        if (opening.size() > words.size()) continue;
        bool begins = true;
        for (std::size_t i = 0; i < opening.size(); ++i)
            if (words[i] != opening[i]) begins = false;
        if (begins) return ControlIntent::confirmNo;
    }
    return std::nullopt;
}

// Cuts at "and", "then", "also", "and then", "after that" and trailing commas, and drops the
// joining words. "open notes and type salt and pepper" gives "open notes" and "type salt and
// pepper". No tokens give no clauses.
std::vector<std::vector<Token>> IntentRouter::splitCompound(std::span<const Token> tokens) {
    std::vector<std::vector<Token>> clauses(1);
    // Opens a new clause only if the current one has words, so a comma followed by "and" makes one
    // cut, not an empty clause. It may reallocate the vector, which is why the loop takes its
    // reference to the last clause afresh each turn.
    auto close = [&] {
        if (!clauses.back().empty()) clauses.emplace_back();
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        auto& current = clauses.back();
        // Once a clause starts with a payload verb, all remaining tokens belong to it, including
        // any "and" or comma. This must come before the joining words are tested, or the user's
        // text would be cut apart.
        if (!current.empty() && payloadVerbs().contains(current.front().norm)) {
            current.insert(current.end(), tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens.end());
            break;
        }
        const std::string& w = tokens[i].norm;
        bool hasNext = i + 1 < tokens.size();
        if (hasNext &&
            ((w == "and" && tokens[i + 1].norm == "then") || (w == "after" && tokens[i + 1].norm == "that"))) {
            close();
            ++i;
            continue;
        }
        if (w == "and" || w == "then" || w == "also") {
            close();
            continue;
        }
        current.push_back(tokens[i]);
        if (tokens[i].orig.ends_with(",") && hasNext) close();
    }
    if (clauses.back().empty()) clauses.pop_back();
    return clauses;
}

// Resolves one clause by trying matchers from the most specific to appClause, which comes last. An
// empty result makes route split the utterance, or give up if it was already split.
std::optional<IntentRouter::Answer> IntentRouter::clause(std::span<const Token> tokens, ClauseState& state) const {
    for (const auto& t : tokens) {
        if (t.orig.empty()) continue;
        std::string_view written = t.orig;
        auto trim = [](char c) { return std::string_view(".,!?;:\"'()").find(c) != std::string_view::npos; };
        while (!written.empty() && trim(written.front())) written.remove_prefix(1);
        while (!written.empty() && trim(written.back())) written.remove_suffix(1);
        // Keeps the written spelling under the normalized word, without surrounding punctuation,
        // so "Notes," is stored as "Notes". A repeated word overwrites the earlier spelling.
        state.origCase[t.norm] = std::string(written);
    }
    if (tokens.empty()) return std::nullopt;
    auto words = W::norms(tokens);
    const std::string& first = words.front();
    if (first == "type") return typeClause(tokens, state);
    if (first == "search" || first == "google" || first == "look" || first == "wikipedia") {
        if (auto answer = searchClause(tokens, state)) return answer;
        // "google" and "look" fall through to the later matchers when no search is recognized;
        // "search" and "wikipedia" end here.
        if (first == "search" || first == "wikipedia") return std::nullopt;
    }
    if (first == "press" || first == "hit" || first == "push" || first == "tap")
        return keyClause(std::span<const std::string>(words).subspan(1));
    std::string phraseKey = W::key(words);
    if (auto it = table_->find(phraseKey); it != table_->end()) {
        const Entry& entry = it->second;
        bool ok = false;
        switch (entry.kind) {
            case Entry::Kind::always:
                ok = true;
                break;
            case Entry::Kind::browser:
                ok = state.browserFront;
                break;
            case Entry::Kind::frontApp:
                ok = state.hasFrontApp;
                break;
            case Entry::Kind::history:
                ok = state.browserFront || state.historyFront;
                break;
        }
        // A known phrase in the wrong context ends the clause. Falling through would let appClause
        // interpret words that already have a fixed meaning.
        if (!ok) return std::nullopt;
        return Answer{entry.actions, entry.spoken};
    }
    std::vector<std::string> keyWords;
    if (!phraseKey.empty()) keyWords = ToviPlatform::Text::components(phraseKey, " ");
    if (auto answer = volumeClause(keyWords)) return answer;
    if (auto answer = scrollTimesClause(words)) return answer;
    return appClause(words, state);
}

// Order matters throughout: each gate assumes that the earlier ones did not apply. A none result
// means the utterance is not handled here.
ReflexResult IntentRouter::route(std::string_view text, const ReflexContext& context) const {
    auto tokens = W::tokenize(text);
    // Bounds the work before any matching starts. The tighter word limits further down apply after
    // controls and stop have been checked.
    if (tokens.size() > 200) return ReflexResult::none();
    if (auto rest = dropWakeWord(tokens, nameVariants_)) tokens = std::move(*rest);
    auto plain = W::norms(tokens);
    auto clean = W::stripFillers(tokens);
    // Second pass, because a name may become recognizable only once the fillers are gone.
    if (auto rest = dropWakeWord(clean, nameVariants_)) clean = std::move(*rest);
    auto words = W::norms(clean);

    // While an answer is awaited, just quitting and stopping are acted on. Everything else returns
    // none, so an answer that sounds like a command is not carried out.
    if (context.awaitingAnswer) {
        if (!words.empty() && controlIntent(words, context) == ControlIntent::quitTovi)
            return ReflexResult::control(ControlIntent::quitTovi);
        if (answerStop(text)) return ReflexResult::control(ControlIntent::stop);
        return ReflexResult::none();
    }
    // Uses plain, the words before filler removal, and runs before the empty check because a reply
    // could consist entirely of fillers.
    if (context.awaitingConfirmation)
        if (auto answer = confirmation(plain)) return ReflexResult::control(*answer);
    if (words.empty()) return ReflexResult::none();
    if (auto intent = controlIntent(words, context)) return ReflexResult::control(*intent);
    if (finalStop(text, context.taskRunning)) return ReflexResult::control(ControlIntent::stop);
    // Beyond this point come ordinary actions. They are not started while a task runs or a
    // confirmation is still open.
    if (context.taskRunning || context.awaitingConfirmation) return ReflexResult::none();
    if (questionWords().contains(words.front()) && !table_->contains(W::key(words))) return ReflexResult::none();
    // A trailing question mark blocks "open mail?" but not "can you open mail?". The markers are
    // sought in plain, since filler removal may have taken them out of words.
    if (ToviPlatform::Text::trimmed(text).ends_with("?") && !payloadVerbs().contains(words.front())) {
        std::string joined = W::join(plain);
        bool polite = false;
        for (std::string_view marker : {"can you", "could you", "would you", "will you", "can u", "please"})
            if (joined.find(marker) != std::string::npos) polite = true;
        if (!polite) return ReflexResult::none();
    }
    // Leaves muting to the meeting. "mute tovi" still works there, because controlIntent has
    // already returned by now.
    if (context.frontApp && appIn(context.frontApp, meetingApps()) &&
        std::any_of(words.begin(), words.end(), [](const std::string& w) { return w == "mute" || w == "unmute"; }))
        return ReflexResult::none();
    bool typing = std::find(words.begin(), words.end(), "type") != words.end();
    // Counts the whole utterance, not each clause: 12 words, or 40 if "type" appears anywhere,
    // since dictated text runs longer.
    if (words.size() > (typing ? 40u : 12u)) return ReflexResult::none();

    ClauseState initial;
    initial.browserFront = context.frontIsBrowser();
    initial.historyFront = context.frontApp && context.frontApp->bundleID &&
                           historyApps().contains(ToviPlatform::Text::lowercased(*context.frontApp->bundleID));
    initial.hasFrontApp = context.frontApp.has_value();
    initial.apps = appCache_->index(*apps_);

    {
        // The whole utterance is tried first, so a phrase that itself contains "and" can match
        // before it is cut. It works on a copy, so whatever a failed try wrote to the state does
        // not reach the split clauses.
        ClauseState state = initial;
        if (auto answer = clause(clean, state)) return ReflexResult::actions(answer->first, answer->second);
    }
    auto clauses = splitCompound(clean);
    if (clauses.size() < 2 || clauses.size() > 4) return ReflexResult::none();
    // One state serves all clauses in order, so what one records is visible to the next.
    ClauseState state = initial;
    std::vector<ToviCore::Action> actions;
    std::string spoken;
    for (const auto& one : clauses) {
        if (one.empty()) return ReflexResult::none();
        auto answer = clause(one, state);
        // All or nothing: one clause that is not understood discards the actions gathered so far,
        // so a compound command is never half carried out.
        if (!answer) return ReflexResult::none();
        actions.insert(actions.end(), answer->first.begin(), answer->first.end());
        spoken = thenSpoken(spoken, answer->second);
    }
    return ReflexResult::actions(std::move(actions), std::move(spoken));
}

// Returns no value if there is no wake word, which callers must tell apart from an empty string,
// where nothing was left after it. The text is rebuilt from the original spellings, so case and
// inner punctuation survive while spacing becomes single blanks.
std::optional<std::string> IntentRouter::stripWakeWord(std::string_view text) const {
    auto tokens = W::tokenize(text);
    auto rest = dropWakeWord(tokens, nameVariants_);
    if (!rest) return std::nullopt;
    std::string joined;
    for (const auto& t : *rest) {
        if (t.orig.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += t.orig;
    }
    return trimmedWake(std::move(joined));
}

}  // namespace ToviReflex
