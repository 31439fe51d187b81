// libFuzzer target: server bytes through the event-stream decoder. How the
// bytes are cut into chunks never changes the events.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ToviModels/Transport/SSEDecoder.h"

namespace {

std::vector<ToviModels::SSEEvent> decode(std::string_view bytes, std::size_t step) {
    ToviModels::SSEDecoder decoder;
    std::vector<ToviModels::SSEEvent> out;
    for (std::size_t at = 0; at < bytes.size(); at += step)
        for (auto& e : decoder.feed(bytes.substr(at, step))) out.push_back(std::move(e));
    for (auto& e : decoder.finish()) out.push_back(std::move(e));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks a chunk size; the rest is the stream.
    const std::size_t step = 1 + data[0] % 17;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const auto whole = decode(bytes, bytes.size() + 1);
    if (decode(bytes, step) != whole) std::abort();
    for (const auto& e : whole)
        if (e.data.size() > ToviModels::SSEDecoder::maxEventBytes) std::abort();
    return 0;
}
