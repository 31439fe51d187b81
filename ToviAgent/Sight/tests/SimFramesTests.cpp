// Live actions and timed watches on the frames of the simulated desktop, on
// ManualClock: the calculator scene with a "Done" notice that shows over the
// desktop a moment after the scene starts. The model is a judge that looks
// at the picture it is asked about: the notice's OK button is where it
// points, when the notice is there.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ToviAgent/Sight/LiveLoop.h"
#include "ToviAgent/Sight/Watch.h"
#include "ToviAgent/Sight/tests/LiveFakes.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/Windows.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"

namespace {

using namespace ToviAgent;
using ToviCore::EachSpec;
using ToviCore::Point;
using ToviPlatform::Picture;

constexpr double noticeX = 100, noticeY = 120, noticeW = 320, noticeH = 160;  // points, over the wallpaper
// The button spans x 330 to 400 and y 240 to 264, inside the notice's 100 to 420 and 120 to 280.
// Its centre is (365, 252), and the judge's answer and the click test are both worked out from
// these numbers.
constexpr double okX = 330, okY = 240, okW = 70, okH = 24;

// Hangs the notice on the calculator app and leaves the other apps of the scene as they are.
// `noticeAfter` is what the tests vary: 0.5 or 1 brings the notice within a run, 30 puts it past
// the end of one.
ToviSim::Scene scene(double noticeAfter) {
    auto s = ToviSim::Library::named("calculator");
    for (auto& app : s.apps) {
        if (app.bundleID != "com.apple.calculator") continue;
        auto notice = ToviSim::WindowSpec::dialog("calculator.notice", "Done",
                                                  ToviSim::makeRect(noticeX, noticeY, noticeW, noticeH));
        notice.shown = true;  // a dialog waits for a behaviour unless shown
        notice.appearAfter = noticeAfter;
        notice.add(ToviSim::NodeSpec::staticText("The sum is ready.")
                       .withFrame(ToviSim::makeRect(noticeX + 20, noticeY + 30, 260, 20)));
        notice.add(ToviSim::NodeSpec::button("OK").withFrame(ToviSim::makeRect(okX, okY, okW, okH)));
        app.addWindow(std::move(notice));
    }
    return s;
}

// The sum runs from 0 for black to 765 for white, so the limit of 600 below asks for an average of
// more than 200 a channel.
int brightness(const ToviPlatform::Colour& c) { return int(c.red) + c.green + c.blue; }

// The notice is in the picture (a part of the whole screen, scaled): light where the wallpaper is dark blue.
bool noticeShows(const Picture& p) {
    // The sample is the point (140, 190), below the notice's text and left of its button, so it
    // falls on plain background. In a 720 by 450 frame both scales are 0.5 and the pixel read is
    // (70, 95).
    const double sx = p.width() / 1440.0, sy = p.height() / 900.0;
    return brightness(p.pixel(int((noticeX + 40) * sx), int((noticeY + 70) * sy))) > 600;
}

// Holds the desktop, both clocks and the records of one run. The order of the members matters:
// `desk` is built on `worldClock` and `answers` on `clock`, so each clock has to be declared
// before its user.
struct SimScreen {
    explicit SimScreen(double noticeAfter = 1) : desk(worldClock, scene(noticeAfter)) {}

    // The loop sleeps on `clock`, the desktop's timers on a clock of their own moved in step with it.
    ToviCore::ManualClock clock{10};
    ToviCore::ManualClock worldClock{10};
    ToviSim::SimDesktop desk;
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    // Atomic because the runner thread counts it up while drive reads it on the test's thread.
    std::atomic<int> looks{0};
    LiveFakes::AnswerCount answers{clock};  // a watch asks nothing: its looks count as answered
    int cancelAtLook = 0;
    std::vector<std::pair<std::optional<Point>, double>> acts;  // with the clock's time

