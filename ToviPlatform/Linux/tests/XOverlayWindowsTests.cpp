// The program's floating panels marked for the window manager under the
// tests' own openbox: above the other windows, out of the taskbar and the
// pager, and, where clicks pass through, an input shape no point falls in.
#include <gtest/gtest.h>

#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/XOverlayWindows.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestWindows.h"

namespace ToviPlatform::Linux {
namespace {

using Testing::TestWindow;

// The names of the window's _NET_WM_STATE as the window manager holds it.
std::vector<std::string> states(XConnection& x, std::uint32_t window) {
    std::vector<std::string> out;
    for (const auto atom : x.cardinals(window, x.atom("_NET_WM_STATE"), XCB_ATOM_ATOM)) {
        const auto cookie = xcb_get_atom_name(x.get(), atom);
        std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> name(
            xcb_get_atom_name_reply(x.get(), cookie, nullptr), &std::free);
        if (name)
            out.emplace_back(xcb_get_atom_name_name(name.get()),
                             static_cast<std::size_t>(xcb_get_atom_name_name_length(name.get())));
    }
    return out;
}

bool floats(const std::vector<std::string>& held) {
    for (const char* wanted : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        if (std::find(held.begin(), held.end(), wanted) == held.end()) return false;
    return true;
}

// The rectangles of the window's input shape (the SHAPE extension's).
std::size_t inputRectangles(XConnection& x, std::uint32_t window) {
    const auto cookie = xcb_shape_get_rectangles(x.get(), window, XCB_SHAPE_SK_INPUT);
    std::unique_ptr<xcb_shape_get_rectangles_reply_t, decltype(&std::free)> reply(
        xcb_shape_get_rectangles_reply(x.get(), cookie, nullptr), &std::free);
    return reply ? static_cast<std::size_t>(reply->rectangles_len) : 999;
}

TEST(XOverlayWindows, FloatOverTheOtherAppsOutOfTheTaskbarAndPager) {
    if (auto missing = XStage::missingPiece({.accessibility = false})) GTEST_SKIP() << *missing;
    XStage stage({.accessibility = false});
    // Marked before it is mapped, the states it held kept beside ours.
    TestWindow before(stage.display(), {.title = "Before", .states = {"_NET_WM_STATE_STICKY"}, .map = false});
    ASSERT_TRUE(markOverlayWindow(before.connection().get(), before.window(), false, {}));
    const auto marked = states(before.connection(), before.window());
    EXPECT_NE(std::find(marked.begin(), marked.end(), "_NET_WM_STATE_STICKY"), marked.end());
    EXPECT_TRUE(floats(marked));
    xcb_map_window(before.connection().get(), before.window());
    xcb_flush(before.connection().get());
    ASSERT_TRUE(before.waitUntil([&] {
        return before.mapped() && floats(states(before.connection(), before.window()));
    })) << "the window manager keeps the marks as it maps the window";
    EXPECT_GT(inputRectangles(before.connection(), before.window()), 0u) << "it takes clicks";

    // Marked once mapped: asked of the window manager.
    TestWindow after(stage.display(), {.title = "After"});
    ASSERT_TRUE(after.waitUntil([&] { return after.mapped(); }));
    EXPECT_FALSE(floats(states(after.connection(), after.window())));
    ASSERT_TRUE(markOverlayWindow(after.connection().get(), after.window(), true, {.passesClicks = true}));
    EXPECT_TRUE(after.waitUntil([&] { return floats(states(after.connection(), after.window())); }));
    EXPECT_EQ(inputRectangles(after.connection(), after.window()), 0u) << "no point falls in its input shape";
}

TEST(XOverlayWindows, AWindowThatIsNotThereIsNotMarked) {
    if (auto missing = XStage::missingPiece({.accessibility = false})) GTEST_SKIP() << *missing;
    XStage stage({.windowManager = false, .accessibility = false});
    auto x = XConnection::open(stage.display());
    ASSERT_TRUE(x);
    EXPECT_FALSE(markOverlayWindow(x->get(), 0x7ffffff0, false, {}));
    EXPECT_FALSE(markOverlayWindow(x->get(), 0x7ffffff0, true, {}));
    EXPECT_FALSE(markOverlayWindow(nullptr, 1, false, {}));
}

}  // namespace
}  // namespace ToviPlatform::Linux
