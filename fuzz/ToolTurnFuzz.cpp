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
#include "ToviCore/Runtime/Clock.h"
#include "ToviTesting/Looks.h"
#include "ToviTesting/ManualClock.h"

namespace {

using TaskPtr = std::shared_ptr<ToviAgent::TaskContext>;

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

struct SameLook final : ToviCore::Perceiver {
    ToviCore::Observation observe(const ToviCore::ObserveOptions&) override { return fuzzLook(); }
};

struct Harness {
    Harness() {
        ToviAgent::TurnServices services{
            .perceiver = std::make_shared<SameLook>(),
            .clock = clock,
            .sleeper = clock,
            .settings =
                [] {
                    ToviAgent::EngineSettings settings;
                    settings.planAhead = true;
                    return settings;
                },
            .watch = [] { return std::shared_ptr<ToviCore::ScreenWatch>(); },
            .lessons = [] { return std::shared_ptr<ToviAgent::LessonStore>(); },
            .lookOptions = [] { return ToviCore::ObserveOptions{}; },
            .lookMark = [] { return std::optional<ToviCore::WatchMark>(); },
            .emit = [](const ToviAgent::AgentEvent&, const TaskPtr&) {},
            .phase = [](ToviAgent::Phase, const TaskPtr&) {},
            .show =
                [](const ToviAgent::Look& shown, const TaskPtr& task, const std::optional<ToviCore::WatchMark>&) {
                    task->setCurrent(shown);
                    task->setShown(shown);
                },
            .rememberForSight = [](const TaskPtr&, const ToviAgent::Look&) {},
            .liveLabelled = [](const TaskPtr&,
                               const ToviCore::Observation&) { return std::optional<ToviAgent::Labelled>(); },
            .showLook = [](const ToviAgent::Sight::Look&, const TaskPtr&,
                           const ToviCore::Observation&) { return std::optional<ToviAgent::LookResult>(); },
            .end =
                [](const TaskPtr& task, ToviAgent::TaskState state, const std::string& reply,
                   const std::optional<std::string>& error, bool interrupt, bool silent) {
                    if (interrupt) task->token->cancel("ended");
                    (void)task->finish(state, reply, error, 0, silent);
                },
            .seal = [](const TaskPtr& task, ToviAgent::TaskState state, const std::string& reply,
                       bool silent) { return task->finish(state, reply, std::nullopt, 0, silent).has_value(); }};
        turn = std::make_unique<ToviAgent::ToolTurn>(ToviAgent::ToolTurn::Parts{
            .services = std::move(services),
            .execute =
                [this](const ToviCore::Action&, const TaskPtr&, const std::optional<ToviAgent::Sight::Found>&) {
                    ++steps;
                    return ToviAgent::StepOutcome{.result = ToviCore::ActionResult::success("ok", "ax-press", "out"),
                                                  .ran = true};
                },
            .write = ToviAgent::writeResult});
    }
    ToviCore::ManualClock clock{100};
    std::unique_ptr<ToviAgent::ToolTurn> turn;
    std::int64_t steps = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness harness;
    auto task = ToviAgent::TaskContext::make({.text = "type a line into the notes and save it",
                                              .kind = "model",
                                              .t0 = harness.clock.now(),
                                              .clock = harness.clock,
                                              .sleeper = harness.clock,
                                              .wall = harness.clock});
    const auto look = std::make_shared<const ToviCore::Observation>(fuzzLook());
    task->setCurrent(look);
    task->setShown(look);
    {
        std::lock_guard<std::mutex> guard(task->lock);
        task->toolCalls = 1;
    }
    harness.steps = 0;
    const std::string arguments(reinterpret_cast<const char*>(data), size);
    const ToviCore::ToolResult result =
        harness.turn->handle(ToviCore::ToolCall{.id = "c", .name = "computer", .arguments = arguments}, task);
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
