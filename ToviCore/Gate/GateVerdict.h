#pragma once
// The safety verdict on one step, and the gate that gives it.
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "ToviCore/Actions/Action.h"
#include "ToviCore/Gate/StepEnd.h"
#include "ToviCore/Screen/Observation.h"

namespace ToviCore {

// A question put to the person before a step.
struct ConfirmRequest {
    std::string question;
    std::string reason;
    // What the model is told when the person declines; none: the standard advice.
    std::optional<std::string> onDecline;

    bool operator==(const ConfirmRequest&) const = default;
};

struct GateVerdict {
    struct Deny {
        std::string reason;  // told to the model
        bool operator==(const Deny&) const = default;
    };
    struct Allow {
        bool operator==(const Allow&) const = default;
    };
    // Cases in declaration order: confirm, deny, allow.
    using Value = std::variant<ConfirmRequest, Deny, Allow>;
    Value value;

    // No default: a verdict is always given explicitly, never an allow by omission.
    GateVerdict() = delete;
    template <class T>
    requires std::is_constructible_v<Value, T&&> &&
        (!std::is_same_v<std::remove_cvref_t<T>, GateVerdict>)GateVerdict(T&& payload)
        : value(std::forward<T>(payload)) {}

    [[nodiscard]] static GateVerdict allow() { return GateVerdict(Allow{}); }
    static GateVerdict confirm(ConfirmRequest request) { return GateVerdict(std::move(request)); }
    [[nodiscard]] static GateVerdict deny(std::string reason) { return GateVerdict(Deny{std::move(reason)}); }

    [[nodiscard]] bool isAllow() const { return std::holds_alternative<Allow>(value); }
    const ConfirmRequest* confirmRequest() const { return std::get_if<ConfirmRequest>(&value); }
    // The reason of a deny, or null.
    const std::string* denyReason() const {
        const Deny* d = std::get_if<Deny>(&value);
        return d ? &d->reason : nullptr;
    }

    bool operator==(const GateVerdict&) const = default;
};

class ActionGate {
public:
    virtual ~ActionGate() = default;
    // Judges a step against the latest look (null when there is none) and the task's request.
    [[nodiscard]] virtual GateVerdict assess(const Action& action, const Observation* observation,
                                             const std::string& task) = 0;
    // The same judgement for a step taken on its own, outside the task's waivers.
    [[nodiscard]] virtual GateVerdict assessAlone(const Action& action, const Observation* observation,
                                                  const std::string& task) {
        return assess(action, observation, task);
    }
    // The screen must be looked at again before this step is judged.
    [[nodiscard]] virtual bool needsFreshLook(const Action& action, const Observation* observation) {
        (void)action;
        (void)observation;
        return false;
    }
    // A step judged by `assess` has ended; `asked` tells whether that verdict put it to the person.
    // A gate that counts what the request waived may give back what the step used.
    virtual void stepEnded(const Action& action, bool asked, StepEnd end) {
        (void)action;
        (void)asked;
        (void)end;
    }
};

// Allows everything.
struct OpenGate final : ActionGate {
    [[nodiscard]] GateVerdict assess(const Action&, const Observation*, const std::string&) override {
        return GateVerdict::allow();
    }
    GateVerdict assessAlone(const Action&, const Observation*, const std::string&) override {
        return GateVerdict::allow();
    }
    [[nodiscard]] bool needsFreshLook(const Action&, const Observation*) override { return false; }
};

}  // namespace ToviCore
