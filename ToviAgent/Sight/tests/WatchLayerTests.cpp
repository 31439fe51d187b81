// The change text of a new look, same views, crops to the changed area.
#include "ToviAgent/Sight/WatchLayer.h"

#include <gtest/gtest.h>

#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviCore::Rect;
using ToviCore::ScreenChanges;
using ToviCore::ScreenMap;

TEST(WatchLayer, Describe) {
    // The picture has the same size as the display, so the numbers expected below are simply
    // fractions times 1000 across and times 500 down.
    const ScreenMap map{.displayFrame = {0, 0, 1000, 500}, .imageWidth = 1000, .imageHeight = 500};
    // Changes left at their defaults are not reliable, and that has to read as unknown. The next
    // case has just as few regions but is reliable, and may say that nothing changed.
    EXPECT_EQ(WatchLayer::describe({}, map),
              "What changed on screen since your last look:\n- changes are unknown: the screen stream was not "
              "running the whole time since your last look, or that look is older than the stream's log reaches "
              "back");
    EXPECT_EQ(WatchLayer::describe({.reliable = true}, map),
              "What changed on screen since your last look:\n- no pixels changed");
    // x runs from 0.5 to 0.75 of 1000, giving 500 to 750, and y from 0.25 to 0.75 of 500, giving
    // 125 to 375. The 0.3% is shown as 1%, not as 0, and the change at -0.2 s is shown as 0.00.
    ScreenChanges small{.regions = {{0.5, 0.25, 0.25, 0.5}},
                        .fraction = 0.003,
                        .lastChange = -0.2,
                        .notes = {"AXValueChanged", "AXTitleChanged"},
                        .reliable = true};
    EXPECT_EQ(WatchLayer::describe(small, map),
              "What changed on screen since your last look:\n- pixels changed in 1 area (1% of the screen): x "
              "500\u2013750, y 125\u2013375; last change 0.00 s after that look\n- the app reported: AXValueChanged, "
              "AXTitleChanged");
    // Each area is 125 wide. The fourth, 375 to 500, is still listed and the fifth, which starts
    // at 500, is not, while the count in the text stays at 6.
    ScreenChanges six{.fraction = 0.2, .reliable = true};
    for (int i = 0; i < 6; ++i) six.regions.push_back({0.125 * i, 0, 0.125, 0.25});
    const std::string text = WatchLayer::describe(six, map);
    EXPECT_NE(text.find("in 6 areas (20% of the screen)"), std::string::npos);
    EXPECT_NE(text.find("x 375\u2013500"), std::string::npos);
    EXPECT_EQ(text.find("x 500\u2013"), std::string::npos);
}

TEST(WatchLayer, SameView) {
    auto o = ToviTesting::look({.app = ToviCore::AppInfo{"Mail", "com.apple.mail", 5}, .windowTitle = "Inbox"});
    EXPECT_FALSE(WatchLayer::sameView(nullptr, o));
    auto other = o;
    // A different process of the same app still counts as the same view; the title and the
    // picture's size, changed one at a time below, do not pass.
    other.app->pid = 6;
    EXPECT_TRUE(WatchLayer::sameView(&other, o));
    other.windowTitle = "Sent";
    EXPECT_FALSE(WatchLayer::sameView(&other, o));
    other = o;
    other.map.imageWidth = 640;
    EXPECT_FALSE(WatchLayer::sameView(&other, o));
    other = o;
    other.app.reset();
    auto noID = o;
    noID.app->bundleID.reset();
    // A look with no app and one whose app has no bundle ID compare as equal.
    EXPECT_TRUE(WatchLayer::sameView(&other, noID));
}

TEST(WatchLayer, CropRect) {
    // A small change near the corner: at least 160 a side, inside the picture.
    EXPECT_EQ(WatchLayer::cropRect({{2, 3, 10, 10}}, 1280, 800, 0.4), (Rect{0, 0, 160, 160}));
    // The least size is kept by moving the crop inwards: 1280 - 160 is 1120 and 800 - 160 is 640.
    EXPECT_EQ(WatchLayer::cropRect({{1270, 790, 5, 5}}, 1280, 800, 0.4), (Rect{1120, 640, 160, 160}));
    // A picture smaller than 160 gives its whole side.
    EXPECT_EQ(WatchLayer::cropRect({{10, 10, 5, 5}}, 1280, 100, 0.4), (Rect{0, 0, 160, 100}));
    // The two areas together span 100 to 320 and 100 to 220. With 24 added on each side that is 76
    // to 344 and 76 to 244, or 268 by 168.
    EXPECT_EQ(WatchLayer::cropRect({{100, 100, 50, 50}, {300, 200, 20, 20}}, 1280, 800, 0.4), (Rect{76, 76, 268, 168}));
    // 1000 by 500 is about 49% of the picture, over the limit of 0.4, so there is no crop. No
    // areas, or a picture without width, give none either.
    EXPECT_FALSE(WatchLayer::cropRect({{0, 0, 1000, 500}}, 1280, 800, 0.4));
    EXPECT_FALSE(WatchLayer::cropRect({}, 1280, 800, 0.4));
    EXPECT_FALSE(WatchLayer::cropRect({{0, 0, 10, 10}}, 0, 800, 0.4));
}

TEST(WatchLayer, SecureMaskAndNote) {
    auto o =
        ToviTesting::look({.elements = {ToviTesting::element({.id = 1, .frame = {10, 20, 100, 30}, .secure = true}),
                                        ToviTesting::element({.id = 2, .frame = {10, 60, 100, 30}})}});
    // Only the secure element is masked, with 2 added on each side: 10 becomes 8 and 100 becomes
    // 104.
    EXPECT_EQ(WatchLayer::secureMask(o), (std::vector<Rect>{{8, 18, 104, 34}}));
    // The left edge 76.5 is written as 76, and the same 76 is the amount to add to a point's x.
    EXPECT_EQ(WatchLayer::cropNote({76.5, 76, 268, 168}),
              "The picture shows only the changed area: x 76\u2013344, y 76\u2013244 of the screen. To give a point "
              "from it, add 76 to its x and 76 to its y. Ask to look for the whole screen.");
}

TEST(WatchLayer, TheMaskHoldsTheSecureFieldsOfEveryWindowThePictureBlackedOut) {
    // A listed password field of the front app, the same one as painted, and
    // one in a window behind it that the look does not list.
    auto o =
        ToviTesting::look({.elements = {ToviTesting::element({.id = 1, .frame = {10, 20, 100, 30}, .secure = true}),
                                        ToviTesting::element({.id = 2, .frame = {10, 60, 100, 30}})}});
    o.secureFrames = {{10, 20, 100, 30}, {600, 400, 300, 24}};
    // The front field comes both as an element and as a painted frame but is masked once. The
    // second frame has no element and is masked from `secureFrames` alone.
    EXPECT_EQ(WatchLayer::secureMask(o), (std::vector<Rect>{{8, 18, 104, 34}, {598, 398, 304, 28}}));
    o.elements.clear();
    EXPECT_EQ(WatchLayer::secureMask(o), (std::vector<Rect>{{8, 18, 104, 34}, {598, 398, 304, 28}}))
        << "a picture-only look lists no elements";
}
