// The seen reading over screenshots of real programs (terminals with bitmap
// and outline fonts, GTK and Qt editors with accented words, dialogs, a file
// manager, a browser, calculators; at scale 1 and 2): the share of the words
// on screen it finds, and the share of what it reports that is right.
#include <gtest/gtest.h>

#include <iostream>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSense/Seen/tests/RealScreens.h"
#include "ToviTesting/SourceTree.h"

namespace ToviSense {
namespace {

// The figures the reading reaches on the set; a change that loses words or
// reports wrong ones falls below them.
constexpr double recallFloor = 0.9;
constexpr double precisionFloor = 0.955;

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

TEST(SeenOnRealScreens, FindsTheWordsOfRealPrograms) {
    auto desktop = std::make_shared<ToviPlatform::Desktop>();
    desktop->backendName = "none";
    desktop->textRecognizerFacility = std::make_shared<ToviPlatform::OnDeviceTextRecognizer>();
    const ToviPlatform::ScopedDesktop scoped(desktop);
    const auto screens = RealScreens::load(ToviTesting::sourcePath("ToviSense/Seen/tests/data/screens"));
    ASSERT_GE(screens.size(), 10u);
    RealScreens::Score total;
    for (const auto& screen : screens) {
        ASSERT_FALSE(screen.words.empty()) << screen.name;
        const auto result = RealScreens::read(screen);
        const auto s = RealScreens::score(screen.words, result.items);
        std::cout << screen.name << ": recall " << s.recall() << ", precision " << s.precision() << ", "
                  << result.totalMS << " ms\n  missed: " << joined(s.missed) << "\n  extra: " << joined(s.extra)
                  << "\n";
        total += s;
    }
    std::cout << "all: recall " << total.recall() << ", precision " << total.precision() << " of " << total.expected
              << " words\n";
    EXPECT_GE(total.recall(), recallFloor);
    EXPECT_GE(total.precision(), precisionFloor);
}

}  // namespace
}  // namespace ToviSense
