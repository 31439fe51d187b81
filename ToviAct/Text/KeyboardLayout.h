#pragma once
// Which key types which character on the person's current input source: a
// table from character to key stroke, made by asking the layout translation
// what each key gives under no modifier, Shift, Option and Shift+Option.
// The table is built on the main executor (at start and whenever the
// selected source changes); a look-up before the first build waits at most
// 100 ms for it, then falls back to the US table. Any thread may look up.
//
//   KeyboardLayout layout({.main = &main, .clock = &clock, .sleeper = &clock});
//   auto plan = KeyPlanner::plan(combo, false, layout.resolver());
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ToviAct/Core/KeyCodes.h"
#include "ToviAct/Text/KeyPlanner.h"
#include "ToviCore/Runtime/Clock.h"
#include "ToviPlatform/System/Dispatch.h"

namespace ToviAct {

class KeyboardLayout {
public:
    using Table = std::map<std::string, KeyStroke, std::less<>>;
    // What a key gives under a modifier state (none: nothing).
    using Probe = std::function<std::optional<std::string>(std::uint16_t code, std::uint32_t modifierState)>;

    struct Setup {
        ToviPlatform::MainExecutor* main = nullptr;  // none: every thread counts as the main one
        const ToviCore::Clock* clock = nullptr;      // either none: the system's time
        ToviCore::Sleeper* sleeper = nullptr;
    };

    // Listens for source changes of the installed desktop's layouts.
    explicit KeyboardLayout(Setup setup);
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    // How the current layout types the character (lower-cased first); none
    // when a built table cannot type it.
    [[nodiscard]] std::optional<KeyStroke> stroke(std::string_view character);
    // Builds the table unless built: at once on the main thread, else queued there.
    void warmUp();
    [[nodiscard]] bool isWarm() const;
    [[nodiscard]] std::string currentLayoutID() const;
    // `stroke` as the key planner's resolver.
    [[nodiscard]] KeyPlanner::Resolver resolver();

    // The first key press (typing keys, then the others; none, Shift,
    // Option, Shift+Option) that gives each single, non-control character.
    [[nodiscard]] static Table makeTable(const Probe& probe);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ToviAct
