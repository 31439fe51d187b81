#include "ToviAgent/Privacy/ControlPrivacy.h"

#include <algorithm>
#include <span>
#include <vector>

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ControlPrivacy {
namespace Text = ToviPlatform::Text;

namespace {

constexpr ToviPlatform::RegexOptions caseless{.caseInsensitive = true};

// The eight parts, one alternative each.
constexpr std::string_view eightParts[] = {
    R"(@)",
    R"(://)",
    R"(\bwww\.)",
    R"((?:\d[\s.-]*){6})",
    R"([a-z0-9_-]{26,})",
    R"(\b(?:otp|password|passcode|passphrase|bearer|secret|token|pin|cvv|cvc|(?:private|api)[ _-]?key)"
    R"(|(?:verification|security|login|sign[ -]?in|one[ -]?time|recovery|access)[ _-]?(?:code|phrase|key|number))"
    R"(|seed phrase)\b)",
    R"(\b(?:card|account|ending|iban|code|ssn)\b.{0,24}\d{4})",
    // OpenAI keys, GitHub and Slack tokens, the opening of a JSON Web Token
    R"(\b(?:sk-|gh[pousr]_|xox[abprs]-|eyJ[a-z0-9_-]{8,}\.))",
};

// The stricter extras kept beside the pattern: whole addresses (so a mask
// covers all of one), bare hosts, plural and other credential words, masked
// card numbers and more token prefixes. Runs that could start a value are
// tried from their first character only: the same texts match, and a long
// run is read once rather than once a character.
constexpr std::string_view extraParts[] = {
    R"((?<![\p{L}\p{N}._%+-])[\p{L}\p{N}._%+-]+@[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)+)",
    R"(\b(?:https?|ftp)://\S+|\bwww\.\S+)",
    R"(\b[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)*\.(?:com|org|net|io|ai|dev|app|co|edu|gov|me|info|biz)\b(?:/\S*)?)",
    R"(\p{Nd}{6,})",
    R"((?<![\p{L}\p{N}_-])[\p{L}\p{N}_-]{26,})",
    R"(\b(?:passwords?|passcodes?|passwd|passphrase|one[- ]?time (?:code|password|passcode)|otp|2fa code)"
    R"(|verification code|pin|pin code|secret key|private key|api key|access key|security code|cvv|cvc)\b)",
    R"(\b(?:card|account|acct|visa|mastercard|amex|iban|routing|ssn|debit|credit)\b[^\n]{0,24}?\p{Nd}{4}\b)",
    // (the mask taken possessively: it holds no digit, so giving part of
    // it back never helps, and trying every split of a long one would
    // take exponential time)
    R"((?<![•*xX])(?:[•*xX]{2,}+[ -]?+)++\p{Nd}{4}\b|\bending (?:in )?\p{Nd}{4}\b)",
    R"(\b(?:sk-|sk_live_|sk_test_|pk_live_|rk_live_|ghp_|gho_|ghs_|ghu_|github_pat_|glpat-|xox[abprs]-|AKIA|ASIA)"
    R"(|AIza|ya29\.|eyJ)[\p{L}\p{N}_.-]{6,})",
};

std::string alternation(std::span<const std::string_view> parts) {
    std::string out;
    for (const auto part : parts) out += (out.empty() ? "" : "|") + std::string(part);
    return out;
}

// Every part of both, each compiled alone: a pattern of one part skips the
// text to the characters it can begin with, which an alternation of all of
// them cannot.
const std::vector<ToviPlatform::Regex>& partsApart() {
    static const std::vector<ToviPlatform::Regex> parts = [] {
        std::vector<ToviPlatform::Regex> out;
        for (const auto part : extraParts) out.emplace_back(part, caseless);
        for (const auto part : eightParts) out.emplace_back(part, caseless);
        return out;
    }();
    return parts;
}

// Both in one, the extras first, so that a match starting at the same place covers the whole value.
const ToviPlatform::Regex& superset() {
    static const ToviPlatform::Regex regex(alternation(extraParts) + "|" + alternation(eightParts), caseless);
    return regex;
}

}  // namespace

const ToviPlatform::Regex& pattern() {
    static const ToviPlatform::Regex regex(alternation(eightParts), caseless);
    return regex;
}

bool isSensitive(std::string_view text) {
    if (text.size() > maxBytes) return true;
    const std::string composed = Text::nfkc(text);
    const auto& parts = partsApart();
    return std::any_of(parts.begin(), parts.end(), [&](const auto& part) { return part.matches(composed); });
}

std::string masked(std::string_view text, std::string_view mask) {
    std::string composed = Text::nfkc(text);
    const auto matches = superset().allMatches(composed);
    if (matches.empty()) return composed;
    std::string out;
    std::size_t at = 0;
    for (const auto& m : matches) {
        const auto r = m.range();
        if (r.location < at) continue;
        out.append(composed, at, r.location - at);
        out += mask;
        at = r.end();
    }
    out.append(composed, at);
    return out;
}

namespace {

// A stated secret: its word, what leads to the value, then the value
// (groups 1 to 3 when quoted, 4 when not).
const ToviPlatform::Regex& statedSecret() {
    static const ToviPlatform::Regex regex(
        R"(\b(?:passwords?|passcodes?|passphrase|passwd|pin(?: code)?|code)\b)"
        R"((?:\s+(?:is|was)\s+|\s*[:=]\s*|\s+(?=[^\s]*\p{Nd}))(?:is\s+)?)"
        R"re((?:"([^"]+)"|'([^']+)'|\x{201C}([^\x{201D}]+)\x{201D}|([^\s,;"\x{201C}\x{201D}]+)))re",
        caseless);
    return regex;
}

// The value's byte range in `text`, trailing sentence marks left out of an unquoted one.
std::optional<ToviPlatform::ByteRange> secretRange(const ToviPlatform::RegexMatch& m, std::string_view text) {
    for (std::size_t group = 1; group <= 3; ++group)
        if (m.groups[group]) return m.groups[group];
    if (!m.groups[4]) return std::nullopt;
    ToviPlatform::ByteRange r = *m.groups[4];
    while (r.length > 0 && std::string_view(".!?)").find(text[r.end() - 1]) != std::string_view::npos) --r.length;
    if (r.length == 0) return std::nullopt;
    return r;
}

}  // namespace

std::vector<std::string> statedSecrets(std::string_view text) {
    std::vector<std::string> out;
    for (const auto& m : statedSecret().allMatches(text))
        if (const auto r = secretRange(m, text)) out.emplace_back(text.substr(r->location, r->length));
    return out;
}

std::string withoutStatedSecrets(std::string_view text, std::string_view mask) {
    std::string out;
    std::size_t at = 0;
    for (const auto& m : statedSecret().allMatches(text)) {
        const auto r = secretRange(m, text);
        if (!r || r->location < at) continue;
        out.append(text.substr(at, r->location - at));
        out += mask;
        at = r->end();
    }
    out.append(text.substr(at));
    return out;
}

namespace {

// A run of this many digits or more, in groups split by a dash or one or two
// spaces, reads as a card or account number.
constexpr std::size_t fewestCardDigits = 12;
constexpr std::size_t longestSplit = 2;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordByte(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::string withCardNumbersMasked(std::string_view text, std::string_view mask) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        if (!isDigit(text[at]) || (at > 0 && isWordByte(text[at - 1]))) {
            out += text[at++];
            continue;
        }
        // The longest run of digit groups from here, read once.
        std::string digits;
        std::size_t end = at;
        while (end < text.size()) {
            while (end < text.size() && isDigit(text[end])) digits += text[end++];
            std::size_t split = end;
            if (split < text.size() && text[split] == '-')
                ++split;
            else
                while (split < text.size() && split - end < longestSplit && text[split] == ' ') ++split;
            if (split == end || split == text.size() || !isDigit(text[split])) break;
            end = split;
        }
        const bool card = digits.size() >= fewestCardDigits && (end == text.size() || !isWordByte(text[end]));
        if (card)
            out.append(mask).append(" ").append(digits.substr(digits.size() - 4));
        else
            out.append(text.substr(at, end - at));
        at = end;
    }
    return out;
}

bool repeatsValue(std::string_view label, std::string_view value) {
    if (value.empty()) return false;
    std::string v = Text::trimmed(Text::nfkc(value));
    std::string l = Text::trimmed(Text::nfkc(label));
    return Text::equalFolded(l, v, Text::FoldOptions{.caseInsensitive = true});
}

}  // namespace ToviAgent::ControlPrivacy
