// What the phone is shown of a card, card numbers and secrets masked
// (CompanionSide::phoneSafe), on any bytes; the first line as a secret.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ToviKit/CompanionSide/CompanionSide.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> secrets{std::string(text.substr(0, text.find('\n')))};
    (void)ToviKit::CompanionSide::phoneSafe(text, secrets);
    return 0;
}
