/*
 * Holds the word and role tables that the object parsing and the dialog search look up. Each set
 * is built on the first call of its function and shared by reference afterwards, so it is ready
 * even for code that runs during static initialisation. Lookups are exact, so entries must be
 * lower-case like the words compared with them.
 */
#include "ToviReflex/Evidence/OneActPerAsk.h"

namespace ToviReflex::OneActPerAsk {

// These are not content words in object(), so a relative word may follow them: "all those" stays
// together.
const WordSet& totalWords() {
    static const WordSet words{"all", "every", "everything", "each", "both"};
    return words;
}

// One of these alone makes a delete ask plural, as in "delete the rest".
const WordSet& pluralPronouns() {
    static const WordSet words{"these", "those", "them", "they", "rest", "others", "remaining"};
    return words;
}

// Allows a following "of" to stay in the object, as in "a couple of files".
const WordSet& quantityWords() {
    static const WordSet words{"two",     "three",  "four",     "five",   "six",   "seven",  "eight",    "nine",
                               "ten",     "eleven", "twelve",   "twenty", "dozen", "dozens", "hundreds", "few",
                               "several", "many",   "multiple", "couple", "bunch", "lots"};
    return words;
}

// As the first word after determiners, one of these vetoes a later plural.
const WordSet& singularWords() {
    static const WordSet words{"one", "1", "single", "another", "either"};
    return words;
}

// Each entry ends the object, so adding a word here shortens every ask that uses it as part of a
// name.
const WordSet& cutWords() {
    static const WordSet words{
        "from", "in",      "about",  "with",  "on",    "for",     "named",  "called", "titled", "sent",   "at",
        "to",   "into",    "onto",   "by",    "that",  "which",   "who",    "where",  "except", "but",    "than",
        "if",   "when",    "before", "after", "older", "newer",   "since",  "under",  "inside", "within", "regarding",
        "so",   "because", "saying", "says",  "say",   "telling", "asking", "unless"};
    return words;
}

// Ends the object for send only, where the message text may follow directly.
const WordSet& contentStarts() {
    static const WordSet words{"i",     "i'll", "i'm", "im",  "we",   "we'll",
                               "we're", "it's", "its", "how", "what", "please"};
    return words;
}

// Stripped repeatedly, but only from the end: "the file as well" loses "well", then "as".
const WordSet& trailing() {
    static const WordSet words{"too",     "also", "please", "now",         "again", "forever", "permanently",
                               "already", "as",   "well",   "right",       "away",  "quickly", "then",
                               "for",     "good", "asap",   "immediately", "anyway"};
    return words;
}

// objectKey() drops these anywhere, isPluralOrTotal() only at the front.
const WordSet& determiners() {
    static const WordSet words{"the", "a", "an", "my", "your", "our", "his", "her", "their"};
    return words;
}

// The entries with a blank match two words joined by one blank, never a single split word.
const WordSet& pronouns() {
    static const WordSet words{"it", "that", "this", "this one", "that one", "one"};
    return words;
}

// singular() can return nothing outside this set. The entry "one" is what makes "ones" a plural.
const WordSet& countable() {
    static const WordSet words{
        "email",   "message",      "file",      "photo",       "picture",    "image",      "video",      "note",
        "item",    "event",        "reminder",  "contact",     "tab",        "draft",      "thread",     "conversation",
        "chat",    "post",         "tweet",     "comment",     "folder",     "document",   "doc",        "song",
        "track",   "playlist",     "page",      "attachment",  "invite",     "invitation", "text",       "reply",
        "entry",   "row",          "record",    "download",    "screenshot", "bookmark",   "task",       "todo",
        "meeting", "notification", "alert",     "card",        "slide",      "sheet",      "label",      "subscription",
        "story",   "list",         "recording", "memo",        "voicemail",  "call",       "link",       "version",
        "copy",    "duplicate",    "backup",    "report",      "project",    "branch",     "issue",      "ticket",
        "mail",    "dm",           "pdf",       "app",         "account",    "line",       "paragraph",  "word",
        "cookie",  "box",          "calendar",  "appointment", "receipt",    "invoice",    "newsletter", "promotion",
        "notice",  "update",       "response",  "answer",      "letter",     "one"};
    return words;
}

// Every entry must also be in countable(), because plurals reach this set through singular().
const WordSet& messageNouns() {
    static const WordSet words{"email",      "mail", "message", "text",    "reply", "response", "answer", "invite",
                               "invitation", "post", "tweet",   "comment", "dm",    "draft",    "letter"};
    return words;
}

// Shares words with totalWords() and pluralPronouns(); object() tells the uses apart by whether
// content came first.
const WordSet& relativeStarts() {
    static const WordSet words{"they", "we",  "i",     "you",  "he",      "she",      "those",  "these",
                               "both", "all", "every", "each", "someone", "somebody", "people", "everyone"};
    return words;
}

const WordSet& totalOnly() {
    static const WordSet words{"both",  "all",  "of",  "them",       "these", "those",
                               "every", "each", "one", "everything", "the"};
    return words;
}

const WordSet& additiveWords() {
    static const WordSet words{"too", "also", "another", "other", "next", "again", "more"};
    return words;
}

// Compared with the lower-cased element role.
const WordSet& dialogRoles() {
    static const WordSet roles{"sheet", "dialog", "alert", "systemdialog", "applicationdialog", "alertdialog"};
    return roles;
}

}  // namespace ToviReflex::OneActPerAsk
