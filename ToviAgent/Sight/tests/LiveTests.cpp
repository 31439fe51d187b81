// Live actions: their questions, pictures, batches, areas and outcomes, and
// the waits they stand on.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ToviAgent/Sight/LiveHost.h"
#include "ToviAgent/Sight/LiveLoop.h"
#include "ToviAgent/Sight/Waits.h"
#include "ToviAgent/Sight/tests/LiveFakes.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviTesting/BoundedWaits.h"

using namespace ToviAgent;
using namespace ToviAgent::LiveFakes;
using ToviCore::EachSpec;
using ToviCore::Rect;

// Corners come in thousandths of the picture and leave as fractions of it. EXPECT_FALSE on the
// result asks for no box at all, which is how a refused or absent one is told.
TEST(LiveQuestions, Boxes) {
    // From 10 to 12 is a width of 2 thousandths, and this answer yields no box although its height
    // is 80 and shown is true.
    EXPECT_FALSE(LiveQuestions::parseBox("```json\n{\"shown\":true,\"x1\":10,\"y1\":10,\"x2\":12,\"y2\":90}\n```", 0));
    // A missing "shown" counts as shown; only an explicit false value, as in the next two answers,
    // turns a full box down.
    EXPECT_EQ(LiveQuestions::parseBox(R"({"x1":0,"y1":0,"x2":1000,"y2":1000})", 0), (Rect{0, 0, 1, 1}));
    EXPECT_FALSE(LiveQuestions::parseBox(R"({"shown":false,"x1":0,"y1":0,"x2":1000,"y2":1000})", 0));
    EXPECT_FALSE(LiveQuestions::parseBox(R"({"shown":0,"x1":0,"y1":0,"x2":1000,"y2":1000})", 0));
    EXPECT_FALSE(LiveQuestions::parseBox(R"({"shown":true,"x1":-1,"y1":-1,"x2":-1,"y2":-1})", 0));
    // The margin of 0.03 is added on every side and then cut at the picture's edges: left 0.01 -
    // 0.03 becomes 0, top 0.5 - 0.03 is 0.47, right 0.2 + 0.03 is 0.23 and bottom 0.99 + 0.03
    // becomes 1.
    const auto grown = LiveQuestions::parseBox(R"({"shown":true,"x1":10,"y1":500,"x2":200,"y2":990})", 0.03);
    ASSERT_TRUE(grown);
    EXPECT_DOUBLE_EQ(grown->x, 0);
    EXPECT_DOUBLE_EQ(grown->y, 0.47);
    EXPECT_DOUBLE_EQ(grown->x + grown->w, 0.23);
    EXPECT_DOUBLE_EQ(grown->y + grown->h, 1);
}

// There are three results to tell apart: yes, no and no answer. Comparing with false asks for a
// definite no, while EXPECT_FALSE asks for an empty result, so the two checks are not
// interchangeable.
TEST(LiveQuestions, Yes) {
    EXPECT_EQ(LiveQuestions::parseYes(R"({"yes":"Yes"})"), true);
    EXPECT_EQ(LiveQuestions::parseYes(R"(Sure. {"yes": false})"), false);
    EXPECT_EQ(LiveQuestions::parseYes(R"({"yes":1})"), true);
    EXPECT_EQ(LiveQuestions::parseYes(R"({"yes":"no"})"), false);
    // An unknown word, a missing "yes" key and a bare word outside JSON are unreadable answers;
    // they must not be taken for a no.
    EXPECT_FALSE(LiveQuestions::parseYes(R"({"yes":"maybe"})"));
    EXPECT_FALSE(LiveQuestions::parseYes(R"({"no":true})"));
    EXPECT_FALSE(LiveQuestions::parseYes("yes"));
}

