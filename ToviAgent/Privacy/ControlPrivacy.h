#pragma once
// Texts on screen that must not be kept: offered as a control's name,
// recorded into a workflow step or saved as a workflow's name. E-mail and web
// addresses, digit runs, long tokens, credential words, card and account
// numbers, provider credentials, and anything over 1024 bytes. Beside them,
// the secrets a person states in a request and the card numbers a record
// keeps only the last four digits of.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ToviPlatform/Text/Regex.h"

namespace ToviAgent::ControlPrivacy {

inline constexpr std::size_t maxBytes = 1024;
// What stands in a record for a value kept out of it.
inline constexpr std::string_view hiddenMark = "\u2022\u2022\u2022\u2022";

// The eight-part pattern, case-insensitive, compiled once.
const ToviPlatform::Regex& pattern();
// Over maxBytes in UTF-8, or its compatibility composition holds a match of the
// pattern or of the stricter extras (bare host names, masked card numbers,
// more token prefixes and credential words): a superset of the pattern alone.
[[nodiscard]] bool isSensitive(std::string_view text);
// The compatibility-composed text with every sensitive value replaced by `mask`.
[[nodiscard]] std::string masked(std::string_view text, std::string_view mask);
// The secrets a person states in a request, in order: the value after
// "password", "passcode", "passphrase", "PIN" or "code" when "is", "was", a
// colon or "=" leads to it, or right after the word when it holds a digit
// ("PIN 4411"); a quoted value whole; trailing sentence marks left out.
[[nodiscard]] std::vector<std::string> statedSecrets(std::string_view text);
// The text with every stated secret replaced by `mask`.
[[nodiscard]] std::string withoutStatedSecrets(std::string_view text, std::string_view mask);
// The text with each card or account number (a run of 12 digits or more, in
// groups split by a dash or one or two spaces, not part of a word) shown as
// `mask`, a space and its last four digits: "•••• 4242".
[[nodiscard]] std::string withCardNumbersMasked(std::string_view text, std::string_view mask = hiddenMark);
// The value is not empty and equals the label, both compatibility-composed,
// trimmed of white space and compared without regard to case.
[[nodiscard]] bool repeatsValue(std::string_view label, std::string_view value);

}  // namespace ToviAgent::ControlPrivacy
