/*
 * Decides whether a clause takes an act back, puts it off or ties it to an outside condition.
 * retraction classifies a clause as a whole, while setsATime and outsideConditionAt judge one word
 * position. The BeforeContent functions try those tests position by position up to where a
 * message's own text starts. onlyPutsOff and onlyOutsideCondition skip introductory words first
 * and reject a clause that asks for an act of its own. Input is already split into words, and the
 * only state is constant word lists.
 */
#include "ToviReflex/Evidence/internal/IntentWithdrawals.h"

#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"

namespace ToviReflex::IntentWithdrawals {

namespace Text = ToviPlatform::Text;
using EvidenceText::beginsWith;
using EvidenceText::in;
using WordSet = TaskIntent::WordSet;

namespace {

bool startsWithDigit(std::string_view word) {
    const auto scalars = Text::scalars(Text::prefix(word, 1));
    return !scalars.empty() && Text::isDecimalDigit(scalars[0]);
}

// ASCII digits only; an empty word is false.
bool allDigits(std::string_view word) {
    for (char c : word)
        if (c < '0' || c > '9') return false;
    return !word.empty();
}

// The hour of "at 5", "at 17", "at 5pm"; not a number such as "at 555 1234".
bool hourAfterAt(std::string_view word) {
    // The two-digit limit is what turns away "555"; clockTime adds forms such as "5pm" and
    // "5:30pm".
    return word == "noon" || word == "midnight" || (allDigits(word) && word.size() <= 2) || clockTime(word);
}

// Later words that are conditions rather than times ("if", "when").
const WordSet kConditions{"if", "when", "whenever", "once", "unless"};
// What "in" counts off ("in an hour", "in 10 minutes").
const WordSet kUnits{"minute", "minutes", "min",  "mins",  "hour",   "hours",   "hr",  "hrs",
                     "day",    "days",    "week", "weeks", "second", "seconds", "sec", "secs"};

}  // namespace

// Strips leading fillers, then compares everything that remains as one string. "cancel" alone is
// therefore a retraction, while "cancel the meeting" matches no list and gives none.
Retraction retraction(const Words& clause) {
    static const WordSet kFillers{"actually", "oh",   "um",  "uh",   "hmm", "well", "sorry", "oops",
                                  "ok",       "okay", "hey", "tovi", "so",  "and",  "please"};
    static const WordSet kOpeners{"no",     "nope",    "wait",     "no wait", "wait no", "no no",  "stop",
                                  "cancel", "hold on", "no don't", "don't",   "dont",    "no dont"};
    static const WordSet kFirm{
        "never mind",       "nevermind",     "never mind that", "never mind then", "cancel that",
        "cancel it",        "hold off",      "not yet",         "not now",         "not right now",
        "not today",        "scratch that",  "forget it",       "forget that",     "forget about it",
        "don't do it",      "don't do that", "dont do it",      "dont do that",    "don't bother",
        "no don't do that", "skip it",       "skip that",       "do nothing",      "leave it be"};
    static const WordSet kKept{"it",   "them", "those",   "these", "that", "this",    "everything", "all",
                               "both", "of",   "please",  "for",   "now",  "alone",   "as",         "is",
                               "they", "are",  "instead", "then",  "open", "running", "where"};
    std::size_t start = 0;
    // Repeats until a pass drops nothing, so fillers and "on second thought" may come in any
    // order. "oh well on second thought never mind" moves start to 5 and leaves "never mind",
    // which is firm.
    for (bool dropped = true; dropped && start < clause.size();) {
        dropped = false;
        if (in(kFillers, clause[start])) {
            ++start;
            dropped = true;
        } else if (beginsWith(clause, {"on", "second", "thought"}, start) ||
                   beginsWith(clause, {"on", "second", "thoughts"}, start)) {
            start += 3;
            dropped = true;
        }
    }
    // An empty clause ends here too, which keeps rest[0] below valid.
    if (start >= clause.size()) return Retraction::filler;
    const Words rest(clause.begin() + static_cast<std::ptrdiff_t>(start), clause.end());
    const std::string joined = Text::joined(rest, " ");
    // Tested before the openers because the shared retractions list also holds firm phrases such
    // as "cancel that".
    if (in(kFirm, joined)) return Retraction::firm;
    if (in(kOpeners, joined) || in(TaskIntent::retractions(), joined)) return Retraction::opener;
    // Every word after "keep" or "leave" must be in kKept: "leave them open" is a keep, but "keep
    // it short" is an instruction and gives none. The bare verb does not count.
    if ((rest[0] == "keep" || rest[0] == "leave") && rest.size() >= 2) {
        bool kept = true;
        for (std::size_t i = 1; i < rest.size(); ++i) kept = kept && in(kKept, rest[i]);
        if (kept) return Retraction::keep;
    }
    return Retraction::none;
}

bool clockTime(std::string_view word) {
    return startsWithDigit(word) && word.size() > 2 && (word.ends_with("am") || word.ends_with("pm"));
}

// Judges only the time expression that begins or is recognised at `at`; callers move the position.
bool setsATime(const Words& words, std::size_t at) {
    static const WordSet kLater{"later",      "eventually", "tomorrow", "tonight",
                                "afterwards", "afterward",  "until",    "till"};
    // Words before a time that leave the act now: it describes a thing ("the
    // agenda for tomorrow") or sets a deadline ("before 5pm").
    static const WordSet kNotPutOff{"for", "from", "of", "since", "the", "than", "before", "by"};
    if (at >= words.size()) return false;
    const std::string& w = words[at];
    // The word before decides: "send it tomorrow" puts the act off, "send the agenda for tomorrow"
    // does not.
    if (in(kLater, w) || clockTime(w)) return !(at > 0 && in(kNotPutOff, words[at - 1]));
    // "at" needs an hour right after it, so "at 5" sets a time and "at 555 1234" does not.
    if (w == "at") return at + 1 < words.size() && hourAfterAt(words[at + 1]);
    // The later words include conditions, so these are taken out: "on monday" is a time, "on when"
    // is not.
    if (w == "on")
        return at + 1 < words.size() && in(TaskIntent::laterWords(), words[at + 1]) && !in(kConditions, words[at + 1]);
    // For a time split in two, as in "5 pm", the match falls on "pm" and looks back for the
    // number.
    if (w == "pm" || w == "am") return at > 0 && startsWithDigit(words[at - 1]);
    // Looks at up to three following words, enough for "in an hour" and "in about 10 minutes".
    if (w == "in")
        for (std::size_t j = at + 1; j < words.size() && j <= at + 3; ++j)
            if (in(kUnits, words[j])) return true;
    return false;
}

namespace {

// Some position from `from` on, before the words of a message start
// ("saying", "that", "about"; articles and "to" name objects and
// recipients), satisfies `found`.
template <typename Found>
bool foundBeforeContent(const Words& words, std::size_t from, Found found) {
    // These are content starts as well, but stopping at them would end the search in "send it to
    // the team tomorrow" before "tomorrow" is reached.
    static const WordSet kObjectWords{"the", "a", "an", "to"};
    for (std::size_t i = from; i < words.size(); ++i) {
        // Comes before the test, so a word that opens the content is never itself taken as a time
        // or condition.
        if (in(TaskIntent::contentStarts(), words[i]) && !in(kObjectWords, words[i])) return false;
        if (found(words, i)) return true;
    }
    return false;
}

// Some word from `from` on asks for an act of its own (sending, deleting, calling).
bool holdsAnAct(const Words& clause, std::size_t from) {
    for (std::size_t j = from; j < clause.size(); ++j)
        if (in(TaskIntent::sendHeads(), clause[j]) || in(TaskIntent::deleteHeads(), clause[j]) ||
            in(TaskIntent::callHeads(), clause[j]))
            return true;
    return false;
}

}  // namespace

bool setsATimeBeforeContent(const Words& words, std::size_t from) { return foundBeforeContent(words, from, setsATime); }

namespace {

// The words that open a condition, longest first.
const std::vector<Words>& conditionLeads() {
    // The first match decides the length that outsideConditionAt skips, so a new lead that begins
    // with an existing one has to stand before it.
    static const std::vector<Words> leads{{"as", "soon", "as"},
                                          {"as", "long", "as"},
                                          {"long", "as"},
                                          {"on", "condition"},
                                          {"in", "case"},
                                          {"if"},
                                          {"when"},
                                          {"whenever"},
                                          {"once"},
                                          {"unless"},
                                          {"after"},
                                          {"provided"},
                                          {"providing"},
                                          {"assuming"}};
    return leads;
}

// How many words the condition lead at `at` spans (0 when none opens there).
std::size_t conditionLead(const Words& words, std::size_t at) {
    for (const Words& lead : conditionLeads())
        if (beginsWith(words, lead, at)) return lead.size();
    return 0;
}

// What follows the lead (from `at` on) is the agent's own readiness or
// ability: "possible", "you can", "you're done", "it's saved", "you attach
// the file", "ready"; nothing at all is no condition either.
bool ownCondition(const Words& words, std::size_t at, std::string_view lead) {
    // Subjects that can stand for the agent or the thing it works on. A name or another pronoun is
    // not skipped, so "when sam is ready" remains an outside condition.
    static const WordSet kSubjects{"you", "it", "that", "this"};
    static const WordSet kWithVerb{"you're", "you've", "it's", "that's"};
    static const WordSet kHelpers{"are", "is", "have", "has", "been", "get", "got", "be", "all"};
    static const WordSet kAble{"can", "could"};
    static const WordSet kProgress{"done",      "finished",  "finish",   "through",   "ready",    "able",   "attached",
                                   "attach",    "saved",     "save",     "fixed",     "fix",      "added",  "add",
                                   "written",   "write",     "typed",    "type",      "filled",   "fill",   "edited",
                                   "edit",      "corrected", "correct",  "completed", "complete", "signed", "sign",
                                   "checked",   "check",     "reviewed", "review",    "updated",  "update", "proofread",
                                   "formatted", "format"};
    if (at >= words.size()) return true;
    const std::string& first = words[at];
    // Covers "as soon as possible" and "if possible".
    if (first == "possible") return true;
    // "after that" orders steps and "once more" asks for a repeat; neither waits for an event.
    if (lead == "after" && (first == "that" || first == "this" || first == "which")) return true;
    if (lead == "once" && (first == "more" || first == "again")) return true;
    std::size_t i = at;
    const bool you = first == "you" || first == "you're" || first == "you've";
    if (in(kWithVerb, first) || in(kSubjects, first)) ++i;
    // Ability counts only with "you" as the subject: "if you can" is the agent's own, "if it can"
    // is not.
    if (you && i < words.size() && in(kAble, words[i])) return true;
    while (i < words.size() && in(kHelpers, words[i])) ++i;
    // With subject and helpers skipped, a progress word must follow. "once it has been saved"
    // passes "it", "has" and "been" and ends on "saved", so it is own; "if it is raining" ends on
    // "raining" and is not.
    return i < words.size() && in(kProgress, words[i]);
}

}  // namespace

bool outsideConditionAt(const Words& words, std::size_t at) {
    // Words before a lead that make it no condition on the act: "even if",
    // "ask if", "at once", "a note on when to meet".
    static const WordSet kNotBefore{"even",   "ask",       "asking", "asks", "asked", "see",   "check", "checking",
                                    "wonder", "wondering", "know",   "of",   "on",    "about", "for",   "at"};
    const std::size_t lead = conditionLead(words, at);
    if (lead == 0) return false;
    if (at > 0 && in(kNotBefore, words[at - 1])) return false;
    // Only the first word of the lead is passed on, which is enough because ownCondition compares
    // it with the single-word leads "after" and "once".
    return !ownCondition(words, at + lead, words[at]);
}

bool outsideConditionBeforeContent(const Words& words, std::size_t from) {
    return foundBeforeContent(words, from, outsideConditionAt);
}

// "only if he agrees" skips "only", finds an outside condition and no act, and is true. "if he
// agrees call him" holds "call" and is false, so it can still be read as a request.
bool onlyOutsideCondition(const Words& clause) {
    static const WordSet kLeads{"only", "but", "and", "then", "so", "just", "please"};
    std::size_t i = 0;
    while (i < clause.size() && in(kLeads, clause[i])) ++i;
    return outsideConditionAt(clause, i) && !holdsAnAct(clause, i);
}

bool onlyPutsOff(const Words& clause) {
    static const WordSet kLeads{"not",  "but",  "only",  "wait",  "please", "just", "do",  "it",   "that",
                                "this", "them", "those", "these", "so",     "then", "and", "hold", "next"};
    static const WordSet kSequence{"that", "this", "which"};
    std::size_t i = 0;
    bool negated = false;
    // The skipped words are dropped, but a "not" among them is remembered for the "before" test
    // below.
    for (; i < clause.size() && in(kLeads, clause[i]); ++i) negated = negated || clause[i] == "not";
    // A clause of nothing but lead words, such as "just wait", names no time.
    if (i >= clause.size()) return false;
    // A clause that asks for an act of its own ("afterwards send the report") is read as that act.
    if (holdsAnAct(clause, i)) return false;
    const std::string& w = clause[i];
    // "after that" only orders steps, and "after" would otherwise match the later words below.
    if (w == "after" && i + 1 < clause.size() && in(kSequence, clause[i + 1])) return false;
    // Accepts a bare "monday" or "until", which setsATime would take only after "on" or not at the
    // same breadth. "am" and "pm" are left out because they mean a time only after a number.
    if (in(TaskIntent::laterWords(), w) && !in(kConditions, w) && w != "am" && w != "pm") return true;
    // "not before 5" delays the act, while "before 5" alone is a deadline and leaves it due now.
    if (negated && w == "before") return true;
    // Handles the remaining forms, such as "at 5", "5pm", "till" and "in 10 minutes".
    return setsATime(clause, i);
}

}  // namespace ToviReflex::IntentWithdrawals
