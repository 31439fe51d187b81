/*
 * Builds observations from fixed values, so that code which reads a screen can run without one.
 * mailLook() is a small look with varied roles, flags and values, and bigLook() starts from it and
 * swaps the elements for a generated list. What is written here depends on nothing but the count
 * passed in, so a changed literal changes the input of whatever uses the look.
 */
#pragma once
// Looks for the screen text tests and the benchmark.
#include <string>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent::ScreenFixtures {

using ToviTesting::element;

inline ToviCore::Observation mailLook() {
    ToviCore::Observation o;
    o.id = 7;
    o.app = ToviCore::AppInfo{"Mail", std::string("com.apple.mail"), 412};
    o.windowTitle = "Inbox \u2014 3 messages";
    o.map = ToviCore::ScreenMap{{0, 0, 1512, 982}, 1280, 831};
    o.elements = {
        element({.id = 1, .role = "button", .label = "close button", .frame = {10, 10, 12, 12}}),
        element({.id = 2, .role = "toolbar", .label = "", .frame = {0, 0, 1280, 52}}),
        element({.id = 3, .role = "button", .label = "Get Mail", .frame = {80, 12, 40, 28}, .depth = 1}),
        element({.id = 4,
                 .role = "searchfield",
                 .label = "Search",
                 .value = "invoice",
                 .frame = {900, 12, 200, 28},
                 .depth = 1}),
        element({.id = 5, .role = "tab", .label = "Inbox", .value = "1", .frame = {20, 60, 80, 24}, .depth = 1}),
        element({.id = 6, .role = "tab", .label = "Sent", .value = "0", .frame = {100, 60, 80, 24}, .depth = 1}),
        element({.id = 7,
                 .role = "row",
                 .label = "From Ana \"Re: plan\"\nsee you",
                 .frame = {200, 120, 600, 40},
                 .depth = 2}),
        element({.id = 8,
                 .role = "securetextfield",
                 .label = "Password",
                 .value = "hunter2",
                 .frame = {300, 400, 200, 24},
                 .depth = 3}),
        element({.id = 9,
                 .role = "textarea",
                 .label = "Body",
                 .value = std::string(200, 'x'),
                 .frame = {300, 440.5, 600.4, 300},
                 .depth = 9}),
    };
    // Indexes count from 0 and ids from 1: elements[7] is id 8, the password field. An element
    // inserted above shifts these three lines onto other elements.
    o.elements[7].secure = true;
    o.elements[8].focused = true;
    o.elements[2].enabled = false;
    // Must agree with the focused flag, which is set on elements[8], id 9.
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
    // App, windows, cursor and the focusedElementID of 9 stay as in the mail look.
    ToviCore::Observation o = mailLook();
    o.elements.clear();
    const char* roles[] = {"button", "statictext", "textfield", "row", "cell", "link", "checkbox"};
    for (int i = 0; i < count; ++i) {
        // The cycles of 3, 5, 7 and 17 share no factor, which keeps the mixes varied. For i = 15
        // the role is statictext, the label is empty and the value is "value 105".
        std::string label = i % 5 == 0 ? "" : "Item number " + std::to_string(i) + " of the list";
        std::string value = i % 3 == 0 ? "value " + std::to_string(i * 7) : "";
        // Replaces the value chosen above, so i = 0 gets this text and not "value 0".
        if (i % 17 == 0) value = "Caf\u00E9 cr\u00E8me \u2014 \"today\"";
        // Frames form ten columns without overlap: i = 15 starts at 610, 90. From i = 250 on they
        // pass the bottom of the 831 high picture, as 60 + 25 * 30 + 24 is 834.
        o.elements.push_back(element({.id = i + 1,
                                      .role = roles[i % 7],
                                      .label = label,
                                      .value = value,
                                      .frame = {10.0 + (i % 10) * 120, 60.0 + (i / 10) * 30, 110, 24},
                                      .depth = 1 + i % 3}));
    }
    return o;
}

}  // namespace ToviAgent::ScreenFixtures
