#pragma once
// What the settings screen shows of the server hours. Equality compares the
// case and its payload, dates exactly.
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "ToviPlatform/Data/Dates.h"

namespace ToviUI {

struct UIServerHoursState {
    // Outside every window; when the next one begins.
    struct Waiting {
        ToviPlatform::Date next;
        bool operator==(const Waiting&) const = default;
    };
    // Working towards an up server inside a window.
    struct Acquiring {
        ToviPlatform::Date since;
        ToviPlatform::Date until;
        bool operator==(const Acquiring&) const = default;
    };
    // The server is up and kept in use until the window's end.
    struct Holding {
        ToviPlatform::Date until;
        bool operator==(const Holding&) const = default;
    };
    // No start before `until`; the reason is empty when the person skipped.
    struct Paused {
        std::string reason;
        ToviPlatform::Date until;
        bool operator==(const Paused&) const = default;
    };
    struct Off {
        bool operator==(const Off&) const = default;
    };
    using Value = std::variant<Waiting, Acquiring, Holding, Paused, Off>;
    Value value = Off{};

    static UIServerHoursState waiting(ToviPlatform::Date next) { return {Waiting{next}}; }
    static UIServerHoursState acquiring(ToviPlatform::Date since, ToviPlatform::Date until) {
        return {Acquiring{since, until}};
    }
    static UIServerHoursState holding(ToviPlatform::Date until) { return {Holding{until}}; }
    static UIServerHoursState paused(std::string reason, ToviPlatform::Date until) {
        return {Paused{std::move(reason), until}};
    }
    static UIServerHoursState off() { return {Off{}}; }

    [[nodiscard]] const Waiting* asWaiting() const { return std::get_if<Waiting>(&value); }
    [[nodiscard]] const Acquiring* asAcquiring() const { return std::get_if<Acquiring>(&value); }
    [[nodiscard]] const Holding* asHolding() const { return std::get_if<Holding>(&value); }
    [[nodiscard]] const Paused* asPaused() const { return std::get_if<Paused>(&value); }
    [[nodiscard]] bool isOff() const { return std::holds_alternative<Off>(value); }

    bool operator==(const UIServerHoursState&) const = default;
};

}  // namespace ToviUI
