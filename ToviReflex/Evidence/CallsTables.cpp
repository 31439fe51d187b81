/*
 * Holds the vocabulary and patterns that the call-reading code looks words up in. Plain arrays
 * list the entries, and accessor functions turn them into sets, vectors or compiled patterns on
 * first use, then hand out a reference to that same object for the rest of the run. Lookups in the
 * sets are exact, so case, spacing and inflection matter: a form that is not listed is not found.
 * Several tables overlap on purpose of position, since name() asks different tables about the same
 * word at different points of its scan. A word added to one table therefore has to be checked
 * against the others that the scan consults.
 */
#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/internal/CallsText.h"

namespace ToviReflex::Calls {

namespace {

// Bundle identifiers and plain app names share one table. The entries are lower case, so an
// identifier with capitals is found only once it has been folded.
constexpr const char* const kCallAppIDs[] = {
    "com.apple.facetime", "facetime", "com.apple.mobilephone", "phone", "com.apple.addressbook", "contacts",
};

constexpr const char* const kMessagesIDs[] = {
    "com.apple.mobilesms",
    "messages",
};

// Words that, coming after "call", turn it into something other than placing a call: "call
// history" names a screen and "call ended" a state, while "call mom" has no entry here and stays a
// call.
constexpr const char* const kCallNouns[] = {
    "history",
    "log",
    "logs",
    "settings",
    "setting",
    "forwarding",
    "recording",
    "recordings",
    "details",
    "detail",
    "info",
    "information",
    "waiting",
    "notes",
    "note",
    "quality",
    "transcript",
    "summary",
    "list",
    "center",
    "centre",
    "options",
    "preferences",
    "status",
    "duration",
    "time",
    "link",
    "links",
    "controls",
    "volume",
    "screen",
    "audio",
    "id",
    "blocking",
    "filter",
    "filtering",
    "identification",
    "identity",
    "menu",
    "ended",
    "end",
    "me",
    "us",
    "in",
    "on",
    "with",
    "failed",
    "missed",
    "declined",
    "started",
    "from",
    "connecting",
    "unavailable",
    "is",
    "was",
    "has",
    "will",
    "to",
    "for",
    "at",
    "of",
    "and",
    "you",
    "it",
    "this",
    "that",
    "the",
    "a",
    "an",
    "if",
    "when",
    "later",
    "tomorrow",
    "request",
    "requests",
    "invite",
    "invitation",
    "button",
    "bar",
    "window",
    "pad",
    "type",
    "length",
};

constexpr const char* const kMenuOpeners[] = {
    "menubutton",
    "popupbutton",
};

// Whole labels, some of several words. "end call" is found as one string, and looking up its words
// one at a time would find "end" but not "call".
constexpr const char* const kInCallControls[] = {
    "end", "end call", "leave", "leave call", "hang up", "end facetime", "end for all",
};

constexpr const char* const kRowRoles[] = {
    "row",
    "cell",
    "outlinerow",
};

constexpr const char* const kListRoles[] = {
    "scrollarea", "list", "table", "outline", "collection", "grid", "webarea",
};

// Names of two words are single entries, so the text has to be looked up as a whole: "new zealand"
// is found, "zealand" is not.
constexpr const char* const kCountries[] = {
    "usa",         "united states", "canada",    "mexico",      "uk",      "united kingdom", "england",
    "scotland",    "wales",         "ireland",   "france",      "germany", "spain",          "italy",
    "netherlands", "china",         "taiwan",    "hong kong",   "japan",   "korea",          "south korea",
    "india",       "singapore",     "australia", "new zealand", "brazil",
};

// Kept in capitals, unlike the other tables here. Lower-case "in", "or", "me", "ok" and "hi" are
// everyday words and would collide with these codes if the text or the table were folded. DC and
// PR are listed next to the states.
constexpr const char* const kUsStates[] = {
    "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "DC", "FL", "GA", "HI", "ID", "IL", "IN", "IA", "KS", "KY",
    "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO", "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH",
    "OK", "OR", "PA", "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY", "PR",
};

// Complete labels that are interface text and not a person's name. Because a lookup needs the
// whole string, "new message" is found but "new message from sam" is not, and close variants such
// as "share name and photo" and "share name photo" each need an entry.
constexpr const char* const kJunk[] = {
    "details",
    "info",
    "search",
    "compose",
    "new message",
    "edit",
    "filter",
    "filters",
    "messages",
    "imessage",
    "text message",
    "sms",
    "facetime",
    "start facetime",
    "back",
    "close",
    "minimize",
    "zoom",
    "full screen",
    "toolbar",
    "sidebar",
    "conversation",
    "conversations",
    "delivered",
    "read",
    "today",
    "yesterday",
    "all messages",
    "known senders",
    "unknown senders",
    "unread messages",
    "unread",
    "spam",
    "recently deleted",
    "transactions",
    "promotions",
    "recents",
    "contacts",
    "favorites",
    "voicemail",
    "keypad",
    "phone",
    "calls",
    "missed",
    "new facetime",
    "create link",
    "to",
    "audio",
    "video",
    "photos",
    "emoji",
    "apps",
    "message",
    "hide alerts",
    "show alerts",
    "send",
    "record audio",
    "pinned",
    "more",
    "new",
    "add",
    "done",
    "cancel",
    "ok",
    "all",
    "requests",
    "all contacts",
    "icloud",
    "all icloud",
    "on my mac",
    "all on my mac",
    "card",
    "lists",
    "untitled",
    "online",
    "offline",
    "away",
    "active now",
    "typing",
    "now",
    "facetime audio",
    "facetime video",
    "outgoing",
    "incoming",
    "missed call",
    "missed facetime",
    "audio call",
    "video call",
    "voice call",
    "family sharing",
    "share name and photo",
    "share name photo",
    "share my location",
    "share contact",
    "close button",
    "minimize button",
    "zoom button",
    "full screen button",
    "get mail",
    "screen sharing",
};

// "april", "june" and "may" are also first names, and "at" or "m" can occur in other text, so a
// single hit does not prove that a text is a date.
constexpr const char* const kCalendarWords[] = {
    "monday", "tuesday",   "wednesday", "thursday", "friday",    "saturday", "sunday", "mon",
    "tue",    "tues",      "wed",       "thu",      "thur",      "thurs",    "fri",    "sat",
    "sun",    "january",   "february",  "march",    "april",     "may",      "june",   "july",
    "august", "september", "october",   "november", "december",  "jan",      "feb",    "mar",
    "apr",    "jun",       "jul",       "aug",      "sep",       "sept",     "oct",    "nov",
    "dec",    "am",        "pm",        "today",    "yesterday", "at",       "ago",    "min",
    "mins",   "minutes",   "hour",      "hours",    "h",         "m",        "d",      "w",
};

// Both "microsoft teams" and "teams" are needed, since an exact lookup of one does not find the
// other.
constexpr const char* const kChatAppNames[] = {
    "facetime", "messages", "phone",           "contacts", "whatsapp",  "slack", "discord",
    "telegram", "signal",   "microsoft teams", "teams",    "messenger", "skype", "google chat",
};

constexpr const char* const kRowStatusWords[] = {
    "unread",   "pinned", "muted",         "selected", "conversation", "typing", "new",   "message",
    "messages", "draft",  "notifications", "silenced", "hidden",       "alerts", "focus", "on",
};

// Removed wherever they occur in the request, not just at the start, so a word added here can no
// longer be part of a callee's name. "like" is already lost in this way.
constexpr const char* const kFillers[] = {
    "uh", "um", "uhm", "er", "erm", "ah", "hmm", "like",
};

// Skipped only in the unbroken run before the name. "my" and "our" also set Named::mine as they
// are skipped, so "my old boss" starts the scan at "boss" with mine true.
constexpr const char* const kNameLeads[] = {
    "audio", "video", "voice", "call", "calls", "chat", "facetime", "face",    "time",
    "a",     "an",    "the",   "with", "to",    "up",   "quick",    "quickly", "please",
    "now",   "just",  "my",    "our",  "your",  "dear", "ol",       "old",     "only",
};

// Some words, such as "video", "now" and "please", are also in kNameLeads, and position decides
// which table counts. In "video call sam on video" the first "video" is skipped as a lead and "on"
// ends the name. Pronouns are here too, so "call her" collects no name at all.
constexpr const char* const kNameEnds[] = {
    "and",      "on",      "in",         "using", "via",     "through", "from",      "at",         "about",
    "for",      "because", "so",         "then",  "now",     "please",  "right",     "again",      "back",
    "with",     "to",      "instead",    "not",   "but",     "if",      "when",      "today",      "tonight",
    "tomorrow", "later",   "real",       "quick", "quickly", "asap",    "too",       "also",       "or",
    "that",     "who",     "which",      "audio", "video",   "voice",   "call",      "directly",   "individually",
    "herself",  "himself", "themselves", "one",   "only",    "alone",   "privately", "personally", "separately",
    "just",     "by",      "over",       "her",   "him",     "them",
};

// Skipped before a name but kept when nothing else follows. "my best friend" skips "best" because
// "friend" comes next, then keeps "friend" as the last word; "my friend sam" gives {"sam"}.
constexpr const char* const kDescriptors[] = {
    "friend",   "buddy",     "pal",      "coworker",  "colleague", "neighbor", "neighbour", "boyfriend", "girlfriend",
    "roommate", "classmate", "teammate", "assistant", "doctor",    "cousin",   "best",      "good",      "old",
};

// After a possessive these leave the owner as the callee: "sam's work" still calls sam. A word
// missing here would make name() drop the owner and read on from the next word.
constexpr const char* const kDevices[] = {
    "cell", "phone", "mobile", "number", "iphone", "landline", "work", "home", "line", "facetime", "ipad", "mac",
};

// These rule out a callee only when the name consists of nothing else. "second" alone is nobody,
// but "second street" keeps both words because "street" is not listed.
constexpr const char* const kNobody[] = {
    "her",      "him",      "them",    "they",     "it",        "me",           "us",     "you",      "someone",
    "somebody", "anyone",   "anybody", "everyone", "everybody", "people",       "number", "phone",    "contact",
    "person",   "this",     "that",    "one",      "back",      "here",         "there",  "now",      "yet",
    "later",    "today",    "tonight", "tomorrow", "right",     "texts",        "text",   "messages", "message",
    "imessage", "facetime", "app",     "contacts", "chat",      "conversation", "thread", "group",    "settings",
    "first",    "second",   "third",   "last",     "top",       "bottom",       "result", "results",  "option",
    "button",   "list",     "search",  "window",   "tab",       "screen",       "con",    "mac",      "computer",
    "iphone",   "audio",    "video",   "call",     "it's",      "nobody",       "no",     "only",
};

// Each of these is also in kNobody, which is the wider list.
constexpr const char* const kStandIns[] = {
    "her", "him", "them", "it", "anyone", "anybody", "everyone", "everybody", "nobody", "that", "this", "back",
};

// One of these in the collected words marks the callee as a group. Each must also be in
// kContainerWords, or it would stay behind in the group's name: "book club chat" becomes {"book",
// "club"} because "chat" is in both.
constexpr const char* const kGroupWords[] = {
    "group", "groupchat", "chat", "thread", "conversation", "convo", "chats",
};

constexpr const char* const kContainerWords[] = {
    "group", "chat", "conversation", "thread",   "the",       "my",    "our",   "a",
    "an",    "one",  "with",         "family's", "groupchat", "convo", "chats",
};

// Shares most entries with kThingWords but is a separate list. Joining words such as "and" and
// "of" are only here, while "parents", "siblings" and "everyone" are only there, so an edit to one
// does not carry over to the other.
constexpr const char* const kNotSurnames[] = {
    "birthday", "bday",     "kids",     "kid",     "team",     "group",     "family",  "fam",    "party",   "plans",
    "plan",     "planning", "chat",     "trip",    "trips",    "club",      "crew",    "squad",  "friends", "friend",
    "list",     "house",    "office",   "gift",    "gifts",    "dinner",    "lunch",   "stuff",  "things",  "updates",
    "news",     "reunion",  "vacation", "holiday", "holidays", "christmas", "wedding", "shower", "game",    "games",
    "night",    "weekend",  "chores",   "school",  "church",   "carpool",   "book",    "movie",  "and",     "the",
    "of",       "for",      "with",     "channel", "thread",   "notes",     "photos",  "shared", "fund",    "pool",
    "event",    "events",   "dm",       "dms",     "time",     "only",
};

constexpr const char* const kPlaceWords[] = {
    "office", "house", "home", "work", "church", "school", "cell", "mobile", "iphone",
};

constexpr const char* const kThingWords[] = {
    "birthday",  "bday",    "kids",      "kid",     "team",     "group",    "family",    "fam",      "party",
    "plans",     "plan",    "planning",  "chat",    "trip",     "trips",    "club",      "crew",     "squad",
    "friends",   "friend",  "list",      "house",   "office",   "gift",     "gifts",     "dinner",   "lunch",
    "stuff",     "things",  "updates",   "news",    "reunion",  "vacation", "holiday",   "holidays", "christmas",
    "wedding",   "shower",  "game",      "games",   "night",    "weekend",  "chores",    "school",   "church",
    "carpool",   "channel", "thread",    "fund",    "pool",     "event",    "events",    "clan",     "gang",
    "groupchat", "chats",   "household", "cousins", "siblings", "parents",  "grandkids", "everyone", "all",
};

// The relation tables hold different words for the same relative, and no word is in two of them.
// relation() returns the first group that has the word, so a repeated word would always resolve to
// the earlier group.
constexpr const char* const kRelation1[] = {
    "mom", "mum", "mother", "mama", "mommy", "mummy", "momma", "mam",
};

constexpr const char* const kRelation2[] = {
    "dad", "father", "papa", "daddy", "pops",
};

constexpr const char* const kRelation3[] = {
    "grandma", "grandmother", "nana", "granny", "grandmom", "gran", "grammy",
};

constexpr const char* const kRelation4[] = {
    "grandpa", "grandfather", "granddad", "grandad", "gramps", "grampa",
};

constexpr const char* const kRelation5[] = {
    "sister",
    "sis",
};

constexpr const char* const kRelation6[] = {
    "brother",
};

constexpr const char* const kRelation7[] = {
    "wife",
};

constexpr const char* const kRelation8[] = {
    "husband",
    "hubby",
};

constexpr const char* const kRelation9[] = {
    "partner",
};

constexpr const char* const kRelation10[] = {
    "son",
};

constexpr const char* const kRelation11[] = {
    "daughter",
};

constexpr const char* const kRelation12[] = {
    "aunt",
    "auntie",
    "aunty",
};

constexpr const char* const kRelation13[] = {
    "uncle",
};

constexpr const char* const kRelation14[] = {
    "boss",
};

// Ends the excluded name so that it does not swallow the rest of the request: after "not", the
// words "dad but mom" give {"dad"}.
constexpr const char* const kExclusionStops[] = {
    "and", "but", "please", "or", "instead", "again", "on", "in", "with", "using", "via",
};

// Taking the array by reference lets the compiler supply its length, so a table can grow without a
// count to update. Repeated entries collapse in the set.
template <std::size_t N>
WordSet setOf(const char* const (&words)[N]) {
    return WordSet(std::begin(words), std::end(words));
}

}  // namespace

// The static inside each accessor is built once, on the first call, even when threads race for it.
// That also makes the sets usable from other static initialisers, whatever order those run in.
#define TOVI_WORD_SET(name, table)               \
    const WordSet& name() {                      \
        static const WordSet set = setOf(table); \
        return set;                              \
    }

TOVI_WORD_SET(callAppIDs, kCallAppIDs)
TOVI_WORD_SET(messagesIDs, kMessagesIDs)
TOVI_WORD_SET(callNouns, kCallNouns)
TOVI_WORD_SET(menuOpeners, kMenuOpeners)
TOVI_WORD_SET(inCallControls, kInCallControls)
TOVI_WORD_SET(rowRoles, kRowRoles)
TOVI_WORD_SET(listRoles, kListRoles)
TOVI_WORD_SET(countries, kCountries)
TOVI_WORD_SET(usStates, kUsStates)
TOVI_WORD_SET(junk, kJunk)
TOVI_WORD_SET(calendarWords, kCalendarWords)
TOVI_WORD_SET(chatAppNames, kChatAppNames)
TOVI_WORD_SET(rowStatusWords, kRowStatusWords)
TOVI_WORD_SET(fillers, kFillers)
TOVI_WORD_SET(nameLeads, kNameLeads)
TOVI_WORD_SET(nameEnds, kNameEnds)
TOVI_WORD_SET(descriptors, kDescriptors)
TOVI_WORD_SET(devices, kDevices)
TOVI_WORD_SET(nobody, kNobody)
TOVI_WORD_SET(standIns, kStandIns)
TOVI_WORD_SET(groupWords, kGroupWords)
TOVI_WORD_SET(containerWords, kContainerWords)
TOVI_WORD_SET(notSurnames, kNotSurnames)
TOVI_WORD_SET(thingWords, kThingWords)
TOVI_WORD_SET(placeWords, kPlaceWords)

#undef TOVI_WORD_SET

const std::vector<WordSet>& relations() {
    // relation() returns pointers into this vector, which stay valid because it is never changed
    // after it is built. "mom" and "mum" yield the same pointer, so two words can be tested for
    // the same relation by comparing addresses.
    static const std::vector<WordSet> groups{
        setOf(kRelation1),  setOf(kRelation2),  setOf(kRelation3),  setOf(kRelation4), setOf(kRelation5),
        setOf(kRelation6),  setOf(kRelation7),  setOf(kRelation8),  setOf(kRelation9), setOf(kRelation10),
        setOf(kRelation11), setOf(kRelation12), setOf(kRelation13), setOf(kRelation14)};
    return groups;
}

const WordSet& exclusionStops() {
    static const WordSet set = setOf(kExclusionStops);
    return set;
}

const std::vector<Words>& statusPhrases() {
    // Phrases are stored as separate words, so they compare with split text: {"last", "seen"} is
    // two entries in order, not one string with a space.
    static const std::vector<Words> phrases{
        {"last", "seen"}, {"online"}, {"typing"}, {"active"}, {"click", "here"}, {"tap", "here"},
        {"delivered"},    {"read"},   {"seen"},   {"sent"},   {"edited"},        {"this", "button", "also"}};
    return phrases;
}

const ToviPlatform::Regex& countOfPeople() {
    // Anchored at both ends, so the text must be nothing but the count: "3 others" fits, while
    // "Sam and 3 others" does not. At least one space is required after the number.
    static const ToviPlatform::Regex pattern(R"(^\d+\s+(others|other|people|more|members|persons)$)",
                                             {.caseInsensitive = true});
    return pattern;
}

const ToviPlatform::Regex& parenthetical() {
    // Runs from an opening bracket to the first closing one, so nested brackets end early: in "(a
    // (b) c)" the match is "(a (b)". An unclosed bracket does not match.
    static const ToviPlatform::Regex pattern(R"(\([^)]*\))");
    return pattern;
}

const ToviPlatform::Regex& peopleCount() {
    // Finds a count inside a longer text. The first half fits "Sam and 3 others" and also
    // "12people", as the space is optional. The second half fits a trailing "+2" after a space, as
    // in "Sam +2", but its limit of two digits and the end anchor keep "Sam +150" and a longer
    // phone number out.
    static const ToviPlatform::Regex pattern(
        R"(\b\d+\s*(people|others|other|members|persons|participants)\b|\s\+\d{1,2}\s*$)", {.caseInsensitive = true});
    return pattern;
}

}  // namespace ToviReflex::Calls
