// libFuzzer target: labels read from other applications through the stable
// key the actuator compares elements by. The key is the label or a subset of
// its parts, and taking it again changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ToviAX/Registry/AXElementRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string label(reinterpret_cast<const char*>(data), size);
    const ToviAX::AXElementRegistry::Identity identity{"button", label};
    const std::string key = identity.stableKey();
    if (key.size() > label.size()) std::abort();
    if ((ToviAX::AXElementRegistry::Identity{"button", key}.stableKey()) != key) std::abort();
    if (!identity.isSameThing(identity)) std::abort();
    return 0;
}
