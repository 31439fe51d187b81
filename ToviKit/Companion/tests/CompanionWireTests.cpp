#include <gtest/gtest.h>

#include <string>

#include "ToviKit/Companion/CompanionWire.h"

namespace ToviKit {
namespace {

using CompanionWire::Message;

TEST(CompanionWire, ReadsOnlyObjectsOfStrings) {
    const struct {
        const char* line;
        std::optional<Message> read;
    } cases[] = {
        {R"({"type":"prompt","text":"open mail"})", Message{{"type", "prompt"}, {"text", "open mail"}}},
        {R"({"text":"no type"})", Message{{"text", "no type"}}},
        {R"({})", Message{}},
        {R"({"type":"prompt","text":"hi","n":1})", std::nullopt},
        {R"({"type":"stop","x":null})", std::nullopt},
        {R"({"type":"stop","x":true})", std::nullopt},
        {R"({"type":"stop","x":{"y":"z"}})", std::nullopt},
        {R"({"type":"stop","x":["y"]})", std::nullopt},
        {R"(["type","stop"])", std::nullopt},
        {R"("stop")", std::nullopt},
        {R"({"type":"stop"} trailing)", std::nullopt},
        {"{\"type\":\"st\xffop\"}", std::nullopt},
        {"", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CompanionWire::decode(c.line), c.read);
    }
}

TEST(CompanionWire, WritesOneCompactLineThatReadsBack) {
    const Message state{
        {"type", "state"}, {"status", "Working \u00B7 in Mail"}, {"text", "Send it?\n\"quoted\""}, {"id", ""}};
    const std::string line = CompanionWire::encode(state);
    ASSERT_EQ(line.back(), '\n');
    EXPECT_EQ(line.find('\n'), line.size() - 1) << "one line, the text's line feed escaped";
    EXPECT_EQ(CompanionWire::decode(line.substr(0, line.size() - 1)), state);
    EXPECT_EQ(CompanionWire::encode({{"type", "halt"}}), "{\"type\":\"halt\"}\n");
}

TEST(CompanionWire, OpensOnlyTheLoopbackDashboard) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {
        {"http://127.0.0.1:4321/tovi/#desk.abc", true},
        {"http://127.0.0.1:4321/tovi#desk.abc", true},
        {"http://127.0.0.1/tovi#desk.", true},
        {"http://127.0.0.1:4321/tovi/?x=1#desk.abc", true},
        {"http://localhost:4321/tovi/#desk.abc", false},
        {"https://127.0.0.1:4321/tovi/#desk.abc", false},
        {"http://127.0.0.1:4321/tovi/more#desk.abc", false},
        {"http://127.0.0.1:4321/tovi/", false},
        {"http://127.0.0.1:4321/tovi/#abc", false},
        {"http://127.0.0.1.evil/tovi#desk.", false},
        {"http://x@127.0.0.1/tovi#desk.", false},
        {"http://127.0.0.1@evil.example/tovi#desk.", false},
        {"HTTP://127.0.0.1/tovi#desk.", false},
        {"http://127.0.0.1/tovi/../x#desk.", false},
        {"http://127.0.0.1/TOVI#desk.", false},
        {"http://127.0.0.1:99999/tovi#desk.", false},
        {"http://127.0.0.1:0/tovi#desk.", false},
        {"http://127.0.0.1:12a/tovi#desk.", false},
        {"http://127.0.0.1/tovi #desk.", false},
        {"http://127.0.0.1/tovi#desk.\n", false},
        {"http://127.0.0.1#desk.", false},
        {"javascript:alert(1)//127.0.0.1/tovi#desk.", false},
        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(CompanionWire::isDashboard(c.url), c.opens);
    }
}

}  // namespace
}  // namespace ToviKit