    LiveHost host() {
        return {.look = [this]() -> std::optional<ToviCore::Observation> {
                    const int n = ++looks;
                    // Cancels from inside the look, which still returns its observation. What is
                    // tested is therefore that the code under test notices the token after a look
                    // that succeeded.
                    if (cancelAtLook && n >= cancelAtLook) token->cancel("stopped");
                    auto& capture = desk.desktop()->screenCapture();
                    const auto frame =
                        capture.captureDisplay(desk.desktop()->windows().mainDisplayID(), {.scale = 0.5});
                    ToviCore::Observation o;
                    o.id = std::uint64_t(n);
                    // The display frame is in points and the image size in pixels. At scale 0.5
                    // that is 1440 by 900 against 720 by 450, so a point found in the picture has
                    // half the value of the one on the screen.
                    o.map = {.displayFrame = {0, 0, 1440, 900},
                             .imageWidth = frame.picture.width(),
                             .imageHeight = frame.picture.height()};
                    o.screenshot = ToviCore::Screenshot{LiveFakes::jpegOf(frame.picture), frame.picture.width(),
                                                        frame.picture.height()};
                    return o;
                },
                .ask = [](const std::string& question, const std::string& jpeg, const std::string&,
                          const std::shared_ptr<ToviCore::CancelToken>&) -> std::string {
                    const auto picture = LiveFakes::decode(jpeg);
                    const bool shows = noticeShows(picture);
                    // Two kinds of question arrive here: one with this opening wants yes or no,
                    // and the rest want a place, where -1 for both numbers means it is not there.
                    if (question.starts_with("Look at the picture."))
                        return shows ? R"({"yes":true})" : R"({"yes":false})";
                    if (!shows) return R"({"x":-1,"y":-1})";
                    // Places are given in thousandths of the picture. The centre (365, 252)
                    // becomes 253 and 280, which in a 720 by 450 frame is about (182, 126), well
                    // inside the button's 165 to 200 by 120 to 132.
                    return "{\"x\":" + std::to_string(std::lround((okX + okW / 2) / 1440 * 1000)) +
                           ",\"y\":" + std::to_string(std::lround((okY + okH / 2) / 900 * 1000)) + "}";
                },
                .act =
                    [this](const std::optional<Point>& point, const ToviCore::Observation&) {
                        // The click is written down and not passed to the desktop, so acting does
                        // not close the notice.
                        acts.emplace_back(point, clock.now());
                        return LiveAct::ok();
                    },
                .cancel = token,
                .clock = &clock,
                .sleeper = &answers};
    }

