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

using ToviTesting::element;
using ToviTesting::window;

// A 1280 × 800 screenshot of a 1280 × 800 point display: a Save button, an
// Inbox row, a password field and a small table (two column headers, two
// row labels), with two windows.
inline Observation look() {
    Observation o;
    o.id = 4;
    o.map = ToviCore::ScreenMap{Rect{0, 0, 1280, 800}, 1280, 800};
    o.elements = {
        element({.id = 12, .role = "button", .label = "Save", .frame = Rect{100, 200, 80, 20}, .enabled = false}),
        element({.id = 7, .role = "row", .label = "Inbox", .frame = Rect{400, 220, 24, 20}, .enabled = false}),
        element({.id = 5,
                 .role = "textfield",
                 .label = "Password",
                 .frame = Rect{300, 390, 200, 30},
                 .enabled = false,
                 .secure = true}),
        element({.id = 40, .role = "cell", .label = "Date", .frame = Rect{500, 280, 24, 40}, .enabled = false}),
        element({.id = 41, .role = "cell", .label = "Size", .frame = Rect{600, 280, 24, 40}, .enabled = false}),
        element({.id = 77, .role = "cell", .label = "Invoice 12", .frame = Rect{300, 500, 100, 20}, .enabled = false}),
        element({.id = 78, .role = "cell", .label = "Invoice 13", .frame = Rect{300, 540, 100, 20}, .enabled = false}),
        element({.id = 30, .role = "slider", .label = "Volume", .frame = Rect{900, 100, 200, 20}, .enabled = false}),
        element({.id = 31, .role = "image", .label = "", .frame = Rect{900, 300, 40, 40}, .enabled = false}),
    };
    o.windows = {
        window({.number = 1, .app = "Finder", .title = "Documents", .frame = Rect{0, 0, 700, 600}, .front = true}),
        window({.number = 2, .app = "Finder", .title = "Downloads", .frame = Rect{720, 0, 560, 700}})};
    return o;
}

}  // namespace ToviAgent::CodecTest
