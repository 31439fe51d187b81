// The window list and the displays: the readers of what clients keep in
// properties, the layout of monitors, struts and scale, the rows as the
// window server gives them, and all of it on an X stage of the test's own
// (Xvfb and openbox) with windows the test makes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "ToviPlatform/Linux/XConnection.h"
#include "ToviPlatform/Linux/XDisplays.h"
#include "ToviPlatform/Linux/XProperties.h"
#include "ToviPlatform/Linux/XWindows.h"
#include "ToviPlatform/Linux/tests/XStage.h"
#include "ToviPlatform/Linux/tests/XTestWindows.h"

namespace ToviPlatform::Linux {
namespace {

using namespace XProperties;
using Testing::TestWindow;
using Testing::TestWindowSpec;

// Takes each number's four bytes as the machine holds them, so on a little-endian one 7 becomes 07
// 00 00 00.
std::string le32(std::initializer_list<std::uint32_t> items) {
    std::string bytes;
    for (const auto v : items) bytes.append(reinterpret_cast<const char*>(&v), 4);
    return bytes;
}

TEST(XPropertyReaders, ListsTitlesAndClassesReadAsTheyStandOrNotAtAll) {
    // Ten bytes hold two whole items; the two left over are dropped and do not spoil the list.
    EXPECT_EQ(items32({.type = 33, .format = 32, .bytes = le32({7, 9}) + "xy"}), (std::vector<std::uint32_t>{7, 9}));
    EXPECT_TRUE(items32({.type = 33, .format = 8, .bytes = le32({7})}).empty()) << "not a 32-bit list";
    EXPECT_EQ(utf8Text("Caf\xc3\xa9"), "Café");
    // Each ill-formed byte gets a replacement character of its own, so two bad bytes give two.
    EXPECT_EQ(utf8Text("bad \xff\xfe title"), "bad \xEF\xBF\xBD\xEF\xBF\xBD title");
    // The length is given because a string made from the bare literal would stop at the first NUL
    // and there would be nothing to trim.
    EXPECT_EQ(utf8Text(std::string("ends\0\0", 6)), "ends");
    EXPECT_EQ(latin1Text("caf\xe9"), "café");
    EXPECT_EQ(windowClass(std::string("xterm\0XTerm\0", 12)), (WindowClass{"xterm", "XTerm"}));
    // With no NUL to part them, the whole text is the first name and the second stays empty.
    EXPECT_EQ(windowClass("lonely"), (WindowClass{"lonely", ""}));
}

TEST(XPropertyReaders, StrutsComeInFourOrTwelve) {
    // The short form goes left, right, top, bottom, so the third item is the top. The long form
    // adds a start and an end for each side in the same order, which puts the bottom's range in
    // the last two.
    const std::uint32_t whole[] = {0, 0, 30, 0};
    EXPECT_EQ(strut(whole), (Strut{.top = 30}));
    const std::uint32_t partial[] = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 100, 499};
    const auto s = strut(partial);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->bottom, 40u);
    EXPECT_EQ(s->bottomStartX, 100u);
    EXPECT_EQ(s->bottomEndX, 499u);
    const std::uint32_t odd[] = {1, 2, 3};
    EXPECT_FALSE(strut(odd));
}

TEST(XPropertyReaders, TheResourceDatabaseGivesTheFirstNumberOfItsName) {
    EXPECT_EQ(resourceNumber("Xft.antialias:\t1\nXft.dpi:\t192\n", "Xft.dpi"), 192.0);
    // The first line of the name wins over the later 96, and the spaces and carriage return around
    // the number do no harm.
    EXPECT_EQ(resourceNumber("Xft.dpi:  120.5  \r\nXft.dpi:\t96\n", "Xft.dpi"), 120.5);
    EXPECT_FALSE(resourceNumber("Xft.dpi:\tlarge\n", "Xft.dpi"));
    // The name has to match whole: neither a longer name nor a wildcard entry counts.
    EXPECT_FALSE(resourceNumber("Xft.dpix:\t100\n*dpi:\t100", "Xft.dpi"));
    EXPECT_FALSE(resourceNumber("", "Xft.dpi"));
}

