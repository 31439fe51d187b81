#include "ToviAgent/Requests/RequestIntent.h"

#include <algorithm>
#include <array>

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::RequestIntent {

namespace Text = ToviPlatform::Text;

namespace {

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view word) {
    return std::find(list.begin(), list.end(), word) != list.end();
}

constexpr std::array<std::string_view, 18> leadIns{"okay", "ok", "so", "um", "uh", "hey", "yes", "yeah", "no",
                                                   "well", "alright", "dude", "and", "then", "oh", "hmm", "right", "now"};
constexpr std::array<std::string_view, 4> modals{"can", "could", "would", "will"};
constexpr std::array<std::string_view, 12> questionWords{"what", "whats", "which", "who",    "whos",  "whom",
                                                         "whose", "where", "wheres", "when", "why", "how"};
constexpr std::array<std::string_view, 13> auxiliaries{"is",   "are",  "was",  "were", "do",   "does",  "did",
                                                       "has",  "have", "isnt", "arent", "didnt", "doesnt"};
constexpr std::array<std::string_view, 7> subjects{"i", "you", "we", "they", "he", "she", "there"};

}  // namespace

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::string current;
    for (char32_t c : Text::scalars(Text::lowercased(text))) {
        if (Text::isLetter(c) || Text::isNumber(c) || Text::isMark(c)) {
            current += Text::fromScalar(c);
        } else if (c == U'\'' || c == U'\u2019') {
            continue;
        } else if (!current.empty()) {
            out.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty()) out.push_back(std::move(current));
    return out;
}

bool asksForInformation(std::string_view request) {
    auto all = words(request);
    auto first = std::find_if(all.begin(), all.end(), [](const std::string& w) { return !among(leadIns, w); });
    std::vector<std::string> rest(first, all.end());
    if (rest.empty()) return false;
    std::string padded = " ";
    for (const auto& w : rest) padded += w + " ";
    auto has = [&](std::string_view phrase) { return padded.find(" " + std::string(phrase) + " ") != std::string::npos; };
    const std::string& f = rest[0];
    if (has("tell me") || has("can you tell") || has("could you tell")) return true;
    if (has("how many") || f == "read") return true;
    if (f == "please") return false;
    if (among(modals, f) && rest.size() > 1 && rest[1] == "you") return false;
    if (among(questionWords, f)) return true;
    std::string trimmed = Text::trimmed(request);
    bool q = !trimmed.empty() && trimmed.back() == '?';
    if (among(auxiliaries, f)) {
        if (q) return true;
        if (rest.size() < 2) return false;
        return among(subjects, rest[1]);
    }
    return q;
}

}  // namespace ToviAgent::RequestIntent
