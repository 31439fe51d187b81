// libFuzzer target: what reaches sign-in from outside. The first line is a
// callback address from the browser, the rest a reply body of the account
// service. A callback is either refused or yields a non-empty code; a reply
// either reads or throws the decoding error; a session only counts with a
// token of the service's form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ToviKit/Account/AddressParts.h"
#include "ToviKit/Account/MacAccount.h"
#include "ToviPlatform/Data/JsonCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = text.find('\n');
    const std::string_view callback = text.substr(0, cut);
    const std::string_view body = cut == std::string_view::npos ? std::string_view() : text.substr(cut + 1);

    static const ToviKit::MacAccount account = [] {
        ToviKit::MacAccount a(ToviKit::MacAccount::loopbackRedirect(49152));
        a.state = "S";
        return a;
    }();
    try {
        const std::string code = account.code(callback);
        if (code.empty() || !callback.starts_with(account.redirect + "?")) std::abort();
    } catch (const ToviKit::MacAccount::Failure& failure) {
        if (failure.kind() != ToviKit::MacAccount::Failure::Kind::invalidCallback) std::abort();
    }
    if (const auto parts = ToviKit::AddressParts::split(callback); parts && parts->query)
        (void)ToviKit::AddressParts::queryItems(*parts->query);

    const auto reads = [&](auto read) {
        try {
            (void)read(body);
        } catch (const ToviPlatform::JsonDecodeError&) {}
    };
    reads(ToviKit::MacAccount::readClient);
    reads(ToviKit::MacAccount::readEmail);
    reads([](std::string_view b) {
        const auto session = ToviKit::MacAccount::readSession(b);
        if (ToviKit::MacAccount::isTokenForm(session.token) && session.token.size() != 68) std::abort();
        return session;
    });
    return 0;
}
