#pragma once
// How the model's closing text reads: a final answer, more work announced,
// a question whether to go on or to retry, or an answer with a closing offer.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace ToviAgent::FinalText {

struct Answer {
    bool operator==(const Answer&) const = default;
};
struct MoreLeft {
    bool operator==(const MoreLeft&) const = default;
};
struct AsksToGoOn {
    bool operator==(const AsksToGoOn&) const = default;
};
struct AsksToRetry {
    bool operator==(const AsksToRetry&) const = default;
};
// The text with its closing offer removed; it may be empty.
struct WithoutOffer {
    std::string text;
    bool operator==(const WithoutOffer&) const = default;
};

using Reading = std::variant<Answer, MoreLeft, AsksToGoOn, AsksToRetry, WithoutOffer>;

Reading read(std::string_view text, bool asked, const std::optional<std::string>& unstartedRequest);
[[nodiscard]] bool endsWithQuestion(std::string_view text);
std::vector<std::string> words(std::string_view text);
[[nodiscard]] std::vector<std::string> sentences(std::string_view text);
bool isItemLine(std::string_view line);
[[nodiscard]] bool isContinueQuestion(std::string_view question, std::string_view whole);
bool isRetryQuestion(std::string_view question, std::string_view whole);
[[nodiscard]] bool isOfferQuestion(std::string_view sentence);
bool isOffer(std::string_view sentence);
[[nodiscard]] bool announces(std::string_view sentence);

}  // namespace ToviAgent::FinalText
