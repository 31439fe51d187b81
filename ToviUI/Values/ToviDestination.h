/*
 * Holds one page of the main window as a variant, where just the settings page carries data,
 * namely its pane. Static functions build the cases and the two queries read them back. Equality
 * covers the payload, so settings on two different panes are different destinations.
 */
#pragma once
// What the main window shows.
#include <variant>

#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

struct ToviDestination {
    struct Settings {
        SettingsPane pane = SettingsPane::model;
        bool operator==(const Settings&) const = default;
    };
    // The conversation page.
    struct Home {
        bool operator==(const Home&) const = default;
    };
    struct Activity {
        bool operator==(const Activity&) const = default;
    };
    struct Memory {
        bool operator==(const Memory&) const = default;
    };
    struct Workflows {
        bool operator==(const Workflows&) const = default;
    };
    using Value = std::variant<Settings, Home, Activity, Memory, Workflows>;
    // Without this initializer the variant would start as Settings, its first alternative.
    Value value = Home{};

    static ToviDestination settings(SettingsPane pane) { return {Settings{pane}}; }
    static ToviDestination home() { return {Home{}}; }
    static ToviDestination activity() { return {Activity{}}; }
    static ToviDestination memory() { return {Memory{}}; }
    static ToviDestination workflows() { return {Workflows{}}; }

    // Null on other pages; the pointer reaches into this object and must not outlive it or a
    // change of value.
    [[nodiscard]] const Settings* asSettings() const { return std::get_if<Settings>(&value); }
    [[nodiscard]] bool isHome() const { return std::holds_alternative<Home>(value); }

    bool operator==(const ToviDestination&) const = default;
};

}  // namespace ToviUI
