/*
 * Checks the wrappers put around a model back-end, and the demo model's scripted replies, without
 * a real server. The lazy tests keep a pointer to the fake that the factory hands out, so its
 * counters show which calls got through the wrapper and when the factory ran. Error mapping is
 * tried first as a plain function over a table of cases, then through a session that fails. The
 * demo tests collect a whole stream and compare it event by event.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "ToviAgent/Engine/tests/ModelFakes.h"
#include "ToviKit/Backends/BackendWrappers.h"
#include "ToviKit/Backends/DemoBackend.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviKit {
namespace {

using ToviAgent::EngineTesting::FakeBackend;
using ToviCore::LLMError;
using Kind = ToviCore::LLMError::Kind;

// Counts what is asked of it.
class CountingBackend : public FakeBackend {
public:
    void shutdown() override { ++shutdowns; }
    std::atomic<int> shutdowns{0};
};

TEST(LazyBackend, TwoFirstUsesBuildOnce) {
    std::atomic<int> builds{0};
    // The factory sets this once the first build is under way, so the second caller starts only
    // after that.
    std::promise<void> building;
    std::promise<void> release;
    auto released = release.get_future().share();
    auto inner = std::make_shared<CountingBackend>();
    LazyBackend lazy("Your server · m", [&]() -> std::shared_ptr<ToviCore::ModelBackend> {
        // Only the first build signals and waits. A second one would skip this, since setting the
        // promise twice throws, and would show up in the count below instead.
        if (builds++ == 0) {
            building.set_value();
            // The wait is bounded because a future from std::async blocks in its destructor: if
            // the test returns before the release, the first call can still finish.
            EXPECT_EQ(released.wait_for(ToviTesting::kGuard), std::future_status::ready);
        }
        return inner;
    });
    auto first = std::async(std::launch::async, [&] { return lazy.makeSession({}, nullptr); });
    ASSERT_TRUE(ToviTesting::settles(building.get_future()));
    auto second = std::async(std::launch::async, [&] { return lazy.makeSession({}, nullptr); });
    // Nothing waits for the second call to get inside, so it may arrive during the build or after
    // it; one build is expected either way.
    release.set_value();
    ASSERT_TRUE(ToviTesting::settles(first));
    ASSERT_TRUE(ToviTesting::settles(second));
    EXPECT_NE(first.get(), nullptr);
    EXPECT_NE(second.get(), nullptr);
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(inner->entered(), 2);
    EXPECT_EQ(lazy.label(), "Your server · m");
}

TEST(LazyBackend, ShutDownBeforeUseBuildsNothing) {
    int builds = 0;
    LazyBackend lazy("x", [&] {
        ++builds;
        return std::make_shared<CountingBackend>();
    });
    lazy.shutdown();
    EXPECT_EQ(builds, 0);
}

TEST(LazyBackend, UsedAfterShutdownItBuildsShutsDownAndStillAsks) {
    auto inner = std::make_shared<CountingBackend>();
    LazyBackend lazy("x", [&] { return inner; });
    lazy.shutdown();
    // Warming runs the factory even now: the new back-end is given the earlier shutdown, and the
    // warm-up itself is dropped.
    lazy.warm();
    EXPECT_EQ(inner->shutdowns, 1);
    EXPECT_EQ(inner->warms(), 0) << "a shut-down back-end is not warmed";
    EXPECT_NE(lazy.makeSession({}, nullptr), nullptr);
    EXPECT_EQ(inner->entered(), 1);
}

TEST(LazyBackend, ShutdownReachesABuiltBackend) {
    auto inner = std::make_shared<CountingBackend>();
    LazyBackend lazy("x", [&] { return inner; });
    lazy.warm();
    EXPECT_EQ(inner->warms(), 1);
    lazy.shutdown();
    EXPECT_EQ(inner->shutdowns, 1);
}

struct MapCase {
    Kind kind;
    const char* message;
    bool replaced;
};

class ServerErrors : public ::testing::TestWithParam<MapCase> {};

TEST_P(ServerErrors, OnlyAServerThatIsDownReadsAsTheSentence) {
    // The 502 is expected back in both branches, so a replacement changes the message and keeps
    // the rest.
    const LLMError error(GetParam().kind, GetParam().message, 502);
    const LLMError mapped = ServerErrorBackend::map(error, "Could not reach your model server at 10.0.0.5:8443.");
    if (GetParam().replaced) {
        EXPECT_EQ(mapped, LLMError(Kind::network, "Could not reach your model server at 10.0.0.5:8443.", 502));
    } else {
        EXPECT_EQ(mapped, error);
    }
}

// Kind and message both count: a network error about slowness or a broken stream keeps its words,
// and so does a failed connection reported under another kind.
INSTANTIATE_TEST_SUITE_P(Errors, ServerErrors,
                         ::testing::Values(MapCase{Kind::network, "Could not connect to the server.", true},
                                           MapCase{Kind::network, "The server Took Too Long to answer.", false},
                                           MapCase{Kind::network, "The server stopped sending.", false},
                                           MapCase{Kind::server, "Could not connect to the server.", false},
                                           MapCase{Kind::unauthorized, "Could not connect.", false}));

TEST(ServerErrorBackend, MapsSessionFailuresAndKeepsItsName) {
    auto inner = std::make_shared<FakeBackend>();
    // Only the next session fails, so the last line can show that a later one comes through.
    inner->failNext();
    ServerErrorBackend backend(inner, "down", "Your server · m");
    EXPECT_EQ(backend.label(), "Your server · m");
    EXPECT_EQ(ServerErrorBackend(inner, "down").label(), "fake back-end");
    try {
        (void)backend.makeSession({}, nullptr);
        ADD_FAILURE() << "the failure passes";
    } catch (const LLMError& error) {
        EXPECT_EQ(error.message, "down");
    }
    EXPECT_EQ(backend.makeSession({}, nullptr)->label(), "fake");
}

std::vector<ToviCore::LLMEvent> streamed(const ToviCore::LLMRequest& request) {
    std::vector<ToviCore::LLMEvent> events;
    DemoClient().stream(
        request, [&](const ToviCore::LLMEvent& e) { events.push_back(e); }, nullptr);
    return events;
}

TEST(DemoBackend, TheFirstTurnWaitsOnce) {
    ToviCore::LLMRequest request;
    request.messages = {ToviCore::LLMMessage::user("open the mail")};
    const auto events = streamed(request);
    ASSERT_EQ(events.size(), 2u);
    const auto* call = events[0].asToolCall();
    ASSERT_NE(call, nullptr);
    EXPECT_TRUE(call->id.starts_with("demo_"));
    // Five characters of prefix and eight more; the test leaves those eight open.
    EXPECT_EQ(call->id.size(), 13u);
    EXPECT_EQ(call->name, "computer");
    EXPECT_EQ(call->arguments, R"({"actions":[{"do":"wait","ms":300}]})");
    EXPECT_EQ(events[1], ToviCore::LLMEvent::done({}));
}

TEST(DemoBackend, AfterTheWaitItPointsToTheSettingsWordByWord) {
    ToviCore::LLMRequest request;
    request.messages = {ToviCore::LLMMessage::user("open the mail"),
                        {.role = ToviCore::LLMRole::user, .parts = {ToviCore::LLMPart::toolResult("demo_1", "ok")}}};
    const auto events = streamed(request);
    // The sentence has 22 words, one event each, and the closing event makes 23.
    ASSERT_EQ(events.size(), 23u);
    std::string text;
    for (std::size_t i = 0; i < 22; ++i) {
        ASSERT_NE(events[i].asText(), nullptr);
        text += events[i].asText()->text;
    }
    EXPECT_EQ(events[0].asText()->text, "This");
    // Each later piece brings its own leading space, so plain joining gives the sentence back.
    EXPECT_EQ(events[1].asText()->text, " is");
    EXPECT_EQ(text,
              "This is the demo model, so I only waited a moment. Choose a real model in Settings to have me do that.");
    EXPECT_EQ(events[22], ToviCore::LLMEvent::done({}));
    auto backend = DemoBackend::make();
    EXPECT_EQ(backend->label(), "Demo model");
}

}  // namespace
}  // namespace ToviKit
