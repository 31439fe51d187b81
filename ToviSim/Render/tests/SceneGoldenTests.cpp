/*
 * Paints library scenes at a quarter scale and compares them with stored PNG files, failing when
 * too many pixels are off. The scene's name picks both the scene and its file, and with
 * TOVI_UPDATE_GOLDEN set to 1 the file is written instead of compared. Two more tests show that
 * the tolerance still notices one moved button, and that the recogniser reads a scene painted at
 * its own scale.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <variant>

#include "ToviPlatform/Pictures/PngCodec.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviSim/Render/Painter.h"
#include "ToviSim/Render/SceneLooks.h"
#include "ToviPlatform/Vision/TextRecognition.h"
#include "ToviTesting/SourceTree.h"

namespace ToviSim::Render {
namespace {

// Golden pictures are the scene's main display at a quarter of a point per
// pixel. A pixel counts as different when a channel is off by more than 8
// levels; at most 0.05% of them may differ (anti-aliasing of another
// FreeType build), so a moved or missing control still fails.
constexpr int channelTolerance = 8;
constexpr double pixelShare = 0.0005;

// The pointer is left out, so where a scene puts its cursor has no effect on the golden.
Picture small(const std::string& scene) {
    std::vector<DisplayLook> looks = looksOf(Library::named(scene), {.pointer = false});
    looks.front().scale = 0.25;
    return paint(looks.front());
}

// The ASSERT macros leave the function with a plain return, so this helper has to be void.
void expectMatchesGolden(const std::string& scene) {
    const Picture got = small(scene);
    const auto file = ToviTesting::sourcePath("ToviSim/Render/tests/data/golden-" + scene + ".png");
    if (const char* update = std::getenv("TOVI_UPDATE_GOLDEN"); update && std::string(update) == "1") {
        std::ofstream(file, std::ios::binary) << *Png::encode(got);
        return;
    }
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden " << file << " (TOVI_UPDATE_GOLDEN=1 writes it)";
    std::stringstream bytes;
    bytes << in.rdbuf();
    const DecodedPicture want = Png::decode(bytes.str());
    ASSERT_TRUE(std::holds_alternative<Picture>(want)) << file;
    const Picture& wanted = std::get<Picture>(want);
    const std::int64_t differing = got.differingPixels(wanted, channelTolerance);
    // A negative count means that the sizes differ. It would pass the upper limit below, so it is
    // ruled out first.
    ASSERT_GE(differing, 0) << "size " << got.width() << "x" << got.height() << " vs " << wanted.width() << "x"
                            << wanted.height();
    // A picture of 360 by 225 pixels, for example, has 81000, and 0.0005 of that is 40.5, cut to
    // 40 pixels.
    EXPECT_LE(differing, static_cast<std::int64_t>(pixelShare * got.width() * got.height()))
        << scene << ": " << differing << " pixels differ";
}

TEST(SceneGoldenTest, EditorWithItsSaveSheetMatchesItsGolden) { expectMatchesGolden("save-sheet"); }
TEST(SceneGoldenTest, CheckoutPageMatchesItsGolden) { expectMatchesGolden("checkout"); }

TEST(SceneGoldenTest, TheToleranceStillCatchesAMovedButton) {
    Scene scene = Library::named("checkout");
    std::vector<DisplayLook> looks = looksOf(scene, {.pointer = false});
    looks.front().scale = 0.25;
    const Picture before = paint(looks.front());
    for (WindowLook& w : looks.front().windows) {
        for (ElementLook& e : w.elements) {
            // At scale 0.25 the 40 points are a move of 10 pixels.
            if (e.title == "Pay") e.frame.x += 40;
        }
    }
    EXPECT_GT(before.differingPixels(paint(looks.front()), channelTolerance),
              static_cast<std::int64_t>(pixelShare * before.width() * before.height()));
}

TEST(SceneTextTest, TheRecogniserReadsWhatTheSceneDrew) {
    const std::vector<DisplayLook> looks = looksOf(Library::named("checkout"));
    const Picture screen = paint(looks.front());
    ASSERT_EQ(screen.width(), 2880);
    // The card form, at scale 2.
    const auto form = screen.cropped({360, 300, 1100, 720});
    // In points the crop covers x 180 to 730 and y 150 to 510.
    ASSERT_TRUE(form);
    std::string all;
    for (const auto& line : Vision::recognizeText(*form, {})) all += line.candidates.front().string + "\n";
    for (const char* words : {"Checkout", "Order summary", "Total", "Name on card", "Card number", "Pay"}) {
        EXPECT_NE(all.find(words), std::string::npos) << words << " in:\n" << all;
    }
}

}  // namespace
}  // namespace ToviSim::Render
