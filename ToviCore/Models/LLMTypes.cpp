/*
 * Holds the text tables for the conversation enums, along with the message builders and the tests
 * on errors and message parts. Each table is the one source for its enum's words. Cut-off errors
 * and steering markers carry no flag of their own: they are known by comparing equal to what
 * cutOff and unconfirmed produce.
 */
#include "ToviCore/Models/LLMTypes.h"

namespace ToviCore {

namespace {

using RawTable::Table;

constexpr Table<LLMRole, 2> roles{{
    {LLMRole::user, "user"},
    {LLMRole::assistant, "assistant"},
}};

constexpr Table<ReasoningEffort, 4> efforts{{
    {ReasoningEffort::minimal, "minimal"},
    {ReasoningEffort::low, "low"},
    {ReasoningEffort::medium, "medium"},
    {ReasoningEffort::high, "high"},
}};

constexpr Table<LLMError::Kind, 7> errorKinds{{
    {LLMError::Kind::notConfigured, "notConfigured"},
    {LLMError::Kind::unauthorized, "unauthorized"},
    {LLMError::Kind::rateLimited, "rateLimited"},
    {LLMError::Kind::network, "network"},
    {LLMError::Kind::server, "server"},
    {LLMError::Kind::badReply, "badReply"},
    {LLMError::Kind::cancelled, "cancelled"},
}};

// Changing this wording changes both the error made and the one recognised, because isCutOff
// compares against it.
constexpr const char* cutOffSentence =
    "The model ran out of room before answering. Try again, or raise its output limit.";

}  // namespace

// Each enum must be paired with its own table, as these lines serve the raw-value functions the
// header declares.
TOVI_RAW_CASES(LLMRole, roles)
TOVI_RAW_CASES(ReasoningEffort, efforts)
TOVI_RAW_CASES(LLMError::Kind, errorKinds)

std::string threeLevelWord(ReasoningEffort value) {
    // Only minimal is mapped, giving "low"; high, for example, stays "high".
    return rawValue(value == ReasoningEffort::minimal ? ReasoningEffort::low : value);
}

LLMMessage LLMMessage::user(std::string text, std::optional<std::string> jpeg) {
    LLMMessage message{LLMRole::user, {LLMPart::text(std::move(text))}};
    // An empty picture string still counts as a picture here; only an absent one is left out.
    if (jpeg) message.parts.push_back(LLMPart::image(std::move(*jpeg)));
    return message;
}

LLMMessage LLMMessage::assistant(std::string text) {
    return LLMMessage{LLMRole::assistant, {LLMPart::text(std::move(text))}};
}

bool LLMError::isTransient() const {
    return kind == Kind::rateLimited || kind == Kind::network || kind == Kind::server;
}

LLMError LLMError::cutOff() { return LLMError(Kind::badReply, cutOffSentence); }

// The status must be absent as well, so a server failure that happens to carry this sentence is
// not taken for a cut-off.
bool LLMError::isCutOff() const { return kind == Kind::badReply && message == cutOffSentence && !status; }

namespace UnsentSteer {

const LLMPart& unconfirmed() {
    static const LLMPart marker = LLMPart::text("\u2063tovi:steer-unconfirmed\u2063");
    return marker;
}

Read read(std::vector<LLMPart> parts) {
    // Only one marker is removed, and only from the end: {a, marker, marker} leaves {a, marker}
    // with true.
    if (!parts.empty() && parts.back() == unconfirmed()) {
        parts.pop_back();
        return Read{std::move(parts), true};
    }
    return Read{std::move(parts), false};
}

}  // namespace UnsentSteer

}  // namespace ToviCore
