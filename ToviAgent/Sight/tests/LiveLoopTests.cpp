// The live loop over a fake host on ManualClock: a square that comes and
// goes in the middle of a 400 × 300 screen, answered by looking at the
// picture asked about; clicks each time it shows, a key while a condition
// holds, a loop cancelled midway, failing questions and a loop that runs out
// of time.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "ToviAgent/Sight/LiveLoop.h"
#include "ToviAgent/Sight/tests/LiveFakes.h"

using namespace ToviAgent;
using namespace ToviAgent::LiveFakes;
using ToviCore::EachSpec;
using ToviCore::Point;

namespace {

struct Screen {
    ToviCore::ManualClock clock{50};
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    std::function<bool(int look)> shows = [](int) { return true; };  // the square, by look number from 1
    std::atomic<int> looks{0};
    LiveFakes::AnswerCount answers{clock};  // answers handed to the loop, failed ones included
    std::atomic<int> failing{0};            // questions still to fail
    std::vector<std::optional<Point>> acts;
    int cancelAtLook = 0;

    static Picture picture(bool square) {
        Picture p(400, 300, Colour::white());
        if (square) p.fill({180, 130, 40, 40}, Colour::black());
        return p;
    }

    LiveHost host() {
        return {.look = [this]() -> std::optional<ToviCore::Observation> {
                    const int n = ++looks;
                    if (cancelAtLook && n >= cancelAtLook) token->cancel("stop");
                    ToviCore::Observation o;
                    o.id = std::uint64_t(n);
                    o.map = {.displayFrame = {0, 0, 800, 600}, .imageWidth = 800, .imageHeight = 600};
                    o.screenshot = ToviCore::Screenshot{jpegOf(picture(shows(n))), 400, 300};
                    return o;
                },
                .ask = [this](const std::string& question, const std::string& jpeg, const std::string&,
                              const std::shared_ptr<ToviCore::CancelToken>&) -> std::string {
                    if (failing > 0) {
                        --failing;
                        throw ToviCore::LLMError(ToviCore::LLMError::Kind::network, "no route");
                    }
                    const bool square = decode(jpeg).pixel(200, 150).red < 100;
                    if (question.starts_with("Look at the picture."))
                        return square ? R"({"yes":true})" : R"({"yes":false})";
                    return square ? R"({"x":500,"y":500})" : R"({"x":-1,"y":-1})";
                },
                .act =
                    [this](const std::optional<Point>& point, const ToviCore::Observation&) {
                        acts.push_back(point);
                        return LiveAct::ok();
                    },
                .cancel = token,
                .clock = &clock,
                .sleeper = &answers};
    }

    // Runs the loop on a thread of its own, moving the clock on in steps of 5 ms while it sleeps
    // with no question still being worked out, so a slow machine sees the same answers in time.
    LiveReport run(const EachSpec& spec, const std::optional<std::string>& before) {
        LiveReport report;
        std::atomic<bool> done{false};
        std::thread runner([&] {
            report = LiveLoop::run(spec, host(), 0.8, before);
            done = true;
        });
        while (!done)
            if (clock.waitForSleepers(1, 0.02) && answers.answered == looks) clock.advance(0.005);
        runner.join();
        return report;
    }
};

EachSpec clicks(std::int64_t times, double seconds) {
    return EachSpec(EachSpec::Act::click(ToviCore::MouseButton::left, 1), "the square", times, seconds, false, {});
}

}  // namespace

TEST(LiveLoop, NoTimesEndsAtOnce) {
    Screen screen;
    auto spec = clicks(1, 5);
    spec.times = 0;
    const auto report = screen.run(spec, std::nullopt);
    EXPECT_EQ(report.acted, 0);
    EXPECT_EQ(screen.looks, 0);
}