    // Runs `body` on a thread of its own, moving the clock on in steps of 5 ms while it sleeps
    // with every question answered, so a slow machine sees the same answers at the same times.
    template <class T>
    T drive(std::function<T()> body) {
        // Plain and unlocked: the runner writes it before setting `done`, and it is read after the
        // join.
        T out{};
        std::atomic<bool> done{false};
        std::thread runner([&] {
            out = body();
            done = true;
        });
        while (!done)
            if (clock.waitForSleepers(1, 0.02) && answers.answered == looks) {
                // The desktop's clock goes first, so that when the sleeper wakes the desktop has
                // already reached the same time. The other way round, a frame due at 1 s could be
                // taken before a notice due at 1 s had appeared.
                worldClock.advance(0.005);
                clock.advance(0.005);
            }
        runner.join();
        return out;
    }
    LiveReport loop(const EachSpec& spec) {
        return drive<LiveReport>([&] { return LiveLoop::run(spec, host(), 0.8, std::nullopt); });
    }
    WatchResult watch(double seconds, std::int64_t count) {
        return drive<WatchResult>([&, seconds, count] {
            auto h = host();
            auto look = h.look;
            // drive moves the clocks only while `answered` equals `looks`. A watch puts no
            // questions, so without this count the first look would leave 0 against 1 and time
            // would stand still.
            h.look = [this, look] {
                auto o = look();
                ++answers.answered;
                return o;
            };
            return WatchCapture::run(seconds, count, std::nullopt, h);
        });
    }
};

EachSpec clickOK(std::int64_t times, double seconds) {
    // One left click for each showing, until `times` clicks are made or `seconds` have passed.
    return EachSpec(EachSpec::Act::click(ToviCore::MouseButton::left, 1), "the OK button of the notice", times, seconds,
                    false, {});
}

TEST(SimFrames, AClickEachTimeTheNoticeShowsWaitsForItThenClicksItsButton) {
    SimScreen screen(0.5);
    // The manual clock starts at 10, so times are compared as differences from here.
    const double start = screen.clock.now();
    const auto spec = clickOK(1, 2);
    const auto report = screen.loop(spec);
    EXPECT_EQ(report.acted, 1);
    EXPECT_FALSE(report.failure);
    EXPECT_FALSE(report.stopped);
    ASSERT_EQ(screen.acts.size(), 1u);
    const auto& [point, at] = screen.acts.front();
    ASSERT_TRUE(point);
    // Pixels of the 720 × 450 frames.
    EXPECT_TRUE(point->x >= okX / 2 && point->x <= (okX + okW) / 2 && point->y >= okY / 2 &&
                point->y <= (okY + okH) / 2)
        << point->x << "," << point->y;
    EXPECT_GE(at - start, 0.5) << "not before the notice shows";
    // The notice comes at 0.5 s and the run may last 2 s. This bound makes the click follow the
    // notice within half a second, not merely happen before the end.
    EXPECT_LT(at - start, 1.0);
    EXPECT_GT(report.absent, 0) << "looks before the notice found nothing";
    EXPECT_TRUE(LiveLoop::outcome(spec, report).first);
}

TEST(SimFrames, ALoopWhoseNoticeNeverComesEndsAtItsSeconds) {
    // The notice is due at 30 s and the loop has 1 s, so every look must count as absent. Running
    // out of time is not a stop: `stopped` stays false, yet the outcome is still not a success.
    SimScreen screen(30);
    const auto spec = clickOK(1, 1);
    const auto report = screen.loop(spec);
    EXPECT_EQ(report.acted, 0);
    EXPECT_TRUE(screen.acts.empty());
    EXPECT_FALSE(report.stopped);
    EXPECT_GE(report.seconds, 1.0);
    EXPECT_LT(report.seconds, 1.5);
    EXPECT_EQ(report.absent, report.looks);
    const auto [ok, message] = LiveLoop::outcome(spec, report);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(message.empty());
}

TEST(SimFrames, ALoopStoppedMidwayActsNoMore) {
    SimScreen screen(1);
    // The token is cancelled during the fourth look, and the count staying at 4 shows that no
    // further look was begun.
    screen.cancelAtLook = 4;
    const auto report = screen.loop(clickOK(3, 5));
    EXPECT_TRUE(report.stopped);
    EXPECT_EQ(report.acted, 0);
    EXPECT_EQ(screen.looks, 4);
    EXPECT_LT(report.seconds, 1.0) << "ended at the stop, before the notice";
    EXPECT_FALSE(LiveLoop::outcome(clickOK(3, 5), report).first);
}

TEST(SimFrames, AWatchSeesTheNoticeComeAndItsStripHoldsEveryFrame) {
    SimScreen screen(1);
    const auto result = screen.watch(2, 3);
    // The message reads the failure text only when the check fails, so the dereference does not
    // run on an empty value.
    ASSERT_FALSE(result.failure) << *result.failure;
    EXPECT_FALSE(result.stopped);
    ASSERT_EQ(result.frames.size(), 3u);
    // Three frames over 2 s fall at 0, 1 and 2 s. The tolerance leaves room for two clock steps of
    // 5 ms. The notice is due at 1 s, so the second frame must already show it.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(result.frames[i].t, double(i), 0.011) << i;
    EXPECT_FALSE(noticeShows(result.frames[0].image));
    EXPECT_TRUE(noticeShows(result.frames[1].image));
    EXPECT_TRUE(noticeShows(result.frames[2].image));
    EXPECT_TRUE(WatchCapture::changed(result.frames));
    const auto strip = WatchStrip::compose(result.frames, 1280, 0.7);
    ASSERT_TRUE(strip);
    EXPECT_FALSE(strip->jpeg.empty());
}

TEST(SimFrames, AWatchOfAStillScreenSeesNoChangeAndOneStoppedMidwayGivesNoFrames) {
    {
        // With the notice at 30 s, both frames, at 0 and 1 s, show the same desktop.
        SimScreen screen(30);
        const auto result = screen.watch(1, 2);
        ASSERT_EQ(result.frames.size(), 2u);
        EXPECT_FALSE(WatchCapture::changed(result.frames));
    }
    {
        SimScreen screen(1);
        // The first look gave a good picture, but a stopped watch hands over none of what it took.
        screen.cancelAtLook = 2;
        const auto result = screen.watch(2, 5);
        EXPECT_TRUE(result.stopped);
        EXPECT_TRUE(result.frames.empty());
        EXPECT_EQ(screen.looks, 2);
    }
}

}  // namespace