// An XSETTINGS value: an integer, a string and a colour, in either byte order.
std::string settings(bool bigEndian) {
    std::string out;
    // Writes the low `width` bytes of a number in the chosen order: 250 in four bytes is FA 00 00
    // 00 little-endian and 00 00 00 FA big-endian.
    auto card = [&](std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = bigEndian ? 8 * (width - 1 - i) : 8 * i;
            out.push_back(static_cast<char>((v >> shift) & 0xFF));
        }
    };
    auto name = [&](std::uint8_t type, const std::string& n) {
        card(type, 1);
        card(0, 1);
        card(static_cast<std::uint32_t>(n.size()), 2);
        out += n;
        // Names are padded to a multiple of four: the 13 letters of Net/ThemeName take 3 zeros.
        // The outer remainder turns a padding of 4 into 0 when the length already fits.
        out.append((4 - n.size() % 4) % 4, '\0');
        card(0, 4);  // last change
    };
    // The first byte tells the reader which order the rest is in, so it must agree with what card
    // writes.
    out.push_back(bigEndian ? 1 : 0);
    out.append(3, '\0');
    card(5, 4);  // serial
    card(3, 4);  // settings
    name(1, "Net/ThemeName");
    // A string's value is its length and then its bytes, padded like a name: 6 letters and 2
    // zeros.
    card(6, 4);
    out += "Adwait";
    out.append(2, '\0');
    name(2, "Gtk/Colour");
    // A colour's value is eight bytes, four 16-bit channels.
    card(0, 4);
    card(0, 4);
    // The integer looked for stands last, so a reader finds it only by stepping over the string
    // and the colour by their right sizes.
    name(0, "Net/DoubleClickTime");
    card(250, 4);
    return out;
}

TEST(XPropertyReaders, XSettingsIntegersInEitherByteOrderPastOtherKinds) {
    EXPECT_EQ(xsettingsInteger(settings(false), "Net/DoubleClickTime"), 250);
    EXPECT_EQ(xsettingsInteger(settings(true), "Net/DoubleClickTime"), 250);
    EXPECT_FALSE(xsettingsInteger(settings(false), "Net/CursorBlinkTime"));
    EXPECT_FALSE(xsettingsInteger(settings(false), "Net/ThemeName")) << "a string is no integer";
    const std::string whole = settings(false);
    // As the wanted value fills the last four bytes, every shorter piece lacks part of it. Each
    // must give nothing, whether the cut falls in the header, a name, the padding or a value.
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(xsettingsInteger(whole.substr(0, cut), "Net/DoubleClickTime")) << "cut at " << cut;
}

TEST(XDisplayLayout, StrutsCutTheMonitorTheyReachIntoAlone) {
    const PixelBox left{0, 0, 1920, 1080}, right{1920, 0, 1280, 1024};
    // A top panel over the left monitor only, a bottom dock over the right one.
    const Strut panel{.top = 30, .topStartX = 0, .topEndX = 1919};
    // Struts are measured from the root's edge, not the monitor's. The root is 1080 high and this
    // monitor ends at 1024, so 56 pixels are spent before the dock's own 48 begin; the visible
    // height is 1080 - 104 = 976.
    const Strut dock{.bottom = 1080 - 1024 + 48, .bottomStartX = 1920, .bottomEndX = 3199};
    const Strut struts[] = {panel, dock};
    EXPECT_EQ(visibleArea(left, struts, 3200, 1080), (PixelBox{0, 30, 1920, 1050}));
    EXPECT_EQ(visibleArea(right, struts, 3200, 1080), (PixelBox{1920, 0, 1280, 976}));
    // It covers x from 0 to 63, while the right monitor starts at 1920.
    const Strut side{.left = 64};
    const Strut sides[] = {side};
    EXPECT_EQ(visibleArea(right, sides, 3200, 1080), right)
        << "a left strut of the root reaches the left monitor alone";
}

