// Stop requests in live transcripts, finished lines and awaited answers,
// and the wake word at the start of a line.
#include <algorithm>
#include <set>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Routing/IntentRouter.h"

namespace ToviReflex {

namespace {

using Set = ToviPlatform::Text::WordSet;

// Lead-in words that dropLead takes off the front before the line is compared with the stop
// phrases. "whoa okay stop" comes down to "stop", and a line made only of such words comes down to
// nothing, which no caller takes for a stop.
const Set& stopLead() {
    static const Set set{"whoa",   "woah", "no",  "ok",   "okay", "oh", "hey",
                         "please", "so",   "and", "just", "um",   "uh", "hmm"};
    return set;
}
// Used in two ways: stopSignal holds on a short line that begins with one of these, and stopWords
// drops a leading "wait" when one of them follows it.
const Set& stopHeads() {
    static const Set set{"stop", "cancel", "halt", "abort",  "pause", "wait",
                         "hold", "hang",   "quit", "enough", "never", "nevermind"};
    return set;
}
// Phrases that end an awaited answer whether or not the assistant was named. A bare "cancel" is
// absent because answerStop accepts it only in an addressed line.
const std::vector<std::string_view>& answerStops() {
    static const std::vector<std::string_view> list{"stop",
                                                    "stop it",
                                                    "stop that",
                                                    "stop now",
                                                    "stop everything",
                                                    "never mind",
                                                    "nevermind",
                                                    "stop right now",
                                                    "stop right there",
                                                    "stop what you're doing",
                                                    "stop what you are doing",
                                                    "stop the task"};
    return list;
}
// In a finished line these count only while a task runs, since "wait" or "one second" has nothing
// to stop otherwise. stopSignal compares live text with them too.
const std::vector<std::string_view>& finalStopWhileRunning() {
    static const std::vector<std::string_view> list{
        "quit",          "quit it",       "pause",      "wait",    "hold on",  "hold up", "hang on",
        "wait a second", "wait a minute", "one second", "one sec", "pause it", "freeze"};
    return list;
}
// Read by stopSignal alone, so a phrase added here changes neither the verdict on finished lines
// nor the result of commandPhrases.
const std::vector<std::string_view>& partialStop() {
    static const std::vector<std::string_view> list{"stop it",
                                                    "stop that",
                                                    "stop this",
                                                    "stop now",
                                                    "stop everything",
                                                    "stop right now",
                                                    "stop right there",
                                                    "stop what you're doing",
                                                    "stop what you are doing",
                                                    "stop the task",
                                                    "stop the current task",
                                                    "cancel that",
                                                    "cancel it",
                                                    "cancel everything",
                                                    "cancel the task",
                                                    "that's enough",
                                                    "thats enough",
                                                    "that is enough",
                                                    "abort",
                                                    "abort that",
                                                    "abort it",
                                                    "i said stop",
                                                    "stop i said stop",
                                                    "you can stop now"};
    return list;
}
// Compared with the whole cleaned line, after stripFillers has cut its tail. That is why "that's
// enough for" is listed: the "now" of "that's enough for now" goes as a trailing filler, and the
// rest must still match.
const std::vector<std::string_view>& finalStopAlways() {
    static const std::vector<std::string_view> list{"stop",
                                                    "cancel",
                                                    "halt",
                                                    "abort",
                                                    "stop it",
                                                    "stop that",
                                                    "stop this",
                                                    "stop now",
                                                    "stop it now",
                                                    "stop everything",
                                                    "stop right now",
                                                    "stop right there",
                                                    "stop what you're doing",
                                                    "stop what you are doing",
                                                    "stop doing that",
                                                    "stop doing this",
                                                    "stop the task",
                                                    "stop the current task",
                                                    "stop this task",
                                                    "cancel the task",
                                                    "cancel that",
                                                    "cancel it",
                                                    "cancel this",
                                                    "cancel everything",
                                                    "never mind",
                                                    "nevermind",
                                                    "that's enough",
                                                    "thats enough",
                                                    "that is enough",
                                                    "that's enough for now",
                                                    "thats enough for now",
                                                    "that's enough for",
                                                    "thats enough for",
                                                    "enough",
                                                    "enough already",
                                                    "i said stop",
                                                    "stop i said stop",
                                                    "you can stop",
                                                    "you can stop now",
                                                    "stop typing",
                                                    "stop clicking",
                                                    "stop scrolling",
                                                    "stop moving",
                                                    "abort that",
                                                    "abort it",
                                                    "halt it",
                                                    "stop please",
                                                    "cancel please",
                                                    "stop stop"};
    return list;
}

bool inList(const std::vector<std::string_view>& list, std::string_view phrase) {
    return std::find(list.begin(), list.end(), phrase) != list.end();
}

// The words dropWakeWord lets stand before the name. At most one is skipped, so "hey okay"
// followed by the name is not matched there.
bool isGreeting(std::string_view w) {
    return w == "hey" || w == "hi" || w == "ok" || w == "okay" || w == "hello" || w == "yo";
}

void dropLead(std::vector<std::string>& words) {
    std::size_t n = 0;
    while (n < words.size() && stopLead().contains(words[n])) ++n;
    // n can equal words.size(), which leaves the vector empty; the later steps of stopWords accept
    // that.
    words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(n));
}

// The name variants of `name` together with those of every name the assistant answers to.
std::unordered_set<std::string> answerVariants(std::string_view name) {
    auto out = IntentRouter::variants(name);
    for (const auto& other : ToviCore::AssistantName::answersTo()) {
        auto more = IntentRouter::variants(other);
        out.insert(more.begin(), more.end());
    }
    return out;
}

}  // namespace

