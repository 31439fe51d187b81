#pragma once
// The tunnel to the shared model server, as the model server monitor sees
// it: one attempt to open it and the closing of it.
#include <ostream>
#include <string>
#include <variant>

#include "ToviPlatform/System/Files.h"

namespace ToviKit {

// What one attempt to open the tunnel came to.
struct ServerConnectOutcome {
    // The attempt failed; the sentence is for the person.
    struct Failed {
        std::string sentence;
        bool operator==(const Failed&) const = default;
    };
    // The models script reported the tunnel open.
    struct Connected {
        bool operator==(const Connected&) const = default;
    };
    // The shared machine is not running or not reachable now (no error).
    struct Off {
        bool operator==(const Off&) const = default;
    };
    using Value = std::variant<Failed, Connected, Off>;
    Value value = Off{};

    static ServerConnectOutcome failed(std::string sentence) { return {Failed{std::move(sentence)}}; }
    static ServerConnectOutcome connected() { return {Connected{}}; }
    static ServerConnectOutcome off() { return {Off{}}; }

    [[nodiscard]] const Failed* asFailed() const { return std::get_if<Failed>(&value); }
    [[nodiscard]] bool isConnected() const { return std::holds_alternative<Connected>(value); }
    [[nodiscard]] bool isOff() const { return std::holds_alternative<Off>(value); }

    bool operator==(const ServerConnectOutcome&) const = default;
};

// "connected", "off" or "failed: <sentence>" (messages, test output).
inline std::ostream& operator<<(std::ostream& out, const ServerConnectOutcome& outcome) {
    if (outcome.isConnected()) return out << "connected";
    if (outcome.isOff()) return out << "off";
    return out << "failed: " << outcome.asFailed()->sentence;
}

class ServerConnecting {
public:
    virtual ~ServerConnecting() = default;
    // One attempt to open the tunnel with the models script at `script`,
    // within `timeout` seconds; blocks until it is over. Never throws.
    virtual ServerConnectOutcome connect(const ToviPlatform::Files::Path& script, double timeout) = 0;
    // Cancels an attempt in progress and closes an open tunnel; from any
    // thread, blocking for a few seconds at most. Never throws.
    virtual void disconnect() = 0;
};

}  // namespace ToviKit
