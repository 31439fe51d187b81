// The one rule for a key: over TLS, or to this machine's loopback address;
// a request without a key goes anywhere.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ToviCore/Models/ServerAddress.h"

namespace ToviCore {
namespace {

// keyRefusal gives nothing when the request may go out, and otherwise the full message for the
// user, compared here word for word.
TEST(ServerAddress, AKeyGoesOnlyOverTlsOrToThisMachine) {
    // Only the second header carries a key. A row that has just the content type is accepted over
    // plain http to another machine.
    const ToviPlatform::Http::Headers bearer = {{"Content-Type", "application/json"}, {"Authorization", "Bearer k"}};
    struct Case {
        const char* address;
        ToviPlatform::Http::Headers headers;
        std::optional<std::string> refusal;
    };
    // Shared ending for the http rows. The ws row spells out its own, because the advice there
    // names wss.
    const std::string https = "; use an https:// address for it, or remove its key.";
    // The scheme is matched without regard to case, and whitespace around the address is
    // tolerated. The whole host has to be loopback: 127.0.0.1.example.com only begins like it and
    // is refused, as is 0.0.0.0. Besides Authorization, the headers x-api-key, api-key and
    // X-Goog-Api-Key count as keys. A port given in the address is repeated in the message.
    const Case cases[] = {
        {"https://models.example.org/v1", bearer, std::nullopt},
        {"HTTPS://10.0.0.5/v1", bearer, std::nullopt},
        {"wss://live.example.org/v1", bearer, std::nullopt},
        {"http://127.0.0.1:11434/v1", bearer, std::nullopt},
        {"http://localhost:8000/v1", bearer, std::nullopt},
        {"http://[::1]:8000/v1", bearer, std::nullopt},
        {"ws://127.0.0.1:8091/v1/duplex", bearer, std::nullopt},
        {" http://127.0.0.1/v1\n", bearer, std::nullopt},
        {"http://192.168.1.20:8000/v1", {{"Content-Type", "application/json"}}, std::nullopt},
        {"http://192.168.1.20:8000/v1", bearer,
         "The key was not sent because 192.168.1.20:8000 is another computer reached without encryption" + https},
        {"http://gpu-box.local/v1",
         {{"x-api-key", "k"}},
         "The key was not sent because gpu-box.local is another computer reached without encryption" + https},
        {"http://10.0.0.5/v1",
         {{"X-Goog-Api-Key", "k"}},
         "The key was not sent because 10.0.0.5 is another computer reached without encryption" + https},
        {"http://10.0.0.5/v1",
         {{"api-key", "k"}},
         "The key was not sent because 10.0.0.5 is another computer reached without encryption" + https},
        {"http://127.0.0.1.example.com/v1", bearer,
         "The key was not sent because 127.0.0.1.example.com is another computer reached without encryption" + https},
        {"http://0.0.0.0:8000/v1", bearer,
         "The key was not sent because 0.0.0.0:8000 is another computer reached without encryption" + https},
        {"ws://192.168.1.20:8091/v1/duplex", bearer,
         "The key was not sent because 192.168.1.20:8091 is another computer reached without encryption; use a "
         "wss:// address for it, or remove its key."},
    };
    for (const auto& c : cases) {
        // Adds the address to a failure, since all rows share one assertion.
        SCOPED_TRACE(c.address);
        EXPECT_EQ(ServerAddress::keyRefusal(c.address, c.headers), c.refusal);
    }
}

}  // namespace
}  // namespace ToviCore
