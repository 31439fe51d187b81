// The request-evidence readers as the gate calls them for every step: the
// task intent of an ordinary request and of long hostile ones, a control
// label's kind and money reading, and whom a call reaches on a busy look.
#include <benchmark/benchmark.h>

#include <string>

#include "ToviReflex/Evidence/Calls.h"
#include "ToviReflex/Evidence/LabelRules.h"
#include "ToviReflex/Evidence/Recipients.h"
#include "ToviReflex/Evidence/TaskIntent.h"
#include "ToviReflex/Policy/SafetyPolicy.h"

namespace {

using namespace ToviReflex;

// The text holds several kinds of request at once: a send with an address, a delete, a call with a
// person ruled out, and a key press, split over three lines. The intent is built and destroyed
// within the timed loop, so both costs count.
void ordinaryRequest(benchmark::State& state) {
    const std::string request =
        "send the report to jane@example.com and delete the old drafts\nalso call my mom, not dad\npress enter";
    for (auto _ : state) benchmark::DoNotOptimize(TaskIntent(request));
}
BENCHMARK(ordinaryRequest);

// Whole pieces are added until the text is at least `bytes` long, so it can run over by less than
// one piece and the multi-byte quote is never split. Zero gives an empty string.
std::string hostile(std::size_t bytes) {
    static const std::string piece = "please delete the the they \"\u201C( call call my mom, don't call her; ";
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

void hostileRequest(benchmark::State& state) {
    const std::string request = hostile(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(TaskIntent(request));
    // N is the size asked for, not the text's exact length; the overshoot is below one piece,
    // which is negligible from 16,384 bytes up.
    state.SetComplexityN(state.range(0));
}
// Four sizes are run, 16,384, 65,536, 262,144 and 1,048,576 bytes, so the fitted curve shows
// whether the reading time grows faster than the text.
BENCHMARK(hostileRequest)->RangeMultiplier(4)->Range(1 << 14, 1 << 20)->Complexity()->Unit(benchmark::kMillisecond);

void labelReading(benchmark::State& state) {
    const std::string label = "Your balance as of today is $120.50 for this account";
    for (auto _ : state) {
        // Splitting the label is timed too, since tableKind needs the words; the two calls after
        // it read the raw label.
        const auto words = SafetyPolicy::labelWords(label);
        benchmark::DoNotOptimize(LabelRules::tableKind(words, true));
        benchmark::DoNotOptimize(LabelRules::isAmountMention(label));
        benchmark::DoNotOptimize(LabelRules::runsCode(label, true, false, false));
    }
}
BENCHMARK(labelReading);

void callRecipients(benchmark::State& state) {
    ToviCore::Observation look;
    look.app = ToviCore::AppInfo{.name = "Messages", .bundleID = "com.apple.MobileSMS", .pid = 1};
    look.windowTitle = "Jane Doe";
    // Elements fall in lines of three, 30 apart: a row, a text and a "Call" button. For i = 5 that
    // is the button with id 6 at x 200, y 30. The last one, i = 219, is a row on its own line.
    for (int i = 0; i < 220; ++i) {
        ToviCore::UIElementInfo e;
        e.id = i + 1;
        e.role = i % 3 == 0 ? "row" : (i % 3 == 1 ? "statictext" : "button");
        e.label = i % 3 == 2 ? "Call" : "Contact " + std::to_string(i);
        e.frame = ToviCore::Rect{double(i % 3) * 100, double(i / 3) * 30, 90, 25};
        look.elements.push_back(e);
    }
    // elements[2] is the first "Call" button (id 3), level with "Contact 0" and "Contact 1". Its
    // address is taken after the list is filled, because a later push_back could move the
    // elements.
    for (auto _ : state) benchmark::DoNotOptimize(Calls::recipients(&look, &look.elements[2], true));
}
BENCHMARK(callRecipients)->Unit(benchmark::kMicrosecond);

void recipientsOfARequest(benchmark::State& state) {
    // The two addresses stand behind the filler, at the far end of the text.
    const std::string task =
        hostile(static_cast<std::size_t>(state.range(0))) + " email a@example.com and b@example.org";
    ToviCore::Observation look;
    // The "To" field already holds the first address of the task; the second appears in the task
    // alone.
    const ToviCore::UIElementInfo to{
        .id = 1, .role = "textfield", .label = "To", .value = "a@example.com", .frame = ToviCore::Rect{0, 0, 300, 20}};
    look.elements = {to};
    for (auto _ : state) benchmark::DoNotOptimize(Recipients::sending(&look, task));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(recipientsOfARequest)
    ->RangeMultiplier(4)
    ->Range(1 << 14, 1 << 20)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

}  // namespace
