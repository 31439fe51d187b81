// The clause parsers of the reflex router: typing, searching, keys, volume,
// counted scrolling, and apps, folders and sites.
#include <algorithm>

#include "ToviCore/Screen/KnownBrowsers.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Routing/IntentRouter.h"
#include "ToviReflex/Routing/internal/ClauseTables.h"

namespace ToviReflex {
namespace W = ToviReflex::Words;
namespace T = ClauseTables;
using ToviCore::Action;
using Span = std::span<const std::string>;

namespace {

bool endsWithWords(Span words, const std::vector<std::string_view>& tail) {
    // Must come before the subtraction below: the sizes are unsigned, and a tail longer than the
    // words would wrap to a huge offset.
    if (tail.size() > words.size()) return false;
    std::size_t off = words.size() - tail.size();
    for (std::size_t i = 0; i < tail.size(); ++i)
        if (words[off + i] != tail[i]) return false;
    return true;
}

// Words equal to the head also count as beginning with it. Callers that need something after the
// head compare the sizes themselves.
bool beginsWithWords(Span words, const std::vector<std::string_view>& head) {
    if (head.size() > words.size()) return false;
    for (std::size_t i = 0; i < head.size(); ++i)
        if (words[i] != head[i]) return false;
    return true;
}

// True is what allows the callers to dereference engineFromRaw for the same word without a further
// check.
bool isEngineWord(std::string_view w) { return engineFromRaw(w).has_value(); }

// Builds the text from the original spelling, with case and punctuation, and not from the
// normalised words. Tokens are joined by one space, so wider gaps in the input are not kept, and a
// token without original text leaves no double space.
std::string writtenText(std::span<const Token> tokens) {
    std::string out;
    for (const auto& t : tokens) {
        if (t.orig.empty()) continue;
        if (!out.empty()) out += ' ';
        out += t.orig;
    }
    return out;
}

bool isPlaceWord(std::string_view w) { return w == "in" || w == "into" || w == "inside" || w == "on" || w == "onto"; }

// The text inside one of the quote pairs that open and close it; none when it is not quoted whole.
std::optional<std::string> unquoted(const std::string& text) {
    // Counts characters and not bytes, as a single curly quote already takes three bytes in UTF-8.
    // A lone quote mark is no quoted text.
    if (ToviPlatform::Text::scalars(text).size() < 2) return std::nullopt;
    static const std::vector<std::pair<std::string_view, std::string_view>> pairs{
        {"\"", "\""}, {"\u201C", "\u201D"}, {"'", "'"}, {"\u2018", "\u2019"}};
    // The opening and closing marks are measured in bytes: curly quotes around "hi" make eight
    // bytes, from which substr takes two, starting at the third. The size test keeps one mark from
    // serving as both ends. An empty pair of quotes gives an empty string, not none, and the
    // typing clause rejects that later.
    for (const auto& [open, close] : pairs)
        if (text.starts_with(open) && text.ends_with(close) && text.size() >= open.size() + close.size())
            return text.substr(open.size(), text.size() - open.size() - close.size());
    return std::nullopt;
}

// An empty word is not a number; without the first test all_of would call it one.
bool allDigits(std::string_view w) {
    return !w.empty() && std::all_of(w.begin(), w.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string trimSearchText(std::string_view s) {
    static const std::vector<std::string_view> cuts{" ", ".", ",", "!", "?", ";", ":", "\"", "\u201C", "\u201D"};
    // Repeats until a full pass removes nothing, because the marks are tried in a fixed order. For
    // a quoted "hello." the full stop is still hidden when its turn comes; the first pass takes
    // the quotes, the second the full stop, and the third finds nothing more.
    for (bool changed = true; changed && !s.empty();) {
        changed = false;
        for (auto c : cuts) {
            if (s.starts_with(c)) {
                s.remove_prefix(c.size());
                changed = true;
            }
            if (s.ends_with(c)) {
                s.remove_suffix(c.size());
                changed = true;
            }
        }
    }
    return std::string(s);
}

std::string spokenEngine(IntentRouter::Engine engine) {
    switch (engine) {
        case IntentRouter::Engine::youtube:
            return "YouTube";
        case IntentRouter::Engine::amazon:
            return "Amazon";
        case IntentRouter::Engine::wikipedia:
            return "Wikipedia";
        case IntentRouter::Engine::google:
            return "Google";
    }
    // Reached only by a value outside the cases above; it keeps the function from ending without a
    // return.
    return "Google";
}

}  // namespace

// Tells whether the words carry on into another command, so that a clause is not swallowed whole
// as text to type or search. "then" counts wherever it stands, even as part of the text, and "and"
// only when an instruction verb follows. An "and" at the very end counts for nothing.
bool IntentRouter::hasSecondInstruction(Span words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (words[i] == "then") return true;
        if (words[i] == "and" && i + 1 < words.size() && T::instructionVerbs().contains(words[i + 1])) return true;
    }
    return false;
}

// Cuts the command down from the outside in: the verb, a closing "and press enter", then a closing
// "in APP". What is left is the text, which is refused when it reads like a description or a
// second command. None means that the clause is not plain typing. The state is touched only by
// openApp at the end, so a refused clause leaves it as it was.
std::optional<IntentRouter::Answer> IntentRouter::typeClause(std::span<const Token> tokens, ClauseState& state) {
    if (tokens.empty()) return std::nullopt;
    // The first token is dropped unseen; the caller must have recognised it as a typing verb.
    tokens = tokens.subspan(1);
    // The normalised words run parallel to the tokens. Each cut below is made to both, because
    // positions found in one are used in the other.
    auto words = W::norms(tokens);
    bool submit = false;
    for (const auto& tail : T::submitTails()) {
        // The tail must leave at least one word. "type press enter" has only the tail after the
        // verb, so it types the words "press enter".
        if (tail.size() < words.size() && endsWithWords(words, tail)) {
            tokens = tokens.first(tokens.size() - tail.size());
            words.resize(words.size() - tail.size());
            submit = true;
            break;
        }
    }
    // An app named last, after a place word, is opened and typed in; text
    // quoted whole is typed as it stands.
    std::optional<std::string> app;
    // The test is made once the submit tail is gone, so quoted text followed by "and press enter"
    // is still seen as quoted. A place word inside the quotes then cannot be taken for an app.
    if (!unquoted(writtenText(tokens)))
        if (const auto place = namedAppPlace(words, state)) {
            app = place->app;
            tokens = tokens.first(place->at);
            words.resize(place->at);
        }
    std::string text = writtenText(tokens);
    {
        std::string_view v = text;
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        text = std::string(v);
    }
    // Cutting the tail from "hello, and press enter" leaves a comma that belonged to the command.
    if (submit && text.ends_with(",")) text.pop_back();
    // One closing full stop is taken as the end of the spoken sentence, an ellipsis is kept. This
    // has to come before the quotes are removed: a stop after the closing quote would hide the
    // pair, while one inside the quotes belongs to the text and survives.
    if (text.ends_with(".") && !text.ends_with("..")) text.pop_back();
    bool quoted = false;
    if (auto inner = unquoted(text)) {
        text = std::move(*inner);
        quoted = true;
    }
    if (text.empty()) return std::nullopt;
    if (!quoted && !words.empty()) {
        // From here to the end of the block, unquoted text is turned down when it describes what
        // to type or how. Quotes are the user's way past all of it.
        if (T::referentHeads().contains(words[0])) return std::nullopt;
        // A single adverb such as "slowly" tells how to type, not what.
        if (words.size() == 1 &&
            (words[0].ends_with("ly") || words[0] == "faster" || words[0] == "slower" || words[0] == "louder"))
            return std::nullopt;
        if (words.size() >= 2 && (W::number(Span(words).first(1), false) || allDigits(words[0])) &&
            T::countedThings().contains(words[1]))
            return std::nullopt;
        for (std::size_t i = 0; i < words.size(); ++i) {
            const auto& w = words[i];
            // A condition anywhere in the text means that the action may depend on something this
            // parser cannot judge.
            if (w == "if" || w == "unless" || w == "when" || w == "whenever") return std::nullopt;
            if (isPlaceWord(w) && i + 1 < words.size() && T::placeFollowers().contains(words[i + 1]))
                return std::nullopt;
        }
        if (hasSecondInstruction(words)) return std::nullopt;
    }
    Answer typing{{Action(Action::Type{text, std::nullopt, false, submit})},
                  submit ? "Typing and pressing Return" : "Typing"};
    if (!app) return typing;
    // Called only now that nothing can refuse the clause, as it changes the state. The open action
    // has to come before the typing so that the keystrokes land in that app.
    auto answer = openApp(*app, OpenVerb::open, state);
    answer.first.insert(answer.first.end(), typing.first.begin(), typing.first.end());
    answer.second = thenSpoken(answer.second, typing.second);
    return answer;
}

// Looks for the last place word and reads what follows as an app name. The words before it stay as
// the text, and their number is returned as the cut position. For "buy milk in notes" the place
// word is at 2, so the first two words are typed.
std::optional<IntentRouter::AppPlace> IntentRouter::namedAppPlace(Span words, const ClauseState& state) {
    if (!state.apps) return std::nullopt;
    // Runs from the last word down to position 1 and never reaches 0, which leaves at least one
    // word of text. Empty input ends the loop at once, without wrapping the unsigned index.
    for (std::size_t at = words.size(); at-- > 1;) {
        if (!isPlaceWord(words[at])) continue;
        // The app by its name, or as "the NAME app".
        auto named = words.subspan(at + 1);
        if (named.size() >= 2 && (named.back() == "app" || named.back() == "application")) {
            // "the notes app" is reduced to "notes". The article goes only together with a closing
            // "app", so "the notes" keeps it and is refused below.
            named = named.first(named.size() - 1);
            if (named.size() >= 2 && named.front() == "the") named = named.subspan(1);
        }
        // "into the notes", "in my notes": a place in an app, the model's to find.
        if (named.empty() || named.size() > 4 || T::placeFollowers().contains(named.front())) return std::nullopt;
        // An exact name or alias is required, with no fuzzy match, because ordinary text may well
        // end in "in" and a noun. A miss ends the search; earlier place words are not tried.
        const auto app = AppNames::exactOrAlias(W::join(named), state.apps->all, true);
        if (!app) return std::nullopt;
        return AppPlace{.app = *app, .at = at};
    }
    return std::nullopt;
}

// Joins two spoken parts into one sentence: "Opening Notes" and "Typing" give "Opening Notes, then
// typing". Only an ASCII capital at the start is lowered.
std::string IntentRouter::thenSpoken(const std::string& first, std::string next) {
    if (first.empty()) return next;
    if (!next.empty() && next[0] >= 'A' && next[0] <= 'Z') next[0] = static_cast<char>(next[0] - 'A' + 'a');
    return first + ", then " + next;
}

// Narrows the words to the half-open range from qs to qe that holds the query, noting on the way
// which engine was named and how clearly the web was meant. A string of refusals follows, stricter
// the vaguer the request was. In "search youtube for cats", qs moves from 1 to 2 past the engine
// and to 3 past "for", which leaves "cats".
std::optional<IntentRouter::Answer> IntentRouter::searchClause(std::span<const Token> tokens,
                                                               ClauseState& state) const {
    // After a site has been opened, a search more likely belongs to that site. This function sets
    // the same flag, so a second search in the same state is refused too.
    if (state.openedSite || tokens.empty()) return std::nullopt;
    auto words = W::norms(tokens);
    const std::size_t n = words.size();
    std::size_t qs = 0, qe = n;
    bool explicitSearch = false;
    bool plain = false;
    bool lookUp = false;
    Engine engine = Engine::google;
    const std::string& first = words[0];
    if (first == "search" || (first == "look" && n >= 2 && words[1] == "up")) {
        lookUp = first == "look";
        qs = lookUp ? 2 : 1;
        // Remembered to tell later whether any word, such as "for" or an engine, was skipped after
        // the verb.
        std::size_t verbEnd = qs;
        if (qs + 1 < n && words[qs] == "the" && (words[qs + 1] == "web" || words[qs + 1] == "internet")) {
            qs += 2;
            explicitSearch = true;
        }
        if (qs < n && (words[qs] == "online" || words[qs] == "web")) {
            qs += 1;
            explicitSearch = true;
        }
        if (qs < n && isEngineWord(words[qs])) {
            engine = *engineFromRaw(words[qs]);
            qs += 1;
            if (qs < n && words[qs] == "for") qs += 1;
            explicitSearch = true;
        } else if (qs + 1 < n && words[qs] == "on" && isEngineWord(words[qs + 1])) {
            engine = *engineFromRaw(words[qs + 1]);
            qs += 2;
            if (qs < n && words[qs] == "for") qs += 1;
            explicitSearch = true;
        } else if (qs < n && words[qs] == "for") {
            qs += 1;
        }
        // An engine can also come last: "search for cats on youtube" has qs 2 and qe 5, and
        // cutting two words leaves "cats". More than two words are required so that a query
        // remains, and the first comparison keeps the unsigned difference from wrapping.
        if (qe > qs && qe - qs > 2 && (words[qe - 2] == "on" || words[qe - 2] == "in") && isEngineWord(words[qe - 1])) {
            engine = *engineFromRaw(words[qe - 1]);
            qe -= 2;
            explicitSearch = true;
        }
        // A bare "search cats", the weakest form, since it could just as well mean a search inside
        // what is open.
        plain = !lookUp && qs == verbEnd && !explicitSearch;
    } else if (first == "google") {
        if (n == 1) return std::nullopt;
        // "google maps" names a site and not a query, so it is left for the app clause. The next
        // line does the same for an app whose name begins with "google".
        if (Sites::table().contains(W::key(words))) return std::nullopt;
        if (state.apps && state.apps->all.byNorm.contains(W::join(words))) return std::nullopt;
        qs = 1;
        if (qs < n && words[qs] == "for") qs += 1;
        explicitSearch = true;
    } else if (first == "wikipedia" && n > 1) {
        qs = 1;
        engine = Engine::wikipedia;
        explicitSearch = true;
    } else {
        return std::nullopt;
    }
    if (qe <= qs || qe - qs > 10) return std::nullopt;
    Span query = Span(words).subspan(qs, qe - qs);
    if (plain) {
        if (T::inPageTargets().contains(query[0])) return std::nullopt;
        // "search notes for milk" names a place to search in and then the object, which is no web
        // query.
        if (std::find(words.begin() + 1, words.end(), "for") != words.end()) return std::nullopt;
    }
    if (lookUp && T::lookUpObjects().contains(query[0])) return std::nullopt;
    // With another app in front, a search that does not mention the web or an engine may be meant
    // for that app. A browser in front, or no known front app, lets it through.
    if (!explicitSearch && state.hasFrontApp && !state.browserFront) return std::nullopt;
    for (const auto& w : query)
        if (T::personal().contains(w)) return std::nullopt;
    if (hasSecondInstruction(query)) return std::nullopt;
    // Catches the same place-then-object form after "look up" or "search for", as in "look up
    // notes for milk".
    if (query.size() >= 3 && query[1] == "for") return std::nullopt;
    // Tries each "in" or "on" in turn and joins all that follows, without "the" and "app", into
    // one name. If that is an app, as in "milk in the notes app", the search belongs there and not
    // on the web.
    for (std::size_t i = 0; i + 1 < query.size(); ++i) {
        if (query[i] != "in" && query[i] != "on") continue;
        std::vector<std::string> named;
        for (std::size_t k = i + 1; k < query.size(); ++k)
            if (query[k] != "the" && query[k] != "app") named.push_back(query[k]);
        if (named.empty() || !state.apps) continue;
        if (AppNames::exactOrAlias(W::join(named), state.apps->all, false)) return std::nullopt;
    }
    // The query is taken from the tokens by the same positions, which brings back the user's
    // spelling. Trimming can leave nothing when the query was only punctuation.
    std::string text = trimSearchText(writtenText(tokens.subspan(qs, qe - qs)));
    if (text.empty()) return std::nullopt;
    state.openedSite = true;
    Action action(Action::Open{engineURL(engine, text)});
    std::string spoken =
        engine == Engine::google ? "Searching for " + text : "Searching " + spokenEngine(engine) + " for " + text;
    return Answer{{action}, spoken};
}

// Takes a repeat count off the end, turns each remaining word into part of a key combination, and
// lets KeyCombo::parse judge the result. "command shift t" becomes "cmd+shift+t". One word that
// fits nowhere refuses the whole clause, so that no half-understood combination is pressed.
std::optional<IntentRouter::Answer> IntentRouter::keyClause(Span words) {
    if (words.empty()) return std::nullopt;
    std::int64_t count = 1;
    // Tries the last one, two and three words as a count and always leaves at least one word for
    // the key. For "tab three times" the two-word try covers "three times".
    for (std::size_t take = 1; take <= 3; ++take) {
        if (words.size() < take + 1) break;
        if (auto n = W::times(words.subspan(words.size() - take))) {
            // A count outside 1 to 50 refuses the clause and is not clamped.
            if (*n < 1 || *n > 50) return std::nullopt;
            count = *n;
            words = words.first(words.size() - take);
            break;
        }
    }
    // Pairs are tested before single words because their halves fail or mislead alone: "page" is
    // no key word, and "down" would be the arrow key.
    static const std::vector<std::pair<std::pair<std::string_view, std::string_view>, std::string_view>> pairs{
        {{"page", "down"}, "pagedown"},
        {{"page", "up"}, "pageup"},
        {{"space", "bar"}, "space"},
        {{"back", "space"}, "delete"},
        {{"forward", "delete"}, "forwarddelete"},
        {{"return", "key"}, "return"}};
    std::vector<std::string> parts;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (i + 1 < words.size()) {
            bool paired = false;
            for (const auto& [pair, part] : pairs)
                if (pair.first == w && pair.second == words[i + 1]) {
                    parts.emplace_back(part);
                    ++i;
                    paired = true;
                    break;
                }
            if (paired) continue;
        }
        // "a" is the letter only straight after a modifier: "command a" gives "cmd+a". Elsewhere
        // it falls through to the noise words as an article.
        if (w == "a" && !parts.empty()) {
            const auto& last = parts.back();
            if (last == "cmd" || last == "ctrl" || last == "alt" || last == "shift" || last == "fn") {
                parts.push_back("a");
                continue;
            }
        }
        if (T::keyNoise().contains(w)) continue;
        if (auto it = T::keyWords().find(w); it != T::keyWords().end()) {
            parts.emplace_back(it->second);
            continue;
        }
        // Counts visible characters, so a letter of several bytes is still a single key.
        if (ToviPlatform::Text::clusterCount(w) == 1) {
            parts.push_back(w);
            continue;
        }
        if (w.size() >= 2 && w[0] == 'f' && allDigits(std::string_view(w).substr(1))) {
            parts.push_back(w);
            continue;
        }
        // A word such as "cmd+s" is already a combination. It is passed on as written and joined
        // like any other part.
        if (w.find('+') != std::string::npos || w.find('-') != std::string::npos) {
            parts.push_back(w);
            continue;
        }
        return std::nullopt;
    }
    if (parts.empty() || parts.size() > 5) return std::nullopt;
    auto combo = ToviCore::KeyCombo::parse(W::join(parts, "+"));
    if (!combo) return std::nullopt;
    std::string spoken = "Pressing " + speak(*combo);
    if (count >= 2) spoken += " " + std::to_string(count) + " times";
    return Answer{{Action(Action::Key{combo->canonical(), count})}, spoken};
}

// The first opening that fits is final: if what follows it is no level, the result is none and
// shorter openings are not tried.
std::optional<IntentRouter::Answer> IntentRouter::volumeClause(Span words) {
    for (const auto& opening : T::volumeOpenings()) {
        if (opening.size() >= words.size() || !beginsWithWords(words, opening)) continue;
        auto level = W::number(words.subspan(opening.size()), false);
        // A level outside 0…100 is no volume.
        if (!level || *level > 100 || *level < 0) return std::nullopt;
        Action action(Action::System{ToviCore::SystemVerb::setVolume, static_cast<double>(*level)});
        return Answer{{action}, "Volume " + std::to_string(*level) + " percent"};
    }
    return std::nullopt;
}

std::optional<IntentRouter::Answer> IntentRouter::scrollTimesClause(Span words) {
    if (words.size() <= 2 || words[0] != "scroll" || (words[1] != "down" && words[1] != "up")) return std::nullopt;
    std::int64_t direction = words[1] == "down" ? 1 : -1;
    auto count = W::times(words.subspan(2));
    // More than 20 repeats, or none, is refused. Each repeat is worth 5, with down positive:
    // "scroll down three times" gives 15, "scroll up three times" gives -15.
    if (!count || *count < 1 || *count > 20) return std::nullopt;
    Action action(Action::Scroll{std::nullopt, 0, 5 * direction * *count});
    return Answer{{action}, direction > 0 ? "Scrolling down" : "Scrolling up"};
}

// Also records what will be in front once the action has run, for later clauses that use the same
// state. After opening an app that is no browser, browserFront is false and a bare "search cats"
// is refused by searchClause.
IntentRouter::Answer IntentRouter::openApp(const std::string& name, OpenVerb verb, ClauseState& state) {
    state.browserFront = ToviCore::KnownBrowsers::isBrowserName(name);
    state.historyFront = T::historyAppNames().contains(AppNames::normalize(name));
    state.hasFrontApp = true;
    return Answer{{Action(Action::Open{name})}, (verb == OpenVerb::switchTo ? "Switching to " : "Opening ") + name};
}

std::optional<std::string> IntentRouter::installedQuitName(Span words, const ClauseState& state) const {
    if (!state.apps) return std::nullopt;
    auto hit = AppNames::exactName(W::join(words), state.apps->installed);
    if (!hit) return std::nullopt;
    if (T::systemUINames().contains(AppNames::normalize(*hit))) return std::nullopt;
    // Knowing the running name is an optional ability of the directory. The cast gives null for
    // one without it, and then the installed name is used.
    if (auto lookup = dynamic_cast<const RunningAppLookup*>(apps_.get()))
        if (auto running = lookup->runningName(*hit)) return running;
    return hit;
}

// Tries the known sites first, then an address, and returns the address to open with the name to
// speak.
std::optional<std::pair<std::string, std::string>> IntentRouter::siteOrURL(Span words, bool strictFiles,
                                                                           const ClauseState& state) {
    if (auto it = Sites::table().find(W::join(words)); it != Sites::table().end())
        return std::pair{it->second.url, it->second.display};
    std::vector<std::string> written;
    written.reserve(words.size());
    // Puts back the spelling the user wrote, as letter case can matter in the path of an address.
    // Words without a recorded spelling stay normalised.
    for (const auto& w : words) {
        auto it = state.origCase.find(w);
        written.push_back(it != state.origCase.end() ? it->second : w);
    }
    auto address = Sites::urlLike(written, strictFiles);
    if (!address) return std::nullopt;
    std::string display = *address;
    for (std::string_view scheme : {"https://", "http://"})
        if (display.starts_with(scheme)) display.erase(0, scheme.size());
    return std::pair{*address, display};
}

// Goes through the quit verbs, then the open verbs. The first row that fits and has words after it
// decides, and each refusal inside it ends the whole function without trying further rows.
// "restart" alone has nothing after it and so matches no row.
std::optional<IntentRouter::Answer> IntentRouter::appClause(Span words, ClauseState& state) const {
    if (!state.apps) return std::nullopt;
    const AppIndex& apps = *state.apps;
    for (const auto& quit : T::quitVerbs()) {
        if (quit.words.size() >= words.size() || !beginsWithWords(words, quit.words)) continue;
        std::vector<std::string> rest(words.begin() + static_cast<std::ptrdiff_t>(quit.words.size()), words.end());
        if (!rest.empty() && rest.front() == "the") {
            rest.erase(rest.begin());
            if (rest.size() == 1 && AppNames::generic().contains(rest[0])) return std::nullopt;
        }
        if (!rest.empty() && (rest.back() == "app" || rest.back() == "application")) rest.pop_back();
        if (rest.empty() || rest.size() > 4 || isName(rest)) return std::nullopt;
        std::string joined = W::join(rest);
        auto app = AppNames::exactOrAlias(joined, apps.running, false);
        // An app that is missing from the running list can still be quit if it is installed, but
        // not when one of the words is a variant of the assistant's own name.
        if (!app && quit.installedFallback &&
            std::none_of(rest.begin(), rest.end(), [&](const std::string& w) { return nameVariants_.contains(w); }))
            app = installedQuitName(rest, state);
        if (!app) return std::nullopt;
        return Answer{{Action(Action::App{quit.verb, *app})}, std::string(quit.spoken) + *app};
    }

    for (const auto& open : T::openVerbs()) {
        if (open.words.size() >= words.size() || !beginsWithWords(words, open.words)) continue;
        const OpenVerb verb = open.verb;
        std::vector<std::string> rest;
        // Drops articles and "up" wherever they stand. "open up" alone matches the shorter "open"
        // row and ends with nothing left, which is refused.
        for (std::size_t i = open.words.size(); i < words.size(); ++i)
            if (!W::targetArticles().contains(words[i]) && words[i] != "up") rest.push_back(words[i]);
        if (rest.empty() || rest.size() > 6 || isName(rest)) return std::nullopt;

        static const std::vector<std::vector<std::string_view>> settings{
            {"settings"}, {"preferences"}, {"app", "settings"}, {"its", "settings"}};
        for (const auto& phrase : settings) {
            if (phrase.size() != rest.size() || !beginsWithWords(rest, phrase)) continue;
            // With an app in front, "settings" means that app's own, reached by the usual macOS
            // shortcut. Otherwise the system settings are opened, under their default name if the
            // lookup finds none.
            if (state.hasFrontApp) return Answer{{Action(Action::Key{"cmd+,", 1})}, "Opening settings"};
            auto name = AppNames::exactOrAlias("system settings", apps.installed, true);
            return openApp(name.value_or("System Settings"), OpenVerb::open, state);
        }

        bool folderWord = false;
        if (rest.size() >= 2 && (rest.back() == "folder" || rest.back() == "directory")) {
            if (verb == OpenVerb::switchTo) return std::nullopt;
            rest.pop_back();
            folderWord = true;
        }
        if (verb != OpenVerb::switchTo) {
            // Each hit overwrites the last, so the final "in" or "on" separates the site from the
            // browser.
            std::optional<std::size_t> at;
            for (std::size_t i = 0; i < rest.size(); ++i)
                if (rest[i] == "in" || rest[i] == "on") at = i;
            if (at) {
                if (*at == 0 || *at + 1 == rest.size()) return std::nullopt;
                std::vector<std::string> after(rest.begin() + static_cast<std::ptrdiff_t>(*at + 1), rest.end());
                auto browser = AppNames::exactOrAlias(W::join(after), apps.all, false);
                if (!browser || !ToviCore::KnownBrowsers::isBrowserName(*browser)) return std::nullopt;
                // Naming a browser shows that an address is meant, so names that look like files
                // are not read strictly. In "open youtube in safari" both parts must resolve
                // before the state is changed, and the browser is opened before the site.
                auto site = siteOrURL(Span(rest).first(*at), false, state);
                if (!site) return std::nullopt;
                state.browserFront = true;
                state.hasFrontApp = true;
                state.openedSite = true;
                return Answer{{Action(Action::Open{*browser}), Action(Action::Open{site->first})},
                              "Opening " + site->second + " in " + *browser};
            }
            if (auto found = folder(rest, folderWord))
                return Answer{{Action(Action::Open{found->path})}, "Opening " + found->name};
            // The user said "folder", so an app or site of the same name would be the wrong thing
            // to open.
            if (folderWord) return std::nullopt;
        }

        std::vector<std::string> phraseWords = rest;
        if (phraseWords.size() >= 2 && (phraseWords.back() == "app" || phraseWords.back() == "application"))
            phraseWords.pop_back();
        std::string phrase = W::join(phraseWords);
        if (verb == OpenVerb::switchTo) {
            // Running apps come first, since switching is about what is already open; an installed
            // one is the second choice.
            auto app = AppNames::match(phrase, apps.running);
            if (!app) app = AppNames::match(phrase, apps.installed);
            if (!app) return std::nullopt;
            return openApp(*app, OpenVerb::switchTo, state);
        }
        // Saying "website" or "site" rules out apps: "open reddit website" skips the app lookup
        // here and the fuzzy one at the end.
        bool siteWord = rest.back() == "website" || rest.back() == "site";
        if (!siteWord)
            if (auto app = AppNames::exactOrAlias(phrase, apps.all, true)) return openApp(*app, verb, state);
        std::span<const std::string> siteWords = rest;
        for (const auto& tail : T::siteTails()) {
            if (tail.size() < siteWords.size() && endsWithWords(siteWords, tail)) {
                siteWords = siteWords.first(siteWords.size() - tail.size());
                break;
            }
        }
        // An exact app has been ruled out by now. Only the open verbs ask for the strict reading
        // of file-like names, because files are opened but not navigated to.
        if (auto site = siteOrURL(siteWords, verb == OpenVerb::open, state)) {
            state.openedSite = true;
            return Answer{{Action(Action::Open{site->first})},
                          std::string(verb == OpenVerb::navigate ? "Going to" : "Opening") + " " + site->second};
        }
        if (siteWord) return std::nullopt;
        // The fuzzy match comes last so that an app with a merely similar name cannot hide a known
        // site.
        if (auto app = AppNames::match(phrase, apps.all)) return openApp(*app, verb, state);
        return std::nullopt;
    }
    return std::nullopt;
}

// Returns the app name the user asked to open when no folder, site or app answers to it, and none
// in every other case. It repeats the reading of the open branch in appClause but performs no
// action, so the two must change together.
std::optional<std::string> IntentRouter::absentApp(std::string_view text) const {
    auto tokens = W::tokenize(text);
    if (tokens.size() > 12) return std::nullopt;
    if (auto rest = dropWakeWord(tokens, nameVariants_)) tokens = std::move(*rest);
    auto clean = W::stripFillers(tokens);
    // Done a second time because a filler word may have stood in front of the wake word and hidden
    // it from the first try.
    if (auto rest = dropWakeWord(clean, nameVariants_)) clean = std::move(*rest);
    const auto words = W::norms(clean);
    if (splitCompound(clean).size() > 1) return std::nullopt;
    // A fresh state, so the check neither depends on nor disturbs a running command. It carries no
    // recorded spellings, and siteOrURL works with the normalised words.
    ClauseState state;
    state.apps = appCache_->index(*apps_);
    for (const auto& open : T::openVerbs()) {
        if (open.words.size() >= words.size() || !beginsWithWords(words, open.words)) continue;
        // Two parallel lists: rest is used for matching, written for the answer in the user's
        // spelling. What is removed from one must be removed from the other.
        std::vector<std::string> rest;
        std::vector<std::string> written;
        for (std::size_t i = open.words.size(); i < words.size(); ++i)
            if (!W::targetArticles().contains(words[i]) && words[i] != "up") {
                rest.push_back(words[i]);
                written.push_back(clean[i].orig.empty() ? clean[i].norm : clean[i].orig);
            }
        if (rest.size() >= 2 && (rest.back() == "app" || rest.back() == "application")) {
            rest.pop_back();
            written.pop_back();
        }
        if (rest.empty() || rest.size() > 3 || isName(rest)) return std::nullopt;
        // Words that point to a place, a folder, a site, a file or a path mean that something
        // other than a missing app was asked for.
        for (const auto& word : rest)
            if (word == "in" || word == "on" || word == "folder" || word == "directory" || word == "website" ||
                word == "site" || word.find('.') != std::string::npos || word.find('/') != std::string::npos)
                return std::nullopt;
        if (folder(rest, false) || siteOrURL(rest, open.verb == OpenVerb::open, state)) return std::nullopt;
        // Even a fuzzy match is enough to count the app as present.
        if (AppNames::match(W::join(rest), state.apps->all)) return std::nullopt;
        return W::join(written);
    }
    return std::nullopt;
}

}  // namespace ToviReflex
