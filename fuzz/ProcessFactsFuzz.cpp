// libFuzzer target: /proc's stat and status texts, whose name field any
// process chooses for itself (brackets, spaces and all). The readers find
// the start time and the real user or nothing, in one pass.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ToviPlatform/Linux/ProcessFacts.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    (void)statStartTicks(bytes);
    (void)statusRealUser(bytes);
    return 0;
}
