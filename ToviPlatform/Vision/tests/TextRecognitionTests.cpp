#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "ToviPlatform/Pictures/Canvas.h"
#include "ToviPlatform/Vision/TextRecognition.h"
#include "ToviPlatform/Vision/tests/WordsRead.h"

namespace ToviPlatform::Vision {
namespace {

struct Drawn {
    std::string text;
    double x, baseline;  // points
    Font font;
};

// A light window-like picture at scale 2 with the given lines.
Picture drawnAt2(const std::vector<Drawn>& lines, int widthPt = 480, int heightPt = 200) {
    Picture p(widthPt * 2, heightPt * 2, Colour::rgb(246, 246, 246));
    Canvas canvas(p);
    canvas.scale(2);
    canvas.fillRect({20, 100, 200, 60}, Colour::white());
    for (const Drawn& d : lines) canvas.text(d.text, d.x, d.baseline, d.font, Colour::rgb(30, 30, 30));
    canvas.flush();
    return p;
}

bool has(const std::vector<std::string>& words, const std::string& word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

const std::vector<Drawn> sampleLines = {
    {"Quarterly Report", 24, 40, {FontFace::sansBold, 15}},
    {"Save changes before closing", 24, 72, {FontFace::sans, 13}},
    {"Invoice 2041 due Friday", 30, 130, {FontFace::sans, 12}},
};

TEST(TextRecognitionTest, ReadsBackDrawnWordsWithBoxesAtBothLevels) {
    const Picture picture = drawnAt2(sampleLines);
    for (RecognitionLevel level : {RecognitionLevel::fast, RecognitionLevel::accurate}) {
        const auto lines = recognizeText(picture, {.level = level});
        const auto words = wordsOf(lines);
        for (const char* word : {"Quarterly", "Report", "Save", "changes", "closing", "Invoice", "Friday"}) {
            EXPECT_TRUE(has(words, word)) << word << " at level " << static_cast<int>(level);
        }
        // The line with "Invoice" lies where it was drawn: baseline 130 pt, i.e. 260 px.
        for (const auto& line : lines) {
            const TextCandidate& best = line.candidates.front();
            EXPECT_GT(best.confidence, 0.3);
            EXPECT_LE(best.confidence, 1.0);
            if (best.string.find("Invoice") == std::string::npos) continue;
            EXPECT_NEAR(line.box.y + line.box.height, 262, 12);
            EXPECT_NEAR(line.box.x, 60, 6);
            const auto box = best.boundingBox(best.string.find("Invoice"), best.string.find("Invoice") + 7);
            ASSERT_TRUE(box);
            EXPECT_NEAR(box->x, 60, 6);
            EXPECT_LT(box->x + box->width, line.box.x + line.box.width);
        }
    }
}

// Engines let go while idle start again for the next reading, which reads
// as well as before; a reading in progress keeps its engine.
TEST(TextRecognitionTest, IdleEnginesLetGoStartAgainWhenNeeded) {
    const Picture picture = drawnAt2(sampleLines);
    (void)recognizeText(picture, {});
    EXPECT_GT(releaseIdleRecognizers(), 0u);
    EXPECT_EQ(releaseIdleRecognizers(), 0u);
    std::thread releasing([] {
        for (int i = 0; i < 50; ++i) (void)releaseIdleRecognizers();
    });
    const auto words = wordsOf(recognizeText(picture, {}));
    releasing.join();
    for (const char* word : {"Quarterly", "Save", "Invoice", "Friday"}) EXPECT_TRUE(has(words, word)) << word;
}

// Preparing starts two engines in the background however often it is
// asked, and none while they are kept; the reading after it reads as
// before. A language not supported starts nothing and throws nothing.
TEST(TextRecognitionTest, PreparingStartsTwoEnginesAheadOfTheReadings) {
    (void)releaseIdleRecognizers();
    const TextRequest request{.languageCorrection = false};
    std::vector<std::shared_future<void>> started;
    for (int i = 0; i < 4; ++i) started.push_back(prepareRecognizer(request));
    for (auto& s : started) s.wait();
    EXPECT_EQ(releaseIdleRecognizers(), 2u);
    prepareRecognizer(request).wait();
    prepareRecognizer(request).wait();
    const auto words = wordsOf(recognizeText(drawnAt2({sampleLines.front()}), request));
    EXPECT_TRUE(has(words, "Quarterly"));
    EXPECT_EQ(releaseIdleRecognizers(), 2u);

    prepareRecognizer({.languages = {"xx-YY"}}).wait();
    EXPECT_EQ(releaseIdleRecognizers(), 0u);
}

// A process may exit while engines start ahead of its readings: it exits
// as asked, after the engine starting then (Tesseract's caches go at exit,
// and an engine starting under them would free them twice), and starts no
// other. The reading returns once the first engine is handed over, while
// the second is starting.
TEST(TextRecognitionDeathTest, ExitingWhileEnginesStartAheadExitsAsAsked) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const TextRequest request{.languageCorrection = true};
            (void)prepareRecognizer(request);
            (void)recognizeText(drawnAt2({sampleLines.front()}), request);
            std::exit(3);
        },
        testing::ExitedWithCode(3), "");
}

