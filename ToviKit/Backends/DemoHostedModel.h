#pragma once
// The demo model behind the OpenAI-compatible interface the app's model
// client speaks, for the demo account service to serve as the account's
// hosted model: "models" lists the hosted model, "chat/completions"
// answers as the demo model does (DemoClient), streamed or whole. Replies
// held to a schema are not offered, so a client asks again for tool calls.
#include <string>
#include <string_view>

#include "ToviKit/Account/LoopbackHttp.h"

namespace ToviKit::DemoHostedModel {

// The whole reply to one request; `path` follows the interface's base.
[[nodiscard]] std::string answer(const LoopbackHttp::Request& request, std::string_view path);

}  // namespace ToviKit::DemoHostedModel
