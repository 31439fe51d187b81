// libFuzzer target: the text of openbox's rc.xml, which the person (or any
// program writing their configuration) chooses, and the pieces of a frame
// the window manager draws. The layout reader gives known letters only,
// each once, in one pass; the matching never reads outside the pieces.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ToviPlatform/Linux/XTitleBar.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ToviPlatform::Linux;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto letters = openboxTitleLayout(bytes);
    if (letters && letters->size() > 7) std::abort();
    std::vector<PixelBox> pieces;
    for (std::size_t i = 0; i + 4 <= size && pieces.size() < 16; i += 4)
        pieces.push_back({data[i], data[i + 1], data[i + 2], data[i + 3]});
    const auto placed = titlePieces(letters.value_or("NLIMC"), bytes.substr(0, 8), pieces);
    if (placed.size() > pieces.size()) std::abort();
    return 0;
}
