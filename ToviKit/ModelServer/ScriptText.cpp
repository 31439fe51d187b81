#include "ToviKit/ModelServer/ScriptText.h"

#include <algorithm>
#include <string_view>

#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit::ScriptText {

namespace P = ToviPlatform;
namespace T = ToviPlatform::Text;

namespace {

constexpr std::size_t shortestValue = 4;
constexpr std::size_t shortestToken = 32;

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
bool isTokenChar(char c) {
    return isAsciiLetter(c) || isAsciiDigit(c) || c == '+' || c == '/' || c == '=' || c == '_' || c == '-';
}

// A run of token characters that reads as a key.
bool keyShaped(std::string_view run) {
    if (run.size() >= 20 && run.starts_with("rpa_")) return true;
    if (run.size() == 20 && run.starts_with("AKIA") &&
        std::all_of(run.begin(), run.end(), [](char c) { return isAsciiDigit(c) || (c >= 'A' && c <= 'Z'); }))
        return true;
    if (run.size() < shortestToken) return false;
    return std::any_of(run.begin(), run.end(), isAsciiLetter) && std::any_of(run.begin(), run.end(), isAsciiDigit);
}

// Every maximal run of token characters shaped like a key becomes the mark.
std::string cutTokens(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isTokenChar(text[i])) {
            out += text[i++];
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && isTokenChar(text[end])) ++end;
        const std::string_view run = text.substr(i, end - i);
        if (keyShaped(run))
            out += secretMark;
        else
            out += run;
        i = end;
    }
    return out;
}

bool trimsAtCut(char32_t scalar) {
    return T::inSet(scalar, T::CharSet::whitespacesAndNewlines) || T::isPunctuation(scalar);
}

// The text without white space and punctuation at either end.
std::string trimmedOfPunctuation(std::string_view text) {
    const auto scalars = T::scalars(text);
    std::size_t first = 0;
    std::size_t last = scalars.size();
    while (first < last && trimsAtCut(scalars[first])) ++first;
    while (last > first && trimsAtCut(scalars[last - 1])) --last;
    return T::fromScalars(std::vector<char32_t>(scalars.begin() + static_cast<std::ptrdiff_t>(first),
                                                scalars.begin() + static_cast<std::ptrdiff_t>(last)));
}

// The deletions work on scalars in one pass each, as the regular
// expressions in their comments would (with ICU's \s, \d and \b), in time
// linear in the text.
using Scalars = std::vector<char32_t>;

