/*
 * Supplies the fixed word and phrase lists that the intent readers match against, each through a
 * static accessor of TaskIntent. Word lists become sets for whole-entry lookup; phrase lists are
 * cut by EvidenceText::words into word vectors and keep their order. Each container is built from
 * its constexpr array on the first call of its accessor and is then returned by const reference,
 * so callers need no set-up step. A word may stand in several lists with a different role in each,
 * so a change to one list leaves the others as they are.
 */
#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Evidence/internal/EvidenceText.h"

namespace ToviReflex {

namespace {

constexpr const char* const kSendHeads[] = {
    "send",  "reply",  "respond", "email", "text",    "message", "dm",   "post",     "tweet",    "publish", "submit",
    "share", "invite", "ping",    "msg",   "retweet", "comment", "mail", "imessage", "whatsapp", "slack",
};

constexpr const char* const kDeleteHeads[] = {
    "delete", "remove", "trash", "discard", "erase", "empty", "uninstall", "wipe",
    "purge",  "rm",     "clear", "nuke",    "bin",   "toss",  "destroy",
};

// Many entries turn a send or delete head before them into part of a noun: "text size", "email
// address", "post office", "message box", "delete button".
constexpr const char* const kNounMarkers[] = {
    "size",    "box",    "field",   "settings",      "setting",      "history",     "button",     "log",
    "logs",    "office", "merge",   "address",       "template",     "color",       "colour",     "font",
    "style",   "list",   "link",    "out",           "editor",       "format",      "is",         "are",
    "was",     "were",   "preview", "signature",     "count",        "limit",       "bar",        "icon",
    "app",     "client", "server",  "notifications", "notification", "thread",      "chain",      "id",
    "body",    "folder", "inbox",   "from",          "messages",     "attachments", "attachment", "bigger",
    "smaller", "all",    "emails",  "texts",         "replies",      "comments",    "posts",
};

// Some entries also stand in other lists: "text" is a send head too, and "format", "field", "box",
// "bar" and "style" are noun markers.
constexpr const char* const kBenignObjects[] = {
    "filter",        "filters", "formatting", "format",    "search",  "sort",    "highlight", "highlighting",
    "selection",     "typo",    "zoom",       "field",     "box",     "bar",     "text",      "notification",
    "notifications", "badge",   "tag",        "tags",      "query",   "input",   "screen",    "terminal",
    "console",       "output",  "background", "watermark", "shadow",  "wording", "paragraph", "code",
    "sentence",      "style",   "styles",     "red",       "blemish",
};

constexpr const char* const kQuestionStarts[] = {
    "what", "why", "how",   "when", "where", "who", "which", "should",  "is",    "are",    "does",
    "did",  "do",  "shall", "was",  "were",  "has", "have",  "whether", "isn't", "aren't", "doesn't",
};

// Short forms appear with and without their apostrophe ("i'm" and "im"), because a lookup compares
// the spelling exactly.
constexpr const char* const kFirstPerson[] = {
    "i", "i'm", "i'll", "i've", "i'd", "we", "we'll", "we're", "my", "im", "ill",
};

constexpr const char* const kNegators[] = {
    "don't", "dont", "not", "never", "no", "stop", "cannot", "can't", "won't", "shouldn't",
};

constexpr const char* const kConditionStarts[] = {
    "if", "when", "whenever", "once", "unless", "after", "until", "before",
};

// Holds condition words ("if", "when", "once", "unless") beside real times. A reader that wants
// times alone has to take them out, as setsATime and onlyPutsOff do with kConditions. "before" is
// a condition start but not a later word, so onlyPutsOff tests it separately.
constexpr const char* const kLaterWords[] = {
    "later",    "eventually", "tomorrow", "tonight", "monday",     "tuesday",   "wednesday", "thursday", "friday",
    "saturday", "sunday",     "once",     "after",   "afterwards", "afterward", "until",     "when",     "whenever",
    "if",       "unless",     "morning",  "evening", "afternoon",  "week",      "weekend",   "pm",       "am",
};

// The search for a time or condition in IntentWithdrawals ends at the first of these words, except
// "the", "a", "an" and "to". A new entry therefore shortens the stretch searched: in "text sam
// saying see you tomorrow" it ends at "saying", and "tomorrow" is left to the message.
constexpr const char* const kContentStarts[] = {
    "that",  "saying", "say", "says", "telling", "asking", "with", "i",    "i'll", "i'm", "we",
    "we'll", "about",  "to",  "the",  "a",       "an",     "how",  "what", "it's", "its",
};

// Entries of several words stay single strings here, since retraction() joins what is left of a
// clause with single spaces and looks up the result whole. Entries that are also in its firm list,
// such as "never mind" and "not yet", come out as firm there, because that list is tested first.
constexpr const char* const kRetractions[] = {
    "no wait", "wait",     "never mind", "nevermind", "stop",        "cancel",   "cancel that",
    "hold on", "hold off", "no",         "not yet",   "actually no", "no don't", "don't",
};

constexpr const char* const kCallThings[] = {
    "menu", "window",  "file",   "page",    "app",     "dialog", "panel",    "options", "history",
    "list", "details", "record", "records", "results", "map",    "keyboard", "console",
};

constexpr const char* const kCallWords[] = {
    "call",  "calling", "facetime", "facetiming", "ring",     "ringing",
    "phone", "phoning", "dial",     "dialing",    "dialling", "redial",
};

// Base forms only; the "-ing" forms are in kCallWords and are mapped back to these by gerunds().
// holdsAnAct reads this list, so "call" counts as an act there and "calling" does not.
constexpr const char* const kCallHeads[] = {
    "call", "facetime", "ring", "phone", "dial", "redial", "videocall", "videochat",
};

// The order is kept in the resulting vector. Where one lead begins another, the longer comes first
// ("go ahead and" before "go ahead"), so that a reader taking the first match consumes the whole
// phrase.
constexpr const char* const kLeads[] = {
    "while you're at it",
    "don't forget to",
    "dont forget to",
    "make sure you",
    "make sure to",
    "remember to",
    "be sure to",
    "go ahead and",
    "go ahead",
    "i want you to",
    "i need you to",
    "i'd like you to",
    "i would like you to",
    "that looks good",
    "looks good",
    "that's fine",
    "thats fine",
    "sounds good",
    "can you",
    "could you",
    "would you",
    "will you",
    "please",
    "just",
    "now",
    "ok",
    "okay",
    "hey",
    "tovi",
    "yes",
    "yeah",
    "yep",
    "sure",
    "perfect",
    "great",
    "cool",
    "alright",
    "fine",
    "good",
    "then",
    "also",
    "permanently",
    "quickly",
    "kindly",
    "first",
    "next",
    "finally",
    "and",
    "so",
    "awesome",
    "right",
};

// Added after kLeads by callLeads(). The longer lead again precedes its own beginning: "try to"
// before "try", "hey tovi" before "hey".
constexpr const char* const kCallLeadsMore[] = {
    "no",      "nope",      "um",        "uh",          "uhm",
    "er",      "oh",        "well",      "actually",    "again",
    "let's",   "lets",      "hi",        "i said",      "i meant",
    "i mean",  "try to",    "try",       "hey tovi",    "hey",
    "tovi",    "i want to", "i need to", "i'd like to", "i would like to",
    "i wanna", "wanna",     "want to",   "need to",     "instead",
};

// Words that change what a call word before them means: "phone number", "ring tone" and "call
// waiting" name things, and "call off" is no request to dial.
constexpr const char* const kCallNounMarkers[] = {
    "number",  "numbers", "quality", "waiting", "forwarding", "recording", "center", "centre", "book",
    "case",    "charger", "screen",  "camera",  "light",      "tone",      "tones",  "volume", "mode",
    "battery", "bill",    "plan",    "line",    "for",        "off",       "from",
};

constexpr const char* const kRetryLines[] = {"try again",      "again",        "retry", "one more time", "do it again",
                                             "try that again", "try it again", "redo",  "redial"};

// N is deduced from the array, so a new table entry needs no count kept in step; a plain pointer
// would not compile.
template <std::size_t N>
TaskIntent::WordSet setOf(const char* const (&words)[N]) {
    // Entries go in exactly as written, with no splitting or lower-casing, so a table has to use
    // the spelling its readers look up. A repeated entry collapses into one.
    return TaskIntent::WordSet(std::begin(words), std::end(words));
}

// Cuts each phrase with the same function that readers can use on a request, so both sides divide
// into words by the same rules.
template <std::size_t N>
std::vector<TaskIntent::Words> phrasesOf(const char* const (&phrases)[N]) {
    std::vector<TaskIntent::Words> out;
    for (const char* phrase : phrases) out.push_back(EvidenceText::words(phrase));
    return out;
}

}  // namespace

// The function-local static is built once, on first use, even when several threads arrive
// together, and the reference stays valid afterwards. Building on first use also avoids depending
// on the order in which globals of different source files are initialised. The accessor name must
// already be declared in TaskIntent.
#define TOVI_INTENT_SET(name, table)                \
    const TaskIntent::WordSet& TaskIntent::name() { \
        static const WordSet set = setOf(table);    \
        return set;                                 \
    }

TOVI_INTENT_SET(sendHeads, kSendHeads)
TOVI_INTENT_SET(deleteHeads, kDeleteHeads)
TOVI_INTENT_SET(nounMarkers, kNounMarkers)
TOVI_INTENT_SET(benignObjects, kBenignObjects)
TOVI_INTENT_SET(questionStarts, kQuestionStarts)
TOVI_INTENT_SET(firstPerson, kFirstPerson)
TOVI_INTENT_SET(negators, kNegators)
TOVI_INTENT_SET(conditionStarts, kConditionStarts)
TOVI_INTENT_SET(laterWords, kLaterWords)
TOVI_INTENT_SET(contentStarts, kContentStarts)
TOVI_INTENT_SET(retractions, kRetractions)
TOVI_INTENT_SET(callThings, kCallThings)
TOVI_INTENT_SET(callWords, kCallWords)
TOVI_INTENT_SET(callHeads, kCallHeads)
TOVI_INTENT_SET(callNounMarkers, kCallNounMarkers)

#undef TOVI_INTENT_SET

const std::vector<TaskIntent::Words>& TaskIntent::retryLines() {
    // Each line is held as its words, so "do it again" is matched as three words and not as one
    // string.
    static const std::vector<Words> lines = phrasesOf(kRetryLines);
    return lines;
}

const std::map<std::string, std::string, std::less<>>& TaskIntent::gerunds() {
    // std::less<> lets a lookup use a string_view without building a std::string. Both "dialing"
    // and "dialling" lead to "dial", and each value is an entry of kCallHeads.
    static const std::map<std::string, std::string, std::less<>> map{
        {"calling", "call"}, {"facetiming", "facetime"}, {"ringing", "ring"},    {"phoning", "phone"},
        {"dialing", "dial"}, {"dialling", "dial"},       {"redialing", "redial"}};
    return map;
}

const std::vector<TaskIntent::Words>& TaskIntent::leads() {
    static const std::vector<Words> phrases = phrasesOf(kLeads);
    return phrases;
}

const std::vector<TaskIntent::Words>& TaskIntent::callLeads() {
    // The lambda runs at once, which lets the list be put together in steps and still be const.
    // Entries present in both tables, such as "hey" and "tovi", appear twice in the result.
    static const std::vector<Words> phrases = [] {
        std::vector<Words> all = phrasesOf(kLeads);
        // The temporary vector lives until the loop ends, so its elements can be moved out.
        for (Words& more : phrasesOf(kCallLeadsMore)) all.push_back(std::move(more));
        return all;
    }();
    return phrases;
}

}  // namespace ToviReflex
