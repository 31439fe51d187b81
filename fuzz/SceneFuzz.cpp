// The scene reader on hostile text: it must answer with a scene or a
// SceneError, never crash, and take time linear in the input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ToviSim/Format/SceneJson.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto scene = ToviSim::sceneFromJson(text, "fuzz");
        (void)scene;
    } catch (const ToviSim::SceneError&) {}
    return 0;
}
