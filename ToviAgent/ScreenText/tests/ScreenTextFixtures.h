#pragma once
// Looks for the screen text tests and the benchmark.
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent::ScreenFixtures {

inline ToviCore::UIElementInfo element(std::int64_t id, std::string role, std::string label, std::string value,
                                       ToviCore::Rect frame, std::int64_t depth = 0) {
    return ToviTesting::element({.id = id,
                                 .role = std::move(role),
                                 .label = std::move(label),
                                 .value = std::move(value),
                                 .frame = frame,
                                 .depth = depth});
}

inline ToviCore::Observation mailLook() {
    ToviCore::Observation o;
    o.id = 7;
    o.app = ToviCore::AppInfo{"Mail", std::string("com.apple.mail"), 412};
    o.windowTitle = "Inbox \u2014 3 messages";
    o.map = ToviCore::ScreenMap{{0, 0, 1512, 982}, 1280, 831};
    o.elements = {
        element(1, "button", "close button", "", {10, 10, 12, 12}),
        element(2, "toolbar", "", "", {0, 0, 1280, 52}),
        element(3, "button", "Get Mail", "", {80, 12, 40, 28}, 1),
        element(4, "searchfield", "Search", "invoice", {900, 12, 200, 28}, 1),
        element(5, "tab", "Inbox", "1", {20, 60, 80, 24}, 1),
        element(6, "tab", "Sent", "0", {100, 60, 80, 24}, 1),
        element(7, "row", "From Ana \"Re: plan\"\nsee you", "", {200, 120, 600, 40}, 2),
        element(8, "securetextfield", "Password", "hunter2", {300, 400, 200, 24}, 3),
        element(9, "textarea", "Body", std::string(200, 'x'), {300, 440.5, 600.4, 300}, 9),
    };
    o.elements[7].secure = true;
    o.elements[8].focused = true;
    o.elements[2].enabled = false;
    o.focusedElementID = 9;
    o.cursor = ToviCore::Point{640.4, 300.5};
    o.windows = {
        ToviCore::ScreenWindow{1, "Mail", "Inbox", 412, 101, {}, true, false},
        ToviCore::ScreenWindow{2, "Safari", "News", 500, 0, {}, false, false},
        ToviCore::ScreenWindow{3, "Clock", "", 600, 303, {}, false, true},
    };
    o.dock = {"Finder", "Mail", "Safari"};
    o.otherApps = {"Safari", "Clock"};
    return o;
}

// A look with `count` elements of mixed roles, labels and values.
inline ToviCore::Observation bigLook(int count) {
    ToviCore::Observation o = mailLook();
    o.elements.clear();
    const char* roles[] = {"button", "statictext", "textfield", "row", "cell", "link", "checkbox"};
    for (int i = 0; i < count; ++i) {
        std::string label = i % 5 == 0 ? "" : "Item number " + std::to_string(i) + " of the list";
        std::string value = i % 3 == 0 ? "value " + std::to_string(i * 7) : "";
        if (i % 17 == 0) value = "Caf\u00E9 cr\u00E8me \u2014 \"today\"";
        o.elements.push_back(element(i + 1, roles[i % 7], label, value,
                                     {10.0 + (i % 10) * 120, 60.0 + (i / 10) * 30, 110, 24}, 1 + i % 3));
    }
    return o;
}

}  // namespace ToviAgent::ScreenFixtures
