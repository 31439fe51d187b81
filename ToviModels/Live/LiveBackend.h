#pragma once
// The live duplex back-ends' fixed addresses.
#include <string>

namespace ToviModels {

class LiveBackend {
public:
    // Google's hosted live-interactions service: wss, no query (the key
    // travels in a header field, never in the address).
    [[nodiscard]] static const std::string& geminiURL();
};

}  // namespace ToviModels