TEST(TextRecognitionTest, FastLevelOnALargePictureGivesBoxesInItsOwnPixels) {
    // 3200 px wide: the fast level reads it at half size.
    const Picture picture = drawnAt2({{"Downloads folder", 1200, 90, {FontFace::sans, 14}}}, 1600, 160);
    const auto lines = recognizeText(picture, {.level = RecognitionLevel::fast});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].candidates.front().string, "Downloads folder");
    EXPECT_NEAR(lines[0].box.x, 2400, 8);
    EXPECT_NEAR(lines[0].box.y + lines[0].box.height, 182, 10);
    const TextPiece& folder = lines[0].candidates.front().words.at(1);
    EXPECT_GT(folder.box.x, 2500);
}

TEST(TextRecognitionTest, CandidateBoxesFollowCharacterRanges) {
    const auto lines = recognizeText(drawnAt2({{"alpha beta", 24, 60, {FontFace::sans, 14}}}), {});
    ASSERT_EQ(lines.size(), 1u);
    const TextCandidate& best = lines[0].candidates.front();
    ASSERT_EQ(best.string, "alpha beta");
    const auto alpha = best.boundingBox(0, 5);
    const auto beta = best.boundingBox(6, 10);
    const auto whole = best.boundingBox(0, 10);
    ASSERT_TRUE(alpha && beta && whole);
    EXPECT_LT(alpha->x + alpha->width, beta->x);
    EXPECT_NEAR(whole->x, alpha->x, 0.01);
    EXPECT_NEAR(whole->x + whole->width, beta->x + beta->width, 0.01);
    EXPECT_FALSE(best.boundingBox(5, 6));   // the space alone
    EXPECT_FALSE(best.boundingBox(3, 3));   // empty
    EXPECT_FALSE(best.boundingBox(8, 40));  // past the end
}

TEST(TextRecognitionTest, FurtherCandidatesReadSingleCharactersOtherwise) {
    // A zero among letters: the recogniser also has other letters in mind.
    const Picture picture = drawnAt2({{"Invoice 2O41 due rn0nday", 24, 60, {FontFace::sans, 13}}});
    const auto one = recognizeText(picture, {});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].candidates.size(), 1u);
    const auto lines = recognizeText(picture, {.maximumCandidates = 4});
    ASSERT_EQ(lines.size(), 1u);
    const auto& candidates = lines[0].candidates;
    ASSERT_GE(candidates.size(), 2u);
    ASSERT_LE(candidates.size(), 4u);
    EXPECT_EQ(candidates[0].string, one[0].candidates[0].string);
    for (std::size_t i = 1; i < candidates.size(); ++i) {
        EXPECT_NE(candidates[i].string, candidates[0].string);
        EXPECT_LE(candidates[i].confidence, candidates[0].confidence);
        EXPECT_LE(candidates[i].confidence, candidates[i - 1].confidence + 1e-9);
        // Word pieces still cover whole words of the new text.
        for (const TextPiece& w : candidates[i].words) EXPECT_LE(w.end, candidates[i].string.size());
    }
}

TEST(TextRecognitionTest, LanguagesAndOptions) {
    const auto supported = supportedLanguages();
    ASSERT_FALSE(supported.empty());
    EXPECT_EQ(supported.front(), "en-US");
    EXPECT_THROW((void)recognizeText(Picture(10, 10), {.languages = {"xx-YY"}}), TextRecognitionError);
    EXPECT_TRUE(recognizeText(Picture(), {}).empty());
    EXPECT_TRUE(recognizeText(Picture(64, 64, Colour::white()), {}).empty());
    // Without language correction the drawn words still come back.
    const auto words =
        wordsOf(recognizeText(drawnAt2(sampleLines), {.languageCorrection = false, .languages = {"en"}}));
    EXPECT_TRUE(has(words, "Quarterly"));
    // A minimum height drops the smaller lines.
    const auto tall = recognizeText(drawnAt2(sampleLines), {.minimumTextHeight = 0.07});
    const auto tallWords = wordsOf(tall);
    EXPECT_TRUE(has(tallWords, "Quarterly"));
    EXPECT_FALSE(has(tallWords, "Invoice"));
}

TEST(TextRecognitionTest, RunsOnSeveralThreadsAtOnce) {
    const Picture picture = drawnAt2({{"Parallel reading", 24, 60, {FontFace::sans, 14}}});
    std::vector<std::vector<std::string>> results(3);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&picture, &result] { result = wordsOf(recognizeText(picture, {})); });
    }
    for (auto& t : threads) t.join();
    for (const auto& result : results) EXPECT_EQ(result, (std::vector<std::string>{"Parallel", "reading"}));
}

TEST(TextRecognitionTest, NormalisedBoxesHaveTheirOriginAtTheBottomLeft) {
    const Box box{10, 20, 30, 40};
    const Box n = normalizedBox(box, 100, 200);
    EXPECT_DOUBLE_EQ(n.x, 0.1);
    EXPECT_DOUBLE_EQ(n.y, 0.7);
    EXPECT_DOUBLE_EQ(n.width, 0.3);
    EXPECT_DOUBLE_EQ(n.height, 0.2);
    const Box back = pixelBox(n, 100, 200);
    EXPECT_NEAR(back.y, 20, 1e-9);
    EXPECT_NEAR(back.height, 40, 1e-9);
}

}  // namespace
}  // namespace ToviPlatform::Vision
