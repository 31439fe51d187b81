/*
 * Checks how a task's time and sent bytes are divided among its steps. Most tests feed a meter by
 * hand in the order a task would: begin(), the turn's input, then looks, model time and tool
 * calls, with the bookings of a call placed between toolCallBegins() and toolCallEnds(). The split
 * read back from cost() holds the steps and the time that belongs to none of them, and
 * taskReport() joins it to the engine's own record. Byte counting and the last report test need no
 * meter, and the gate test checks forwarding instead of times.
 */
#include "ToviKit/Assembly/TaskMeter.h"

#include <gtest/gtest.h>

#include "ToviCore/Runtime/Clock.h"
#include "ToviCore/Screen/ScreenBlock.h"

namespace ToviKit {
namespace {

using Kind = TaskMeter::Kind;

TEST(TaskMeter, ScreenTextIsCountedInsideItsMarkersOrAfterThePlainHeading) {
    const std::string block = ToviCore::ScreenBlock::full("[1] button \"OK\"");
    // The 12 and the 9 are the bytes before and after the block. Screen text is a share of text,
    // not an addition to it, so the block's size, markers included, stands in both fields.
    EXPECT_EQ(SentBytes::ofText("Request: hi\n" + block + "Now: 9:00"),
              (SentBytes{.screenText = static_cast<std::int64_t>(block.size()),
                         .text = static_cast<std::int64_t>(12 + block.size() + 9)}));
    const std::string plain = "1. click → ok\n" + std::string(SentBytes::screenHeading) + "App: Mail\n";
    // Without markers the count starts after the heading: "App: Mail" and its newline make 10, and
    // the step line above adds nothing.
    EXPECT_EQ(SentBytes::ofText(plain).screenText, 10);
    EXPECT_EQ(SentBytes::ofText("no screen here").screenText, 0);
    const std::vector<ToviCore::LLMPart> parts{ToviCore::LLMPart::text(block), ToviCore::LLMPart::image("jpeg!"),
                                               ToviCore::LLMPart::toolResult("c", block, std::string("12"))};
    // A picture inside a tool result counts like one sent by itself: 5 bytes of "jpeg!" and 2 of
    // "12". The block is likewise found in both the text part and the result.
    EXPECT_EQ(SentBytes::ofParts(parts).pictures, 7);
    EXPECT_EQ(SentBytes::ofParts(parts).screenText, static_cast<std::int64_t>(2 * block.size()));
}

// A turn as the engine makes it: a first look, the model, a call of two
// steps (one refused by the gate before it acted), the look after it and the
// model's closing words.
TEST(TaskMeter, CallsAreCutIntoStepsAndEachStepGetsWhatLedUpToIt) {
    // This clock never moves, so the times are just the booked numbers and no step is expected to
    // have any waitMS.
    ToviCore::ManualClock clock;
    auto meter = std::make_shared<TaskMeter>(clock);
    meter->begin();
    meter->turnInput({.screenText = 500, .text = 600, .pictures = 9000});
    meter->book(Kind::look, 30);
    meter->book(Kind::model, 800);
    meter->toolCallBegins();
    meter->book(Kind::gate, 1, "click");
    meter->book(Kind::act, 20, "click");
    meter->book(Kind::settle, 150);
    // A second gate booking within one call opens a new step. The 25 ms look after it therefore
    // goes to "shell", though that step never acted, while "click" keeps the 30 ms look and 800 ms
    // of model time booked before the call began.
    meter->book(Kind::gate, 2, "shell");
    meter->book(Kind::look, 25);
    meter->toolCallEnds({.screenText = 80, .text = 120});
    meter->book(Kind::model, 400);
    meter->toolCallBegins();
    meter->book(Kind::act, 5, "key");  // a step the gate did not judge
    meter->toolCallEnds({.screenText = 40, .text = 60});
    meter->book(Kind::model, 300);
    const auto cost = meter->cost();
    ASSERT_EQ(cost.steps.size(), 3u);
    EXPECT_EQ(cost.steps[0].action, "click");
    EXPECT_EQ(cost.steps[0].times,
              (StepTimes{.lookMS = 30, .gateMS = 1, .actMS = 20, .settleMS = 150, .modelMS = 800}));
    // What a call sends back is charged to its last step, here "shell", so the earlier step of the
    // same call has none.
    EXPECT_EQ(cost.steps[0].sent, SentBytes{});
    EXPECT_EQ(cost.steps[1].action, "shell");
    EXPECT_EQ(cost.steps[1].times, (StepTimes{.lookMS = 25, .gateMS = 2}));
    EXPECT_EQ(cost.steps[1].sent, (SentBytes{.screenText = 80, .text = 120}));
    EXPECT_EQ(cost.steps[2].times, (StepTimes{.actMS = 5, .modelMS = 400}));
    EXPECT_FALSE(cost.steps[2].judged);
    EXPECT_EQ(cost.steps[2].sent.screenText, 40);
    // No step follows the closing 300 ms of model time, so it stays outside instead of being added
    // to the "key" step.
    EXPECT_EQ(cost.outside, (StepTimes{.modelMS = 300}));
    EXPECT_EQ(cost.firstInput.pictures, 9000);
    EXPECT_EQ(cost.toolCalls, 2);
    meter->begin();
    EXPECT_TRUE(meter->cost().steps.empty());
}

// A call that waited out a busy window after its step, and asked the person first.
TEST(TaskMeter, ACallsTimeNoPartTookIsItsLastStepsWaitAndThePersonsTimeIsTheirs) {
    ToviCore::ManualClock clock;
    auto meter = std::make_shared<TaskMeter>(clock);
    meter->begin();
    meter->toolCallBegins();
    meter->book(Kind::gate, 1, "key");
    meter->book(Kind::person, 2000);
    meter->book(Kind::act, 10, "key");
    meter->book(Kind::settle, 150);
    meter->book(Kind::look, 40);
    // The clock counts seconds and the bookings are milliseconds, so the call lasts 9500 ms.
    clock.advance(9.5);
    meter->toolCallEnds({});
    const auto cost = meter->cost();
    ASSERT_EQ(cost.steps.size(), 1u);
    const auto& times = cost.steps[0].times;
    EXPECT_EQ(times.personMS, 2000);
    // 2201 is everything booked in the call: 1 + 2000 + 10 + 150 + 40. The remaining 7299 ms
    // becomes the step's wait.
    EXPECT_DOUBLE_EQ(times.waitMS, 9500 - 2201);
    EXPECT_DOUBLE_EQ(times.agentMS(), 9500 - 2000) << "the agent's own time leaves out the person's";

    ToviAgent::TaskRecord record;
    record.timings.totalMS = 10000;
    const auto report = taskReport(record, cost);
    EXPECT_EQ(report["totals"]["waitMS"], 9500 - 2201.0);
    EXPECT_EQ(report["totals"]["personMS"], 2000.0);
    // The task took 10000 ms and its one call 9500, which leaves 500 that no step explains.
    EXPECT_EQ(report["totals"]["otherMS"], 500.0) << "the totals account for the task's whole time";
}

// The metered gate is the engine's gate: every question and every step's end reach the gate inside.
TEST(TaskMeter, TheMeteredGatePassesEverythingOn) {
    // The two assess methods give opposite verdicts and each method leaves its own word in
    // `heard`, so a question forwarded to the wrong method, or answered without asking inside,
    // would show.
    struct Inner : ToviCore::ActionGate {
        ToviCore::GateVerdict assess(const ToviCore::Action&, const ToviCore::Observation*,
                                     const std::string&) override {
            heard += "assess ";
            return ToviCore::GateVerdict::allow();
        }
        ToviCore::GateVerdict assessAlone(const ToviCore::Action&, const ToviCore::Observation*,
                                          const std::string&) override {
            heard += "alone ";
            return ToviCore::GateVerdict::deny("no");
        }
        bool needsFreshLook(const ToviCore::Action&, const ToviCore::Observation*) override {
            heard += "look ";
            return true;
        }
        void stepEnded(const ToviCore::Action& action, bool asked, ToviCore::StepEnd end) override {
            heard += action.name() + (asked ? " asked" : "") + (end == ToviCore::StepEnd::declined ? " declined" : "");
        }
        std::string heard;
    };
    ToviCore::ManualClock clock;
    auto meter = std::make_shared<TaskMeter>(clock);
    auto inner = std::make_shared<Inner>();
    const auto gate = meter->gate(inner);
    const ToviCore::Action key = ToviCore::Action::Key{.combo = "return"};
    EXPECT_TRUE(gate->assess(key, nullptr, "").isAllow());
    EXPECT_TRUE(gate->assessAlone(key, nullptr, "").denyReason());
    EXPECT_TRUE(gate->needsFreshLook(key, nullptr));
    gate->stepEnded(key, true, ToviCore::StepEnd::declined);
    EXPECT_EQ(inner->heard, "assess alone look key asked declined");
}

TEST(TaskMeter, TheReportMatchesTheRecordsStepsWithTheMeteredOnesOfTheSameVerb) {
    ToviAgent::TaskRecord record;
    record.text = "do it";
    record.state = ToviAgent::TaskState::done;
    record.steps = {
        ToviAgent::StepRecord{.index = 1, .action = "say", .ok = true, .via = "engine"},
        ToviAgent::StepRecord{.index = 2, .action = "click", .ok = false, .message = "no", .gate = "declined"}};
    TaskCost cost;
    // The one metered step has to skip "say" and land on "click". Pairing by position would give
    // the 700 ms to the wrong row.
    cost.steps = {MeteredStep{.action = "click", .times = {.gateMS = 2, .modelMS = 700}, .sent = {.screenText = 90}}};
    cost.firstInput = {.screenText = 400};
    const auto report = taskReport(record, cost);
    EXPECT_EQ(report["state"], "done");
    ASSERT_EQ(report["steps"].size(), 2u);
    EXPECT_EQ(report["steps"][0]["modelMS"], 0.0);
    EXPECT_EQ(report["steps"][1]["verdict"], "declined");
    EXPECT_EQ(report["steps"][1]["result"], "no");
    EXPECT_EQ(report["steps"][1]["modelMS"], 700.0);
    // Model time is left out of the agent's own time, so just the 2 ms of the gate remain.
    EXPECT_EQ(report["steps"][1]["agentMS"], 2.0);
    EXPECT_EQ(report["steps"][1]["screenTextBytes"], 90);
    EXPECT_EQ(report["firstLook"]["screenTextBytes"], 400);
    // The first look's 400 bytes count in the total along with the step's 90.
    EXPECT_EQ(report["totals"]["screenTextBytes"], 490);
}

}  // namespace
}  // namespace ToviKit