TEST(XDisplayLayout, ThePrimaryMonitorIsMainAndTheOriginOfGlobalPoints) {
    // The primary monitor is given second and away from the root's corner, so both the reordering
    // and the shift of origin show. 192 dpi over the usual 96 makes the scale 2.
    auto layout = layoutOf({.monitors = {{.id = 61, .box = {0, 0, 1280, 1024}, .primary = false},
                                         {.id = 62, .box = {1280, 0, 1920, 1080}, .primary = true}},
                            .struts = {},
                            .workArea = PixelBox{0, 0, 3200, 1050},
                            .rootWidth = 3200,
                            .rootHeight = 1080,
                            .dpi = 192});
    ASSERT_EQ(layout.displays.size(), 2u);
    EXPECT_EQ(layout.displays[0].id, 62u);
    EXPECT_TRUE(layout.displays[0].isMain);
    EXPECT_EQ(layout.displays[0].scale, 2);
    EXPECT_EQ(layout.displays[0].bounds, makeRect(0, 0, 960, 540));
    EXPECT_EQ(layout.displays[0].visibleFrame, layout.displays[0].bounds) << "no work area cut with two monitors";
    // This monitor starts 1280 pixels left of the primary one, which is -640 points at scale 2.
    EXPECT_EQ(layout.displays[1].bounds, makeRect(-640, 0, 640, 512));
    EXPECT_EQ(layout.space.pixel({-640, 0}), (std::pair<std::int32_t, std::int32_t>{0, 0}));
    // A box is rounded outwards to whole pixels: from 0.2 to 10.2 points is 1280.4 to 1300.4
    // pixels, so it runs from 1280 to 1301, 21 wide.
    EXPECT_EQ(layout.space.box(makeRect(0.2, 0, 10, 10)), (PixelBox{1280, 0, 21, 20}));

    // One monitor, no RandR: the root; the work area cuts it; no dpi: scale 1.
    layout = layoutOf({.monitors = {},
                       .struts = {},
                       .workArea = PixelBox{0, 0, 1440, 870},
                       .rootWidth = 1440,
                       .rootHeight = 900,
                       .dpi = std::nullopt});
    // With no monitors told, one display is made from the root's size.
    ASSERT_EQ(layout.displays.size(), 1u);
    EXPECT_EQ(layout.displays[0].bounds, makeRect(0, 0, 1440, 900));
    EXPECT_EQ(layout.displays[0].visibleFrame, makeRect(0, 0, 1440, 870));
    EXPECT_EQ(layout.displays[0].scale, 1);
}

// The words are views that own nothing, so pass literals or strings that outlive the result.
ClientFacts client(std::uint32_t window, std::vector<std::string_view> words = {}, bool onScreen = true) {
    return {.window = window,
            .pid = 40,
            .owner = "Owner",
            .title = "T" + std::to_string(window),
            .words = std::move(words),
            .onScreen = onScreen,
            .frame = {10, 20, 30, 40},
            .alpha = 1};
}

// Keeps the order of the rows, so comparing the result checks front-to-back order as well as which
// windows were picked. A row without a number makes `at` throw.
std::vector<std::int64_t> numbers(const std::vector<PlistDict>& rows) {
    std::vector<std::int64_t> out;
    for (const auto& r : rows) out.push_back(*r.at(std::string(WindowKey::number)).as<std::int64_t>());
    return out;
}

