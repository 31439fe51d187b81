// libFuzzer target: a live turn over server messages of the fuzzer's
// choosing. The server greets, then sends each line of the input through
// the duplex dialect, then the connection ends; the turn ends (answered,
// done, stopped or failed with one of its sentences) without the clock
// moving, and the session can be closed and destroyed after it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Runtime/Clock.h"
#include "ToviModels/Live/LiveModelSession.h"
#include "ToviModels/Live/OmniDuplexDialect.h"

namespace {

using namespace ToviModels;

// Everything the server says is queued as the socket opens.
class ScriptedSocket final : public LiveSocket {
public:
    explicit ScriptedSocket(std::vector<std::string> lines) : lines_(std::move(lines)) {}
    void open(MessageHandler onMessage, CloseHandler onClose) override {
        onMessage(R"({"type":"session.created"})");
        for (const auto& line : lines_) onMessage(line);
        onClose(std::nullopt);
    }
    void send(const std::string&) override {}
    void close() override {}

private:
    std::vector<std::string> lines_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= input.size() && lines.size() < 64;) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        lines.emplace_back(input.substr(start, end - start));
        start = end + 1;
    }
    ToviCore::ManualClock clock;
    LiveOptions options = LiveOptions::standard("m", size % 2 ? LiveActions::text : LiveActions::tools);
    options.framePeriod = 0;
    ToviCore::SessionConfig config;
    config.system = "S";
    auto session = std::make_shared<LiveModelSession>(
        "Live", std::make_unique<OmniDuplexDialect>(), options, config, nullptr,
        [lines] { return std::make_shared<ScriptedSocket>(lines); }, Timing{&clock, &clock});
    try {
        (void)session->turn(
            {ToviCore::LLMPart::text("request")}, [](const ToviCore::SessionEvent&) {},
            [](const ToviCore::ToolCall& call) {
                return ToviCore::ToolResult{.ok = true, .text = "r", .endTurn = call.arguments.size() % 2 == 0};
            },
            nullptr);
    } catch (const ToviCore::LLMError&) {}
    session->close();
    return 0;
}
