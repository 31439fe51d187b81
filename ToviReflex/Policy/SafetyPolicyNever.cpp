/*
 * Runs text through ShellRisk to find a reason to refuse it outright, and limits how much work
 * that takes. A NeverBudget bound to the current thread remembers answers and counts the cost;
 * with none bound, the checks read everything and remember nothing. Very long text may be checked
 * by its head and by the heads of its later lines, and the budget is then marked incomplete. An
 * empty answer therefore has to be read together with the budget's exhausted and incomplete flags.
 * The smaller readers split, cut and measure text, counting Unicode scalars instead of bytes.
 */
#include "ToviPlatform/Text/Text.h"
#include "ToviReflex/Commands/ShellRisk.h"
#include "ToviReflex/Policy/NeverBudget.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/internal/PolicyText.h"

namespace ToviReflex {

namespace Text = ToviPlatform::Text;
using namespace PolicyText;

namespace {

// Measured in scalars, as is kLineHead; kLongLines counts lines.
constexpr std::size_t kCheckedLength = 16384;
constexpr std::size_t kLineHead = 1024;
constexpr std::size_t kLongLines = 64;

// One per thread, so a budget bound on one thread is not seen by checks running on another.
thread_local NeverBudget* boundBudget = nullptr;

bool isBlank(char32_t c) { return Text::isWhiteSpace(c) && !Text::isNewline(c); }

// The plain reading, then with quoted spaces, then keeping quoted line breaks.
std::optional<std::string> threeReadings(std::string_view text, const std::string& selfName) {
    // The further readings cost another pass each, so they are made only if this one noted a
    // quoted space or break. The first reason found wins.
    const ShellRisk::Reading plain = ShellRisk::normalizeNoting(text, false, false);
    if (auto r = ShellRisk::denyReason(plain.text, text, selfName, 0)) return r;
    if (plain.quotedSpace) {
        const ShellRisk::Reading spaced = ShellRisk::normalizeNoting(text, false, true);
        if (auto r = ShellRisk::denyReason(spaced.text, text, selfName, 0)) return r;
    }
    if (plain.quotedBreak) {
        const ShellRisk::Reading broken = ShellRisk::normalizeNoting(text, true, false);
        return ShellRisk::denyReason(broken.text, text, selfName, 0);
    }
    return std::nullopt;
}

// Lines split at line feeds, empty pieces dropped unless keepEmpty.
std::vector<std::string> lines(std::string_view text, bool keepEmpty) { return split(text, '\n', keepEmpty); }

}  // namespace

// --- The budget ------------------------------------------------------------------

std::int64_t NeverBudget::cost(std::string_view text) {
    // The fixed 16 gives even an empty text a price. A text of 100 bytes costs 116, or 928 if it
    // mentions osascript.
    const auto n = static_cast<std::int64_t>(text.size());
    std::int64_t cost = n + 16;
    if (n > 8 && text.find('o') != std::string_view::npos) {
        const std::string l = Text::lowercased(text);
        if (contains(l, "osascript") || contains(l, "tell app")) cost *= 8;
    }
    return cost;
}

NeverBudget* NeverBudget::current() { return boundBudget; }

// Remembering the previous pointer lets bindings nest. Only a pointer is held, so the budget must
// outlive the binding, and bindings must end in reverse order on the thread that made them.
NeverBudget::Binding::Binding(NeverBudget& budget) : previous_(boundBudget) { boundBudget = &budget; }

NeverBudget::Binding::~Binding() { boundBudget = previous_; }

// --- Text readers ------------------------------------------------------------------

std::vector<std::string> SafetyPolicy::commandLines(std::string_view text) {
    std::vector<std::string> out;
    for (std::string& line : lines(unifyLineBreaks(text), false)) {
        bool blank = true;
        for (char32_t c : Text::scalars(line))
            if (!isBlank(c)) {
                blank = false;
                break;
            }
        if (!blank) out.push_back(std::move(line));
    }
    return out;
}

// Offers a command split by a continuation both as one joined line and as its separate pieces.
// Joined lines come first, and a trimmed line already seen is not repeated, so text without
// continuations yields each distinct line once.
std::vector<std::string> SafetyPolicy::bothReadings(std::string_view text) {
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    auto add = [&](std::string_view whole) {
        for (const std::string& line : lines(whole, false)) {
            std::string t = Text::trimmed(line, Text::CharSet::whitespaces);
            if (t.empty() || seen.count(t)) continue;
            seen.insert(t);
            out.push_back(std::move(t));
        }
    };
    add(joinContinuations(text));
    add(text);
    return out;
}

// Where head would run straight into the first scalar of before, both spellings are returned: head
// "rm" with before "x" gives "rm" and "rm ". If whitespace or nothing follows, head alone is
// enough.
std::vector<std::string> SafetyPolicy::joinHeads(std::string_view head, std::string_view before) {
    if (head.empty()) return {std::string(head)};
    const auto headScalars = Text::scalars(head);
    // Four bytes hold any single UTF-8 scalar, and only the first one is looked at.
    const auto next = Text::scalars(before.substr(0, std::min<std::size_t>(before.size(), 4)));
    if (Text::isWhiteSpace(headScalars.back()) || next.empty() || Text::isWhiteSpace(next[0]) ||
        Text::isNewline(next[0]))
        return {std::string(head)};
    return {std::string(head), std::string(head) + " "};
}

bool SafetyPolicy::longerThanChecked(std::string_view text) {
    // Scalars never outnumber bytes, so a short byte length settles it without counting.
    if (text.size() <= kCheckedLength) return false;
    std::size_t count = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80 && ++count > kCheckedLength) return true;
    return false;
}

