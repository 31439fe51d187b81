#pragma once
// The model back-end the person's settings give, what the choice is called,
// the sentence shown when a self-hosted model server cannot be reached, the tests of the well-known
// local addresses, and the one-click router of the decision server.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviAgent/Requests/ClickRouter.h"
#include "ToviCore/Models/ModelChoice.h"
#include "ToviCore/Models/ModelProtocols.h"
#include "ToviKit/LiveModels/LiveBackends.h"
#include "ToviKit/Settings/ToviSettings.h"

namespace ToviKit::BackendFactory {

// The back-end of the settings, built on its first use (the demo model at
// once): a live model wins over every other setting (`LiveBackends::make`);
// a local server's connection failures read as the unreachable sentence.
// `secrets` is kept for that first use; `frames` goes to the live back-ends.
[[nodiscard]] std::shared_ptr<ToviCore::ModelBackend> make(
    const ToviSettings& settings, std::shared_ptr<const ToviCore::SecretStore> secrets,
    std::shared_ptr<ToviModels::LiveFrameSource> frames = nullptr);

// "On this Mac · qwen3-vl", "OpenAI · gpt-6.2-sol", "ChatGPT plan · gpt-6.2-sol (ultrafast)", …
[[nodiscard]] std::string label(const ToviCore::ModelChoice& choice);
// One sentence for the person. `shared`: the own server is reached through
// the shared connection; `canStart`: the models script can start it. Either
// left out is read from the program's resources (the shared server's
// credentials, the models script).
[[nodiscard]] std::string unreachableMessage(std::string_view baseURL, std::optional<bool> canStart = std::nullopt,
                                             std::optional<bool> shared = std::nullopt);
// A model runner on this machine: the loopback name or 127.0.0.1, port 11434 or 1234.
[[nodiscard]] bool isLocalRunner(std::string_view address);
// The program's own model server (loopback, port 18000).
[[nodiscard]] bool isToviServer(std::string_view address);
// The default decision server: a loopback host on its port 18001.
[[nodiscard]] bool isToviDecisionServer(std::string_view address);

// The one-click router over the decision server, for the self-hosted
// provider with an http or https decision address only; it keeps its own
// uptime clock, started now.
[[nodiscard]] std::shared_ptr<ToviAgent::ClickRouter> clickRouter(const ToviSettings& settings);

}  // namespace ToviKit::BackendFactory
