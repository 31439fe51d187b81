// Demo guidance topics chosen from a request's words and the front app.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviAgent/Prompt/tests/GoldenFile.h"
#include "ToviAgent/Prompt/DemoGuidance.h"
#include "ToviAgent/Prompt/SystemPrompt.h"

namespace ToviAgent {
namespace {

using namespace Prompt::DemoGuidance;

TEST(DemoGuidance, TopicsFromRequestWords) {
    struct Case {
        std::string request;
        std::optional<std::string> app;
        std::vector<Topic> want;
    };
    const std::optional<std::string> none;
    // Several rows are near misses. "this recipe" asks for the camera while a bare "this" does
    // not, and "open the recorder" must not count as a request to record. Others fix that case is
    // ignored, that the U+2019 apostrophe works, and that the front app alone can bring in
    // documents.
    std::vector<Case> cases{
        {"What does THIS recipe say?", none, {Topic::camera}},
        {"what does this say", none, {}},
        {"what is this", none, {}},
        {"Hold it up", none, {Topic::camera}},
        {"hold up", none, {Topic::camera}},
        {"I'm holding it", none, {Topic::camera}},
        {"what\u2019s this page", none, {Topic::camera}},
        {"look through the camera", none, {Topic::camera}},
        {"rename the title", "Visual Studio Code", {Topic::documents}},
        {"rename the title", "Safari", {}},
        {"fix this function", "Safari", {Topic::documents}},
        {"Every time I snap, take a screenshot", none, {Topic::attach, Topic::rule}},
        {"open the recorder", none, {}},
        {"summarize my inbox", none, {Topic::lists}},
        {"give me a summary", none, {Topic::lists}},
        {"", none, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(topics(c.request, c.app), c.want) << c.request;
}

TEST(DemoGuidance, HintsFollowTopicOrderAndFeedTheGuidanceBlock) {
    auto lines = hints("Every time I snap, take a screenshot", std::nullopt);
    // ASSERT rather than EXPECT, because the lines below index into the vector and must not run on
    // a shorter one.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("To attach something on screen", 0), 0u);
    EXPECT_EQ(lines[1].rfind("\"From now on, every time I snap, X\" is a rule", 0), 0u);
    EXPECT_TRUE(hints("", std::nullopt).empty());
    // No hints must give no block at all, not a heading with nothing under it.
    EXPECT_EQ(Prompt::hintsBlock(hints("", std::nullopt)), "");
    for (Topic topic : ToviCore::allCases<Topic>()) EXPECT_EQ(ToviCore::fromRaw<Topic>(rawValue(topic)), topic);
    // Raw values are matched with their case, unlike the words of a request.
    EXPECT_EQ(ToviCore::fromRaw<Topic>("Camera"), std::nullopt);
}

// One request that calls for every topic: the block holds each sentence once,
// in topic order.
TEST(DemoGuidance, EverySentenceInTheGuidanceBlock) {
    const std::string request = "Every time I hold up this recipe, capture the code as a list";
    // Comparing with allCases checks order as well as coverage. A newly added topic fails here
    // until the request has words that call for it.
    EXPECT_EQ(topics(request, std::nullopt), ToviCore::allCases<Topic>());
    Golden::expectMatches("guidance-all.txt", Prompt::hintsBlock(hints(request, std::nullopt)));
}

}  // namespace
}  // namespace ToviAgent
