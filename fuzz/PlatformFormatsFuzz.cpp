// libFuzzer target: the platform's readers of stored and received text:
// JSON, ISO 8601 dates and Base64. What reads back is written in a form
// that reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Data/Dates.h"
#include "ToviPlatform/Data/JsonCodec.h"

namespace JC = ToviPlatform::JsonCoding;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto json = JC::parse(text)) {
        const std::string written = JC::encode(*json);
        auto again = JC::parse(written);
        if (!again || JC::encode(*again) != written) std::abort();
    }
    for (bool fraction : {false, true}) {
        if (auto date = ToviPlatform::Dates::parseISO8601(text, fraction)) {
            auto back = ToviPlatform::Dates::parseISO8601(ToviPlatform::Dates::iso8601(*date), false);
            if (!back) std::abort();
        }
    }
    if (auto bytes = ToviPlatform::Crypto::base64Decode(text)) {
        if (ToviPlatform::Crypto::base64Decode(ToviPlatform::Crypto::base64Encode(*bytes)) != bytes) std::abort();
    }
    if (auto bytes = ToviPlatform::Crypto::base64urlDecode(text)) {
        if (ToviPlatform::Crypto::base64urlDecode(ToviPlatform::Crypto::base64urlEncode(*bytes)) != bytes) std::abort();
    }
    return 0;
}
