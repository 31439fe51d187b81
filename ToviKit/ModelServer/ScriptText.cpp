#include "ToviKit/ModelServer/ScriptText.h"

#include <algorithm>

#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Regex.h"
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

struct Deletions {
    P::Regex links{R"(https?://\S+)"};
    P::Regex machines{R"(\bi-[0-9a-f]{6,}\b)"};
    P::Regex groups{R"(\bsg-[0-9a-f]{6,}\b)"};
    P::Regex addresses{R"(\b\d{1,3}(\.\d{1,3}){3}(/\d+)?\b)"};
    P::Regex paths{R"((~|/)[^\s"']*)"};
    P::Regex emptyQuotes{R"("\s*")"};
    P::Regex spaces{R"(\s{2,})"};
};

const Deletions& deletions() {
    static const Deletions compiled;
    return compiled;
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
    const Deletions& d = deletions();
    std::string out = cutSecrets(text);
    for (const P::Regex* deletion : {&d.links, &d.machines, &d.groups, &d.addresses, &d.paths, &d.emptyQuotes})
        out = deletion->replace(out, "");
    out = T::trimmed(d.spaces.replace(out, " "), T::CharSet::whitespaces);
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
