#include "ToviKit/Coordinator/PracticeDesk.h"

#include <gtest/gtest.h>

#include "ToviCore/Runtime/Clock.h"

namespace ToviKit {
namespace {

// The three lessons with a real engine and gate: Guide only points, Review
// types the sentence once the card is accepted and nothing once declined.
TEST(PracticeDesk, EachLessonEndsAsItShould) {
    const struct {
        std::string name;
        std::optional<bool> mode;
        std::string text;
    } cases[] = {
        {"guide", std::nullopt, "Hello from the practice."},
        {"review, accepted", true, "Hello from the practice."},
        {"review, declined", false, "Hello from the practice."},
        {"review, a sentence with quotes and accents", true, "Dis \"bonjour\" à Zoë\nensuite."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ToviCore::ManualClock time{100};  // still: the lesson's 5 s ceiling never passes
        EXPECT_TRUE(PracticeDesk::run(c.text, c.mode, {.clock = time, .sleeper = time, .wall = time}));
    }
}

}  // namespace
}  // namespace ToviKit
