#pragma once
// Helpers shared by the action reader and writer tests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ToviTesting/Looks.h"
#include "ToviAgent/ActionLanguage/ActionCodec.h"

namespace ToviAgent::CodecTest {

using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Point;
using ToviCore::Rect;
using ToviCore::Target;

// An action, or the exact message of the one issue.
using Expect = std::variant<Action, std::string>;

struct Case {
    std::string input;
    Expect want;
};

inline std::string show(const ParseResult& r) {
    if (auto a = actionOf(r)) return "action: " + ActionCodec::brief(*a);
    return "issue " + std::to_string(issueOf(r)->index) + ": " + issueOf(r)->message;
}

inline std::string show(const Expect& e) {
    if (auto a = std::get_if<Action>(&e)) return "action: " + ActionCodec::brief(*a);
    return "issue: " + std::get<std::string>(e);
}

inline void expectResult(const ParseResult& got, const Expect& want) {
    if (auto a = std::get_if<Action>(&want)) {
        auto g = actionOf(got);
        EXPECT_TRUE(g && *g == *a) << "got " << show(got) << "\nwant " << show(want);
    } else {
        auto g = issueOf(got);
        EXPECT_TRUE(g && g->message == std::get<std::string>(want)) << "got " << show(got) << "\nwant " << show(want);
    }
}

// Reads the input as a whole batch and expects exactly one result.
inline void expectOne(const std::string& input, const Expect& want, const Observation* look = nullptr) {
    auto results = ActionCodec::parse(input, look);
    ASSERT_EQ(results.size(), 1u) << input;
    expectResult(results.front(), want);
}

inline void runCases(const std::vector<Case>& cases, const Observation* look = nullptr) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        expectOne(c.input, c.want, look);
    }
}

// A disabled element with no value, as the reader's checks see most targets.
inline ToviCore::UIElementInfo element(std::int64_t id, std::string role, std::string label, Rect frame,
                                       bool secure = false) {
    return ToviTesting::element({.id = id,
                                 .role = std::move(role),
                                 .label = std::move(label),
                                 .frame = frame,
                                 .enabled = false,
                                 .secure = secure});
}

inline ToviCore::ScreenWindow window(std::int64_t number, std::string app, std::string title, Rect frame,
                                     bool front = false) {
    return ToviTesting::window(
        {.number = number, .app = std::move(app), .title = std::move(title), .frame = frame, .front = front});
}

// A 1280 × 800 screenshot of a 1280 × 800 point display: a Save button, an
// Inbox row, a password field and a small table (two column headers, two
// row labels), with two windows.
inline Observation look() {
    Observation o;
    o.id = 4;
    o.map = ToviCore::ScreenMap{Rect{0, 0, 1280, 800}, 1280, 800};
    o.elements = {
        element(12, "button", "Save", Rect{100, 200, 80, 20}),
        element(7, "row", "Inbox", Rect{400, 220, 24, 20}),
        element(5, "textfield", "Password", Rect{300, 390, 200, 30}, true),
        element(40, "cell", "Date", Rect{500, 280, 24, 40}),
        element(41, "cell", "Size", Rect{600, 280, 24, 40}),
        element(77, "cell", "Invoice 12", Rect{300, 500, 100, 20}),
        element(78, "cell", "Invoice 13", Rect{300, 540, 100, 20}),
        element(30, "slider", "Volume", Rect{900, 100, 200, 20}),
        element(31, "image", "", Rect{900, 300, 40, 40}),
    };
    o.windows = {window(1, "Finder", "Documents", Rect{0, 0, 700, 600}, true),
                 window(2, "Finder", "Downloads", Rect{720, 0, 560, 700})};
    return o;
}

}  // namespace ToviAgent::CodecTest
