#pragma once
// The self-hosted model server's state as the window shows it. Equality
// compares the case and its payload.
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

// The model server's status indicator, cases in order.
enum class UIServerIndicator { ok, warning, problem, busy };

// What a start says while the host has no machine free, and the head of its
// "Trying again at …" line.
[[nodiscard]] inline std::string noCapacity(UIServerHost host) {
    return host == UIServerHost::runpod ? "Runpod has no GPU free right now." : "AWS has no machine free right now.";
}
[[nodiscard]] inline std::string capacityWaitPrefix(UIServerHost host) { return noCapacity(host) + " Trying again at"; }
// Whether a start's progress text waits for a free machine of either host.
[[nodiscard]] inline bool isCapacityWait(std::string_view text) {
    return text.starts_with(capacityWaitPrefix(UIServerHost::aws)) ||
           text.starts_with(capacityWaitPrefix(UIServerHost::runpod));
}

struct UIModelServer {
    // Not reachable; whether the app can start one itself.
    struct Down {
        bool canStart = false;
        bool operator==(const Down&) const = default;
    };
    // A start is under way; its latest progress sentence.
    struct Starting {
        std::string progress;
        bool operator==(const Starting&) const = default;
    };
    // A start or a connection failed; the sentence to show.
    struct Failed {
        std::string message;
        bool operator==(const Failed&) const = default;
    };
    // The chosen model does not use a self-hosted server.
    struct NotApplicable {
        bool operator==(const NotApplicable&) const = default;
    };
    struct Checking {
        bool operator==(const Checking&) const = default;
    };
    struct Up {
        bool operator==(const Up&) const = default;
    };
    using Value = std::variant<Down, Starting, Failed, NotApplicable, Checking, Up>;
    Value value = NotApplicable{};

    static UIModelServer down(bool canStart) { return {Down{canStart}}; }
    static UIModelServer starting(std::string progress) { return {Starting{std::move(progress)}}; }
    static UIModelServer failed(std::string message) { return {Failed{std::move(message)}}; }
    static UIModelServer notApplicable() { return {NotApplicable{}}; }
    static UIModelServer checking() { return {Checking{}}; }
    static UIModelServer up() { return {Up{}}; }

    [[nodiscard]] const Down* asDown() const { return std::get_if<Down>(&value); }
    [[nodiscard]] const Starting* asStarting() const { return std::get_if<Starting>(&value); }
    [[nodiscard]] const Failed* asFailed() const { return std::get_if<Failed>(&value); }
    [[nodiscard]] bool isNotApplicable() const { return std::holds_alternative<NotApplicable>(value); }
    [[nodiscard]] bool isChecking() const { return std::holds_alternative<Checking>(value); }
    [[nodiscard]] bool isUp() const { return std::holds_alternative<Up>(value); }

    bool operator==(const UIModelServer&) const = default;
};

}  // namespace ToviUI
