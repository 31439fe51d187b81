#include "ToviAct/Apps/AppMatcher.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <numeric>

#include "ToviPlatform/Text/Text.h"

namespace ToviAct::AppMatcher {

namespace T = ToviPlatform::Text;

namespace {

using Rows = std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>;

AliasTable tableOf(const Rows& rows) {
    AliasTable table;
    for (const auto& [names, keys] : rows)
        for (const auto& key : keys) table.emplace(key, names);
    return table;
}

bool isFiller(std::string_view word) { return word == "the" || word == "app" || word == "application" || word == "my"; }

// Pieces between single spaces; a normal form has no empty ones.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

std::string joinedWords(const std::vector<std::string_view>& parts) {
    std::string out;
    for (const auto part : parts) {
        if (!out.empty()) out += ' ';
        out += part;
    }
    return out;
}

bool startsWithWords(const std::vector<std::string_view>& list, const std::vector<std::string_view>& lead) {
    if (lead.empty() || lead.size() > list.size()) return false;
    return std::equal(lead.begin(), lead.end(), list.begin());
}

template <class Word>
bool containsRun(const std::vector<Word>& list, const std::vector<Word>& run) {
    if (run.empty() || run.size() > list.size()) return false;
    for (std::size_t start = 0; start + run.size() <= list.size(); ++start)
        if (std::equal(run.begin(), run.end(), list.begin() + static_cast<std::ptrdiff_t>(start))) return true;
    return false;
}

template <class Char>
std::size_t levenshtein(const Char* a, std::size_t n, const Char* b, std::size_t m) {
    if (n == 0) return m;
    if (m == 0) return n;
    std::array<std::size_t, 64> fixedPrevious{}, fixedCurrent{};
    std::vector<std::size_t> grownPrevious, grownCurrent;
    std::size_t* previous = fixedPrevious.data();
    std::size_t* current = fixedCurrent.data();
    if (m + 1 > fixedPrevious.size()) {
        grownPrevious.resize(m + 1);
        grownCurrent.resize(m + 1);
        previous = grownPrevious.data();
        current = grownCurrent.data();
    }
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j;
    for (std::size_t i = 1; i <= n; ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= m; ++j) {
            const std::size_t substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1, substitute});
        }
        std::swap(previous, current);
    }
    return previous[m];
}

// The walk over one alias list: i + 1 for the name itself, i + 3 for a
// longer name that begins with it.
std::optional<int> aliasScore(const std::vector<std::string>& listed, std::string_view candidate) {
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string& name = listed[i];
        if (candidate == name) return static_cast<int>(i) + 1;
        if (candidate.size() > name.size() && candidate.starts_with(name) && candidate[name.size()] == ' ')
            return static_cast<int>(i) + 3;
    }
    return std::nullopt;
}

std::mutex cacheLock;
std::unordered_map<std::string, std::string>& normCache() {
    static auto* cache = new std::unordered_map<std::string, std::string>();
    return *cache;
}
constexpr std::size_t cacheCeiling = 5000;

}  // namespace

