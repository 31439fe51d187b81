#pragma once
// The one error the actuator's checks and verbs throw: one sentence for the
// model, which becomes the message of the failed result.
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace ToviAct {

// The message of an action ended by its token.
inline constexpr std::string_view stoppedMessage = "stopped";

struct ActFailure : std::exception {
    std::string message;

    explicit ActFailure(std::string sentence) : message(std::move(sentence)) {}
    [[nodiscard]] const char* what() const noexcept override { return message.c_str(); }
};

}  // namespace ToviAct