TEST(LivePicture, PrepareCropsAndScales) {
    // The left half is white and the right half black, so a pixel's colour tells which half a crop
    // came from.
    Picture p(1280, 800, Colour::white());
    p.fill({640, 0, 640, 800}, Colour::black());
    const std::string jpeg = jpegOf(p);
    // The whole picture within the edge is kept as it came.
    auto whole = LivePicture::prepare(jpeg, std::nullopt, 2000, 0.7);
    ASSERT_TRUE(whole);
    // Equal bytes show that the picture was not encoded a second time, which would cost quality
    // for nothing.
    EXPECT_EQ(whole->jpeg, jpeg);
    EXPECT_EQ(whole->crop, (Rect{0, 0, 1280, 800}));
    // A region of 5 × 5 pixels widens to the whole picture, then scales to the edge.
    auto tiny = LivePicture::prepare(jpeg, Rect{0.5, 0.5, 5.0 / 1280, 5.0 / 800}, 640, 0.7);
    ASSERT_TRUE(tiny);
    EXPECT_EQ(tiny->crop, (Rect{0, 0, 1280, 800}));
    // The edge of 640 halves the width of 1280, and the height follows from 800 to 400.
    EXPECT_EQ(tiny->image.width(), 640);
    EXPECT_EQ(tiny->image.height(), 400);
    // The right half, already under the edge.
    auto half = LivePicture::prepare(jpeg, Rect{0.5, 0, 0.5, 1}, 1000, 0.7);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->crop, (Rect{640, 0, 640, 800}));
    EXPECT_EQ(half->fullWidth, 1280);
    // Pixel (10, 10) of the crop is (650, 10) of the full picture, in the black half. The bound of
    // 40 instead of 0 leaves room for JPEG loss.
    EXPECT_LT(decode(half->jpeg).pixel(10, 10).red, 40);
    EXPECT_FALSE(LivePicture::prepare("not a picture", std::nullopt, 640, 0.7));
}

TEST(LiveBatch, GathersStripsAndChanges) {
    LiveBatch batch;
    ToviCore::ToolResult result{.ok = true, .text = "done", .image = std::string("look")};
    // An action without a live outcome adds nothing, so the apply that follows has nothing to put
    // into the result and says so by returning false.
    EXPECT_FALSE(batch.add(std::nullopt));
    EXPECT_FALSE(batch.apply(result));
    // An outcome without a strip still counts as gathered and still carries its change.
    EXPECT_TRUE(batch.add(LiveOutcome{.strip = std::nullopt, .changed = true}));
    EXPECT_TRUE(batch.changed);
    EXPECT_TRUE(batch.add(LiveOutcome{.strip = std::string("strip"), .changed = false}));
    // The change sticks: the second outcome says nothing changed, yet it must not wipe out what
    // the first one reported.
    EXPECT_TRUE(batch.changed);
    EXPECT_TRUE(batch.apply(result));
    // The gathered strip takes the place of the look's own picture.
    EXPECT_EQ(result.image, "strip");
}

TEST(LiveLoop, Outcomes) {
    const EachSpec click(EachSpec::Act::click(ToviCore::MouseButton::left, 1), "the Next button", 5, 10, false, {});
    const EachSpec key(EachSpec::Act::key("space"), "the dialog is open", 5, 10, false, {});
    // The 5 looks without the button in the text are absent and still added together, 4 + 1.
    // Falling short of the 5 clicks asked for is still a success here.
    LiveReport twice{.acted = 2, .looks = 7, .absent = 4, .still = 1, .seconds = 3.25};
    EXPECT_EQ(LiveLoop::outcome(click, twice),
              std::make_pair(true, std::string("clicked \u201Cthe Next button\u201D 2 times in 3.2 s (looked 7 times; "
                                               "it was not in the picture 5 of them)")));
    // A failure and a stop can both be set; the text then gives the failure first and the stop
    // last, and the outcome is not a success. One act and one look also take the singular wording.
    LiveReport once{.acted = 1,
                    .looks = 1,
                    .seconds = 1,
                    .stopped = true,
                    .failure =
                        "Lanternfly could not take a "
                        "picture of the screen."};
    EXPECT_EQ(LiveLoop::outcome(key, once),
              std::make_pair(false, std::string("pressed space when \u201Cthe dialog is open\u201D once in 1.0 s "
                                                "(looked 1 time); then it ended: Lanternfly could not take a picture "
                                                "of the screen.; stopped by the person")));
    // With no act at all the sentence turns round and starts from what was not seen; the looks
    // that saw only the thing clicked before get a count of their own.
    LiveReport none{.looks = 3, .same = 2, .seconds = 2};
    EXPECT_EQ(LiveLoop::outcome(click, none).second,
              "\u201Cthe Next button\u201D was not in the picture in 3 looks over 2.0 s (2 looks saw only what was "
              "clicked before): nothing was clicked");
    EXPECT_EQ(LiveLoop::outcome(key, LiveReport{.stopped = true}),
              std::make_pair(false, std::string("stopped by the person")));
    const EachSpec right(EachSpec::Act::click(ToviCore::MouseButton::right, 1), "x", 5, 10, false, {});
    EXPECT_TRUE(LiveLoop::outcome(right, LiveReport{.acted = 1}).second.starts_with("right-clicked "));
}

