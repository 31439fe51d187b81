// libFuzzer target: the models script's last words as the shared-server
// connector reads them (script output). Reading never throws, and what it
// gives is one of the connector's own sentences, a cleaned line after the
// generic one, or no failure at all.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviKit/ModelServer/ScriptServerConnector.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ToviKit::ServerConnectOutcome outcome = ToviKit::ScriptServerConnector::outcome(text);
    if (outcome.isConnected()) std::abort();
    if (const auto* failed = outcome.asFailed()) {
        static constexpr std::string_view generic = "Could not connect to the model server.";
        const std::string& sentence = failed->sentence;
        if (!ToviKit::ScriptServerConnector::isFailureSentence(sentence) && sentence.rfind(generic, 0) != 0)
            std::abort();
        if (sentence.find('\n') != std::string::npos) std::abort();
    }
    return 0;
}
