// The word tables of transcript tidying and words.
#include "ToviVoice/Transcripts/TranscriptTables.h"

namespace ToviVoice::TranscriptTables {

// The first of these words in a transcript ends the tidying: it and everything after it stay as
// spoken, as in "type the the report".
const Words& dictationHeads() {
    static const Words words{"type",   "typing", "write",  "dictate", "enter",     "input",   "say",
                             "saying", "search", "google", "look",    "wikipedia", "message", "text",
                             "reply",  "tell",   "note",   "comment", "post",      "tweet",   "rename",
                             "named",  "called", "titled", "spell"};
    return words;
}

// Looked up by key, so entries must be lower-case and without outer punctuation. A match is only a
// candidate; dropFillers decides by the punctuation and the neighbours.
const Words& fillers() {
    static const Words words{"uh", "uhh", "um", "umm", "uhm", "er", "erm", "hmm", "hm"};
    return words;
}

// Looked up as two neighbouring keys joined by one space. A filler that forms such a pair with the
// word before or after it is kept, as in "okay, uh huh, fine".
const Words& fillerPairs() {
    static const Words words{"uh huh", "uh oh", "mm hmm", "uh uh", "hmm hmm", "um hmm", "uh-huh"};
    return words;
}

// A repeat holding one of these is kept, since it may ask for the action twice: "press tab tab
// now".
const Words& commandWords() {
    static const Words words{"tab",      "return", "enter",   "space", "escape", "esc",  "delete", "backspace",
                             "up",       "down",   "left",    "right", "page",   "undo", "redo",   "next",
                             "previous", "back",   "forward", "zoom",  "in",     "out",  "volume", "louder",
                             "quieter",  "scroll", "click",   "tap",   "press",  "again"};
    return words;
}

// Phrases whose repeat is a stutter even without a comma, though not all their words are in
// functionWords, such as "go".
const Words& functionPhrases() {
    static const Words words{"go to", "can you", "could you", "would you", "will you"};
    return words;
}

// Used twice by the tidying: a filler right after one of these stays ("two, uh, three"), and so
// does a repeat holding one ("call one one two").
const Words& numberWords() {
    static const Words words{"zero",     "one",      "two",     "three",     "four",     "five",     "six",
                             "seven",    "eight",    "nine",    "ten",       "eleven",   "twelve",   "thirteen",
                             "fourteen", "fifteen",  "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
                             "thirty",   "forty",    "fifty",   "sixty",     "seventy",  "eighty",   "ninety",
                             "hundred",  "thousand", "million", "billion",   "oh",       "double",   "triple"};
    return words;
}

// Without a comma between the copies, a repeat goes only when all its words are here or the phrase
// is in functionPhrases. Adding a word therefore makes its plain doubling disappear.
const Words& functionWords() {
    static const Words words{"a",    "an",     "the",   "to",    "of",   "on",   "at",    "for",    "with",  "from",
                             "by",   "into",   "onto",  "about", "and",  "or",   "but",   "if",     "then",  "i",
                             "i'm",  "i'd",    "i'll",  "me",    "my",   "you",  "your",  "it",     "it's",  "its",
                             "we",   "he",     "she",   "they",  "them", "this", "these", "those",  "his",   "her",
                             "our",  "their",  "am",    "are",   "was",  "were", "be",    "can",    "could", "would",
                             "will", "should", "did",   "does",  "have", "has",  "just",  "please", "let's", "let",
                             "what", "what's", "where", "how",   "like"};
    return words;
}

// Checked before functionWords, so a word in both tables, such as "to" or "can", keeps its
// doubling: "add milk to to do list". A longer repeat is kept on this ground only if all its words
// are here.
const Words& meaningfulRepeats() {
    static const Words words{"no",   "yes",  "yeah", "yep",    "very", "really", "so",    "bye",  "ha",    "haha",
                             "hah",  "he",   "hee",  "la",     "na",   "blah",   "knock", "tut",  "chop",  "well",
                             "that", "had",  "is",   "do",     "far",  "long",   "many",  "much", "there", "night",
                             "now",  "come", "more", "pretty", "boo",  "choo",   "woo",   "beep", "tick",  "tock",
                             "ding", "bang", "her",  "will",   "can",  "for",    "or",    "to"};
    return words;
}

// The position is the value, so the order must not change and an index must be below 20.
const std::vector<std::string>& ones() {
    static const std::vector<std::string> words{
        "zero", "one",    "two",    "three",    "four",     "five",    "six",     "seven",     "eight",    "nine",
        "ten",  "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen"};
    return words;
}

// The first two slots only pad the list, so that n / 10 is the index: 42 gives 4, "forty".
const std::vector<std::string>& tens() {
    static const std::vector<std::string> words{"",      "",      "twenty",  "thirty", "forty",
                                                "fifty", "sixty", "seventy", "eighty", "ninety"};
    return words;
}

}  // namespace ToviVoice::TranscriptTables
