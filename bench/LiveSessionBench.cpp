// The live session on its hot paths, without a network: one turn whose
// answer comes as 4,000 text deltas through the event loop (all queued at
// once, under the queue's cap), and the instructions of a new connection
// after a long conversation (20 history lines of 5,000 characters, each
// cut to 603 for the recap).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "ToviCore/Runtime/Clock.h"
#include "ToviModels/Live/LiveModelSession.h"
#include "ToviModels/Live/OmniDuplexDialect.h"

namespace {

using namespace ToviModels;

// Greets on open and answers every user text at once, from the sending thread.
class AnsweringSocket final : public LiveSocket {
public:
    AnsweringSocket(int deltas, std::string words) : deltas_(deltas), words_(std::move(words)) {}
    void open(MessageHandler onMessage, CloseHandler) override {
        onMessage_ = std::move(onMessage);
        onMessage_(R"({"type":"session.created"})");
    }
    void send(const std::string& text) override {
        if (text.find("input.text.append") == std::string::npos) return;
        const std::string id = "r" + std::to_string(++responses_);
        onMessage_(R"({"type":"response.created","response":{"id":")" + id + R"("}})");
        for (int i = 0; i < deltas_; ++i)
            onMessage_(R"({"type":"response.output_text.delta","response_id":")" + id + R"(","delta":")" + words_ +
                       R"("})");
        onMessage_(R"({"type":"response.done"})");
    }
    void close() override {}

private:
    int deltas_;
    std::string words_;
    int responses_ = 0;
    MessageHandler onMessage_;
};

std::shared_ptr<LiveModelSession> session(ToviCore::ManualClock& clock, int deltas, std::string words) {
    LiveOptions options = LiveOptions::standard("m", LiveActions::text);
    options.framePeriod = 0;
    ToviCore::SessionConfig config;
    config.system = "S";
    return std::make_shared<LiveModelSession>(
        "Live", std::make_unique<OmniDuplexDialect>(), options, config, nullptr,
        [deltas, words] { return std::make_shared<AnsweringSocket>(deltas, words); }, Timing{&clock, &clock});
}

ToviCore::TurnResult turn(LiveModelSession& live, const std::string& request) {
    return live.turn(
        {ToviCore::LLMPart::text(request)}, [](const ToviCore::SessionEvent&) {},
        [](const ToviCore::ToolCall&) { return ToviCore::ToolResult{}; }, nullptr);
}

void BM_LiveTurnOf4kDeltas(benchmark::State& state) {
    ToviCore::ManualClock clock;
    for (auto _ : state) {
        auto live = session(clock, 4000, "word ");
        benchmark::DoNotOptimize(turn(*live, "Tell me a story"));
        live->close();
    }
}

void BM_LiveInstructionsAfterALongConversation(benchmark::State& state) {
    ToviCore::ManualClock clock;
    auto live = session(clock, 1, std::string(5000, 'w'));
    for (int i = 0; i < 10; ++i) (void)turn(*live, std::string(5000, 'r'));
    for (auto _ : state) benchmark::DoNotOptimize(live->instructions(std::string("The request")));
    live->close();
}

}  // namespace

BENCHMARK(BM_LiveTurnOf4kDeltas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiveInstructionsAfterALongConversation)->Unit(benchmark::kMicrosecond);