// Cuts after n scalars and never inside one. For "echo hello" and 7, keepCutWord gives "echo he";
// without it the broken word goes and "echo " remains. A single word longer than n then leaves an
// empty string.
std::string SafetyPolicy::scalarPrefix(std::string_view text, std::size_t n, bool keepCutWord) {
    std::size_t count = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (count == n) {
            cut = i;
            break;
        }
        ++count;
    }
    if (cut == text.size()) return std::string(text);
    std::string prefix(text.substr(0, cut));
    const auto after = Text::scalars(text.substr(cut, 4));
    if (keepCutWord || after.empty() || Text::isWhiteSpace(after[0])) return prefix;
    auto scalars = Text::scalars(prefix);
    while (!scalars.empty() && !Text::isWhiteSpace(scalars.back())) scalars.pop_back();
    return Text::fromScalars(scalars);
}

// True above 16384 scalars or from the 64th line break on, so 64 lines still pass. A CR followed
// by LF is one break but two scalars.
bool SafetyPolicy::tooLongToCheck(std::string_view text) {
    std::size_t count = 0;
    std::size_t breaks = 0;
    bool afterCR = false;
    for (char32_t c : Text::scalars(text)) {
        if (++count > kCheckedLength) return true;
        const bool crlf = afterCR && c == U'\n';
        afterCR = c == U'\r';
        if (crlf) continue;
        if ((c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029)
            if (++breaks > 63) return true;
    }
    return false;
}

// Returns the first control character found. Line breaks from 0x0A to 0x0D and 0x85 are let
// through, and a tab is reported only when the text runs and tabs are not allowed.
std::optional<char32_t> SafetyPolicy::terminalControl(std::string_view text, bool allowTab, bool runs) {
    for (char32_t c : Text::scalars(text)) {
        if (c == U'\t') {
            if (runs && !allowTab) return c;
            continue;
        }
        if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x84) || (c >= 0x86 && c <= 0x9F)) return c;
    }
    return std::nullopt;
}

// --- Checks ---------------------------------------------------------------------------

std::optional<std::string> SafetyPolicy::neverCheck(std::string_view text) const {
    const std::string self = Text::lowercased(assistantName);
    NeverBudget* budget = NeverBudget::current();
    if (!budget) return threeReadings(text, self);
    // Comes before the exhausted test, so answers already known stay available after the budget is
    // spent.
    if (auto it = budget->answers.find(text); it != budget->answers.end()) return it->second;
    if (budget->exhausted) return std::nullopt;
    budget->used += NeverBudget::cost(text);
    // The text that crosses the limit is neither read nor remembered. With a limit of 1000 and 900
    // used, a cost of 116 ends it, and exhausted then stays set even for shorter texts.
    if (budget->used > budget->limit) {
        budget->exhausted = true;
        return std::nullopt;
    }
    auto answer = threeReadings(text, self);
    budget->answers.emplace(std::string(text), answer);
    return answer;
}

// Reads text in full without charging it, unless it is over the checked length and anyLength is
// false. Then the heads are tried first, and the whole text only as far as the budget allows.
std::optional<std::string> SafetyPolicy::fullNeverCheck(std::string_view text, bool anyLength) const {
    const std::string self = Text::lowercased(assistantName);
    NeverBudget* budget = NeverBudget::current();
    if (!budget) return threeReadings(text, self);
    if (auto it = budget->answers.find(text); it != budget->answers.end()) return it->second;
    std::optional<std::string> answer;
    if (anyLength || !longerThanChecked(text)) {
        answer = threeReadings(text, self);
    } else {
        answer = headsNeverReason(text);
        if (!answer) {
            budget->incomplete = true;
            answer = neverCheck(text);
        }
    }
    // Assigns instead of emplacing because neverCheck may have stored an entry for the same text
    // already.
    budget->answers[std::string(text)] = answer;
    return answer;
}

