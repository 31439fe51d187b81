/*
 * Turns short specs into the ToviCore values that tests pass around. Each spec struct has one
 * builder function that takes it by value and moves its strings and vectors into the result.
 * Finished elements and windows go into a LookSpec, and look() makes the Observation from that.
 * The builders keep no state and do not check that the values agree with each other.
 */
#pragma once
// Elements, windows and looks for tests, set by name. Unnamed fields take
// the defaults below: an enabled element, and a look of a display shown at
// the same size.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"

namespace ToviTesting {

// Designated initializers must follow declaration order, so reordering these fields breaks callers
// that name several.
struct ElementSpec {
    std::int64_t id = 0;
    std::string role;
    std::string label;
    std::string value;
    ToviCore::Rect frame{0, 0, 10, 10};
    bool enabled = true;
    bool focused = false;
    bool secure = false;
    std::int64_t depth = 0;
    std::vector<std::string> actions;
    bool seen = false;
};

// Fields are carried over one by one: one added to ElementSpec has no effect until it is listed
// here too.
[[nodiscard]] inline ToviCore::UIElementInfo element(ElementSpec spec) {
    return ToviCore::UIElementInfo{.id = spec.id,
                                   .role = std::move(spec.role),
                                   .label = std::move(spec.label),
                                   .value = std::move(spec.value),
                                   .frame = spec.frame,
                                   .enabled = spec.enabled,
                                   .focused = spec.focused,
                                   .secure = spec.secure,
                                   .depth = spec.depth,
                                   .actions = std::move(spec.actions),
                                   .seen = spec.seen};
}

struct WindowSpec {
    std::int64_t number = 0;
    std::string app;
    std::string title;
    std::int32_t pid = 0;
    ToviCore::Rect frame{0, 0, 800, 600};
    bool front = false;
    bool floating = false;
};

// The window id follows the number, as on a simulated desktop.
[[nodiscard]] inline ToviCore::ScreenWindow window(WindowSpec spec) {
    // The id keeps only the low 32 bits: number 7 gives 7, but 4294967297 gives 1.
    return ToviCore::ScreenWindow{.number = spec.number,
                                  .app = std::move(spec.app),
                                  .title = std::move(spec.title),
                                  .pid = spec.pid,
                                  .windowID = static_cast<std::uint32_t>(spec.number),
                                  .frame = spec.frame,
                                  .front = spec.front,
                                  .floating = spec.floating};
}

struct LookSpec {
    // Looks built without an id all share 1, so set it where they must differ.
    std::uint64_t id = 1;
    std::optional<ToviCore::AppInfo> app;
    // Not taken from the front entry of windows; set both if they must match.
    std::string windowTitle;
    std::optional<std::string> url;
    ToviCore::ScreenMap map = ToviCore::ScreenMap::identity(1280, 800);
    std::vector<ToviCore::UIElementInfo> elements;
    std::vector<ToviCore::ScreenWindow> windows;
};

[[nodiscard]] inline ToviCore::Observation look(LookSpec spec) {
    // Observation fields not assigned below keep their own defaults.
    ToviCore::Observation o;
    o.id = spec.id;
    o.app = std::move(spec.app);
    o.windowTitle = std::move(spec.windowTitle);
    o.url = std::move(spec.url);
    o.map = spec.map;
    o.elements = std::move(spec.elements);
    o.windows = std::move(spec.windows);
    return o;
}

}  // namespace ToviTesting
