#pragma once
// The one error the actuator's checks and verbs throw: one sentence for the
// model, which becomes the message of the failed result.
#include <exception>
#include <string>
#include <utility>

namespace ToviAct {

struct ActFailure : std::exception {
    std::string message;

    explicit ActFailure(std::string sentence) : message(std::move(sentence)) {}
    [[nodiscard]] const char* what() const noexcept override { return message.c_str(); }
};

}  // namespace ToviAct
