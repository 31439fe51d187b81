// The seen reading over screenshots of real programs (terminals with bitmap
// and outline fonts, GTK and Qt editors with accented words, dialogs, a file
// manager, a browser, calculators; at scale 1 and 2; and whole desktops of
// several programs at once made at test time): the share of the words on
// screen it finds, and the share of what it reports that is right.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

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
// Whole desktops kept back from all work on the reader; a word counts only
// in the window its program showed it in.
constexpr Floors heldOutDesktops{.recall = 0.95, .precision = 0.95};

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

using Reading = SeenResult (*)(const RealScreens::Screen&, const SeenOptions&);

// A desktop whose only facility is the on-device text recognizer.
std::shared_ptr<const ToviPlatform::Desktop> recognizerOnly() {
    auto desktop = std::make_shared<ToviPlatform::Desktop>();
    desktop->backendName = "none";
    desktop->textRecognizerFacility = std::make_shared<ToviPlatform::OnDeviceTextRecognizer>();
    return desktop;
}

// Reads every screen one way and holds the totals to the floors.
void expectFloors(const char* how, const std::vector<RealScreens::Screen>& screens, Reading reading, Floors floors) {
    const ToviPlatform::ScopedDesktop scoped(recognizerOnly());
    RealScreens::Score total;
    for (const auto& screen : screens) {
        ASSERT_FALSE(screen.words.empty()) << screen.name;
        const auto result = reading(screen, SeenOptions::standard());
        const auto s = RealScreens::score(screen, result.items);
        std::cout << screen.name << " (" << how << "): recall " << s.recall() << ", precision " << s.precision() << ", "
                  << result.totalMS << " ms\n  missed: " << joined(s.missed) << "\n  extra: " << joined(s.extra)
                  << "\n";
        total += s;
    }
    std::cout << how << ": recall " << total.recall() << ", precision " << total.precision() << " of " << total.expected
              << " words\n";
    EXPECT_GE(total.recall(), floors.recall) << how;
    EXPECT_GE(total.precision(), floors.precision) << how;
}

std::vector<RealScreens::Screen> savedScreens() {
    auto screens = RealScreens::load(ToviTesting::sourcePath("ToviSense/Seen/tests/data/screens"));
    EXPECT_GE(screens.size(), 10u);
    return screens;
}

TEST(SeenOnRealScreens, FindsTheWordsOfRealProgramsAsLooksReadThem) {
#if defined(__SANITIZE_THREAD__)
    // The whole-screen reading runs the same threads; a second pass over
    // the set would only double the slowest test of that build.
    GTEST_SKIP() << "read once under ThreadSanitizer, by the whole-screen test";
#endif
    expectFloors("each program's window", savedScreens(), RealScreens::read, asLooksRead);
}

TEST(SeenOnRealScreens, FindsTheWordsOfRealProgramsOnTheWholeScreen) {
#if defined(__SANITIZE_THREAD__)
    // Here the reading's threads are what is checked, not its floors (the
    // other builds hold those): a few screens of different programs and
    // scales run every thread of it, the whole set only takes longer.
    const ToviPlatform::ScopedDesktop scoped(recognizerOnly());
    auto screens = savedScreens();
    std::vector<RealScreens::Screen> few;
    for (std::size_t i = 0; i < screens.size(); i += 4) few.push_back(std::move(screens[i]));
    for (const auto& screen : few) {
        const auto result = RealScreens::readWhole(screen, SeenOptions::standard());
        const auto found = RealScreens::score(screen, result.items);
        EXPECT_GT(found.recall(), 0.5) << screen.name;
    }
    return;
#endif
    expectFloors("the whole screen", savedScreens(), RealScreens::readWhole, wholeScreen);
}

// The held-out desktops are made under Xvfb: real GTK and Qt programs and
// terminals showing text the script knows. Under ctest they are made before
// the test, while no other test runs (a loaded machine leaves programs half
// drawn in the pictures), in the folder TOVI_HELD_OUT_DESKTOPS names; run
// alone, the test makes them itself.
TEST(SeenOnRealScreens, FindsTheWordsOfHeldOutDesktopsOnTheWholeScreen) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the same reading runs under ThreadSanitizer in the whole-screen test";
#endif
    std::vector<RealScreens::Screen> screens;
    if (const char* made = std::getenv("TOVI_HELD_OUT_DESKTOPS")) {
        if (!std::filesystem::is_directory(made)) GTEST_SKIP() << "no desktops to read: none were made in " << made;
        screens = RealScreens::load(made);
    } else {
        std::string folder = (std::filesystem::temp_directory_path() / "tovi-desktops-XXXXXX").string();
        ASSERT_NE(::mkdtemp(folder.data()), nullptr);
        const auto unmade = RealScreens::makeDesktops(
            ToviTesting::sourcePath("ToviSense/Seen/tests/data/desktops/make-desktops.sh"), folder, {"held-"});
        if (!unmade) screens = RealScreens::load(folder);
        std::filesystem::remove_all(folder);
        if (unmade && unmade->missing) GTEST_SKIP() << "no desktops to read: " << unmade->why;
        ASSERT_FALSE(unmade) << unmade->why;
    }
    ASSERT_GE(screens.size(), 6u);
    expectFloors("held-out desktops, whole", screens, RealScreens::readWhole, heldOutDesktops);
}

}  // namespace
}  // namespace ToviSense
