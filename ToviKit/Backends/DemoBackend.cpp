/*
 * Plays a model without any network: it answers a first request with a short wait as a tool call,
 * and a request ending in a tool result with a fixed sentence. The client keeps no state, so the
 * last message alone decides which answer comes. make puts this client behind the ordinary client
 * back-end.
 */
#include "ToviKit/Backends/DemoBackend.h"

#include "ToviAgent/Prompt/ComputerTool.h"
#include "ToviCore/Runtime/CancelToken.h"
#include "ToviModels/Backends/ModelBackends.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

// Looks at the last message only: a tool result from an earlier turn does not count, so a new
// request from the person starts with the wait again.
bool lastMessageHoldsAToolResult(const ToviCore::LLMRequest& request) {
    if (request.messages.empty()) return false;
    for (const auto& part : request.messages.back().parts)
        if (part.asToolResult()) return true;
    return false;
}

// A null token means the caller cannot cancel, and the answer runs to its end.
void stopWhenCancelled(const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    if (cancel && cancel->isCancelled()) throw ToviCore::LLMError(ToviCore::LLMError::Kind::cancelled, "Stopped.");
}

}  // namespace

void DemoClient::stream(const ToviCore::LLMRequest& request, const EventHandler& onEvent,
                        const std::shared_ptr<ToviCore::CancelToken>& cancel) {
    if (lastMessageHoldsAToolResult(request)) {
        bool first = true;
        for (const std::string& word : ToviPlatform::Text::components(DemoBackend::sentence, " ")) {
            stopWhenCancelled(cancel);
            // The split drops the spaces, so each word but the first gets one back and the joined
            // pieces equal the sentence.
            onEvent(ToviCore::LLMEvent::text(first ? word : " " + word));
            first = false;
        }
    } else {
        stopWhenCancelled(cancel);
        // A fresh id per call keeps the results of separate waits apart in one conversation.
        onEvent(ToviCore::LLMEvent::toolCall({.id = "demo_" + ToviPlatform::Crypto::uuid().substr(0, 8),
                                              .name = ToviAgent::ComputerTool::name,
                                              .arguments = R"({"actions":[{"do":"wait","ms":300}]})"}));
    }
    onEvent(ToviCore::LLMEvent::done({}));
}

std::shared_ptr<ToviCore::ModelBackend> DemoBackend::make() {
    // The hosted limits, with a short pause before a retry.
    auto options = ToviModels::LoopSession::Options::hosted();
    options.retryDelay = 0.005;
    return std::make_shared<ToviModels::ClientBackend>(std::make_shared<DemoClient>(), std::string(label), options);
}

}  // namespace ToviKit
