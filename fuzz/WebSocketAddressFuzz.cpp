// libFuzzer target: websocket addresses as the settings give them. Reading
// one either refuses it (badURL, in a fixed sentence) or gives a host,
// a port of digits, a target from "/", and no credentials.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviPlatform/Net/WebSocket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace WebSocket = ToviPlatform::WebSocket;
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    try {
        const auto address = WebSocket::Address::parse(url);
        if (address.host.empty() || address.port.empty() || address.target.empty() || address.target[0] != '/')
            std::abort();
        if (address.port.find_first_not_of("0123456789") != std::string::npos) std::abort();
        if (address.hostHeader.find('@') != std::string::npos) std::abort();
    } catch (const WebSocket::Error& e) {
        if (e.code() != WebSocket::ErrorCode::badURL) std::abort();
        // A fixed sentence: what was read is never repeated.
        if (std::string_view(e.what()).rfind("The address is not usable: ", 0) != 0) std::abort();
    }
    return 0;
}
