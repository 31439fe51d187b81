#include "ToviAgent/Requests/RequestShape.h"

#include <algorithm>

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::RequestShape {
namespace Text = ToviPlatform::Text;

namespace {

using Text::WordSet;
const std::string questionMark = "?";

const WordSet& backchannelWords() {
    static const WordSet set{"yes",    "yeah",  "yep", "yup",  "ya",    "ok",   "okay",    "sure",   "alright", "right",
                             "thanks", "thank", "you", "cool", "great", "nice", "perfect", "please", "no",      "nope",
                             "nah",    "uh",    "huh", "mm",   "mhm",   "hmm",  "got",     "it",     "fine",    "good"};
    return set;
}
const WordSet& fillers() {
    static const WordSet set = [] {
        WordSet out{"um",     "uh",   "uhh",   "umm",     "hmm",      "er",   "oh",   "ok",  "okay",
                    "so",     "well", "hey",   "hi",      "yo",       "yeah", "yes",  "yep", "no",
                    "nope",   "nah",  "right", "alright", "actually", "like", "just", "and", "now",
                    "please", "then", "also",  "oops",    "sorry",    "man",  "dude", "bro", "guys"};
        for (const auto& name : ToviCore::AssistantName::answersTo()) out.insert(name);
        return out;
    }();
    return set;
}
const WordSet& greetings() {
    static const WordSet set{"hey", "hi",    "hello",     "morning", "evening", "bye",
                             "yo",  "night", "goodnight", "hiya",    "howdy"};
    return set;
}
const WordSet& secondPerson() {
    static const WordSet set{"you", "you're", "youre",  "your",  "yours",   "u",
                             "ya",  "you've", "you'll", "you'd", "yourself"};
    return set;
}
const WordSet& personWords() {
    static const WordSet set = [] {
        WordSet out = secondPerson();
        for (const char* w : {"he", "she", "him", "her", "they", "them", "we", "he's", "she's", "they're", "we're"})
            out.insert(w);
        return out;
    }();
    return set;
}
const WordSet& pastWords() {
    static const WordSet set{"told",    "said",  "sent",   "was",   "were",    "went", "ran",    "moved",
                             "came",    "saw",   "called", "left",  "gave",    "took", "bought", "met",
                             "thought", "heard", "talked", "spoke", "visited", "flew", "drove"};
    return set;
}
const WordSet& questionLeads() {
    static const WordSet set{"what", "what's", "whats", "where", "where's", "when",  "when's", "who", "who's", "which",
                             "why",  "how",    "how's", "is",    "are",     "was",   "were",   "do",  "does",  "did",
                             "can",  "could",  "will",  "would", "should",  "shall", "have",   "has", "am"};
    return set;
}
const WordSet& verbs() {
    static const WordSet set{
        "open",     "reopen",  "close",   "quit",     "click",    "tap",        "press",     "hit",
        "type",     "write",   "enter",   "send",     "reply",    "forward",    "delete",    "remove",
        "archive",  "trash",   "move",    "drag",     "drop",     "scroll",     "go",        "switch",
        "show",     "find",    "search",  "google",   "look",     "play",       "pause",     "resume",
        "mute",     "unmute",  "turn",    "set",      "make",     "create",     "add",       "put",
        "save",     "copy",    "paste",   "cut",      "undo",     "redo",       "select",    "check",
        "uncheck",  "read",    "zoom",    "minimize", "maximize", "start",      "launch",    "run",
        "bring",    "take",    "email",   "message",  "schedule", "book",       "star",      "mark",
        "sort",     "filter",  "refresh", "reload",   "download", "upload",     "install",   "print",
        "share",    "sign",    "fill",    "change",   "rename",   "increase",   "decrease",  "raise",
        "lower",    "skip",    "get",     "pull",     "lock",     "restart",    "shut",      "sleep",
        "empty",    "clear",   "sum",     "insert",   "bold",     "translate",  "summarize", "tell",
        "give",     "help",    "dim",     "brighten", "connect",  "disconnect", "bookmark",  "unsubscribe",
        "block",    "report",  "invite",  "cancel",   "remind",   "compose",    "attach",    "choose",
        "pick",     "try",     "do",      "keep",     "call",     "facetime",   "text",      "browse",
        "navigate", "visit",   "list",    "count",    "explain",  "describe",   "highlight", "split",
        "hide",     "unhide",  "stop",    "edit",     "draft",    "accept",     "decline",   "join",
        "leave",    "post",    "tweet",   "like",     "follow",   "subscribe",  "pin",       "unpin",
        "flag",     "snooze",  "label",   "expand",   "collapse", "fix",        "replace",   "duplicate",
        "export",   "import",  "sync",    "back",     "next",     "previous",   "maximise",  "minimise",
        "resize",   "dismiss", "approve", "submit",   "buy",      "order",      "pay",       "name",
        "title"};
    return set;
}
// Greeted words that name no other person: the assistant's own names and a few group words.
const WordSet& nobodyElse() {
    static const WordSet set = [] {
        WordSet out{"there", "everyone", "all", "guys", "world"};
        for (const auto& name : ToviCore::AssistantName::answersTo()) out.insert(name);
        return out;
    }();
    return set;
}

std::vector<std::string> allWords(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& clause : clauses(text))
        for (const auto& w : clause)
            if (w != questionMark) out.push_back(w);
    return out;
}

bool isLetterWord(const std::string& w) {
    auto scalars = Text::scalars(w);
    return std::all_of(scalars.begin(), scalars.end(), [](char32_t c) { return Text::isLetter(c); });
}

}  // namespace

