/*
 * Hashes the bytes in order, then writes the number from its lowest digit up.
 */
#include "ToviPlatform/Text/ShortHash.h"

#include <cstdint>

namespace ToviPlatform::Text {

std::string shortHash(std::string_view text) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    // Zero would skip the loop below and give an empty string.
    if (h == 0) return "0";
    static constexpr std::string_view digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string out;
    for (; h > 0; h /= 36) out.insert(out.begin(), digits[h % 36]);
    return out;
}

}  // namespace ToviPlatform::Text