// Returns the tokens after the name, or nullopt when the line does not open with one. An empty
// vector is a different result: the name was spoken with nothing after it, so callers must test
// the optional and not the size.
std::optional<std::vector<Token>> IntentRouter::dropWakeWord(std::span<const Token> tokens,
                                                             const std::unordered_set<std::string>& names) {
    std::size_t start = 0;
    if (!tokens.empty() && isGreeting(tokens[0].norm)) start = 1;
    // A name may be heard as two words, so one token is tried first and then two joined without a
    // space. The entries of `names` must therefore be spelled without spaces to match.
    for (std::size_t length = 1; length <= 2; ++length) {
        if (start + length > tokens.size()) break;
        std::string joined;
        for (std::size_t i = 0; i < length; ++i) joined += tokens[start + i].norm;
        if (names.contains(joined))
            return std::vector<Token>(tokens.begin() + static_cast<std::ptrdiff_t>(start + length), tokens.end());
    }
    return std::nullopt;
}

// Reduces a line to the words that are compared with the stop phrases, and sets `addressed` if a
// name was removed at the start, after the lead-in words or at the end. The steps depend on their
// order, and the words may come back empty.
IntentRouter::StopWords IntentRouter::stopWords(std::string_view text, const std::unordered_set<std::string>& names) {
    StopWords out;
    auto tokens = ToviReflex::Words::tokenize(text);
    // The name goes before the fillers because leading fillers are recognised only at the front.
    // With the name gone, "can you stop" is cut to "stop"; with the name still ahead of it, "can
    // you" would stay.
    if (auto rest = dropWakeWord(tokens, names)) {
        tokens = std::move(*rest);
        out.addressed = true;
    }
    auto words = ToviReflex::Words::norms(ToviReflex::Words::stripFillers(std::move(tokens)));
    dropLead(words);
    {
        // A second try, for a name that stood behind a filler or lead-in word, as in "um" or "no"
        // before the name. dropWakeWord takes tokens, so the remaining words are wrapped again,
        // and lead-in words after the name are dropped as well.
        std::vector<Token> again;
        again.reserve(words.size());
        for (const auto& w : words) again.push_back(Token{w, w});
        if (auto rest = dropWakeWord(again, names)) {
            words = ToviReflex::Words::norms(*rest);
            out.addressed = true;
        }
        dropLead(words);
    }
    // "wait stop" becomes "stop" and "wait hold on" becomes "hold on", which the lists contain.
    // "wait a minute" keeps its first word, because "a" is not a stop head.
    if (words.size() >= 2 && words[0] == "wait" && stopHeads().contains(words[1])) words.erase(words.begin());
    // Looks for a name at the end, two words before one, so that a name heard as two words is
    // removed whole. A length that would use up every word is skipped, so this step never empties
    // the line. The unsigned counter ends at 0 without wrapping.
    for (std::size_t length = 2; length >= 1; --length) {
        if (length >= words.size()) continue;
        std::string joined;
        for (std::size_t i = words.size() - length; i < words.size(); ++i) joined += words[i];
        // Apostrophes are taken out for this comparison only; dropWakeWord compares the norms as
        // they are.
        joined.erase(std::remove(joined.begin(), joined.end(), '\''), joined.end());
        if (names.contains(joined)) {
            words.resize(words.size() - length);
            out.addressed = true;
            break;
        }
    }
    // Collapses neighbouring repeats, so "stop stop stop" is compared as "stop". Repeats with
    // other words between them stay, as in "stop i said stop".
    words.erase(std::unique(words.begin(), words.end()), words.end());
    out.words = std::move(words);
    return out;
}