std::vector<std::vector<std::string>> clauses(std::string_view text) {
    std::vector<std::vector<std::string>> out;
    std::vector<std::string> clause;
    std::string word;
    auto endWord = [&] {
        if (word.empty()) return;
        if ((word == "and" || word == "then") && !clause.empty()) {
            out.push_back(std::move(clause));
            clause.clear();
        } else {
            clause.push_back(word);
        }
        word.clear();
    };
    auto endClause = [&] {
        if (!clause.empty()) out.push_back(std::move(clause));
        clause.clear();
    };
    auto chars = Text::clusters(Text::lowercased(text));
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const std::string& c = chars[i];
        char32_t first = Text::scalars(c).front();
        if (Text::isLetter(first) || Text::isNumber(first) || first == U'\'' || first == U'@') {
            word += c;
        } else if (first == U'\u2019') {
            word += "'";
        } else if (first == U'.' && !word.empty() && i + 1 < chars.size() &&
                   Text::isLetter(Text::scalars(chars[i + 1]).front())) {
            word += c;
        } else if (first == U',' || first == U';' || first == U'!' || first == U'?' || first == U'.') {
            endWord();
            if (first == U'?' && !clause.empty()) clause.push_back(questionMark);
            endClause();
        } else {
            endWord();
        }
    }
    endWord();
    endClause();
    return out;
}

bool isBackchannel(std::string_view text) {
    auto words = allWords(text);
    if (words.empty() || words.size() > 4) return false;
    return std::all_of(words.begin(), words.end(),
                       [](const std::string& w) { return backchannelWords().contains(w) && w != "please"; });
}

std::optional<std::string> greetedName(std::string_view text) {
    auto words =
        Text::splitWords(text, {.characters = Text::WordCharacters::letters, .apostrophes = Text::Apostrophes::keep});
    std::optional<std::string> candidate;
    if (words.size() >= 2 && words[0] == "good" &&
        (words[1] == "morning" || words[1] == "evening" || words[1] == "night" || words[1] == "afternoon")) {
        if (words.size() == 2) return std::nullopt;
        candidate = words[2];
    } else if (words.size() >= 2 && greetings().contains(words[0])) {
        candidate = words[1];
    } else {
        return std::nullopt;
    }
    if (verbs().contains(*candidate) || fillers().contains(*candidate) || questionLeads().contains(*candidate) ||
        Text::clusterCount(*candidate) < 2)
        return std::nullopt;
    return candidate;
}

