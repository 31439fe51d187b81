#include "ToviAgent/Privacy/ControlPrivacy.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviAgent::ControlPrivacy {
namespace Text = ToviPlatform::Text;

const ToviPlatform::Regex& pattern() {
    static const ToviPlatform::Regex regex(
        // e-mail addresses
        R"([\p{L}\p{N}._%+-]+@[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)+)"
        // web addresses, with a scheme or www., or a bare host with a common top-level label
        R"(|\b(?:https?|ftp)://\S+|\bwww\.\S+)"
        R"(|\b[\p{L}\p{N}-]+(?:\.[\p{L}\p{N}-]+)*\.(?:com|org|net|io|ai|dev|app|co|edu|gov|me|info|biz)\b(?:/\S*)?)"
        // six or more digits in a row
        R"(|\p{Nd}{6,})"
        // long unbroken tokens
        R"(|[\p{L}\p{N}_-]{26,})"
        // secrets named as such
        R"(|\b(?:passwords?|passcodes?|passwd|passphrase|one[- ]?time (?:code|password|passcode)|otp|2fa code|verification code|pin|pin code|secret key|private key|api key|access key|security code|cvv|cvc)\b)"
        // card, account and similar numbers ending in four digits
        R"(|\b(?:card|account|acct|visa|mastercard|amex|iban|routing|ssn|debit|credit)\b[^\n]{0,24}?\p{Nd}{4}\b)"
        // (the mask taken possessively: it holds no digit, so giving part of
        // it back never helps, and trying every split of a long one would
        // take exponential time)
        R"(|(?:[•*xX]{2,}+[ -]?+)++\p{Nd}{4}\b|\bending (?:in )?\p{Nd}{4}\b)"
        // common access-token prefixes
        R"(|\b(?:sk-|sk_live_|sk_test_|pk_live_|rk_live_|ghp_|gho_|ghs_|ghu_|github_pat_|glpat-|xox[abprs]-|AKIA|ASIA|AIza|ya29\.|eyJ)[\p{L}\p{N}_.-]{6,})",
        ToviPlatform::RegexOptions{.caseInsensitive = true});
    return regex;
}

bool isPrivate(std::string_view text) { return pattern().matches(Text::nfkc(text)); }

bool repeatsValue(std::string_view label, std::string_view value) {
    if (value.empty()) return false;
    std::string v = Text::trimmed(Text::nfkc(value));
    std::string l = Text::trimmed(Text::nfkc(label));
    return Text::equalFolded(l, v, Text::FoldOptions{.caseInsensitive = true});
}

}  // namespace ToviAgent::ControlPrivacy