const AliasTable& aliases() {
    static const AliasTable table = tableOf({
        {{"google chrome"}, {"chrome", "google"}},
        {{"google chrome canary"}, {"canary"}},
        {{"visual studio code"}, {"vscode", "vs code", "code", "vsc", "visual studio"}},
        {{"microsoft word"}, {"word", "ms word"}},
        {{"microsoft excel"}, {"excel"}},
        {{"microsoft powerpoint"}, {"powerpoint", "ppt"}},
        {{"microsoft outlook"}, {"outlook"}},
        {{"microsoft teams"}, {"teams"}},
        {{"microsoft onenote"}, {"onenote"}},
        {{"microsoft edge"}, {"edge"}},
        {{"system settings", "system preferences"}, {"settings", "system preferences", "preferences"}},
        {{"system settings"}, {"control panel"}},
        {{"activity monitor"}, {"task manager", "activity"}},
        {{"finder"}, {"file explorer", "explorer", "files"}},
        {{"textedit"}, {"notepad", "text edit"}},
        {{"music"}, {"itunes", "apple music"}},
        {{"messages"}, {"imessage", "sms"}},
        {{"calculator"}, {"calc"}},
        {{"app store"}, {"appstore", "mac app store"}},
        {{"iterm2", "iterm"}, {"iterm"}},
        {{"brave browser"}, {"brave"}},
        {{"zoom us", "zoom"}, {"zoom"}},
        {{"adobe photoshop"}, {"photoshop"}},
        {{"adobe illustrator"}, {"illustrator"}},
        {{"adobe premiere pro"}, {"premiere"}},
        {{"adobe lightroom"}, {"lightroom"}},
        {{"adobe acrobat"}, {"acrobat"}},
        {{"firefox"}, {"firefox", "ff"}},
        {{"whatsapp"}, {"whatsapp"}},
        {{"chatgpt"}, {"chatgpt", "chatgpt desktop"}},
        {{"claude"}, {"claude"}},
        {{"intellij idea"}, {"intellij"}},
        {{"pycharm"}, {"pycharm"}},
        {{"android studio"}, {"android studio"}},
        {{"sublime text"}, {"sublime"}},
        {{"quicktime player"}, {"quicktime"}},
        {{"preview"}, {"preview"}},
        {{"facetime"}, {"facetime"}},
        {{"maps"}, {"maps"}},
        {{"photo booth"}, {"photo booth"}},
        {{"screenshot"}, {"screenshot"}},
        {{"terminal"}, {"terminal"}},
        {{"console"}, {"console"}},
        {{"disk utility"}, {"disk utility"}},
        {{"keychain access"}, {"keychain"}},
        {{"passwords"}, {"passwords"}},
        {{"reminders"}, {"reminders"}},
        {{"calendar"}, {"calendar", "ical"}},
        {{"mail"}, {"mail", "email"}},
        {{"contacts"}, {"contacts", "address book"}},
        {{"simulator"}, {"simulator", "ios simulator"}},
    });
    return table;
}

const AliasTable& openAliases() {
    static const AliasTable table = tableOf({{{"claude"}, {"claude code", "claude desktop"}}});
    return table;
}

std::size_t characters(std::string_view text) {
    // A normal form is letters, marks, digits and spaces: in ASCII every byte is one character.
    return T::isASCII(text) ? text.size() : T::clusterCount(text);
}

std::string withoutSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        if (c != ' ') out += c;
    return out;
}

std::string normalize(std::string_view name) {
    std::string text = T::trimmed(name);
    if (text.size() >= 4 && T::asciiLowercased(std::string_view(text).substr(text.size() - 4)) == ".app")
        text.resize(text.size() - 4);
    text = T::lowercased(
        T::folded(text, {.caseInsensitive = true, .diacriticInsensitive = true, .widthInsensitive = true}));
    std::string spaced;
    spaced.reserve(text.size());
    for (const char32_t scalar : T::scalars(text))
        spaced += T::inSet(scalar, T::CharSet::alphanumerics) ? T::fromScalar(scalar) : std::string(" ");
    return joinedWords(words(spaced));
}

std::string normalizeQuery(std::string_view query) {
    const std::string normal = normalize(query);
    const auto all = words(normal);
    std::vector<std::string_view> kept;
    for (const auto word : all)
        if (!isFiller(word)) kept.push_back(word);
    return joinedWords(kept.empty() ? all : kept);
}

std::string cachedNormalize(const std::string& name) {
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        if (auto it = normCache().find(name); it != normCache().end()) return it->second;
    }
    std::string normal = normalize(name);
    std::lock_guard<std::mutex> guard(cacheLock);
    auto& cache = normCache();
    if (cache.size() > cacheCeiling) cache.clear();
    cache.insert_or_assign(name, normal);
    return normal;
}

std::size_t cachedCount() {
    std::lock_guard<std::mutex> guard(cacheLock);
    return normCache().size();
}

Score score(std::string_view query, std::string_view candidate, bool useOpenAliases) {
    return scoreNormalized(normalizeQuery(query), normalize(candidate), useOpenAliases);
}

Score scoreNormalized(std::string_view q, std::string_view c, bool useOpenAliases) {
    if (q.empty() || c.empty()) return std::nullopt;
    if (q == c) return 0;
    const std::string key(q);
    if (auto it = aliases().find(key); it != aliases().end()) {
        if (auto s = aliasScore(it->second, c)) return s;
    } else if (useOpenAliases) {
        if (auto open = openAliases().find(key); open != openAliases().end())
            if (auto s = aliasScore(open->second, c)) return s;
    }
    const std::string qBare = withoutSpaces(q);
    const std::string cBare = withoutSpaces(c);
    if (qBare == cBare) return 5;
    const auto qWords = words(q);
    const auto cWords = words(c);
    if (startsWithWords(cWords, qWords)) return 6;
    if (containsRun(cWords, qWords)) return 7;
    if (qWords.size() == 1 && characters(q) >= 2 && cWords.size() >= 2 && q == initials(c)) return 8;
    const std::size_t length = characters(qBare);
    const std::size_t tolerance = length <= 6 ? 1 : 2;
    if (length >= 3 && cBare.starts_with(qBare)) return 9;
    if (length < 4) return std::nullopt;
    if (distance(qBare, cBare) <= tolerance) return 10;
    for (const auto word : cWords)
        if (characters(word) >= 4 && distance(qBare, word) <= tolerance) return 11;
    if (cBare.find(qBare) != std::string::npos) return 12;
    return std::nullopt;
}

