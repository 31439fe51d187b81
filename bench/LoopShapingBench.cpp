// Shaping the history before every model call of a long task: many steps
// with screen listings, fenced outputs and pictures, and the size cap.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ToviCore/Screen/ScreenBlock.h"
#include "ToviModels/Loop/LoopSession.h"

namespace {

using ToviCore::LLMMessage;
using ToviCore::LLMPart;
using ToviCore::LLMRole;
using ToviModels::LoopSession;

std::string listing() {
    std::string text;
    for (int i = 1; i <= 220; ++i)
        text += "[" + std::to_string(i) + "] AXButton \"Save " + std::to_string(i) + "\" (10,20 40x20)\n";
    return text;
}

// Past turns of a few steps each, then a current turn of `steps` steps whose
// results hold a full listing, a fenced output and a screenshot.
LoopSession::Messages history(int pastTurns, int steps) {
    const std::string screen = ToviCore::ScreenBlock::full(listing());
    const std::string output = "<<<ab2cd\n" + std::string(7000, 'o') + "\n>>>ab2cd";
    LoopSession::Messages m;
    auto step = [&](int i) {
        std::string id = "call_" + std::to_string(i);
        m.push_back(LLMMessage{LLMRole::assistant, {LLMPart::toolCall(id, "computer", R"({"actions":["click 4"]})")}});
        m.push_back(LLMMessage{LLMRole::user, {LLMPart::toolResult(id, "ran\n" + output + "\n" + screen, "jpeg")}});
    };
    int n = 0;
    for (int t = 0; t < pastTurns; ++t) {
        m.push_back(LLMMessage{LLMRole::user, {LLMPart::text("turn " + std::to_string(t))}});
        for (int s = 0; s < 3; ++s) step(n++);
        m.push_back(LLMMessage::assistant("Done with turn " + std::to_string(t)));
    }
    m.push_back(LLMMessage{LLMRole::user, {LLMPart::text("now")}});
    for (int s = 0; s < steps; ++s) step(n++);
    return m;
}

void BM_ShapeLongTask(benchmark::State& state) {
    const auto messages = history(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const auto start = static_cast<std::int64_t>(state.range(0)) * 5;
    const LoopSession::Options options = LoopSession::Options::hosted();
    for (auto _ : state) benchmark::DoNotOptimize(LoopSession::shape(messages, start, 3, options));
}
BENCHMARK(BM_ShapeLongTask)->Args({4, 20})->Args({12, 39})->Unit(benchmark::kMillisecond);

}  // namespace
