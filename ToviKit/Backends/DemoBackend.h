#pragma once
// The placeholder model used when no provider is chosen: it waits a moment
// once, then points the person to the settings.
#include <memory>
#include <string>

#include "ToviCore/Models/ModelProtocols.h"

namespace ToviKit {

class DemoClient : public ToviCore::LLMClient {
public:
    [[nodiscard]] std::string label() const override { return "Demo model"; }
    // One wait of 300 ms as a computer tool call; once a tool result is the
    // last message's, the demo sentence word by word. Then done.
    void stream(const ToviCore::LLMRequest& request, const EventHandler& onEvent,
                const std::shared_ptr<ToviCore::CancelToken>& cancel) override;
};

namespace DemoBackend {

inline constexpr const char* label = "Demo model";
inline constexpr const char* sentence =
    "This is the demo model, so I only waited a moment. Choose a real model in Settings to have me do that.";

// A client back-end over a new demo client.
[[nodiscard]] std::shared_ptr<ToviCore::ModelBackend> make();

}  // namespace DemoBackend
}  // namespace ToviKit
