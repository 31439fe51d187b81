/*
 * Rates how well a typed application name fits the names in a list, and picks or lists the best
 * ones. Both sides are first brought to a normal form of lower-case words with single spaces; the
 * query also loses filler words. A Scorer then walks a ladder of tests from exact match to
 * substring, where a lower number is a better fit and an empty Score is no fit. pick runs one
 * Scorer over a whole list, while leadingName and closest compare normal forms on their own, by
 * prefix and by edit distance. The shared state is the cache of normal forms under cacheLock, plus
 * constant alias tables and per-thread scratch buffers.
 */
#include "ToviAct/Apps/AppMatcher.h"

#include <algorithm>
#include <array>
#include <limits>
#include <mutex>
#include <numeric>
#include <unordered_set>

#include "ToviPlatform/Text/Text.h"

namespace ToviAct::AppMatcher {

namespace T = ToviPlatform::Text;

namespace {

using Rows = std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>;

// Turns the rows around so that each key leads to the row's whole list of names. The order of that
// list is kept and matters, since aliasScore ranks by position.
AliasTable tableOf(const Rows& rows) {
    AliasTable table;
    for (const auto& [names, keys] : rows)
        for (const auto& key : keys) table.emplace(key, names);
    return table;
}

// Compares whole words in normal form, so the text has to be lower-cased before this is asked.
bool isFiller(std::string_view word) { return word == "the" || word == "app" || word == "application" || word == "my"; }

// Pieces between single spaces; a normal form has no empty ones.
std::vector<std::string_view> words(std::string_view text) {
    // The pieces are views into the given text, so that string must outlive them and stay
    // unchanged. A missing space is capped to the end of the text, and the step past it ends the
    // loop: for "a b" start goes 0, 2, 4 and stops because 4 is past the size 3.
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

// An empty lead matches nothing; without this check std::equal would accept it for every list.
bool startsWithWords(const std::vector<std::string_view>& list, const std::vector<std::string_view>& lead) {
    if (lead.empty() || lead.size() > list.size()) return false;
    return std::equal(lead.begin(), lead.end(), list.begin());
}

// Looks for the run as neighbouring whole words: "studio code" is found in "visual studio code" at
// start 1, while "visual code" is not found. An empty run is never found.
template <class Word>
bool containsRun(const std::vector<Word>& list, const std::vector<Word>& run) {
    if (run.empty() || run.size() > list.size()) return false;
    for (std::size_t start = 0; start + run.size() <= list.size(); ++start)
        if (std::equal(run.begin(), run.end(), list.begin() + static_cast<std::ptrdiff_t>(start))) return true;
    return false;
}

// Two rows of a distance table, on the stack for short texts.
struct TwoRows {
    // Up to 64 cells stay in the arrays; only a larger table allocates. The members previous and
    // current already point at the arrays when this body runs, and are moved to the vectors here.
    explicit TwoRows(std::size_t size) {
        if (size > fixedPrevious.size()) {
            grownPrevious.resize(size);
            grownCurrent.resize(size);
            previous = grownPrevious.data();
            current = grownCurrent.data();
        }
    }
    // The row pointers may point into the object's own arrays, so a copy would work on the rows of
    // the object it was copied from.
    TwoRows(const TwoRows&) = delete;
    TwoRows& operator=(const TwoRows&) = delete;
    std::array<std::size_t, 64> fixedPrevious{}, fixedCurrent{};
    std::vector<std::size_t> grownPrevious, grownCurrent;
    std::size_t* previous = fixedPrevious.data();
    std::size_t* current = fixedCurrent.data();
};

// The classic table kept as two rows: row i holds the cost of turning the first i characters of a
// into each prefix of b. The rows swap after each pass, so the finished row is always in previous,
// which is where the answer is read.
template <class Char>
std::size_t levenshtein(const Char* a, std::size_t n, const Char* b, std::size_t m) {
    if (n == 0) return m;
    if (m == 0) return n;
    TwoRows rows(m + 1);
    std::size_t* previous = rows.previous;
    std::size_t* current = rows.current;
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

// The edit distance from one ASCII pattern of at most 64 characters to any
// ASCII text, by bit-parallel columns (one machine word per text character).
class PatternDistance {
public:
    // Gives each byte value a mask of the positions where the pattern has it: for "aba" the mask
    // of a is binary 101. Shifting by 64 or more is undefined, so fits must hold before a pattern
    // is built.
    explicit PatternDistance(std::string_view pattern) : length_(pattern.size()) {
        for (std::size_t i = 0; i < pattern.size(); ++i)
            peq_[static_cast<unsigned char>(pattern[i])] |= std::uint64_t{1} << i;
    }
    [[nodiscard]] static bool fits(std::string_view pattern) { return pattern.size() <= 64; }

    // Walks the table column by column without storing it. Bits of pv and mv mark the rows where
    // the value rises or falls by one from the row above, and score follows the bottom cell. For
    // pattern "ab" and text "b" the score starts at 2, the b sets the last bit of mh, and the
    // result is 1.
    [[nodiscard]] std::size_t to(std::string_view text) const {
        if (length_ == 0) return text.size();
        const std::uint64_t last = std::uint64_t{1} << (length_ - 1);
        // The first column counts 0, 1, 2 and so on, so each row is one more than the one above. A
        // length of 64 needs its own case because shifting a 64-bit word by 64 is undefined.
        std::uint64_t pv = length_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << length_) - 1;
        std::uint64_t mv = 0;
        std::size_t score = length_;
        for (const char c : text) {
            const std::uint64_t eq = peq_[static_cast<unsigned char>(c)];
            const std::uint64_t xv = eq | mv;
            const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
            std::uint64_t ph = mv | ~(xh | pv);
            std::uint64_t mh = pv & xh;
            if (ph & last) {
                ++score;
            } else if (mh & last) {
                --score;
            }
            // The added 1 makes the top row grow with each text character, so leading text costs
            // edits. Without it the pattern could begin anywhere in the text for free, which is a
            // substring search and not a distance.
            ph = (ph << 1) | 1;
            mh <<= 1;
            pv = mh | ~(xv | ph);
            mv = ph & xv;
        }
        return score;
    }

private:
    std::size_t length_;
    std::array<std::uint64_t, 256> peq_{};
};

// The edit distance of two ASCII texts when it is at most `k`, else k + 1:
// only the cells of the band |i - j| <= k can hold such a distance, and a
// row past k ends the walk.
std::size_t boundedEdits(std::string_view a, std::string_view b, std::size_t k) {
    const std::size_t n = a.size(), m = b.size();
    if ((n > m ? n - m : m - n) > k) return k + 1;
    if (n == 0 || m == 0) return std::min(std::max(n, m), k + 1);
    // Half the maximum, so that adding 1 to an unreachable cell cannot wrap round to a small
    // value.
    constexpr std::size_t far = std::numeric_limits<std::size_t>::max() / 2;
    TwoRows rows(m + 1);
    std::size_t* previous = rows.previous;
    std::size_t* current = rows.current;
    for (std::size_t j = 0; j <= m; ++j) previous[j] = j <= k ? j : far;
    for (std::size_t i = 1; i <= n; ++i) {
        const std::size_t from = i > k ? i - k : 1;
        const std::size_t to = std::min(m, i + k);
        // The cell left of the band. Column 0 truly costs i edits while i is at most k; further on
        // it lies outside the band and must not win the minimum.
        current[from - 1] = from == 1 && i <= k ? i : far;
        std::size_t rowLeast = current[from - 1];
        for (std::size_t j = from; j <= to; ++j) {
            const std::size_t substitute = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            // The row before was filled only up to column i + k - 1, so the last cell of the band
            // takes no step from above. With k = 1 and i = 2, column 3 has nothing valid over it.
            const std::size_t up = j <= i + k - 1 ? previous[j] + 1 : far;
            current[j] = std::min({up, current[j - 1] + 1, substitute});
            rowLeast = std::min(rowLeast, current[j]);
        }
        if (to < m) current[to + 1] = far;
        // A later row is built from this one by adding 0 or more, so once its least cell is past k
        // the result is too.
        if (rowLeast > k) return k + 1;
        std::swap(previous, current);
    }
    return std::min(previous[m], k + 1);
}

// The walk over one alias list: i + 1 for the name itself, i + 3 for a
// longer name that begins with it.
std::optional<int> aliasScore(const std::vector<std::string>& listed, std::string_view candidate) {
    // The walk stops at the first listed name that fits. For the key "chrome", "google chrome"
    // gives 1 and "google chrome canary" gives 3. The space after the name is required, so
    // "musical" does not count as a longer form of "music".
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const std::string& name = listed[i];
        if (candidate == name) return static_cast<int>(i) + 1;
        if (candidate.size() > name.size() && candidate.starts_with(name) && candidate[name.size()] == ' ')
            return static_cast<int>(i) + 3;
    }
    return std::nullopt;
}

// Guards the map that normCache returns; normCache takes no lock itself, so its callers must hold
// this one.
std::mutex cacheLock;
std::unordered_map<std::string, std::string>& normCache() {
    // Allocated once and never freed, so it can still be used while other static objects are being
    // destroyed at exit.
    static auto* cache = new std::unordered_map<std::string, std::string>();
    return *cache;
}
constexpr std::size_t cacheCeiling = 5000;

}  // namespace

// Keys and names are compared with normal forms as they stand, so a new row must be in lower case
// with spaces in place of punctuation. List the preferred name first. No row has more than two
// names, which keeps alias scores at 4 or less; a third name could score 5, the value isWholeName
// takes for a full match. A row that maps a word to itself still has an effect: a longer name
// beginning with it scores 3 instead of 6.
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

// Consulted only when asked for and only when aliases() has no entry for the query. With it
// "claude code" reaches "claude"; without it that query has no alias.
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

// "Zoom.us" becomes "zoom us": each character that is neither letter nor digit turns into a space,
// and runs of spaces collapse. A name made only of punctuation ends up empty.
std::string normalize(std::string_view name) {
    std::string text = T::trimmed(name);
    // Done after trimming, so trailing blanks cannot hide the suffix, and before punctuation
    // becomes spaces, or "app" would remain as a word of its own.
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

// "the Notes app" becomes "notes". When every word is a filler, as in "my app", all are kept so
// that the query does not become empty. Candidates go through normalize alone and keep such words.
std::string normalizeQuery(std::string_view query) {
    const std::string normal = normalize(query);
    const auto all = words(normal);
    std::vector<std::string_view> kept;
    for (const auto word : all)
        if (!isFiller(word)) kept.push_back(word);
    return joinedWords(kept.empty() ? all : kept);
}

// Keyed by the raw name. The lock is let go while the name is normalized, so two threads may do
// the same work, but both store the same result. A copy is returned because another thread may
// clear the map at any time.
std::string cachedNormalize(const std::string& name) {
    {
        std::lock_guard<std::mutex> guard(cacheLock);
        if (auto it = normCache().find(name); it != normCache().end()) return it->second;
    }
    std::string normal = normalize(name);
    std::lock_guard<std::mutex> guard(cacheLock);
    auto& cache = normCache();
    // The whole map is dropped instead of single entries, so it holds at most 5001 names.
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

// Both texts must already be in normal form: the query from normalizeQuery, the candidate from
// normalize. Nothing is normalized here.
Score scoreNormalized(std::string_view q, std::string_view c, bool useOpenAliases) {
    return Scorer(std::string(q), useOpenAliases)(c);
}

// The words in words_ are views into q_, so q_ has to be set first and left unchanged afterwards.
// The length is counted without spaces and decides how many typing errors are forgiven: 1 up to
// six characters, 2 beyond.
Scorer::Scorer(std::string normalizedQuery, bool useOpenAliases)
    : q_(std::move(normalizedQuery)), bare_(withoutSpaces(q_)), words_(words(q_)) {
    length_ = characters(bare_);
    tolerance_ = length_ <= 6 ? 1 : 2;
    ascii_ = T::isASCII(q_);
    if (auto it = aliases().find(q_); it != aliases().end()) {
        // The tables are static and never change, so pointing into them is enough.
        aliasNames_ = &it->second;
    } else if (useOpenAliases) {
        if (auto open = openAliases().find(q_); open != openAliases().end()) aliasNames_ = &open->second;
    }
}

// The order of the tests is the ranking: the first that fits gives the score, so moving one
// changes which app wins. An empty query or candidate fits nothing.
Score Scorer::operator()(std::string_view c) const {
    if (q_.empty() || c.empty()) return std::nullopt;
    if (c == q_) return 0;
    // A key found in the first table that fits none of its names goes on down the ladder.
    if (aliasNames_)
        if (auto s = aliasScore(*aliasNames_, c)) return s;
    // Kept per thread so that scoring a long list does not allocate for each name. The views in
    // cWords point into c and mean nothing after the call, hence the clearing at the start of the
    // next.
    thread_local std::string cBare;
    thread_local std::vector<std::string_view> cWords;
    cBare.clear();
    cWords.clear();
    std::size_t start = 0;
    for (std::size_t i = 0; i <= c.size(); ++i)
        if (i == c.size() || c[i] == ' ') {
            if (i > start) cWords.push_back(c.substr(start, i - start));
            start = i + 1;
        } else {
            cBare += c[i];
        }
    // Only the spacing differs, as with "face time" and "facetime".
    if (cBare == bare_) return 5;
    if (startsWithWords(cWords, words_)) return 6;
    if (containsRun(cWords, words_)) return 7;
    // Initials: "am" fits "activity monitor". The candidate needs two words or more, and every
    // word contributes its first character, so "am" would not fit a three-word name.
    if (words_.size() == 1 && length_ >= 2 && cWords.size() >= 2) {
        std::string first;
        for (const auto word : cWords) first += T::prefix(word, 1);
        if (first == q_) return 8;
    }
    if (length_ >= 3 && std::string_view(cBare).starts_with(bare_)) return 9;
    // Shorter queries stop here, since one forgiven error in two or three characters would fit
    // many unrelated names.
    if (length_ < 4) return std::nullopt;
    // Within the tolerance only when the lengths differ by no more (UTF-16 units, as the distance counts).
    const bool ascii = ascii_ && T::isASCII(c);
    // In ASCII one byte is one unit, so byte lengths can rule a text out early and the banded
    // distance suffices. Other text takes the full distance.
    auto near = [&](std::string_view other) {
        if (ascii &&
            (other.size() > bare_.size() ? other.size() - bare_.size() : bare_.size() - other.size()) > tolerance_)
            return false;
        return (ascii ? boundedEdits(bare_, other, tolerance_) : distance(bare_, other)) <= tolerance_;
    };
    // "spotfy" has six characters and a tolerance of 1, and "spotify" is one edit away, so it
    // scores 10. Against single words, "photoshp" scores 11 for "adobe photoshop". Plain
    // containment comes last: "shot" in "screenshot" scores 12.
    if (near(cBare)) return 10;
    for (const auto word : cWords)
        if (characters(word) >= 4 && near(word)) return 11;
    if (cBare.find(bare_) != std::string::npos) return 12;
    return std::nullopt;
}

// The lowest score wins, then the shorter raw name, then the earlier one in the list. Scores above
// limit are passed over, and an empty query picks nothing.
std::optional<std::string> pick(std::string_view query, const std::vector<std::string>& names, int limit,
                                bool useOpenAliases) {
    const Scorer scorer(normalizeQuery(query), useOpenAliases);
    const std::string* choice = nullptr;
    int choiceScore = 0;
    std::size_t choiceLength = 0;
    for (const auto& name : names) {
        const Score s = scorer(cachedNormalize(name));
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

// With no upper limit every rung of the ladder counts, and the extra open aliases are used as
// well.
std::optional<std::string> bestFuzzy(std::string_view query, const std::vector<std::string>& names) {
    return pick(query, names, std::numeric_limits<int>::max(), true);
}

// Alias scores from 1 to 4 do not count, even where the candidate is exactly the alias's name.
bool isWholeName(Score score) { return score && (*score == 0 || *score == 5); }

std::optional<std::string> leadingName(std::string_view query, const std::vector<std::string>& names) {
    const std::string q = normalizeQuery(query);
    const auto all = words(q);
    if (all.size() < 2 || names.empty()) return std::nullopt;
    // Starts with all words but the last, so at least one is left over, and the longest name wins:
    // for "google chrome settings" the prefix "google chrome" is tried before "google".
    for (std::size_t k = all.size() - 1; k >= 1; --k) {
        const std::string prefix = joinedWords({all.begin(), all.begin() + static_cast<std::ptrdiff_t>(k)});
        const std::string bare = withoutSpaces(prefix);
        if (characters(bare) < 2) continue;
        // The whole list is searched for the exact spacing first; only then may a name that
        // differs in spaces match the same prefix.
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
    const std::size_t qUnits = T::utf16Length(q);
    // Built once for all names, as its table depends only on the query.
    std::optional<PatternDistance> pattern;
    if (T::isASCII(q) && PatternDistance::fits(q)) pattern.emplace(q);
    struct Ranked {
        const std::string* name;
        std::size_t d;
        std::size_t length;
    };
    // The nearest `count` so far, in order; a later name enters only when strictly nearer or shorter.
    std::vector<Ranked> top;
    // Holds views of the caller's strings and drops exact repeats of a raw name, which would
    // otherwise take up several of the places.
    std::unordered_set<std::string_view> seen;
    auto before = [](const Ranked& a, const Ranked& b) { return a.d != b.d ? a.d < b.d : a.length < b.length; };
    for (const auto& name : names) {
        if (count == 0 || !seen.insert(name).second) continue;
        const std::string n = withoutSpaces(cachedNormalize(name));
        const bool full = top.size() == count;
        const bool contained = !q.empty() && (n.find(q) != std::string::npos || q.find(n) != std::string::npos);
        // The distance is at least the difference of the lengths: past the worst kept, it cannot enter.
        const std::size_t nUnits = T::utf16Length(n);
        const std::size_t lower = qUnits > nUnits ? qUnits - nUnits : nUnits - qUnits;
        std::size_t d = 0;
        // This d is only a lower bound, but it is already worse than the last one kept, so the
        // entry is rejected below and the bound never reaches the result. Contained names are
        // exempt because their distance may shrink.
        if (full && !contained && lower > top.back().d)
            d = lower;
        else
            d = pattern && T::isASCII(n) ? pattern->to(n) : distance(q, n);
        if (contained) {
            const std::size_t nLength = characters(n);
            // Containment halves the cost of the extra length: "code" against "visualstudiocode"
            // differs by 12 characters and gets 6.
            d = std::min(d, (qLength > nLength ? qLength - nLength : nLength - qLength) / 2);
        }
        const Ranked ranked{&name, d, characters(name)};
        if (full && !before(ranked, top.back())) continue;
        // Inserting after equal entries keeps the order of the list among ties.
        auto at = std::upper_bound(top.begin(), top.end(), ranked, before);
        top.insert(at, ranked);
        if (top.size() > count) top.pop_back();
    }
    std::vector<std::string> out;
    for (const auto& r : top) out.push_back(*r.name);
    return out;
}

std::string initials(std::string_view text) {
    std::string out;
    for (const auto word : words(text)) out += T::prefix(word, 1);
    return out;
}

// Only a has to fit in 64 characters for the fast way; b may be of any length. Text outside ASCII
// is compared in UTF-16 units, so a character that needs a surrogate pair can cost 2.
std::size_t distance(std::string_view a, std::string_view b) {
    if (T::isASCII(a) && T::isASCII(b)) {
        if (PatternDistance::fits(a)) return PatternDistance(a).to(b);
        return levenshtein(a.data(), a.size(), b.data(), b.size());
    }
    const std::u16string ua = T::toUTF16(a), ub = T::toUTF16(b);
    return levenshtein(ua.data(), ua.size(), ub.data(), ub.size());
}

bool containsWordRun(const std::vector<std::string>& list, const std::vector<std::string>& run) {
    return containsRun(list, run);
}

}  // namespace ToviAct::AppMatcher
