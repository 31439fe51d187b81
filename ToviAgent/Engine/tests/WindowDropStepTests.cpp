// A drag onto a listed window, through the engine's own step path: the
// window list of the look the model read against the newest one.
#include <gtest/gtest.h>

#include <mutex>
#include <variant>

#include "ToviAgent/Engine/AgentEngine.h"
#include "ToviAgent/Engine/tests/EngineTestSupport.h"
#include "ToviCore/Actions/WindowDrop.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviCore::Observation;
using ToviTesting::element;
using ToviTesting::window;

// The photo library in front and an album of another app beside it, as the model read them.
Observation shownLook() {
    // Window 1 spans x 0 to 600 and window 2 spans x 650 to 1250, so the two do not overlap and a
    // point inside the album lies in that window alone. The album has to stay last in the list,
    // because the closed-window case removes it with pop_back.
    return ToviTesting::look(
        {.id = 1,
         .app = ToviCore::AppInfo{"Photos", "com.apple.Photos", 100},
         .windowTitle = "Library",
         .elements = {element({.id = 5, .role = "image", .label = "Beach"})},
         .windows = {
             window({.number = 1,
                     .app = "Photos",
                     .title = "Library",
                     .pid = 100,
                     .frame = {0, 0, 600, 700},
                     .front = true}),
             window({.number = 2, .app = "Preview", .title = "Album", .pid = 200, .frame = {650, 0, 600, 700}})}});
}

// One row per state of the newest window list; `name` becomes the suffix of the generated test
// name, so it must be unique and hold no spaces.
struct DropCase {
    const char* name;
    bool albumStillListed;
    bool performed;
};

class WindowDropStep : public EngineTesting::AgentEngineTest, public testing::WithParamInterface<DropCase> {};
class WindowDropAgain : public EngineTesting::AgentEngineTest {};

// Both cases send the same drag, written against look 1, while look 2 is the current one. Only the
// album's presence in look 2 differs, so a newer look alone must not cause a refusal.
TEST_P(WindowDropStep, IsRefusedBeforeItRunsOnlyWhenTheWindowIsGone) {
    const auto engine = makeEngine();
    auto task = engine->begin("put the beach photo in the album", "model");
    const Observation shown = shownLook();
    Observation now = shown;
    now.id = 2;
    // Drops window 2 from the newest look only; `shown` keeps it, since `now` is a copy.
    if (!GetParam().albumStillListed) now.windows.pop_back();
    task->setShown(std::make_shared<const Observation>(shown));
    task->setCurrent(std::make_shared<const Observation>(now));
    {
        // The newest look was pictured for the model, so the drop point is one it could see.
        std::lock_guard<std::mutex> guard(task->lock);
        task->picturedID = now.id;
    }
    // The point is worked out from the look the model read, so it exists even in the case where
    // the album has since gone.
    const auto onAlbum = ToviCore::WindowDrop::point(2, shown);
    ASSERT_TRUE(std::holds_alternative<ToviCore::Point>(onAlbum));
    // The drag carries a bare point and no window number, yet the refusal below has to name window
    // w2.
    const Action drag{Action::Drag{.from = ToviCore::Target::element(5),
                                   .to = ToviCore::Target::point(std::get<ToviCore::Point>(onAlbum))}};

    const AgentEngine::Outcome out = engine->runnerSteps()(drag, task, nullptr, nullptr, false, nullptr);

    // A refusal must come before the actuator is reached, so the count stays 0 rather than
    // recording a failed attempt.
    EXPECT_EQ(actuator->performs, GetParam().performed ? 1 : 0);
    const auto steps = task->steps();
    // A refused drag is still logged as a step. This is an ASSERT because steps[0] is read further
    // down.
    ASSERT_EQ(steps.size(), 1u);
    if (GetParam().performed) {
        EXPECT_TRUE(out.ran);
        return;
    }
    EXPECT_FALSE(out.ran);
    EXPECT_EQ(out.result.message, "not run: the window list changed");
    EXPECT_EQ(out.note.value_or(""),
              "not run: the window list changed since the look this drag was written against: Preview's window (w2) "
              "is not on it now. Nothing was dropped. Look again, then send the drag with the window's number from "
              "the new Windows line.");
    EXPECT_EQ(steps[0].gate, "denied");
    EXPECT_EQ(steps[0].via, "engine");
}

// The same photo dropped on the album again before any look has shown the
// album: refused until a look shows it, then allowed once more.
TEST_F(WindowDropAgain, BeforeALookShowsTheWindowIsRefused) {
    actuator->answer = ToviCore::ActionResult::success("dropped", "pointer");
    const auto engine = makeEngine();
    auto task = engine->begin("put the beach photo in the album", "model");
    const Observation shown = shownLook();
    task->setShown(std::make_shared<const Observation>(shown));
    // The shown and the current look are the same here, so a changed window list cannot be the
    // reason for the refusal below.
    task->setCurrent(std::make_shared<const Observation>(shown));
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->picturedID = shown.id;
    }
    const auto onAlbum = ToviCore::WindowDrop::point(2, shown);
    ASSERT_TRUE(std::holds_alternative<ToviCore::Point>(onAlbum));
    const Action drag{Action::Drag{.from = ToviCore::Target::element(5),
                                   .to = ToviCore::Target::point(std::get<ToviCore::Point>(onAlbum))}};
    // Sends the identical drag on each call, so a different outcome can only come from state kept
    // between calls.
    const auto drop = [&] { return engine->runnerSteps()(drag, task, nullptr, nullptr, false, nullptr); };

    EXPECT_TRUE(drop().ran);
    const AgentEngine::Outcome again = drop();
    EXPECT_FALSE(again.ran);
    EXPECT_EQ(actuator->performs, 1);
    EXPECT_EQ(again.result.message, "not run: it was already dropped there");
    EXPECT_EQ(again.note.value_or(""),
              "not run: this was already dropped on Preview's window, and no look since has shown that window. "
              "Check it first (switch_window 2)); drop again only if it shows nothing arrived.");

    {
        // A look that showed the album in front.
        std::lock_guard<std::mutex> guard(task->lock);
        // Marks the records by hand instead of taking a new look; they stay in the map, so it is
        // the flag and not a missing record that lets the third drop through.
        for (auto& [key, record] : task->windowDrops) record.checked = true;
    }
    EXPECT_TRUE(drop().ran) << "checked, it may be dropped again";
    // Three drops were sent and two performed: the first and the one after the check.
    EXPECT_EQ(actuator->performs, 2);
}

INSTANTIATE_TEST_SUITE_P(Drops, WindowDropStep,
                         testing::Values(DropCase{"OntoAClosedWindow", false, false},
                                         DropCase{"OntoAWindowStillListed", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace ToviAgent
