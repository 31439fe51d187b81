// The seen reading over screenshots of real programs (terminals with bitmap
// and outline fonts, GTK and Qt editors with accented words, dialogs, a file
// manager, a browser, calculators; at scale 1 and 2): the share of the words
// on screen it finds, and the share of what it reports that is right.
#include <gtest/gtest.h>

#include <iostream>
#include <tuple>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSense/Seen/tests/RealScreens.h"
#include "ToviTesting/SourceTree.h"

namespace ToviSense {
namespace {

// The figures the readings reach on the set; a change that loses words or
// reports wrong ones falls below them. A look reads the front program's
// window; read whole, a screen of four programs holds more than the 80
// texts one reading keeps.
struct Floors {
    double recall = 0;
    double precision = 0;
};
constexpr Floors wholeScreen{.recall = 0.905, .precision = 0.955};
constexpr Floors asLooksRead{.recall = 0.955, .precision = 0.955};

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

void print(const char* how, const RealScreens::Screen& screen, const SeenResult& result, const RealScreens::Score& s) {
    std::cout << screen.name << " (" << how << "): recall " << s.recall() << ", precision " << s.precision() << ", "
              << result.totalMS << " ms\n  missed: " << joined(s.missed) << "\n  extra: " << joined(s.extra) << "\n";
}

TEST(SeenOnRealScreens, FindsTheWordsOfRealPrograms) {
    auto desktop = std::make_shared<ToviPlatform::Desktop>();
    desktop->backendName = "none";
    desktop->textRecognizerFacility = std::make_shared<ToviPlatform::OnDeviceTextRecognizer>();
    const ToviPlatform::ScopedDesktop scoped(desktop);
    const auto screens = RealScreens::load(ToviTesting::sourcePath("ToviSense/Seen/tests/data/screens"));
    ASSERT_GE(screens.size(), 10u);
    RealScreens::Score whole, looked;
    for (const auto& screen : screens) {
        ASSERT_FALSE(screen.words.empty()) << screen.name;
        const auto all = RealScreens::readWhole(screen);
        const auto s = RealScreens::score(screen.words, all.items);
        print("whole screen", screen, all, s);
        whole += s;
        if (screen.windows.empty()) {
            looked += s;  // one window: the look reads the same
            continue;
        }
        const auto each = RealScreens::read(screen);
        const auto e = RealScreens::score(screen.words, each.items);
        print("each window", screen, each, e);
        looked += e;
    }
    for (const auto& [how, total, floors] : {std::tuple{"the whole screen", whole, wholeScreen},
                                             std::tuple{"each program's window", looked, asLooksRead}}) {
        std::cout << how << ": recall " << total.recall() << ", precision " << total.precision() << " of "
                  << total.expected << " words\n";
        EXPECT_GE(total.recall(), floors.recall) << how;
        EXPECT_GE(total.precision(), floors.precision) << how;
    }
}

}  // namespace
}  // namespace ToviSense
