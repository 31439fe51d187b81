#include "ToviAgent/Requests/SoundAlike.h"

#include <algorithm>
#include <map>
#include <set>

#include "ToviPlatform/Text/Text.h"
#include "ToviPlatform/Text/Words.h"

namespace ToviAgent::SoundAlike {

namespace Text = ToviPlatform::Text;

namespace {

bool isVowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y'; }

std::string_view letterName(std::string_view word) {
    static const std::map<std::string_view, std::string_view> names{
        {"b", "bee"},   {"c", "see"}, {"d", "dee"},       {"e", "ee"}, {"f", "ef"},  {"g", "jee"},
        {"h", "aitch"}, {"j", "jay"}, {"k", "kay"},       {"l", "el"}, {"m", "em"},  {"n", "en"},
        {"o", "oh"},    {"p", "pee"}, {"q", "cue"},       {"r", "ar"}, {"s", "es"},  {"t", "tee"},
        {"u", "you"},   {"v", "vee"}, {"w", "doubleyou"}, {"x", "ex"}, {"y", "why"}, {"z", "zee"}};
    if (auto it = names.find(word); it != names.end()) return it->second;
    return word;
}

int manner(char symbol) {
    switch (symbol) {
        case 'P':
        case 'T':
        case 'K':
            return 1;
        case 'M':
        case 'N':
            return 2;
        case 'F':
        case 'S':
        case 'X':
            return 3;
        default:
            return 0;
    }
}

std::string joined(const std::vector<std::string>& list, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < list.size(); ++i) out += (i ? std::string(separator) : std::string()) + list[i];
    return out;
}

bool isArticle(const std::string& w) { return w == "the" || w == "a" || w == "an"; }

struct Cand {
    std::string shown;
    std::string letters;
    std::string key;
    std::string place;
};

}  // namespace

const Text::WordSet& common() {
    static const Text::WordSet set{
        "a",        "an",       "the",     "to",      "of",        "in",       "on",         "at",      "by",
        "for",      "from",     "with",    "into",    "onto",      "up",       "down",       "out",     "off",
        "over",     "and",      "or",      "but",     "so",        "then",     "than",       "if",      "it",
        "its",      "it's",     "this",    "that",    "these",     "those",    "there",      "here",    "my",
        "me",       "mine",     "i",       "im",      "you",       "your",     "yours",      "we",      "our",
        "us",       "he",       "she",     "him",     "her",       "his",      "they",       "them",    "their",
        "is",       "are",      "was",     "were",    "be",        "been",     "am",         "do",      "does",
        "did",      "done",     "have",    "has",     "had",       "can",      "could",      "will",    "would",
        "should",   "shall",    "may",     "might",   "must",      "not",      "no",         "yes",     "yeah",
        "ok",       "okay",     "please",  "just",    "now",       "again",    "also",       "too",     "very",
        "all",      "any",      "some",    "one",     "two",       "three",    "four",       "five",    "six",
        "ten",      "first",    "second",  "third",   "last",      "next",     "new",        "old",     "other",
        "another",  "more",     "less",    "most",    "much",      "many",     "few",        "each",    "every",
        "what",     "where",    "when",    "why",     "how",       "who",      "which",      "whats",   "wheres",
        "um",       "uh",       "hmm",     "hey",     "hi",        "oh",       "well",       "like",    "go",
        "get",      "got",      "let",     "lets",    "make",      "made",     "take",       "put",     "set",
        "see",      "show",     "look",    "find",    "open",      "close",    "closed",     "quit",    "click",
        "tap",      "press",    "type",    "write",   "send",      "reply",    "delete",     "remove",  "move",
        "drag",     "drop",     "scroll",  "switch",  "bring",     "start",    "stop",       "play",    "pause",
        "mute",     "turn",     "save",    "copy",    "paste",     "undo",     "redo",       "select",  "check",
        "read",     "zoom",     "back",    "forward", "home",      "search",   "help",       "need",    "want",
        "give",     "keep",     "try",     "use",     "add",       "call",     "text",       "email",   "mail",
        "message",  "window",   "windows", "tab",     "tabs",      "app",      "apps",       "screen",  "page",
        "file",     "files",    "folder",  "button",  "link",      "menu",     "bar",        "dock",    "icon",
        "list",     "item",     "row",     "field",   "box",       "name",     "named",      "called",  "browser",
        "terminal", "settings", "volume",  "sound",   "time",      "today",    "tomorrow",   "day",     "week",
        "month",    "year",     "hour",    "minute",  "minutes",   "seconds",  "morning",    "night",   "meeting",
        "event",    "note",     "notes",   "top",     "bottom",    "left",     "right",      "side",    "full",
        "half",     "big",      "bigger",  "small",   "smaller",   "about",    "after",      "before",  "until",
        "while",    "way",      "thing",   "things",  "something", "anything", "everything", "nothing", "same",
        "good",     "great",    "thanks",  "thank",   "sure",      "say",      "said",       "tell",    "know",
        "think",    "where's",  "who's",   "that's",  "don't",     "can't",    "work",       "working", "code",
        "sec",      "bye",      "love",    "lunch",   "dinner",    "dad",      "mom"};
    return set;
}