TEST(LiveLoop, FindRegion) {
    FakeHost fake;
    // The host's functions hold a pointer to the fake, so later changes to its answer and fails
    // fields take effect without building a new host, and the fake must outlive it.
    auto host = fake.host();
    auto found = LiveLoop::findRegion("the chart", host);
    ASSERT_TRUE(found.first);
    // The answer spans 0 to 500 thousandths. A margin of 0.03 widens it to 0.53 on the right,
    // while the left side is cut at 0.
    EXPECT_DOUBLE_EQ(found.first->w, 0.53);
    fake.answer = R"({"shown":false,"x1":-1,"y1":-1,"x2":-1,"y2":-1})";
    EXPECT_EQ(LiveLoop::findRegion("the chart", host).second,
              "\u201Cthe chart\u201D was not found in the picture of the screen, so there was nothing to watch.");
    fake.fails = true;
    EXPECT_EQ(LiveLoop::findRegion("the chart", host).second,
              "Lanternfly could not look for \u201Cthe chart\u201D: no route");
    // This look has no screenshot. The fake still fails its questions, so the message about the
    // picture shows that the look is checked before the question is put.
    host.look = [] { return std::optional<ToviCore::Observation>(ToviCore::Observation{}); };
    EXPECT_EQ(LiveLoop::findRegion("the chart", host).second, "Lanternfly could not take a picture of the screen.");
}

// A running operation dropped while it runs is told to stop and waited for,
// so it never outlives the sleeper it notifies.
TEST(Waits, ARunningOperationDroppedMidwayIsStoppedAndAwaited) {
    // Held by pointer so that the clock can be destroyed at a chosen point, after the operation
    // that notifies it has ended.
    auto clock = std::make_unique<ToviCore::ManualClock>(5);
    std::atomic<bool> inside{false};
    std::atomic<bool> returned{false};
    auto running = Waits::Running<int>::start(
        [&](const ToviCore::CancelToken& stop) {
            inside = true;
            while (!stop.isCancelled()) std::this_thread::yield();
            returned = true;
            return 1;
        },
        *clock);
    // Without this wait the drop could come before the operation had begun, and the test would not
    // cover one stopped midway.
    ASSERT_TRUE(ToviTesting::eventually([&] { return inside.load(); }));
    // The operation spins until its token is cancelled, so this returns only if dropping it
    // cancels first and then waits.
    running.reset();
    EXPECT_TRUE(returned.load()) << "the Running went before its operation returned";
    clock.reset();
}

TEST(Waits, SleepAndFirst) {
    ToviCore::ManualClock clock(5);
    auto token = ToviCore::CancelToken::make();
    EXPECT_TRUE(Waits::sleep(0, token.get(), clock));
    std::thread waker([&] {
        // The clock may move only once the main thread sleeps. Moved earlier, the sleep would
        // count its 250 ms from the later time and nobody would move the clock again.
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(0.25);
    });
    EXPECT_TRUE(Waits::sleep(250, token.get(), clock));
    waker.join();
    EXPECT_EQ(clock.now(), 5.25);

    EXPECT_EQ(Waits::first<int>(
                  token.get(), std::nullopt, -1, [](const ToviCore::CancelToken&) { return 7; }, clock, clock),
              7);
    // A time-out passes first; the operation still runs to its end.
    std::atomic<bool> release{false};
    auto slow = Waits::Running<int>::start(
        [&](const ToviCore::CancelToken&) {
            while (!release) std::this_thread::yield();
            return 7;
        },
        clock);
    std::thread timer([&] {
        ASSERT_TRUE(clock.waitForSleepers(1));
        clock.advance(0.1);
    });
    // The operation is held back by release, so only the time-out can end this wait: 100 ms
    // against the 0.1 s the timer adds. It hands back the fallback, -1.
    EXPECT_EQ(Waits::await(*slow, token.get(), 100.0, -1, clock, clock), -1);
    timer.join();
    release = true;
    while (!slow->finished()) std::this_thread::yield();
    // Giving up the wait did not cancel the operation or lose its value.
    EXPECT_EQ(slow->value(), 7);

    token->cancel("stop");
    // A sleep of 0 succeeded with the live token above; with a cancelled one even that reports
    // false.
    EXPECT_FALSE(Waits::sleep(0, token.get(), clock));
    EXPECT_FALSE(Waits::sleep(100, token.get(), clock));
    // The operation would give 7 at once, but a token cancelled beforehand wins and the fallback
    // comes back.
    EXPECT_EQ(Waits::first<int>(
                  token.get(), std::nullopt, -1, [](const ToviCore::CancelToken&) { return 7; }, clock, clock),
              -1);
}
