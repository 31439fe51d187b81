// libFuzzer target: what a hostile app server can print. The bytes are cut
// into lines (in pieces of a size the first byte chooses) and every line
// goes to the JSON-RPC reader and a connection, to the model list, turn
// error, tool call and token readers; the same bytes are read as the
// program's feature list and MCP server list. Nothing may crash, and a
// line never comes back longer than its cleaned bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "ToviModels/Codex/CodexConnection.h"
#include "ToviModels/Codex/CodexLocator.h"
#include "ToviModels/Codex/CodexReading.h"
#include "ToviModels/Codex/CodexTransport.h"
#include "ToviModels/Transport/JSON.h"

namespace {

// Takes every line it is sent and drops it.
class NullTransport : public ToviModels::CodexTransport {
public:
    void start(LineHandler, ExitHandler) override {}
    void send(const std::string&) override {}
    void close() override {}
};

void readLine(ToviModels::CodexConnection& connection, const std::string& line) {
    using namespace ToviModels;
    connection.handle(line);
    auto message = CodexWire::read(line);
    if (!message) return;
    if (auto* call = std::get_if<CodexWire::Call>(&*message)) {
        (void)CodexWire::threadKey(call->params);
        (void)CodexReading::toolCall(call->params, "fresh");
        (void)CodexReading::lastUsage(call->params);
        (void)CodexReading::errorFrom(call->params);
    } else if (auto* result = std::get_if<JSON>(&std::get<CodexWire::Reply>(*message).outcome)) {
        (void)CodexReading::modelList(*result);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    const std::size_t piece = size == 0 ? 1 : 1 + bytes[0] % 61;
    auto connection = ToviModels::CodexConnection::make(std::make_shared<NullTransport>());
    connection->addThread("t", [](const ToviModels::CodexConnection::Incoming&) {}, {});
    ToviModels::LineSplitter splitter(std::size_t{1} << 16);
    for (std::size_t at = 0; at < size; at += piece)
        for (const std::string& line : splitter.feed(text.substr(at, piece))) {
            if (line.size() > 3 * size) std::abort();
            readLine(*connection, line);
        }
    (void)ToviModels::CodexLocator::featureNames(text);
    (void)ToviModels::CodexLocator::mcpServerNames(text);
    if (auto json = ToviModels::JSON::parse(text)) (void)ToviModels::CodexReading::modelList(*json);
    return 0;
}