std::vector<std::string> words(std::string_view text) {
    return Text::splitWords(text,
                            {.characters = Text::WordCharacters::asciiLetters, .apostrophes = Text::Apostrophes::drop});
}

// Appends the sound of the consonant at `i` of `w`; the number of letters it spends.
std::size_t appendConsonant(std::string_view w, std::size_t i, std::string& key) {
    auto at = [&](std::size_t k) -> char { return k < w.size() ? w[k] : '\0'; };
    const char c = w[i];
    const char n = at(i + 1);
    std::size_t step = 1;
    switch (c) {
        case 'b':
            key += 'P';
            break;
        case 'p':
            if (n == 'h') {
                key += 'F';
                step = 2;
            } else {
                key += 'P';
            }
            break;
        case 'c':
            if (n == 'h') {
                key += 'X';
                step = 2;
            } else if (n == 'i' && (at(i + 2) == 'o' || at(i + 2) == 'a')) {
                key += 'X';
                step = 2;
            } else if (n == 'e' || n == 'i' || n == 'y') {
                key += 'S';
            } else if (n == 'k') {
                key += 'K';
                step = 2;
            } else {
                key += 'K';
            }
            break;
        case 'd':
            if (n == 'g' && (at(i + 2) == 'e' || at(i + 2) == 'i')) {
                key += 'J';
                step = 2;
            } else {
                key += 'T';
            }
            break;
        case 'f':
        case 'v':
            key += 'F';
            break;
        case 'j':
            key += 'J';
            break;
        case 'k':
        case 'q':
            key += 'K';
            break;
        case 'l':
            key += 'L';
            break;
        case 'm':
            key += 'M';
            break;
        case 'n':
            key += 'N';
            break;
        case 'r':
            key += 'R';
            break;
        case 'g':
            if (n == 'h')
                step = 2;
            else
                key += 'K';
            break;
        case 'h':
            if (i == 0) key += 'H';
            break;
        case 's':
            if (n == 'h') {
                key += 'X';
                step = 2;
            } else if (n == 'i' && (at(i + 2) == 'o' || at(i + 2) == 'a')) {
                key += 'X';
                step = 2;
            } else {
                key += 'S';
            }
            break;
        case 't':
            if (n == 'c' && at(i + 2) == 'h') {
                key += 'X';
                step = 3;
            } else if (n == 'i' && (at(i + 2) == 'o' || at(i + 2) == 'a')) {
                key += 'X';
                step = 2;
            } else if (n == 'h') {
                key += 'T';
                step = 2;
            } else {
                key += 'T';
            }
            break;
        case 'x':
            key += "KS";
            break;
        case 'z':
            key += 'S';
            break;
        default:
            break;
    }
    return step;
}

void appendKey(std::string_view w, std::string& key) {
    if (w.empty()) return;
    std::size_t i = 0;
    if (w.size() >= 3 && (w.starts_with("gn") || w.starts_with("kn") || w.starts_with("pn") || w.starts_with("wr")))
        i = 1;
    bool afterVowel = false;
    auto at = [&](std::size_t k) -> char { return k < w.size() ? w[k] : '\0'; };
    while (i < w.size()) {
        char c = w[i];
        char n = at(i + 1);
        std::size_t step = 1;
        switch (c) {
            case 'a':
                if (!afterVowel) key += (n == 'u' || n == 'w') ? 'O' : 'A';
                afterVowel = true;
                break;
            case 'e':
                if (i + 1 == w.size() && w.size() >= 3 && !isVowel(w[i - 1])) return;
                [[fallthrough]];
            case 'i':
            case 'y':
                if (!afterVowel) key += (c == 'y' && i == 0 && isVowel(n) && n != '\0') ? 'Y' : 'I';
                afterVowel = true;
                break;
            case 'o':
            case 'u':
                if (!afterVowel) key += 'O';
                afterVowel = true;
                break;
            case 'w':
                if (!afterVowel) key += 'W';
                break;
            default:
                afterVowel = false;
                step = appendConsonant(w, i, key);
        }
        i += step;
    }
}

std::string key(const std::vector<std::string>& list, bool letterNames) {
    std::string raw;
    for (const auto& w : list) appendKey(letterNames && w.size() == 1 ? letterName(w) : std::string_view(w), raw);
    std::string out;
    for (char c : raw)
        if (out.empty() || out.back() != c) out += c;
    return out;
}

std::size_t levenshtein(std::string_view a, std::string_view b) {
    if (a.empty()) return b.size();
    if (b.empty()) return a.size();
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[b.size()];
}

bool sounds(std::string_view keyA, std::string_view lettersA, std::string_view keyB, std::string_view lettersB,
            bool loose) {
    if (keyA.size() != keyB.size()) return false;
    std::size_t longer = std::max(lettersA.size(), lettersB.size());
    double ratio = longer == 0 ? 0 : static_cast<double>(levenshtein(lettersA, lettersB)) / static_cast<double>(longer);
    if (keyA == keyB) return ratio <= 0.5;
    if (!loose || keyA.size() < 4 || keyA[0] != keyB[0] || keyA[1] != keyB[1]) return false;
    std::size_t differ = 0, at = 0;
    for (std::size_t i = 0; i < keyA.size(); ++i)
        if (keyA[i] != keyB[i]) {
            ++differ;
            at = i;
        }
    if (differ != 1) return false;
    int m = manner(keyA[at]);
    return m != 0 && m == manner(keyB[at]) && ratio <= 0.67;
}

