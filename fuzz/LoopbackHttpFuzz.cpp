// libFuzzer target: what reaches the sign-in's loopback ends from outside.
// The input is a request as it comes off the socket: a head is either
// refused or read with a bounded body length, and the demo account service
// answers every request it reads with a whole HTTP reply; so does its hosted
// model, whatever a signed-in session sends it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviKit/Account/DemoAccountService.h"
#include "ToviKit/Account/LoopbackHttp.h"
#include "ToviKit/Backends/DemoHostedModel.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace Http = ToviKit::LoopbackHttp;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t end = text.find("\r\n\r\n");
    auto request = Http::parseHead(text.substr(0, end));
    if (!request) return 0;
    if (request->target.empty() || request->target.front() != '/') std::abort();
    const auto length = Http::bodyLength(*request);
    if (!length) return 0;
    if (*length > Http::maxBody) std::abort();
    if (end != std::string_view::npos) request->body = std::string(text.substr(end + 4, *length));
    ToviKit::DemoAccountService service({.hostedModel = ToviKit::DemoHostedModel::answer});
    const std::string reply = service.answer(*request);
    if (!reply.starts_with("HTTP/1.1 ")) std::abort();
    constexpr std::string_view hosted = "/api/model/v1/";
    const std::string_view target = request->target;
    if (target.starts_with(hosted) &&
        !ToviKit::DemoHostedModel::answer(*request, target.substr(hosted.size())).starts_with("HTTP/1.1 "))
        std::abort();
    return 0;
}
