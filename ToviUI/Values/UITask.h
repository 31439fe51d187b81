#pragma once
// The small values in which the window learns what the agent is doing: the
// listener, one request with its steps and timings, an open confirmation,
// the permissions and the remembered notes. Identifiers are UUIDs in their
// canonical upper-case text, supplied by whoever builds the value. Equality
// compares every field in order, texts byte for byte, dates exactly.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ToviPlatform/Data/Dates.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

// The voice listener's state.
struct UIListenerState {
    // Getting ready; with what (the microphone, the speech model's download).
    struct Starting {
        std::string text;
        bool operator==(const Starting&) const = default;
    };
    // Listening cannot run; the reason.
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    struct Listening {
        bool operator==(const Listening&) const = default;
    };
    // Speech is being heard right now.
    struct Hearing {
        bool operator==(const Hearing&) const = default;
    };
    using Value = std::variant<Starting, Unavailable, Off, Listening, Hearing>;
    Value value = Off{};

    static UIListenerState starting(std::string text) { return {Starting{std::move(text)}}; }
    static UIListenerState unavailable(std::string reason) { return {Unavailable{std::move(reason)}}; }
    static UIListenerState off() { return {Off{}}; }
    static UIListenerState listening() { return {Listening{}}; }
    static UIListenerState hearing() { return {Hearing{}}; }

    [[nodiscard]] bool isOff() const { return std::holds_alternative<Off>(value); }
    [[nodiscard]] bool isListening() const { return std::holds_alternative<Listening>(value); }
    [[nodiscard]] bool isHearing() const { return std::holds_alternative<Hearing>(value); }

    bool operator==(const UIListenerState&) const = default;
};

// One action of a task as a row. The running row and the finished row of a
// step share its id.
struct UIStep {
    std::string id;
    std::string symbol;  // the system symbol drawn for the kind of action
    std::string title;
    std::string detail;      // after the step: why refused or declined, or how it was done
    std::optional<bool> ok;  // absent while the step runs
    double ms = 0;
    std::optional<ToviPlatform::Date> started;  // only on a running step

    bool operator==(const UIStep&) const = default;
};

// The timing footer of one task.
struct UITimings {
    double totalMS = 0;
    double modelMS = 0;  // waiting for the model, the decision model included
    double toviMS = 0;   // looking, acting, settling and overhead
    std::int64_t modelCalls = 0;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;

    bool operator==(const UITimings&) const = default;
};

// One request as the conversation, the history and the bar show it.
struct UITask {
    std::string id;
    std::string text;  // the request as the person gave it
    bool spoken = false;
    bool instant = false;  // answered without a model turn
    UITaskState state = UITaskState::running;
    std::string reply;  // the closing reply or failure sentence
    std::vector<UIStep> steps;
    UITimings timings;
    ToviPlatform::Date started;
    std::string progress;   // the latest progress line of a running task
    bool wantsKey = false;  // failed for want of the model's key: the row leads to its field
    std::string declined;   // a finished task's steps said no to ("Pay declined", "rm -rf ~ not allowed")
    bool demoOnly = false;  // answered by the demo model, which did nothing the request asked

    bool operator==(const UITask&) const = default;
};

// An open confirmation card.
struct UIConfirm {
    std::string id;
    std::string question;  // what the person is asked to approve
    std::string reason;    // why the step needs approval

    bool operator==(const UIConfirm&) const = default;
};

// One privacy permission row; its identity is its kind.
struct UIPermission {
    UIPermissionKind kind = UIPermissionKind::accessibility;
    UIPermissionState state = UIPermissionState::notDetermined;

    [[nodiscard]] std::string_view id() const { return rawValue(kind); }
    bool operator==(const UIPermission&) const = default;
};

// One remembered note; an empty app means every app.
struct UINote {
    std::string id;
    std::string text;
    std::string app;

    bool operator==(const UINote&) const = default;
};

}  // namespace ToviUI