TEST(XWindowRows, TheOptionsPickAsTheWindowServerDoes) {
    namespace O = WindowListOption;
    // Front to back; window 3 is off screen and window 5 is the desktop, so each option below has
    // something to leave out.
    const std::vector<ClientFacts> list = {client(1), client(2), client(3, {}, false), client(4),
                                           client(5, {"_NET_WM_WINDOW_TYPE_DESKTOP"})};
    const ScreenSpace space;
    EXPECT_EQ(numbers(windowRows(list, O::all, 0, space)), (std::vector<std::int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(numbers(windowRows(list, O::onScreenOnly, 0, space)), (std::vector<std::int64_t>{1, 2, 4, 5}));
    EXPECT_EQ(numbers(windowRows(list, O::onScreenOnly | O::excludeDesktopElements, 0, space)),
              (std::vector<std::int64_t>{1, 2, 4}));
    // Window 3 also lies in front of 4, but being off screen it is not counted.
    EXPECT_EQ(numbers(windowRows(list, O::onScreenAboveWindow, 4, space)), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(numbers(windowRows(list, O::onScreenBelowWindow | O::includingWindow, 2, space)),
              (std::vector<std::int64_t>{2, 4, 5}));
    // Alone, this option gives the named window even though it is off screen.
    EXPECT_EQ(numbers(windowRows(list, O::includingWindow, 3, space)), (std::vector<std::int64_t>{3}));

    // The row is copied, since the list it comes from is gone at the end of the statement.
    const auto row = windowRows({client(7, {"_NET_WM_STATE_ABOVE"})}, O::all, 0, space).front();
    EXPECT_EQ(row.at(std::string(WindowKey::layer)), PlistValue(std::int64_t{3}));
    EXPECT_EQ(row.at(std::string(WindowKey::ownerPID)), PlistValue(std::int64_t{40}));
    EXPECT_EQ(row.at(std::string(WindowKey::name)), PlistValue("T7"));
    EXPECT_EQ(rectFromBoundsDictionary(row.at(std::string(WindowKey::bounds))), makeRect(10, 20, 30, 40));
}

TEST(XWindowRows, LayersComeFromTheTypeAndStateTable) {
    EXPECT_EQ(layerOf({}), 0);
    EXPECT_EQ(layerOf({"_NET_WM_WINDOW_TYPE_DOCK"}), 20);
    // The words are given in the opposite order on purpose: the order of the table decides, not
    // that of the window's properties.
    EXPECT_EQ(layerOf({"_NET_WM_STATE_ABOVE", "_NET_WM_WINDOW_TYPE_DOCK"}), 20) << "the table's first rule wins";
    EXPECT_EQ(layerOf({"_NET_WM_WINDOW_TYPE_DESKTOP"}), desktopLayer);
}

// --- On the X stage -----------------------------------------------------------

class XWindowsOnTheStage : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip here, like a failed assertion below, keeps the test's body from running, so the
        // bodies may use `stage` and `windows` unchecked.
        if (auto missing = XStage::missingPiece({.accessibility = false})) GTEST_SKIP() << *missing;
        stage.emplace(XStageOptions{.accessibility = false});
        std::string why;
        windows = XWindows::open(stage->display(), &why);
        ASSERT_TRUE(windows) << why;
    }
    // The rows once `holds` is true of them (ten seconds at most).
    std::vector<PlistDict> rowsWhen(TestWindow& on, const std::function<bool(const std::vector<PlistDict>&)>& holds,
                                    std::uint32_t options = WindowListOption::onScreenOnly) {
        std::vector<PlistDict> rows;
        (void)on.waitUntil([&] {
            // The list comes over the connection of `windows`, not that of `on`, whose events only
            // prompt another look. A list that cannot be read counts as empty, and the last one
            // read is returned even when time runs out, so callers still assert on it.
            rows = windows->copyWindowInfo(options).value_or(std::vector<PlistDict>{});
            return holds(rows);
        });
        return rows;
    }
    // The pointer leads into `rows`, which must outlive it; null means the window is not listed.
    static const PlistDict* rowOf(const std::vector<PlistDict>& rows, std::uint32_t window) {
        for (const auto& r : rows)
            if (r.at(std::string(WindowKey::number)) == PlistValue(std::int64_t{window})) return &r;
        return nullptr;
    }

    // Members are destroyed in reverse order, so `windows` lets go of the display before the stage
    // ends it.
    std::optional<XStage> stage;
    std::shared_ptr<XWindows> windows;
};

TEST_F(XWindowsOnTheStage, ListsTheWindowsFrontToBackWithTheirOwnersTitlesFramesAndLayers) {
    const std::int32_t own = ::getpid();
    TestWindow back(stage->display(), {.title = "Back", .className = "Backapp", .pid = own, .x = 50, .y = 60});
    // The first window must be up before the next is made, or their stacking order would be a
    // matter of chance.
    ASSERT_TRUE(back.waitUntil([&] { return back.mapped(); }));
    TestWindow front(stage->display(), {.title = "Fr\xc3\xb6nt \xff", .className = "Frontapp", .pid = own, .x = 400});
    TestWindow above(stage->display(),
                     {.title = "Palette", .pid = own, .x = 900, .width = 100, .states = {"_NET_WM_STATE_ABOVE"}});
    const auto rows = rowsWhen(front, [&](const auto& r) { return r.size() >= 3; });
    ASSERT_EQ(numbers(rows), (std::vector<std::int64_t>{above.window(), front.window(), back.window()}))
        << "the floating palette first, then the newest";
    const PlistDict& f = *rowOf(rows, front.window());
    EXPECT_EQ(f.at(std::string(WindowKey::name)), PlistValue("Fr\xc3\xb6nt \xEF\xBF\xBD")) << "ill-formed made safe";
    EXPECT_EQ(f.at(std::string(WindowKey::ownerName)), PlistValue("Frontapp"));
    EXPECT_EQ(f.at(std::string(WindowKey::ownerPID)), PlistValue(std::int64_t{own}));
    EXPECT_EQ(f.at(std::string(WindowKey::layer)), PlistValue(std::int64_t{0}));
    EXPECT_EQ(f.at(std::string(WindowKey::isOnscreen)), PlistValue(true));
    EXPECT_EQ(rowOf(rows, above.window())->at(std::string(WindowKey::layer)), PlistValue(std::int64_t{3}));

    // Each frame is the client window's own in root coordinates, as xwininfo
    // tells it (xdotool's position adds the window's offset in its frame once more).
    for (const auto& w : {&back, &front}) {
        // The output is kept in a named string because the matches in `m` point into it.
        const auto told = Testing::programOutput("/usr/bin/xwininfo", {"-id", std::to_string(w->window())},
                                                 {{"DISPLAY", stage->display()}});
        std::smatch m;
        ASSERT_TRUE(std::regex_search(
            told, m,
            std::regex(
                R"(Absolute upper-left X: +(-?\d+)[\s\S]*Absolute upper-left Y: +(-?\d+)[\s\S]*Width: (\d+)[\s\S]*Height: (\d+))")))
            << told;
        // The stage runs at scale 1 here, so xwininfo's pixels and the row's points are the same
        // numbers.
        const auto frame = rectFromBoundsDictionary(rowOf(rows, w->window())->at(std::string(WindowKey::bounds)));
        EXPECT_EQ(frame, makeRect(std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]))) << told;
    }
}