bool isSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
    return c == 0x2028 || c == 0x2029 || T::isSpaceSeparator(c);
}
bool isWord(char32_t c) {
    if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    return T::isLetter(c) || T::isMark(c) || T::isDecimalDigit(c) || c == 0x200C || c == 0x200D;
}
bool isDigit(char32_t c) { return c < 0x80 ? c >= '0' && c <= '9' : T::isDecimalDigit(c); }
bool isLowerHex(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Whether a word boundary lies before position i.
bool boundaryAt(const Scalars& text, std::size_t i) {
    const bool before = i > 0 && isWord(text[i - 1]);
    const bool after = i < text.size() && isWord(text[i]);
    return before != after;
}

// Copies `text` but for the spans `match` finds: it answers the end of a
// match starting at i, or i itself for none.
template <class Match>
Scalars deleting(const Scalars& text, Match match) {
    Scalars out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t end = match(text, i);
        if (end > i) {
            i = end;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

bool startsWith(const Scalars& text, std::size_t i, std::u32string_view part) {
    if (text[i] != part[0] || text.size() - i < part.size()) return false;
    for (std::size_t k = 1; k < part.size(); ++k)
        if (text[i + k] != part[k]) return false;
    return true;
}

// https?://\S+
std::size_t link(const Scalars& text, std::size_t i) {
    std::size_t end = startsWith(text, i, U"https://") ? i + 8 : startsWith(text, i, U"http://") ? i + 7 : i;
    if (end == i || end >= text.size() || isSpace(text[end])) return i;
    while (end < text.size() && !isSpace(text[end])) ++end;
    return end;
}

// \b<prefix>[0-9a-f]{6,}\b
std::size_t hexID(const Scalars& text, std::size_t i, std::u32string_view prefix) {
    if (!startsWith(text, i, prefix) || !boundaryAt(text, i)) return i;
    std::size_t end = i + prefix.size();
    while (end < text.size() && isLowerHex(text[end])) ++end;
    // A shorter run ends between two hex digits, never at a boundary.
    if (end - i - prefix.size() < 6 || !boundaryAt(text, end)) return i;
    return end;
}

// The end of the digits from i, at most `most` of them.
std::size_t digitRun(const Scalars& text, std::size_t i, std::size_t most) {
    std::size_t end = i;
    while (end < text.size() && end - i < most && isDigit(text[end])) ++end;
    return end;
}

// \b\d{1,3}(\.\d{1,3}){3}(/\d+)?\b
std::size_t address(const Scalars& text, std::size_t i) {
    if (!isDigit(text[i]) || !boundaryAt(text, i)) return i;
    std::size_t end = i;
    for (int octet = 0; octet < 4; ++octet) {
        if (octet > 0) {
            if (end >= text.size() || text[end] != '.') return i;
            ++end;
        }
        const std::size_t digits = digitRun(text, end, 3);
        if (digits == end) return i;
        // A fourth digit next: no shorter run is followed by "." or a boundary.
        if (digits < text.size() && isDigit(text[digits])) return i;
        end = digits;
    }
    if (end < text.size() && text[end] == '/') {
        std::size_t range = end + 1;
        while (range < text.size() && isDigit(text[range])) ++range;
        if (range > end + 1 && boundaryAt(text, range)) return range;
    }
    return boundaryAt(text, end) ? end : i;
}

// (~|/)[^\s"']*
std::size_t path(const Scalars& text, std::size_t i) {
    if (text[i] != '~' && text[i] != '/') return i;
    std::size_t end = i + 1;
    while (end < text.size() && !isSpace(text[end]) && text[end] != '"' && text[end] != '\'') ++end;
    return end;
}

// "\s*"
std::size_t emptyQuotes(const Scalars& text, std::size_t i) {
    if (text[i] != '"') return i;
    std::size_t end = i + 1;
    while (end < text.size() && isSpace(text[end])) ++end;
    return end < text.size() && text[end] == '"' ? end + 1 : i;
}

// \s{2,} as one space.
Scalars squeezed(const Scalars& text) {
    Scalars out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = i;
        while (end < text.size() && isSpace(text[end])) ++end;
        if (end - i >= 2) {
            out.push_back(' ');
            i = end;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// The length of the bytes without a character cut short at their end.
std::size_t completeLength(std::string_view bytes) {
    for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? bytes.size() - back : bytes.size();
    }
    return bytes.size();
}

}  // namespace

std::string cutSecrets(std::string_view text, const std::vector<std::string>& values) {
    std::string out(text);
    std::vector<std::string_view> longestFirst;
    for (const std::string& value : values)
        if (value.size() >= shortestValue) longestFirst.push_back(value);
    std::sort(longestFirst.begin(), longestFirst.end(),
              [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (std::string_view value : longestFirst) out = T::replacingAll(out, value, secretMark);
    return cutTokens(P::redactSecrets(out));
}

std::string clean(std::string_view text) {
    // The runner has cut the secrets it knows; what still looks like a key goes too.
    Scalars scalars = T::scalars(cutTokens(text));
    scalars = deleting(scalars, link);
    scalars = deleting(scalars, [](const Scalars& t, std::size_t i) { return hexID(t, i, U"i-"); });
    scalars = deleting(scalars, [](const Scalars& t, std::size_t i) { return hexID(t, i, U"sg-"); });
    scalars = deleting(scalars, address);
    scalars = deleting(scalars, path);
    scalars = deleting(scalars, emptyQuotes);
    const std::string out = T::trimmed(T::fromScalars(squeezed(scalars)), T::CharSet::whitespaces);
    if (T::byteOffsetOfCluster(out, maxShownCharacters) == out.size()) return out;
    std::string cut = T::prefix(out, maxShownCharacters - 1);
    if (const auto space = cut.rfind(' '); space != std::string::npos) cut.erase(space);
    return trimmedOfPunctuation(cut) + "\u2026";
}

void LineSplitter::emit(std::string_view bytes) {
    if (bytes.find_first_not_of(" \t") == std::string_view::npos) return;
    deliver_(T::sanitizeUTF8(bytes));
}

void LineSplitter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find_first_of("\r\n");
        std::string_view part = bytes.substr(0, end);
        while (pending_.size() + part.size() > maxLineBytes) {
            // A line longer than the cap goes out at the cap, where a
            // character ends; the rest begins the next line.
            const std::size_t room = maxLineBytes - pending_.size();
            pending_.append(part.substr(0, room));
            part.remove_prefix(room);
            const std::size_t cut = completeLength(pending_);
            emit(std::string_view(pending_).substr(0, cut));
            pending_.erase(0, cut);
        }
        if (end == std::string_view::npos) {
            pending_.append(part);
            return;
        }
        if (pending_.empty()) {
            emit(part);
        } else {
            pending_.append(part);
            emit(pending_);
            pending_.clear();
        }
        bytes.remove_prefix(end + 1);
    }
}

void LineSplitter::finish() {
    if (!pending_.empty()) emit(pending_);
    pending_.clear();
}

}  // namespace ToviKit::ScriptText