std::vector<Match> find(std::string_view request, const std::vector<Name>& names, std::size_t limit) {
    std::vector<Match> out;
    auto req = words(request);
    if (req.empty() || names.empty() || limit == 0) return out;
    Text::WordSet heardSet(req.begin(), req.end());
    std::set<std::string> exactNames;
    std::set<std::string> seen;
    std::vector<Cand> cands;
    for (const auto& name : names) {
        auto nameWords = words(name.text);
        std::vector<std::vector<std::string>> units;
        if (name.byWords) {
            for (std::size_t i = 0; i < nameWords.size(); ++i) {
                units.push_back({nameWords[i]});
                if (i + 1 < nameWords.size()) units.push_back({nameWords[i], nameWords[i + 1]});
            }
        } else if (!nameWords.empty()) {
            units.push_back(nameWords);
            exactNames.insert(joined(nameWords, " "));
        }
        for (const auto& unit : units) {
            bool strong = std::any_of(unit.begin(), unit.end(),
                                      [](const std::string& w) { return w.size() >= 3 && !common().contains(w); });
            bool spelled =
                std::all_of(unit.begin(), unit.end(), [&](const std::string& w) { return heardSet.contains(w); });
            if (!strong || spelled) continue;
            std::string shown = name.byWords ? joined(unit, " ") : name.text;
            if (!seen.insert(name.place + "|" + shown).second) continue;
            std::string k = key(unit, true);
            if (k.size() < 3) continue;
            cands.push_back(Cand{shown, joined(unit, ""), k, name.place});
        }
    }
    if (cands.empty()) return out;
    std::vector<bool> matched(cands.size(), false);
    std::vector<bool> taken(req.size(), false);  // word positions inside a span already taken
    auto take = [&](std::size_t start, std::size_t end) {
        for (std::size_t i = start; i <= end; ++i) taken[i] = true;
    };
    for (std::size_t length = 3; length >= 1; --length) {
        if (length > req.size()) continue;
        for (std::size_t start = 0; start + length <= req.size(); ++start) {
            std::vector<std::string> window(req.begin() + static_cast<std::ptrdiff_t>(start),
                                            req.begin() + static_cast<std::ptrdiff_t>(start + length));
            if (std::all_of(window.begin(), window.end(), [](const std::string& w) { return common().contains(w); }))
                continue;
            bool loose = !common().contains(window.front()) && !common().contains(window.back());
            if (length == 1 && start > 0 && isArticle(req[start - 1])) continue;
            std::string letters = joined(window, "");
            if (letters.size() < 3) continue;
            std::size_t end = start + length - 1;
            bool overlaps = false;
            for (std::size_t i = start; i <= end; ++i) overlaps = overlaps || taken[i];
            if (overlaps) continue;
            if (exactNames.contains(joined(window, " "))) {
                take(start, end);
                continue;
            }
            std::string key1 = key(window, true);
            bool single = std::any_of(window.begin(), window.end(), [](const std::string& w) { return w.size() == 1; });
            std::string key2 = single ? key(window, false) : key1;
            if (key1.size() < 3 && key2.size() < 3) continue;
            bool any = false;
            for (std::size_t c = 0; c < cands.size(); ++c) {
                if (matched[c]) continue;
                const Cand& cand = cands[c];
                bool tried = (!key1.empty() && cand.key[0] == key1[0]) || (!key2.empty() && cand.key[0] == key2[0]);
                if (!tried) continue;
                bool hit = key1.size() >= 3 && sounds(key1, letters, cand.key, cand.letters, loose);
                if (!hit && key2 != key1 && key2.size() >= 3)
                    hit = sounds(key2, letters, cand.key, cand.letters, loose);
                if (!hit) continue;
                out.push_back(Match{joined(window, " "), cand.shown, cand.place});
                matched[c] = true;
                any = true;
                if (out.size() >= limit) return out;
            }
            if (any) take(start, end);
        }
    }
    return out;
}

std::optional<std::string> noteLine(const std::vector<Match>& matches) {
    if (matches.empty()) return std::nullopt;
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const auto& m : matches) {
        auto it = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == m.heard; });
        if (it == groups.end()) {
            groups.push_back({m.heard, {}});
            it = groups.end() - 1;
        }
        std::string label = m.place.find('"') != std::string::npos ? m.place : m.name + " (" + m.place + ")";
        if (std::find(it->second.begin(), it->second.end(), label) == it->second.end()) it->second.push_back(label);
    }
    std::string line = "Sounds like: ";
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i) line += "; ";
        line += "\"" + groups[i].first + "\" \u2248 " + joined(groups[i].second, ", ");
    }
    return line;
}

}  // namespace ToviAgent::SoundAlike