std::optional<std::string> SafetyPolicy::headsNeverReason(std::string_view text) const {
    const std::string self = Text::lowercased(assistantName);
    // The cut may fall inside a word, and half a word can read differently from none, so both
    // forms are tried.
    for (bool keep : {false, true})
        if (auto r = threeReadings(scalarPrefix(text, kCheckedLength, keep), self)) return r;
    std::size_t offset = 0;
    std::size_t looked = 0;
    // Empty lines must be kept here, since offset is a running scalar position that counts each
    // line plus its line feed.
    for (const std::string& line : lines(text, true)) {
        std::size_t length = 0;
        for (unsigned char c : line)
            if ((c & 0xC0) != 0x80) ++length;
        const std::size_t end = offset + length;
        offset = end + 1;
        // A line ending within the first 16384 scalars was covered by the head above. One running
        // from 16000 to 17000 was not, and gets its own look.
        if (end <= kCheckedLength) continue;
        bool blank = true;
        for (char32_t c : Text::scalars(line))
            if (!Text::isWhiteSpace(c)) {
                blank = false;
                break;
            }
        if (blank) continue;
        if (++looked > kLongLines) return std::nullopt;
        for (bool keep : {false, true})
            if (auto r = threeReadings(scalarPrefix(line, kLineHead, keep), self)) return r;
    }
    return std::nullopt;
}

// Gives the same answer as fullNeverCheck with anyLength false.
std::optional<std::string> SafetyPolicy::memoLineCheck(std::string_view text) const {
    const std::string self = Text::lowercased(assistantName);
    NeverBudget* budget = NeverBudget::current();
    if (!budget) return threeReadings(text, self);
    if (auto it = budget->answers.find(text); it != budget->answers.end()) return it->second;
    std::optional<std::string> answer;
    if (longerThanChecked(text)) {
        answer = headsNeverReason(text);
        if (!answer) {
            budget->incomplete = true;
            answer = neverCheck(text);
        }
    } else {
        answer = threeReadings(text, self);
    }
    budget->answers[std::string(text)] = answer;
    return answer;
}

// Both calls pass anyLength, so nothing is cut and nothing is charged. The unjoined text is
// checked separately only when joining changed it.
std::optional<std::string> SafetyPolicy::cheapNeverReason(std::string_view text) const {
    const std::string unified = unifyLineBreaks(text);
    const std::string joined = joinContinuations(unified);
    if (auto r = fullNeverCheck(joined, true)) return r;
    if (joined != unified) return fullNeverCheck(unified, true);
    return std::nullopt;
}

// --- Verdicts and the value ------------------------------------------------------------

int SafetyPolicy::severity(const GateVerdict& verdict) {
    if (verdict.denyReason()) return 2;
    if (verdict.confirmRequest()) return 1;
    return 0;
}

// On a tie the first verdict wins. The result refers to one of the arguments, so it must not be
// kept after they are gone.
const SafetyPolicy::GateVerdict& SafetyPolicy::moreSevere(const GateVerdict& first, const GateVerdict& second) {
    return severity(second) > severity(first) ? second : first;
}

std::string rawValue(Autonomy value) {
    switch (value) {
        case Autonomy::careful:
            return "careful";
        case Autonomy::balanced:
            return "balanced";
        case Autonomy::autonomous:
            return "autonomous";
    }
    return {};
}

}  // namespace ToviReflex

namespace ToviCore {

// The match is exact, including case. It searches allCases through rawValue, so a new level must
// be added to both before its name can be read back.
template <>
std::optional<ToviReflex::Autonomy> fromRaw<ToviReflex::Autonomy>(std::string_view text) {
    for (ToviReflex::Autonomy a : allCases<ToviReflex::Autonomy>())
        if (rawValue(a) == text) return a;
    return std::nullopt;
}

template <>
const std::vector<ToviReflex::Autonomy>& allCases<ToviReflex::Autonomy>() {
    static const std::vector<ToviReflex::Autonomy> cases{ToviReflex::Autonomy::careful, ToviReflex::Autonomy::balanced,
                                                         ToviReflex::Autonomy::autonomous};
    return cases;
}

}  // namespace ToviCore
