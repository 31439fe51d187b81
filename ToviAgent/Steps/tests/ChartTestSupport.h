/*
 * Builds the one chart look that the reading tests and the chart step tests share. chartLook wraps
 * the element list with app, window and address, and its two parameters set the look's id and the
 * text of the addendum draft. Everything else is fixed, so two looks differ just where a test
 * wants them to. Tests find elements by id and in one place by index, so both numbering and order
 * matter.
 */
#pragma once
// A patient chart as an electronic health record lists it: headings, two
// sections, their text, two draft fields with captions, and labelled fields.
#include <string>
#include <vector>

#include "ToviTesting/Looks.h"

namespace ToviAgent::ChartTesting {

inline const ToviCore::AppInfo ehr{"Charts", "com.example.charts", 77};

// Element 4 begins with its section's name and element 5 does not, which tests how texts are
// grouped. Element 7 repeats the label of draft 8 as its caption.
inline std::vector<ToviCore::UIElementInfo> chartElements(const std::string& addendum = "") {
    using ToviTesting::element;
    return {element({.id = 1, .role = "heading", .label = "Ana Ruiz"}),
            element({.id = 2, .role = "textfield", .label = "MRN", .value = "448-21"}),
            element({.id = 3, .role = "disclosuretriangle", .label = "Labs", .value = "on"}),
            element({.id = 4, .role = "statictext", .label = "Labs \u2014 A1c 7.2"}),
            element({.id = 5, .role = "statictext", .label = "Fasting glucose 131"}),
            element({.id = 6, .role = "disclosuretriangle", .label = "History", .value = "off"}),
            element({.id = 7, .role = "statictext", .label = "EHR addendum draft"}),
            element({.id = 8, .role = "textarea", .label = "EHR addendum draft", .value = addendum}),
            element({.id = 9, .role = "textarea", .label = "Email draft"}),
            element({.id = 10, .role = "button", .label = "Sign"})};
}

inline ToviCore::Observation chartLook(std::uint64_t id = 1, const std::string& addendum = "") {
    return ToviTesting::look({.id = id,
                              .app = ehr,
                              .windowTitle = "Chart",
                              .url = "https://charts.example/448-21",
                              .elements = chartElements(addendum)});
}

}  // namespace ToviAgent::ChartTesting
