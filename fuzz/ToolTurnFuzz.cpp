// libFuzzer target: any bytes as the arguments of one call of the computer
// tool, through the turn and its result writer on a small look; every call
// ends with a result for the model and never runs more than a batch holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "ToviAgent/Turns/ResultWriter.h"
#include "ToviAgent/Turns/ToolTurn.h"
#include "ToviAgent/Turns/tests/TurnTestSupport.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/Looks.h"
#include "ToviTesting/ManualClock.h"

namespace {

using TaskPtr = std::shared_ptr<ToviAgent::TaskContext>;

// The look holds three elements with fixed ids 1 to 3, so input bytes that name one of them can
// reach a real element, while other ids test the case where nothing matches.
ToviCore::Observation fuzzLook() {
    return ToviTesting::look(
        {.app = ToviCore::AppInfo{.name = "TextEdit", .bundleID = "com.apple.TextEdit", .pid = 7},
         .windowTitle = "Notes",
         .elements = {ToviTesting::element({.id = 1, .role = "button", .label = "Save"}),
                      ToviTesting::element({.id = 2, .role = "textarea", .label = "Body", .value = "Dear Sam"}),
                      ToviTesting::element({.id = 3, .role = "link", .label = "Help"})},
         .windows = {
             ToviTesting::window({.number = 1, .app = "TextEdit", .title = "Notes", .pid = 7, .front = true})}});
}

// One turn and its desk, built on the first input and kept for the later ones, so what an input
// leaves behind in the desk has to be cleared before the next.
struct Harness {
    Harness() {
        // The script ignores both its arguments and gives the same look each time, so what a batch
        // does depends on the input bytes and not on a changing screen.
        desk.perceiver->script = [](int, double) { return fuzzLook(); };
        desk.settings.planAhead = true;
        turn = std::make_unique<ToviAgent::ToolTurn>(ToviAgent::ToolTurn::Parts{
            .services = desk.services(),
            .execute =
                [this](const ToviCore::Action&, const TaskPtr&, const std::optional<ToviAgent::Sight::Found>&) {
                    ++steps;
                    return ToviAgent::StepOutcome{.result = ToviCore::ActionResult::success("ok", "ax-press", "out"),
                                                  .ran = true};
                },
            .write = ToviAgent::writeResult});
    }
    // Order matters here: clock is a reference into desk, and turn is built from the desk's
    // services. Members go in reverse order, so turn is destroyed before desk.
    ToviAgent::TurnTesting::Desk desk;
    ToviCore::ManualClock& clock = desk.clock;
    std::unique_ptr<ToviAgent::ToolTurn> turn;
    std::int64_t steps = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    harness.desk.ended.clear();
    harness.desk.events.clear();
    auto task = harness.desk.makeTask("type a line into the notes and save it");
    const auto look = std::make_shared<const ToviCore::Observation>(fuzzLook());
    task->setCurrent(look);
    task->setShown(look);
    {
        // The braces release the lock before the task is handed to the turn, since a std::mutex
        // cannot be locked again by the thread that holds it.
        std::lock_guard<std::mutex> guard(task->lock);
        task->toolCalls = 1;
    }
    // Counted per input: without this the steps of earlier inputs would add up past maxBatch.
    harness.steps = 0;
    const std::string arguments(reinterpret_cast<const char*>(data), size);
    const ToviCore::ToolResult result =
        harness.turn->handle(ToviCore::ToolCall{.id = "c", .name = "computer", .arguments = arguments}, task);
    // Exactly maxBatch steps still pass.
    if (harness.steps > ToviAgent::ToolTurn::maxBatch) {
        std::fprintf(stderr, "ran %lld steps of one batch\n", static_cast<long long>(harness.steps));
        std::abort();
    }
    if (result.text.empty()) {
        std::fprintf(stderr, "a call ended without a result text\n");
        std::abort();
    }
    return 0;
}