TEST_F(XWindowsOnTheStage, AHiddenWindowIsListedOnlyWithEveryWindowAndAClosedOneNotAtAll) {
    TestWindow shown(stage->display(), {.title = "Shown"});
    TestWindow gone(stage->display(), {.title = "Gone", .x = 500});
    // Both windows must be seen first, or their absence later would prove nothing.
    auto rows = rowsWhen(shown, [&](const auto& r) { return rowOf(r, gone.window()) && rowOf(r, shown.window()); });
    ASSERT_TRUE(rowOf(rows, gone.window()));
    xcb_unmap_window(shown.connection().get(), shown.window());
    xcb_flush(shown.connection().get());
    rows = rowsWhen(shown, [&](const auto& r) { return !rowOf(r, shown.window()); });
    EXPECT_FALSE(rowOf(rows, shown.window()));
    const std::uint32_t closed = gone.window();
    gone.close();
    // The wait goes through `shown`, as the closed window has no connection left. Asking for all
    // windows rules out that it is missing merely for being off screen.
    rows = rowsWhen(
        shown, [&](const auto& r) { return !rowOf(r, closed); }, WindowListOption::all);
    EXPECT_FALSE(rowOf(rows, closed)) << "a window gone while the list is read is left out";
}

TEST_F(XWindowsOnTheStage, TheDisplayIsTheScreenLessItsDocksAtTheScaleOfXftDpi) {
    auto screens = windows->displays();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_EQ(screens[0].bounds, makeRect(0, 0, 1440, 900));
    EXPECT_TRUE(screens[0].isMain);
    EXPECT_EQ(windows->mainDisplayID(), screens[0].id);
    EXPECT_EQ(windows->activeDisplayList(), (std::vector<std::uint32_t>{screens[0].id}));
    EXPECT_EQ(windows->displayBounds(screens[0].id), screens[0].bounds);
    // An id that no display has gives an empty rectangle.
    EXPECT_EQ(windows->displayBounds(screens[0].id + 1), Rect{});

    // A bottom dock of 40 pixels over the whole width.
    TestWindow dock(stage->display(), {.title = "Dock",
                                       .y = 860,
                                       .width = 1440,
                                       .height = 40,
                                       .types = {"_NET_WM_WINDOW_TYPE_DOCK"},
                                       .strut = {0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 1439}});
    // The strut takes effect some time after the window is made, so the displays are read again
    // until 900 - 40 = 860 shows.
    ASSERT_TRUE(dock.waitUntil([&] {
        screens = windows->displays();
        return !screens.empty() && screens[0].visibleFrame == makeRect(0, 0, 1440, 860);
    })) << screens[0].visibleFrame.size.height;
    const auto rows = windows->copyWindowInfo(WindowListOption::onScreenOnly).value();
    ASSERT_TRUE(rowOf(rows, dock.window()));
    EXPECT_EQ(rowOf(rows, dock.window())->at(std::string(WindowKey::layer)), PlistValue(std::int64_t{20}));

    const std::string resources = "Xft.dpi:\t192\n";
    XConnection& x = dock.connection();
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, x.root(), XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(resources.size()), resources.data());
    // xcb only queues requests, and waitUntil does not flush them, so without this the change
    // might not reach the server.
    xcb_flush(x.get());
    ASSERT_TRUE(dock.waitUntil([&] {
        screens = windows->displays();
        return !screens.empty() && screens[0].scale == 2;
    }));
    // The same pixels at scale 2: 1440 by 900 becomes 720 by 450, and the 860 above the dock
    // become 430.
    EXPECT_EQ(screens[0].bounds, makeRect(0, 0, 720, 450));
    EXPECT_EQ(screens[0].visibleFrame, makeRect(0, 0, 720, 430));
}

TEST_F(XWindowsOnTheStage, ADisplayThatGoesAwayGivesNoListAndNoDisplays) {
    TestWindow w(stage->display(), {.title = "Any"});
    // A list is read successfully first, so the missing answers below come from the display's end
    // and not from a slow start.
    ASSERT_TRUE(w.waitUntil([&] { return windows->copyWindowInfo(0).has_value(); }));
    stage->endDisplay();
    // No value is told apart from an empty list, which would mean a display without windows.
    EXPECT_EQ(windows->copyWindowInfo(WindowListOption::onScreenOnly), std::nullopt);
    EXPECT_EQ(windows->activeDisplayList(), std::nullopt);
    EXPECT_TRUE(windows->displays().empty());
    EXPECT_EQ(windows->mainDisplayID(), 0u);
}

// Needs no stage, so it runs where the tests above are skipped.
TEST(XWindowsOpening, ADisplayThatCannotBeReachedGivesNoneAndSaysWhy) {
    std::string why;
    EXPECT_EQ(XWindows::open(std::string(":65000"), &why), nullptr);
    EXPECT_EQ(why, "the X display :65000 cannot be reached");
}

}  // namespace
}  // namespace ToviPlatform::Linux