bool calledByName(std::string_view text) {
    auto words = allWords(text);
    if (words.empty()) return false;
    auto name = greetedName(text);
    if (name && !nobodyElse().contains(*name)) {
        auto at = std::find(words.begin(), words.end(), *name);
        if (at == words.end()) return false;
        for (auto it = at + 1; it != words.end(); ++it)
            if (verbs().contains(*it) || questionLeads().contains(*it)) return false;
        if (at + 1 == words.end()) return true;
        return text.find('?') == std::string_view::npos;
    }
    std::string trimmed = Text::trimmed(text);
    if (words.size() != 1 || !trimmed.ends_with("?")) return false;
    char32_t first = Text::scalars(trimmed).front();
    if (!Text::isUppercase(first)) return false;
    const std::string& w = words[0];
    if (verbs().contains(w) || questionLeads().contains(w) || fillers().contains(w) || backchannelWords().contains(w) ||
        personWords().contains(w))
        return false;
    return Text::clusterCount(w) >= 2 && isLetterWord(w);
}

std::optional<std::size_t> politeLead(const std::vector<std::string>& clause) {
    static const std::vector<std::vector<std::string>> leads{{"can", "you"},
                                                             {"could", "you"},
                                                             {"would", "you"},
                                                             {"will", "you"},
                                                             {"can", "u"},
                                                             {"i", "want", "you", "to"},
                                                             {"i", "need", "you", "to"},
                                                             {"i'd", "like", "you", "to"},
                                                             {"go", "ahead", "and"},
                                                             {"let's"},
                                                             {"lets"},
                                                             {"try", "to"},
                                                             {"help", "me"}};
    for (const auto& lead : leads) {
        if (lead.size() >= clause.size() || !std::equal(lead.begin(), lead.end(), clause.begin())) continue;
        std::size_t at = lead.size();
        while (at < clause.size() &&
               (clause[at] == "please" || clause[at] == "just" || clause[at] == "quickly" || clause[at] == "maybe"))
            ++at;
        return at;
    }
    return std::nullopt;
}

bool narration(std::string_view text) {
    auto all = clauses(text);
    if (all.empty() || text.find('?') != std::string_view::npos) return false;
    static const WordSet speech{"said", "told", "asked", "meant"};
    static const WordSet objects{"him", "her", "them", "he", "she", "they"};
    static const WordSet subjects{"people", "everyone", "everybody", "they"};
    static const WordSet reporting{"saying", "said", "says", "told"};
    static const WordSet notPast{"need", "feed", "speed", "seed", "bleed"};
    bool narrated = false;
    for (auto clause : all) {
        std::size_t lead = 0;
        while (lead < clause.size() && (fillers().contains(clause[lead]) || clause[lead] == "exactly")) ++lead;
        clause.erase(clause.begin(), clause.begin() + static_cast<std::ptrdiff_t>(lead));
        if (clause.empty()) continue;
        if (verbs().contains(clause[0]) || politeLead(clause) || questionLeads().contains(clause[0])) return false;
        if (std::any_of(clause.begin(), clause.end(), [](const std::string& w) { return verbs().contains(w); }))
            return false;
        if ((clause[0] == "we" || clause[0] == "i") && clause.size() >= 2) {
            const std::string& second = clause[1];
            bool past = pastWords().contains(second) ||
                        (Text::clusterCount(second) >= 5 && second.ends_with("ed") && !notPast.contains(second));
            if (past) {
                if (!speech.contains(second))
                    narrated = true;
                else if (clause.size() >= 3 && objects.contains(clause[2]))
                    narrated = true;
            }
        }
        if (subjects.contains(clause[0]) &&
            std::any_of(clause.begin(), clause.end(), [](const std::string& w) { return reporting.contains(w); }))
            narrated = true;
    }
    return narrated;
}

bool saidToSomeone(std::string_view text) { return calledByName(text) || narration(text); }
bool aimedAtComputer(std::string_view text) { return !saidToSomeone(text); }

}  // namespace ToviAgent::RequestShape
