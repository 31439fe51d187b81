/*
 * Finds one application to open in words that are still being spoken, and later tells whether the
 * finished words wanted just that. firstStep cuts off the first clause with leadingClause, routes
 * it and keeps the result only if it is a single open action with a plain application name. covers
 * trims the final words, routes them again and compares the outcome with the step. Nothing is kept
 * between calls except constant word sets, so the caller must hold on to the step.
 */
#include "ToviKit/VoicePipeline/SpeechAhead.h"

#include <algorithm>
#include <vector>

#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviKit::SpeechAhead {

namespace {

namespace Text = ToviPlatform::Text;

const Text::WordSet& joiners() {
    static const Text::WordSet set{"and", "then", "andthen"};
    return set;
}
const Text::WordSet& fillers() {
    static const Text::WordSet set{"um", "umm", "uh", "uhh", "uhm", "er", "erm", "hmm", "hm", "mm"};
    return set;
}
// Compared with words that have been through bare, which is why "dont" has no apostrophe: "don't"
// loses it there.
const Text::WordSet& retractions() {
    static const Text::WordSet set{"no",  "nope", "wait", "actually", "stop",  "cancel", "never",   "nevermind", "dont",
                                   "not", "hold", "hang", "scratch",  "sorry", "undo",   "instead", "rather"};
    return set;
}

// The pieces between white space, none empty, as written.
std::vector<std::string> tokens(std::string_view text) {
    return Text::splitWords(text, {.lowercase = false,
                                   .characters = Text::WordCharacters::allButSpaces,
                                   .apostropheForms = Text::ApostropheForms::none});
}

// Lower-cased, with every scalar that is neither a letter nor a number left out.
std::string bare(std::string_view word) {
    std::vector<char32_t> kept;
    for (const char32_t c : Text::scalars(Text::lowercased(word)))
        if (Text::isLetter(c) || Text::isNumber(c)) kept.push_back(c);
    return Text::fromScalars(kept);
}

// Expects lower-case tokens and a comma standing alone, which leadingClause sees to beforehand.
bool isBoundary(const std::string& token) { return token == "," || joiners().count(token) > 0; }

bool hasLetter(std::string_view word) {
    const auto scalars = Text::scalars(word);
    return std::any_of(scalars.begin(), scalars.end(), [](char32_t c) { return Text::isLetter(c); });
}

}  // namespace

// "Open Safari, and find the weather" becomes open, safari, comma, and, find, the, weather. The
// boundary is at 2, the next clause begins with "find", and the result is "open safari". With only
// "Open Safari, and" there is no next word yet, so the result is none.
std::optional<std::string> leadingClause(std::string_view text) {
    // Commas, semicolons and sentence-ending full stops become a
    // free-standing comma; a full stop inside a word stays.
    const auto scalars = Text::scalars(Text::lowercased(text));
    std::vector<char32_t> spaced;
    spaced.reserve(scalars.size());
    for (std::size_t i = 0; i < scalars.size(); ++i) {
        const char32_t c = scalars[i];
        // The stop in "example.com" is followed by a letter and stays in the word, while the one
        // in "open safari. Then" ends the clause.
        const bool ends = c == U'.' && (i + 1 == scalars.size() || Text::isWhiteSpace(scalars[i + 1]));
        if (c == U',' || c == U';' || ends) {
            spaced.insert(spaced.end(), {U' ', U',', U' '});
        } else {
            spaced.push_back(c);
        }
    }
    auto words = tokens(Text::fromScalars(spaced));
    const auto boundary = std::find_if(words.begin(), words.end(), isBoundary);
    if (boundary == words.end()) return std::nullopt;
    const auto at = static_cast<std::size_t>(boundary - words.begin());
    // A clause of one word, or of more than seven, is not taken as a complete step.
    if (at < 2 || at > 7) return std::nullopt;
    std::vector<std::string> next;
    for (auto it = boundary + 1; it != words.end(); ++it) {
        // Further boundaries are passed over, so after ", and then find" the next clause still
        // begins with "find".
        if (isBoundary(*it)) continue;
        if (auto word = bare(*it); !word.empty()) next.push_back(std::move(word));
    }
    // Fillers at the front are dropped, so "um, no" is seen as beginning with "no". If there are
    // only fillers, the list ends up empty and the wait goes on.
    const auto spoken = std::find_if(next.begin(), next.end(), [](const auto& w) { return !fillers().count(w); });
    next.erase(next.begin(), spoken);
    if (next.empty()) return std::nullopt;
    if (std::none_of(next.begin(), next.end(), [](const auto& w) { return hasLetter(w); })) return std::nullopt;
    if (retractions().count(next.front())) return std::nullopt;
    // A lone "do" may still turn into "do not", so it has to wait for the following word.
    if (next.front() == "do" && (next.size() < 2 || next[1] == "not")) return std::nullopt;
    std::vector<std::string> clause(words.begin(), boundary);
    // "in safari" is rewritten as "switch to safari". The length was checked before this, so the
    // added word does not count towards the limit.
    if (clause.front() == "in") {
        clause.front() = "to";
        clause.insert(clause.begin(), "switch");
    }
    return Text::joined(clause, " ");
}

// Any slash, colon or full stop rules a name out, so "notes.txt" is refused.
bool isAppName(std::string_view name) { return !name.empty() && name.find_first_of("/:.") == std::string_view::npos; }

std::optional<ToviCore::Action> firstStep(std::string_view text, const Routing& router,
                                          const ToviReflex::ReflexContext& context) {
    const auto clause = leadingClause(text);
    if (!clause) return std::nullopt;
    const auto routed = router.route(*clause, context);
    const auto* actions = routed.asActions();
    if (!actions || actions->actions.size() != 1) return std::nullopt;
    const auto& action = actions->actions.front();
    const auto* open = action.as<ToviCore::Action::Open>();
    if (!open || !isAppName(open->what)) return std::nullopt;
    return action;
}

// Trailing joiners, fillers and tokens without letters or numbers are dropped first: "Open Safari
// and then." is compared as "Open Safari". If nothing is left, the step is not covered.
bool covers(std::string_view final, const ToviCore::Action& step, const Routing& router) {
    const auto stripped = router.stripWakeWord(final);
    auto words = tokens(stripped ? std::string_view(*stripped) : final);
    while (!words.empty()) {
        const auto word = bare(words.back());
        if (!word.empty() && !joiners().count(word) && !fillers().count(word)) break;
        words.pop_back();
    }
    if (words.empty()) return false;
    // Only punctuation at the very end of the last word goes; a full stop within it stays.
    auto last = Text::scalars(words.back());
    while (!last.empty() && std::u32string_view(U",.;:!?\u2026").find(last.back()) != std::u32string_view::npos)
        last.pop_back();
    words.back() = Text::fromScalars(last);
    const auto routed = router.route(Text::joined(words, " "), ToviReflex::ReflexContext{});
    const auto* actions = routed.asActions();
    // The lists must be equal, so a second action in the final words makes this false even when
    // the first one matches.
    return actions && actions->actions == std::vector<ToviCore::Action>{step};
}

}  // namespace ToviKit::SpeechAhead