// Judges live text, which may still grow, and so is more lenient than finalStop: "stop the music"
// gives hold here, although finalStop finds no such phrase. Names come from the argument and
// answersTo(), not from nameVariants_.
StopSignal IntentRouter::stopSignal(std::string_view text, bool taskRunning, std::string_view assistantName) {
    if (!taskRunning) return StopSignal::none;
    // The variants are rebuilt per call: a router's own call goes through the same path.
    auto cleaned = stopWords(text, answerVariants(assistantName));
    const auto& words = cleaned.words;
    if (words.empty()) return StopSignal::none;
    // Up to four words after cleaning are enough when the first is a stop head. Longer lines must
    // match a listed phrase: "cancel my meeting for tomorrow" has five words and gives none, while
    // "stop what you are doing" also has five and is listed.
    if (stopHeads().contains(words[0])) {
        if (words.size() <= 4) return StopSignal::hold;
    } else if (words.size() == 1) {
        // One word outside the stop heads is too little to act on. Without this exit a lone
        // "that's" would already match the beginning of "that's enough".
        return StopSignal::none;
    }
    std::string joined = ToviReflex::Words::join(words);
    // The added space keeps the prefix test on word boundaries. "you can" matches the start of
    // "you can stop", but a phrase that merely continued the last word would not match.
    std::string prefix = joined + " ";
    for (const auto* list : {&finalStopAlways(), &finalStopWhileRunning(), &partialStop()})
        for (auto phrase : *list)
            if (phrase == joined || phrase.starts_with(prefix)) return StopSignal::hold;
    return StopSignal::none;
}

// The set merges phrases that occur in several lists, and its order makes the result sorted. Table
// phrases are lowercased first, so that they merge with equal entries from the lists.
std::vector<std::string> IntentRouter::commandPhrases() const {
    std::set<std::string> phrases{"yes", "no"};
    for (const auto* list : {&answerStops(), &finalStopAlways(), &finalStopWhileRunning()})
        phrases.insert(list->begin(), list->end());
    for (auto& phrase : tablePhrases()) phrases.insert(ToviPlatform::Text::lowercased(phrase));
    return {phrases.begin(), phrases.end()};
}

// Needs the whole cleaned line to equal a phrase; a stop phrase inside a longer sentence does not
// count. "pause" is true only with `running` set, while "cancel" is true either way.
bool IntentRouter::finalStop(std::string_view text, bool running) const {
    auto cleaned = stopWords(text, nameVariants_);
    if (cleaned.words.empty()) return false;
    std::string joined = ToviReflex::Words::join(cleaned.words);
    if (inList(finalStopAlways(), joined)) return true;
    return running && inList(finalStopWhileRunning(), joined);
}

// Stricter than finalStop, because the line may be the answer itself. A bare "cancel" is false and
// passes as an answer, but the same word together with the assistant's name is true.
bool IntentRouter::answerStop(std::string_view text) const {
    auto cleaned = stopWords(text, nameVariants_);
    std::string joined = ToviReflex::Words::join(cleaned.words);
    if (!cleaned.words.empty() && inList(answerStops(), joined)) return true;
    // `addressed` is needed here because the name is already gone from the words and would
    // otherwise leave no trace.
    if (cleaned.addressed && cleaned.words.size() == 1) {
        const auto& w = cleaned.words[0];
        return w == "stop" || w == "cancel" || w == "halt" || w == "abort";
    }
    return false;
}

}  // namespace ToviReflex
