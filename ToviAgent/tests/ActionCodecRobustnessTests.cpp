// Payloads of any shape, real or broken, give results and never a crash.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ToviAgent/tests/ActionCodecSanity.h"
#include "ToviAgent/tests/ActionCodecTests.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;

namespace {

const std::string kNotJSON =
    R"(The arguments are not valid JSON. Pass one JSON object: {"actions":[{"do":"key","keys":"cmd+l"},{"do":"type","text":"https://example.com","submit":true}]}.)";

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void expectSane(const std::string& text, const Observation* o) {
    for (const auto& tool : {std::optional<std::string>{}, std::optional<std::string>{"computer"},
                             std::optional<std::string>{"click"}}) {
        const auto results = ActionCodec::parseNoted(text, tool, o);
        const auto problem = CodecSanity::problem(results, o);
        EXPECT_FALSE(problem) << *problem;
        EXPECT_EQ(results, ActionCodec::parseNoted(text, tool, o)) << "reading is not repeatable";
    }
}

std::string nested(const std::string& open, const std::string& inner, const std::string& close, int depth) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += open;
    out += inner;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

}  // namespace

TEST(ActionCodecRobustness, EveryCorpusPayloadReadsSanely) {
    const std::filesystem::path dir = std::filesystem::path(TOVI_TEST_DATA) / "tool-calls";
    const Observation o = look();
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = readFile(entry.path());
        expectSane(text, &o);
        expectSane(text, nullptr);
        ++seen;
    }
    EXPECT_GT(seen, 0u) << "no corpus under " << dir;
}

TEST(ActionCodecRobustness, BadInputGivesIssues) {
    const std::string mb(1 << 20, 'k');
    runCases({
        {nested("[", "", "]", 600), kNotJSON},
        {nested("{\"a\":", "1", "}", 600), kNotJSON},
        // Bytes that are no UTF-8 never reach an action as they are.
        {"{\"do\":\"type\",\"text\":\"\xff\xfe\"}", Action::Type{"\uFFFD\uFFFD"}},
        {"{\"do\":\"type\",\"text\":\"\\ud800\"}", kNotJSON},
        {std::string("{\"do\":\"click\",\"id\":3}\0", 22), kNotJSON},
        {"{\"do\":\"click\",\"id\":NaN}", kNotJSON},
        {R"({"do":"click","x":"NaN","y":"1"})", "Action 1 (click): x and y must be numbers (screenshot pixels)."},
        {R"({"do":"click","x":1e400,"y":1})", kNotJSON},
        {R"({"do":"click","x":1e308,"y":1})",
         "Action 1 (click): x,y (1e+308, 1.0) is off every screen. Use screenshot pixels."},
        {R"({"do":"click","id":-0.0})", Action::Click{Target::element(0)}},
        {R"({"do":"wait","ms":1e308})", Action::Wait{1'000'000'000}},
        {R"({"do":"key","keys":"a","times":1e300})", "Action 1 (key): times must be at most 100; got 1000000000."},
        {R"({"do":"scroll","dy":-1e300})", Action::Scroll{std::nullopt, 0, -25'000'000}},
        {R"({"do":"record","seconds":"inf"})",
         R"(Action 1 (record): needs "seconds" (1 to 60), e.g. {"do":"record","seconds":3}; add "id" or left, top, width and height for part of the screen.)"},
        {R"({"do":"system","verb":"mute","value":1e300})", R"(Action 1 (system): "value" 1e+300 is out of range.)"},
        {R"({"do":"type","text":")" + mb + "\"}", Action::Type{mb}},
        {R"({"do":")" + mb + "\"}",
         "Action 1: unknown \"do\" value \"" + std::string(39, 'k') +
             "…\". Valid values: click, hover, type, key, scroll, drag, stroke, hold, set_value, menu, open, app, window, "
             "switch_window, system, read, shell, applescript, wait, say, ask, remember, camera, capture, record, rule, "
             "write, done. Example: {\"do\":\"click\",\"id\":12}."},
    });
    // A key list of a megabyte of words is quoted back cut short.
    auto words = ActionCodec::parse(R"({"do":"key","keys":")" + std::string(1 << 20, 'a') + " b\"}");
    ASSERT_EQ(words.size(), 1u);
    ASSERT_TRUE(issueOf(words[0]));
    EXPECT_LT(issueOf(words[0])->message.size(), 1000u);
    // JSON text nested inside strings deeper than the reader unwraps.
    std::string deep = R"({"do":"click","id":1})";
    for (int i = 0; i < 12; ++i) deep = ToviPlatform::Json{{"actions", deep}}.dump();
    expectSane(deep, nullptr);
    // Objects nested as deep as the JSON reader allows, under a target key.
    expectSane(R"({"do":"click","id":)" + nested("{\"id\":", "1", "}", 500) + "}", nullptr);
    expectSane(R"({"do":"stroke","points":[)" + nested("[", "1", "]", 500) + ",{\"x\":1,\"y\":1}]}", nullptr);
    // No cap on the batch length here.
    std::string many = "[";
    for (int i = 0; i < 5000; ++i) many += std::string(i ? "," : "") + R"({"do":"click","id":)" + std::to_string(i) + "}";
    many += "]";
    EXPECT_EQ(ActionCodec::parse(many).size(), 5000u);
}