std::optional<std::string> pick(std::string_view query, const std::vector<std::string>& names, int limit,
                                bool useOpenAliases) {
    const std::string q = normalizeQuery(query);
    const std::string* choice = nullptr;
    int choiceScore = 0;
    std::size_t choiceLength = 0;
    for (const auto& name : names) {
        const Score s = scoreNormalized(q, cachedNormalize(name), useOpenAliases);
        if (!s || *s > limit) continue;
        const std::size_t length = characters(name);
        if (!choice || *s < choiceScore || (*s == choiceScore && length < choiceLength)) {
            choice = &name;
            choiceScore = *s;
            choiceLength = length;
        }
    }
    if (!choice) return std::nullopt;
    return *choice;
}

std::optional<std::string> best(std::string_view query, const std::vector<std::string>& names) {
    return pick(query, names, strictLimit, false);
}

std::optional<std::string> bestFuzzy(std::string_view query, const std::vector<std::string>& names) {
    return pick(query, names, std::numeric_limits<int>::max(), true);
}

bool isWholeName(Score score) { return score && (*score == 0 || *score == 5); }

std::optional<std::string> leadingName(std::string_view query, const std::vector<std::string>& names) {
    const std::string q = normalizeQuery(query);
    const auto all = words(q);
    if (all.size() < 2 || names.empty()) return std::nullopt;
    for (std::size_t k = all.size() - 1; k >= 1; --k) {
        const std::string prefix = joinedWords({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k)});
        const std::string bare = withoutSpaces(prefix);
        if (characters(bare) < 2) continue;
        for (const auto& name : names)
            if (cachedNormalize(name) == prefix) return name;
        for (const auto& name : names)
            if (withoutSpaces(cachedNormalize(name)) == bare) return name;
    }
    return std::nullopt;
}

std::vector<std::string> closest(std::string_view query, const std::vector<std::string>& names, std::size_t count) {
    const std::string q = withoutSpaces(normalizeQuery(query));
    const std::size_t qLength = characters(q);
    struct Ranked {
        const std::string* name;
        std::size_t d;
        std::size_t length;
    };
    std::vector<Ranked> ranked;
    for (const auto& name : names) {
        if (std::any_of(ranked.begin(), ranked.end(), [&](const Ranked& r) { return *r.name == name; })) continue;
        const std::string n = withoutSpaces(cachedNormalize(name));
        std::size_t d = distance(q, n);
        if (!q.empty() && (n.find(q) != std::string::npos || q.find(n) != std::string::npos)) {
            const std::size_t nLength = characters(n);
            const std::size_t half = (qLength > nLength ? qLength - nLength : nLength - qLength) / 2;
            d = std::min(d, half);
        }
        ranked.push_back({&name, d, characters(name)});
    }
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Ranked& a, const Ranked& b) { return a.d != b.d ? a.d < b.d : a.length < b.length; });
    std::vector<std::string> out;
    for (std::size_t i = 0; i < ranked.size() && i < count; ++i) out.push_back(*ranked[i].name);
    return out;
}

std::string initials(std::string_view text) {
    std::string out;
    for (const auto word : words(text)) out += T::prefix(word, 1);
    return out;
}

std::size_t distance(std::string_view a, std::string_view b) {
    if (T::isASCII(a) && T::isASCII(b)) return levenshtein(a.data(), a.size(), b.data(), b.size());
    const std::u16string ua = T::toUTF16(a), ub = T::toUTF16(b);
    return levenshtein(ua.data(), ua.size(), ub.data(), ub.size());
}

bool containsWordRun(const std::vector<std::string>& list, const std::vector<std::string>& run) {
    return containsRun(list, run);
}

}  // namespace ToviAct::AppMatcher