TEST(LiveLoop, ClicksEachTimeTheSquareShows) {
    Screen screen;
    screen.shows = [](int n) { return n % 2 == 1; };  // it comes and goes
    const std::string before = jpegOf(Screen::picture(false));
    const auto report = screen.run(clicks(3, 10), before);
    EXPECT_EQ(report.acted, 3);
    ASSERT_EQ(screen.acts.size(), 3u);
    for (const auto& p : screen.acts) EXPECT_EQ(p, (Point{400, 300}));  // 500/1000 of an 800 × 600 look
    EXPECT_FALSE(report.failure);
    EXPECT_FALSE(report.stopped);
    EXPECT_EQ(report.delaysMS.size(), 3u);
    EXPECT_TRUE(LiveLoop::outcome(clicks(3, 10), report).first);
}

TEST(LiveLoop, ASquareThatStaysIsClickedOnce) {
    Screen screen;
    const std::string before = jpegOf(Screen::picture(false));
    const auto report = screen.run(clicks(3, 1), before);
    EXPECT_EQ(report.acted, 1);
    EXPECT_GT(report.same, 0);
    EXPECT_GE(report.seconds, 1);
}

TEST(LiveLoop, SomethingThereBeforeTheLoopIsStill) {
    Screen screen;
    // No picture from before: the first answer is the baseline, and the square never changed.
    const auto report = screen.run(clicks(2, 1), std::nullopt);
    EXPECT_EQ(report.acted, 0);
    EXPECT_GT(report.still, 0);
    EXPECT_NE(LiveLoop::outcome(clicks(2, 1), report).second.find("had not changed since before the loop"),
              std::string::npos);
}

TEST(LiveLoop, AKeyOncePerTimeTheConditionHolds) {
    Screen screen;
    screen.shows = [](int n) { return n <= 3 || n >= 8; };
    const EachSpec spec(EachSpec::Act::key("space"), "a square is shown", 2, 10, false, {});
    const auto report = screen.run(spec, std::nullopt);
    EXPECT_EQ(report.acted, 2);
    EXPECT_GT(report.absent, 0);
    for (const auto& p : screen.acts) EXPECT_FALSE(p);
}

TEST(LiveLoop, CancelledMidway) {
    Screen screen;
    screen.shows = [](int) { return false; };
    screen.cancelAtLook = 4;
    const auto report = screen.run(clicks(3, 10), std::nullopt);
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.acted, 0);
    EXPECT_EQ(LiveLoop::outcome(clicks(3, 10), report).second, "stopped by the person");
}

TEST(LiveLoop, ThreeFailedQuestionsEndIt) {
    Screen screen;
    screen.failing = 3;
    const auto report = screen.run(clicks(3, 10), std::nullopt);
    EXPECT_EQ(report.failure, "Lanternfly could not ask about the picture: no route");
    EXPECT_EQ(report.acted, 0);
}

TEST(LiveLoop, RunsOutOfTime) {
    Screen screen;
    screen.shows = [](int) { return false; };
    const auto report = screen.run(clicks(3, 1), std::nullopt);
    EXPECT_EQ(report.acted, 0);
    EXPECT_GT(report.absent, 2);
    EXPECT_FALSE(report.stopped);
    EXPECT_GE(report.seconds, 1);
    EXPECT_TRUE(LiveLoop::outcome(clicks(3, 1), report)
                    .second.starts_with("\u201Cthe square\u201D was not in the picture in "));
}

TEST(LiveLoop, StillComparesPatchesOfPicturesOfTheSameSize) {
    auto pic = [](bool square) {
        return *LivePicture::prepare(jpegOf(Screen::picture(square)), std::nullopt, 640, 0.8);
    };
    const Point middle{0.5, 0.5};
    EXPECT_TRUE(LiveLoop::still(middle, pic(true), {}));
    EXPECT_TRUE(LiveLoop::still(middle, pic(true), {pic(true)}));
    EXPECT_FALSE(LiveLoop::still(middle, pic(true), {pic(true), pic(false)}));
    EXPECT_TRUE(LiveLoop::still({0.1, 0.1}, pic(true), {pic(false)}));  // away from the square
}
