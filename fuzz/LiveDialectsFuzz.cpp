// libFuzzer target: server messages through both live dialects' readers.
// Reading never throws, gives exactly one event, never an empty text piece,
// and the same event twice (but for the fresh id of a call without one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ToviModels/Live/GeminiLiveDialect.h"
#include "ToviModels/Live/OmniDuplexDialect.h"

namespace {

using ToviModels::LiveEvent;

void check(const ToviModels::LiveDialect& dialect, std::string_view message) {
    const LiveEvent first = dialect.parse(message);
    LiveEvent second = dialect.parse(message);
    if (auto* text = first.as<LiveEvent::Text>(); text && text->text.empty()) std::abort();
    if (auto* call = first.as<LiveEvent::ToolCall>()) {
        if (call->arguments.empty()) std::abort();
        if (auto* again = std::get_if<LiveEvent::ToolCall>(&second.value)) again->id = call->id;
    }
    if (!(first == second)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the dialect (and, for the hosted one, a duplex model).
    const std::string_view message(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0:
            check(ToviModels::OmniDuplexDialect(), message);
            break;
        case 1:
            check(ToviModels::GeminiLiveDialect("gemini-live-1"), message);
            break;
        default:
            check(ToviModels::GeminiLiveDialect("gemini-duplex"), message);
            break;
    }
    return 0;
}
