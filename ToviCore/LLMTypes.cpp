/*
 * Gives the enums of model conversations their text forms, and builds the messages, errors and
 * marker that go with them. One table per enum feeds the value-to-word, word-to-value and
 * list-of-cases functions, so the three cannot disagree. The cut-off error and the steering marker
 * are each recognised by comparison with the constant they were built from.
 */
#include "ToviCore/LLMTypes.h"

namespace ToviCore {

namespace {

using RawTable::Table;

// The row count is part of the type, so a new enumerator needs both a row and a higher count, here
// and in the tables below.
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

// Shared by cutOff and isCutOff: the sentence is also the mark by which such an error is known, so
// both must use this constant.
constexpr const char* cutOffSentence =
    "The model ran out of room before answering. Try again, or raise its output limit.";

}  // namespace

std::string rawValue(LLMRole value) { return RawTable::word(roles, value); }
template <>
std::optional<LLMRole> fromRaw<LLMRole>(std::string_view text) {
    return RawTable::find(roles, text);
}
template <>
const std::vector<LLMRole>& allCases<LLMRole>() {
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid.
    static const std::vector<LLMRole> all = RawTable::cases(roles);
    return all;
}

std::string rawValue(ReasoningEffort value) { return RawTable::word(efforts, value); }
template <>
std::optional<ReasoningEffort> fromRaw<ReasoningEffort>(std::string_view text) {
    return RawTable::find(efforts, text);
}
template <>
const std::vector<ReasoningEffort>& allCases<ReasoningEffort>() {
    static const std::vector<ReasoningEffort> all = RawTable::cases(efforts);
    return all;
}

std::string rawValue(LLMError::Kind value) { return RawTable::word(errorKinds, value); }
template <>
std::optional<LLMError::Kind> fromRaw<LLMError::Kind>(std::string_view text) {
    return RawTable::find(errorKinds, text);
}
template <>
const std::vector<LLMError::Kind>& allCases<LLMError::Kind>() {
    static const std::vector<LLMError::Kind> all = RawTable::cases(errorKinds);
    return all;
}

LLMMessage LLMMessage::user(std::string text, std::optional<std::string> jpeg) {
    LLMMessage message{LLMRole::user, {LLMPart::text(std::move(text))}};
    // Presence decides, not length: a picture given as an empty string still adds an image part.
    if (jpeg) message.parts.push_back(LLMPart::image(std::move(*jpeg)));
    return message;
}

LLMMessage LLMMessage::assistant(std::string text) {
    return LLMMessage{LLMRole::assistant, {LLMPart::text(std::move(text))}};
}

// A cut-off reply has kind badReply and so does not count as transient.
bool LLMError::isTransient() const {
    return kind == Kind::rateLimited || kind == Kind::network || kind == Kind::server;
}

LLMError LLMError::cutOff() { return LLMError(Kind::badReply, cutOffSentence); }

// An error with the same kind and sentence but an HTTP status is not a cut-off; retryAfter plays
// no part.
bool LLMError::isCutOff() const { return kind == Kind::badReply && message == cutOffSentence && !status; }

namespace UnsentSteer {

const LLMPart& unconfirmed() {
    static const LLMPart marker = LLMPart::text("\u2063tovi:steer-unconfirmed\u2063");
    return marker;
}

Read read(std::vector<LLMPart> parts) {
    // The empty check must come first, as back() on an empty vector is undefined. The whole part
    // has to equal the marker, so text that merely contains it stays. Parts {a, marker} give {a}
    // and true; {marker, a} come back unchanged with false.
    if (!parts.empty() && parts.back() == unconfirmed()) {
        parts.pop_back();
        return Read{std::move(parts), true};
    }
    return Read{std::move(parts), false};
}

}  // namespace UnsentSteer

}  // namespace ToviCore
