/*
 * Pins the value types exchanged with a language model: the raw strings of the enums, the makers
 * and equality of messages and parts, error classification, constructor argument order and the
 * marker on unsent steers. The tests build values directly and compare them, with no client
 * involved. Several checks turn on an optional being absent as opposed to present, or on two
 * objects being one and the same and not merely alike.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ToviCore/Models/ActionStream.h"
#include "ToviCore/Models/LLMTypes.h"

using namespace ToviCore;

TEST(LLMTypesRaw, RolesEffortsAndKinds) {
    EXPECT_EQ(rawValue(LLMRole::user), "user");
    EXPECT_EQ(rawValue(LLMRole::assistant), "assistant");
    EXPECT_EQ(fromRaw<LLMRole>("assistant"), LLMRole::assistant);
    // Raw values match by exact case.
    EXPECT_FALSE(fromRaw<LLMRole>("User"));

    EXPECT_EQ(allCases<ReasoningEffort>(),
              (std::vector<ReasoningEffort>{ReasoningEffort::minimal, ReasoningEffort::low, ReasoningEffort::medium,
                                            ReasoningEffort::high}));
    const char* efforts[] = {"minimal", "low", "medium", "high"};
    for (std::size_t i = 0; i < 4; ++i) {
        // The index ties allCases to the order of the list above, so reordering the enum fails
        // here.
        EXPECT_EQ(rawValue(allCases<ReasoningEffort>()[i]), efforts[i]);
        // A round trip: each case is written to JSON and must decode to itself.
        EXPECT_EQ(decodeRaw<ReasoningEffort>(rawJson(allCases<ReasoningEffort>()[i]), "ReasoningEffort"),
                  allCases<ReasoningEffort>()[i]);
    }
    EXPECT_FALSE(fromRaw<ReasoningEffort>(""));
    EXPECT_FALSE(fromRaw<ReasoningEffort>("High"));
    // For unknown text fromRaw gives an empty result, while decodeRaw throws; JSON null throws as
    // well.
    EXPECT_THROW(decodeRaw<ReasoningEffort>(ToviPlatform::Json("max"), "ReasoningEffort"),
                 ToviPlatform::JsonDecodeError);
    EXPECT_THROW(decodeRaw<LLMRole>(ToviPlatform::Json(nullptr), "LLMRole"), ToviPlatform::JsonDecodeError);

    const char* kinds[] = {"notConfigured", "unauthorized", "rateLimited", "network",
                           "server",        "badReply",     "cancelled"};
    // Fatal, because the loop indexes both lists up to seven.
    ASSERT_EQ(allCases<LLMError::Kind>().size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(rawValue(allCases<LLMError::Kind>()[i]), kinds[i]);
        EXPECT_EQ(fromRaw<LLMError::Kind>(kinds[i]), allCases<LLMError::Kind>()[i]);
    }
}

TEST(LLMMessageMakers, UserAndAssistantParts) {
    auto empty = LLMMessage::user("");
    EXPECT_EQ(empty.role, LLMRole::user);
    ASSERT_EQ(empty.parts.size(), 1u);
    EXPECT_EQ(empty.parts[0], LLMPart::text(""));

    // The explicit length of 4 is needed because the third byte is zero; without it the string
    // would stop after two bytes and the test would not show that binary data survives.
    auto withPicture = LLMMessage::user("look", std::string("\xff\xd8\x00\xff", 4));
    ASSERT_EQ(withPicture.parts.size(), 2u);
    EXPECT_EQ(withPicture.parts[0], LLMPart::text("look"));
    ASSERT_TRUE(withPicture.parts[1].asImage());
    EXPECT_EQ(withPicture.parts[1].asImage()->jpeg, std::string("\xff\xd8\x00\xff", 4));

    auto reply = LLMMessage::assistant("ok");
    EXPECT_EQ(reply, (LLMMessage{LLMRole::assistant, {LLMPart::text("ok")}}));
}

TEST(LLMPartEquality, CaseAndPayloadMustMatch) {
    EXPECT_NE(LLMPart::text("a"), LLMPart::image("a"));
    EXPECT_EQ(LLMPart::toolCall("1", "computer", "{}"), LLMPart::toolCall("1", "computer", "{}"));
    // Arguments are compared as text, so one space makes a difference even though the JSON means
    // the same.
    EXPECT_NE(LLMPart::toolCall("1", "computer", "{}"), LLMPart::toolCall("1", "computer", "{ }"));
    // Leaving out the last argument is not the same as passing a string with nothing in it.
    EXPECT_NE(LLMPart::toolResult("1", "done"), LLMPart::toolResult("1", "done", std::string()));
    EXPECT_EQ(LLMPart::toolResult("1", "done", std::string("x")), LLMPart::toolResult("1", "done", std::string("x")));
}

TEST(ToolCallEquality, StreamComparesByIdentity) {
    ToolCall a{"c1", "computer", "{}", nullptr};
    ToolCall b{"c1", "computer", "{}", nullptr};
    EXPECT_EQ(a, b);
    a.stream = std::make_shared<ActionStream>();
    EXPECT_NE(a, b);
    // Two new streams with the same state still differ, because the pointer is compared and not
    // the contents.
    b.stream = std::make_shared<ActionStream>();
    EXPECT_NE(a, b);
    b.stream = a.stream;
    EXPECT_EQ(a, b);
    // Copying a call shares its stream, so the original and the copy read from the same queue.
    ToolCall copy = a;
    EXPECT_EQ(copy.stream.get(), a.stream.get());
    EXPECT_EQ(LLMEvent::toolCall(a), LLMEvent::toolCall(copy));
}

TEST(LLMErrorRules, TransienceAndCutOff) {
    using Kind = LLMError::Kind;
    for (auto kind : allCases<Kind>()) {
        // Only these three kinds count as transient; the other four must report false.
        const bool transient = kind == Kind::rateLimited || kind == Kind::network || kind == Kind::server;
        EXPECT_EQ(LLMError(kind, "x").isTransient(), transient) << rawValue(kind);
    }
    const auto cut = LLMError::cutOff();
    EXPECT_EQ(cut.kind, Kind::badReply);
    EXPECT_EQ(cut.message, "The model ran out of room before answering. Try again, or raise its output limit.");
    EXPECT_EQ(std::string(cut.what()), cut.message);
    EXPECT_FALSE(cut.status);
    EXPECT_TRUE(cut.isCutOff());
    EXPECT_FALSE(cut.isTransient());
    // A cut-off is recognised by three things together. This line and the next two each change one
    // of them: a status is present, the message differs, or the kind is server.
    EXPECT_FALSE(LLMError(Kind::badReply, cut.message, 200).isCutOff());
    EXPECT_FALSE(LLMError(Kind::badReply, "The reply was not JSON.").isCutOff());
    EXPECT_FALSE(LLMError(Kind::server, cut.message).isCutOff());

    EXPECT_EQ(LLMError(Kind::server, "a", 500), LLMError(Kind::server, "a", 500));
    EXPECT_NE(LLMError(Kind::server, "a", 500), LLMError(Kind::server, "a"));
    // Catching through std::exception shows that the message can be read by code that does not
    // know LLMError.
    try {
        throw LLMError(Kind::unauthorized, "The key was refused.", 401);
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "The key was refused.");
    }
}

TEST(LLMConstructors, AnswerSchemaStartsAbsent) {
    // The constructor takes no answerSchema, so a caller sets that field afterwards, as done
    // below.
    LLMRequest request("sys", {LLMMessage::user("hi")}, {{"computer", "acts", "{}"}}, 4096, ReasoningEffort::low,
                       CompactReply{"s", "{}", "computer"}, true);
    EXPECT_FALSE(request.answerSchema);
    EXPECT_EQ(request.maxOutputTokens, 4096);
    EXPECT_EQ(request.effort, ReasoningEffort::low);
    EXPECT_TRUE(request.thinking);
    ASSERT_TRUE(request.compact);
    EXPECT_EQ(request.compact->toolName, "computer");

    // Several arguments are plain numbers, so a swapped pair could still compile. The distinct
    // values show that 3 lands in keepImages and 8192 in thinkingMaxOutputTokens.
    SessionConfig config("sys", {}, ReasoningEffort::high, 2048, 3, std::nullopt, 8192);
    EXPECT_FALSE(config.answerSchema);
    EXPECT_EQ(config.keepImages, 3);
    EXPECT_EQ(config.thinkingMaxOutputTokens, 8192);

    auto other = request;
    // Equality takes in the schema: setting it alone makes the copy differ.
    other.answerSchema = "{}";
    EXPECT_NE(other, request);
}

TEST(UnsentSteerMarker, ReadStripsOnlyTheLastPart) {
    const auto& marker = UnsentSteer::unconfirmed();
    ASSERT_TRUE(marker.asText());
    EXPECT_EQ(marker.asText()->text, "\xe2\x81\xa3tovi:steer-unconfirmed\xe2\x81\xa3");
    // Counted in bytes: 3 for the leading character, 22 for the plain text and 3 for the trailing
    // character.
    EXPECT_EQ(marker.asText()->text.size(), 28u);

    // The result pairs the remaining parts with a flag that tells whether the marker was found.
    EXPECT_EQ(UnsentSteer::read({}), (UnsentSteer::Read{{}, false}));
    EXPECT_EQ(UnsentSteer::read({marker}), (UnsentSteer::Read{{}, true}));
    EXPECT_EQ(UnsentSteer::read({LLMPart::text("stop"), marker}), (UnsentSteer::Read{{LLMPart::text("stop")}, true}));
    const std::vector<LLMPart> markerFirst{marker, LLMPart::text("stop")};
    // A marker anywhere but at the end is ordinary content: the list comes back whole and the flag
    // is false.
    EXPECT_EQ(UnsentSteer::read(markerFirst), (UnsentSteer::Read{markerFirst, false}));
    // Same string in another case of part is no marker.
    const std::vector<LLMPart> asImage{LLMPart::image(marker.asText()->text)};
    EXPECT_EQ(UnsentSteer::read(asImage), (UnsentSteer::Read{asImage, false}));
}
