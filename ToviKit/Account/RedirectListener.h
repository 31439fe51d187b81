#pragma once
// Where the browser brings the sign-in back (RFC 8252): a listener on
// 127.0.0.1 at a port the system picks, made for one attempt. The first GET
// of "/auth/callback" that the attempt accepts (its state and code) ends the
// wait with the whole callback address; one it does not accept (another
// process that found the port) is answered 400, as other paths are answered
// 404, and the wait goes on. Once a callback came, nothing more is accepted.
#include <functional>
#include <optional>
#include <string>

#include "ToviKit/Account/LoopbackHttp.h"

namespace ToviKit {

class RedirectListener {
public:
    // Throws std::system_error when no loopback port is free.
    RedirectListener();

    // The redirect address of this listener's port.
    [[nodiscard]] const std::string& redirect() const { return redirect_; }
    // Whether a callback address is the attempt's own.
    using Accepts = std::function<bool(std::string_view callback)>;
    // The first callback address the browser brought that `accepts` takes
    // (every one without it); none once `cancel` is cancelled, and on every
    // call after that callback.
    [[nodiscard]] std::optional<std::string> awaitCallback(const ToviCore::CancelToken& cancel,
                                                           const Accepts& accepts = {});

    // The page the browser shows once it came back.
    static constexpr std::string_view donePage =
        "<!doctype html><meta charset=\"utf-8\"><title>@NAME@</title>"
        "<p>You can close this page and go back to @NAME@.</p>";

private:
    std::optional<LoopbackHttp::Listener> listener_;
    std::string redirect_;
};

}  // namespace ToviKit
