// libFuzzer target: the models script's output bytes, cut into lines as
// the runner reads them, then cleaned to be shown and cut of secrets. Lines
// are well-formed UTF-8, never blank, hold no line end and stay within the
// cap; a shown line stays within 120 characters; a secret given to the cut
// never survives it. The start's progress texts and its failure sentence
// stay well-formed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ToviKit/ModelServer/ModelServerMonitor.h"
#include "ToviKit/ModelServer/ScriptText.h"
#include "ToviPlatform/Text/Text.h"

namespace Script = ToviKit::ScriptText;
namespace Text = ToviPlatform::Text;
using ToviKit::ModelServerMonitor;
using ToviUI::UIServerHost;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte cuts the rest into blocks of that many bytes (at least
    // 1); the next eight bytes, when free of '*', are a secret to cut.
    const std::size_t block = data[0] == 0 ? 1 : data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string secret(bytes.substr(0, 8));

    std::vector<std::string> lines;
    Script::LineSplitter splitter([&](std::string line) { lines.push_back(std::move(line)); });
    for (std::size_t at = 0; at < bytes.size(); at += block) splitter.feed(bytes.substr(at, block));
    splitter.finish();

    std::string output;
    for (const std::string& line : lines) {
        output += (output.empty() ? "" : "\n") + line;
        for (UIServerHost host : {UIServerHost::aws, UIServerHost::runpod})
            if (!Text::isValidUTF8(ModelServerMonitor::progress(line, host))) std::abort();
        if (!Text::isValidUTF8(line) || line.find_first_of("\r\n") != std::string::npos) std::abort();
        if (line.find_first_not_of(" \t") == std::string::npos) std::abort();
        // Each ill-formed byte may grow to the three of U+FFFD.
        if (line.size() > 3 * Script::maxLineBytes) std::abort();

        const std::string shown = Script::clean(line);
        if (!Text::isValidUTF8(shown) || Text::clusterCount(shown) > Script::maxShownCharacters) std::abort();
        if (shown.find("http://") != std::string::npos || shown.find("https://") != std::string::npos) std::abort();

        const std::string cut = Script::cutSecrets(line, {secret});
        if (secret.size() >= 4 && secret.find('*') == std::string::npos && cut.find(secret) != std::string::npos)
            std::abort();
    }
    for (UIServerHost host : {UIServerHost::aws, UIServerHost::runpod}) {
        const std::string message = ModelServerMonitor::failureMessage(output, host);
        if (!Text::isValidUTF8(message) || message.empty()) std::abort();
    }
    return 0;
}
