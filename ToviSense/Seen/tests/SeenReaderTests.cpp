// Combining, ordering and merging what a reading found, and the id tags.
#include <gtest/gtest.h>

#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviPlatform/Pictures/JpegCodec.h"
#include "ToviSense/Seen/SeenReader.h"
#include "ToviSense/Seen/SeenText.h"
#include "ToviTesting/Looks.h"

namespace ToviSense {
namespace {

using ToviCore::Rect;
using ToviCore::UIElementInfo;

// The default confidence is high enough for combine to keep the text; tests that need an unsure
// reading pass a lower one.
SeenItem text(std::string t, Rect f, double confidence = 0.99) {
    return {.kind = SeenKind::text, .text = std::move(t), .frame = f, .confidence = confidence, .fill = {}};
}
SeenItem mark(Rect f) { return {.kind = SeenKind::mark, .text = {}, .frame = f, .confidence = 0.8, .fill = {}}; }
SeenItem cell(Rect f) { return {.kind = SeenKind::cell, .text = {}, .frame = f, .confidence = 0.8, .fill = {}}; }

TEST(SeenText, TilesOverlapAndEndAtTheEdge) {
    // The last tile is pulled back to end at the edge: 3000 - 2400 = 600, so these two tiles share
    // 1800 pixels.
    EXPECT_EQ(SeenText::tileStarts(3000, 2400), (std::vector<std::int64_t>{0, 600}));
    EXPECT_EQ(SeenText::tileStarts(2000, 1600), (std::vector<std::int64_t>{0, 400}));
    // A length shorter than one tile still gets a single tile, starting at 0.
    EXPECT_EQ(SeenText::tileStarts(800, 2400), (std::vector<std::int64_t>{0}));
    for (auto [length, tile] : std::vector<std::pair<std::int64_t, std::int64_t>>{{10000, 2400}, {5001, 1600}}) {
        const auto starts = SeenText::tileStarts(length, tile);
        EXPECT_EQ(starts.back() + tile, length);
        // Neighbouring tiles share at least 240 pixels, so anything up to that long along the axis
        // lies whole in at least one of them.
        for (std::size_t k = 1; k < starts.size(); ++k) EXPECT_GE(starts[k - 1] + tile - starts[k], 240);
    }
}

TEST(SeenText, LanguagesFollowThePreferences) {
    // Preferences come first, in their own order. de-CH is not on offer and falls back to de-DE,
    // the same language in another region, and en-US is added at the end.
    EXPECT_EQ(SeenText::languages({"fr-FR", "de-CH"}, {"en-US", "fr-FR", "de-DE"}),
              (std::vector<std::string>{"fr-FR", "de-DE", "en-US"}));
    // A different script is no substitute: zh-Hant does not fall back to zh-Hans. With nothing
    // matched the answer is en-US, even though the supported list lacks it.
    EXPECT_EQ(SeenText::languages({"zh-Hant-TW"}, {"zh-Hans"}), (std::vector<std::string>{"en-US"}));
    EXPECT_EQ(SeenText::languages({}, {"en-US"}), (std::vector<std::string>{"en-US"}));
    // Underscores and letter case are ignored in matching, and the result uses the supported
    // list's spelling. en-US is already there, so it is not added twice.
    EXPECT_EQ(SeenText::languages({"en_GB", "EN-us"}, {"en-GB", "en-US"}),
              (std::vector<std::string>{"en-GB", "en-US"}));
}

TEST(SeenText, MergeKeepsTheUncutCopyThenTheLongerThenTheSurer) {
    // The outer list holds tiles, and each item carries a flag that is true when the tile's edge
    // cut it. The copies differ by one pixel in x, so they still count as the same text while the
    // test can tell which one was kept.
    const auto a = text("Save", {100, 10, 40, 12}, 0.9);
    auto b = a;
    b.frame.x += 1;
    EXPECT_EQ(SeenText::mergeTiles({{{a, true}}, {{b, false}}}), (std::vector<SeenItem>{b}));
    auto longer = b;
    longer.text = "Saved";
    // With neither copy cut and equal confidence, the longer text decides.
    EXPECT_EQ(SeenText::mergeTiles({{{a, false}}, {{longer, false}}}), (std::vector<SeenItem>{longer}));
    auto surer = b;
    surer.confidence = 0.95;
    // Confidence decides last, once the flags and text lengths are equal.
    EXPECT_EQ(SeenText::mergeTiles({{{a, false}}, {{surer, false}}}), (std::vector<SeenItem>{surer}));
    // Items of the same tile never merge.
    EXPECT_EQ(SeenText::mergeTiles({{{a, false}, {b, false}}}).size(), 2u);
}

TEST(SeenReader, ReadingOrderGroupsLinesByCentre) {
    const auto right = text("b", {100, 5, 10, 4});
    const auto left = text("a", {0, 0, 10, 4});
    const auto below = text("c", {0, 30, 10, 4});
    // The centres lie at heights 2, 7 and 32. The items go in exactly backwards, so the expected
    // order cannot come from the input order.
    EXPECT_EQ(SeenReader::readingOrder({below, right, left}), (std::vector<SeenItem>{left, right, below}));
}

TEST(SeenReader, CombineFillsBoardCellsAndDropsTextInsideMarks) {
    auto board = cell({0, 0, 50, 50});
    // The text lies inside the cell, so it becomes the cell's text and is not listed as an item of
    // its own; that is why one item remains.
    auto r = SeenReader::combine({text("X", {10, 10, 20, 20}, 0.95)}, {board}, SeenOptions::standard());
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].text, "X");
    EXPECT_EQ(r.items[0].fill, "");
    r = SeenReader::combine({text("X", {10, 10, 20, 20}, 0.95), text("O", {12, 12, 20, 20}, 0.95)}, {board},
                            SeenOptions::standard());
    // Two different texts compete for the same cell. Neither is chosen: the text stays empty and
    // the cell is only reported as filled.
    EXPECT_EQ(r.items[0].text, "");
    EXPECT_EQ(r.items[0].fill, "filled");
    // A single letter on an icon names the icon; a real word stays text and hides the icon under it.
    r = SeenReader::combine({text("A", {202, 202, 10, 14})}, {mark({200, 200, 20, 20})}, SeenOptions::standard());
    ASSERT_EQ(r.items.size(), 1u);
    EXPECT_EQ(r.items[0].kind, SeenKind::mark);
    EXPECT_EQ(r.items[0].text, "A");
    // The first icon, at 330 to 344, lies within the word's frame at 300 to 360 and is dropped.
    // The one at 500 is clear of it and stays.
    r = SeenReader::combine({text("Settings", {300, 100, 60, 14})},
                            {mark({330, 100, 14, 14}), mark({500, 100, 20, 20})}, SeenOptions::standard());
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_EQ(r.items[0].text, "Settings");
    EXPECT_EQ(r.items[1].frame.x, 500);
}

TEST(SeenReader, CombineCapsTextAndDropsUnsureOrStretchedText) {
    SeenOptions options = SeenOptions::standard();
    options.maxText = 2;
    std::vector<SeenItem> texts;
    for (int i = 0; i < 3; ++i) texts.push_back(text("word" + std::to_string(i), {0, 20.0 * i, 40, 12}));
    // This text falls to its low confidence and the next one to its shape, so neither uses up a
    // place under the limit.
    texts.push_back(text("unsure", {0, 100, 40, 12}, 0.4));
    texts.push_back(text("ab", {0, 120, 200, 12}));  // far wider than two characters
    auto r = SeenReader::combine(texts, {}, options);
    // Three good words meet a limit of two: one is left out, and truncated reports it.
    ASSERT_EQ(r.items.size(), 2u);
    EXPECT_TRUE(r.truncated);
}

TEST(SeenReader, CapBoardsKeepsTheLargestBoardsThatFit) {
    std::vector<SeenItem> cells;
    // The first board has 12 columns and 10 rows of cells with gaps of 1; the second, 10 by 8,
    // begins far to the right at x = 1000, so the two cannot be taken for one grid.
    for (int i = 0; i < 120; ++i) cells.push_back(cell({10.0 * (i % 12) * 1.1, 11.0 * (i / 12), 10, 10}));
    for (int i = 0; i < 80; ++i) cells.push_back(cell({1000 + 11.0 * (i % 10), 11.0 * (i / 10), 10, 10}));
    auto [kept, cut] = SeenReader::capBoards(cells, 150);
    // Boards are kept or dropped whole. After the 120 cells of the larger one, 30 places are free,
    // but the other board needs 80 and is left out entirely.
    EXPECT_EQ(kept.size(), 120u);
    EXPECT_TRUE(cut);
    EXPECT_EQ(kept.front(), cells.front());
    // The limit is inclusive: 120 + 80 = 200 cells fit a limit of 200 and nothing is cut.
    EXPECT_FALSE(SeenReader::capBoards(cells, 200).second);
}

TEST(SeenReader, DedupeDropsWhatTheTreeAlreadyLists) {
    const UIElementInfo button{.id = 1, .role = "button", .label = "Save", .frame = {100, 100, 60, 24}};
    const UIElementInfo heading{
        .id = 2, .role = "statictext", .label = "Quarterly report", .frame = {100, 200, 200, 20}};
    auto inside = text("Save", {110, 104, 30, 14});
    // Starts 10 below the heading's lower edge and holds its whole label plus more, which is near
    // and alike enough to be dropped.
    auto contains = text("Quarterly report 2026", {100, 230, 220, 16});
    // Only one direction counts here: a text that is just a part of the heading's label is kept.
    auto part = text("Quarterly", {100, 230, 80, 16});
    auto far = text("Save", {900, 900, 30, 14});
    EXPECT_EQ(SeenReader::dedupe({inside, contains, part, far}, {button, heading}), (std::vector<SeenItem>{part, far}));
    UIElementInfo seenOne = button;
    // Elements that themselves came from a picture reading do not count as listed, so a new
    // reading is not emptied by the results of an earlier one.
    seenOne.seen = true;
    EXPECT_EQ(SeenReader::dedupe({inside}, {seenOne}).size(), 1u);
    // An element with an empty label does not swallow every nearby text.
    const UIElementInfo blank{.id = 3, .role = "group", .frame = {0, 0, 2000, 2000}};
    EXPECT_EQ(SeenReader::dedupe({far}, {blank}).size(), 1u);
}

TEST(SeenReader, AddingReplacesEarlierPictureElements) {
    ToviCore::Observation obs;
    obs.elements.push_back({.id = 1, .role = "button", .label = "OK", .frame = {0, 0, 10, 10}, .depth = 3});
    obs.elements.push_back({.id = 2, .role = "window", .frame = {0, 0, 10, 10}, .depth = 2});
    SeenIDs ids;
    auto once = SeenReader::adding({text("Hello", {0, 50, 40, 12}), cell({0, 100, 70, 63})}, obs, ids);
    ASSERT_EQ(once.elements.size(), 4u);
    EXPECT_EQ(once.elements[2].id, 1001);
    EXPECT_EQ(once.elements[2].role, "text");
    // The tree elements have depths 3 and 2, and the added ones take 2. With no elements to go by,
    // as in the last case below, the depth is 0.
    EXPECT_EQ(once.elements[2].depth, 2);
    EXPECT_TRUE(once.elements[2].seen && once.elements[2].enabled);
    EXPECT_EQ(once.elements[3].role, "cell");
    EXPECT_FALSE(SeenReader::needsTags(once.elements));  // 70 × 63 is too small for a tag
    // The input already holds two picture elements. Both are removed before the new text is added,
    // giving 2 + 1 = 3, and the text keeps 1001 because it moved by only 1.
    auto twice = SeenReader::adding({text("Hello", {1, 50, 40, 12})}, once, ids);
    EXPECT_EQ(twice.elements.size(), 3u);
    EXPECT_EQ(twice.elements[2].id, 1001);
    auto filled = cell({0, 0, 64, 64});
    filled.fill = "filled";
    auto lone = SeenReader::adding({filled}, ToviCore::Observation{});
    EXPECT_EQ(lone.elements[0].value, "filled");
    EXPECT_EQ(lone.elements[0].depth, 0);
    // A cell of 64 by 64 is large enough for a tag, where a height of 63 was not.
    EXPECT_TRUE(SeenReader::needsTags(lone.elements));
}

TEST(SeenReader, TagPlacementsAvoidEdgesBodiesAndEachOther) {
    // Top-left icon: above and left lie outside the picture, so the badge goes right, centred.
    auto p = SeenReader::tagPlacements(
        {ToviTesting::element({.id = 1001, .role = "icon", .frame = {0, 0, 20, 20}, .seen = true})}, 800, 600);
    ASSERT_EQ(p.size(), 1u);
    // The badge is 34 by 14 and stands 1 pixel off the icon: x = 20 + 1, and y = (20 - 14) / 2 = 3
    // centres it.
    EXPECT_EQ(p[0].rect, (Rect{21, 3, 34, 14}));
    p = SeenReader::tagPlacements(
        {ToviTesting::element({.id = 1001, .role = "cell", .frame = {100, 100, 100, 100}, .seen = true})}, 800, 600);
    // A large cell carries its badge inside, 3 pixels in from the top left corner.
    EXPECT_EQ(p[0].rect, (Rect{103, 103, 34, 14}));
    p = SeenReader::tagPlacements(
        {ToviTesting::element({.id = 1001, .role = "icon", .frame = {100, 100, 20, 20}, .seen = true}),
         ToviTesting::element({.id = 1002, .role = "icon", .frame = {124, 100, 20, 20}, .seen = true})},
        800, 600);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_LE(ToviSense::overlapArea(p[0].rect, p[1].rect), 0);
    // The second badge must keep off the first icon's body, meaning its frame less 3 pixels on
    // each side: 20 - 6 = 14. Overlapping that outer rim is allowed.
    EXPECT_LE(ToviSense::overlapArea(p[1].rect, Rect{103, 103, 14, 14}), 0);
    // Nowhere free: the first candidate, clamped into the picture.
    p = SeenReader::tagPlacements(
        {ToviTesting::element({.id = 1001, .role = "icon", .frame = {0, 0, 30, 14}, .seen = true})}, 30, 14);
    EXPECT_EQ(p[0].rect, (Rect{-4, 0, 34, 14}));  // wider than the picture: clamped to width - badge
    EXPECT_EQ(SeenReader::tagPlacements(
                  {ToviTesting::element({.id = 1234, .role = "icon", .frame = {300, 300, 20, 20}, .seen = true})}, 800,
                  600)[0]
                  .rect.w,
              34);
    // Text elements get no badge, even when they came from the picture.
    EXPECT_TRUE(
        SeenReader::tagPlacements(
            {ToviTesting::element({.id = 1001, .role = "text", .frame = {0, 0, 20, 20}, .seen = true})}, 800, 600)
            .empty());
}

TEST(SeenReader, TaggedDrawsBadgesAndMasksOnACopy) {
    ToviPlatform::Picture picture(200, 100, ToviPlatform::Colour::white());
    // The last argument lists masked areas, which are painted black. The result is a separate
    // picture, so the source must still be white at the same pixel.
    auto out = SeenReader::tagged(
        picture, {ToviTesting::element({.id = 1001, .role = "icon", .frame = {80, 40, 20, 20}, .seen = true})},
        {{0, 0, 10, 10}});
    ASSERT_TRUE(out);
    EXPECT_EQ(out->pixel(5, 5), ToviPlatform::Colour::black());
    EXPECT_EQ(picture.pixel(5, 5), ToviPlatform::Colour::white());
    // The badge sits above left of the icon, at (49, 29); crimson under the text's top.
    const auto badge = out->pixel(66, 30);
    EXPECT_GT(badge.red, 180);
    EXPECT_LT(badge.green, 80);
    ToviCore::Observation obs;
    // The stored bytes are only a marker word, not a JPEG, so the tagged screenshot must be
    // encoded from the picture passed along.
    obs.screenshot = ToviCore::Screenshot{.jpeg = "plain", .width = 200, .height = 100};
    auto tagged = SeenReader::annotate(obs, {mark({80, 40, 20, 20})}, picture, {}, 0.8);
    ASSERT_TRUE(tagged.screenshot);
    EXPECT_EQ(tagged.untaggedJPEG, "plain");
    EXPECT_NE(tagged.screenshot->jpeg, "plain");
    // A reading with text alone has nothing to tag: the screenshot keeps its bytes and no untagged
    // copy is stored.
    auto plain = SeenReader::annotate(obs, {text("Hello", {0, 0, 40, 12})}, picture, {}, 0.8);
    EXPECT_EQ(plain.screenshot->jpeg, "plain");
    EXPECT_FALSE(plain.untaggedJPEG);
}

TEST(SeenReader, AttachLeavesOutMaskedItemsAndCountsTheRest) {
    ToviCore::Observation obs;
    SeenIDs ids;
    // The mask spans x 0 to 50. "secret" lies wholly under it and is left out, while "edge" starts
    // exactly at 50 and overlaps it by nothing.
    auto out = SeenReader::attach(
        {text("secret", {10, 10, 40, 12}), text("edge", {50, 10, 40, 12}), text("open", {200, 10, 40, 12})}, obs,
        ToviPlatform::Picture(300, 50, ToviPlatform::Colour::white()), {{0, 0, 50, 30}}, {}, ids, true, 0.8, true);
    ASSERT_EQ(out.elements.size(), 2u);  // "edge" only touches the mask
    EXPECT_EQ(out.elements[0].label, "edge");
    // The count is taken after masking, so the left-out item does not show up in it.
    EXPECT_EQ(out.timings["seenItems"], 2);
    EXPECT_TRUE(out.seenTruncated);
}

TEST(SeenReader, SmallRegionReadsNothingAndLeavesNoReadingRunning) {
    ToviPlatform::Picture picture(15, 200, ToviPlatform::Colour::white());
    // A region only 15 pixels wide is turned away without a reading, so changedCells keeps its
    // starting value.
    auto r = SeenReader::read(Rect{0, 0, 15, 200}, picture, {}, SeenOptions::standard());
    EXPECT_TRUE(r.items.empty());
    EXPECT_EQ(r.changedCells, -1);
    // The counters are shared, so they are read under their lock. The early return must leave the
    // running count at zero, just as a finished reading does.
    std::lock_guard guard(SeenReader::countLock());
    EXPECT_EQ(SeenReader::counters().running, 0);
}

// Stands in for the recogniser: keeps the requests, reads nothing.
class RequestLog final : public ToviPlatform::TextRecognizer {
public:
    // French is on offer here so that the language chosen in the second set of options can be
    // honoured.
    std::vector<std::string> supportedLanguages() override { return {"en-US", "fr-FR"}; }
    std::vector<ToviPlatform::Vision::TextObservation> recognize(
        const ToviPlatform::Picture&, const ToviPlatform::Vision::TextRequest& request) override {
        read.push_back(request);
        return {};
    }
    std::vector<ToviPlatform::Vision::DetectedRectangle> detectRectangles(
        const ToviPlatform::Picture&, const ToviPlatform::Vision::RectangleRequest&) override {
        return {};
    }
    void prepare(const ToviPlatform::Vision::TextRequest& request) override { prepared.push_back(request); }
    std::vector<ToviPlatform::Vision::TextRequest> prepared, read;
};

// The recogniser is prepared for the very readings the same options make,
// and preparing without one does nothing.
TEST(SeenText, PreparingAsksForTheReadingsTheOptionsMake) {
    auto log = std::make_shared<RequestLog>();
    auto desktop = std::make_shared<ToviPlatform::Desktop>();
    desktop->textRecognizerFacility = log;
    ToviPlatform::ScopedDesktop scoped(desktop);
    ToviPlatform::Picture picture(400, 120, ToviPlatform::Colour::white());
    picture.fill(ToviPlatform::PixelRect{40, 40, 200, 30}, ToviPlatform::Colour::black());
    // Differs from the standard options in level, correction and languages, the three fields
    // compared below, so a preparation that ignored its options would show up.
    SeenOptions other = SeenOptions::standard();
    other.recognition = SeenOptions::Recognition::fast;
    other.languageCorrection = true;
    other.languages = std::vector<std::string>{"fr-FR"};
    for (const SeenOptions& options : {SeenOptions::standard(), other}) {
        // The log is shared by both rounds; without clearing, the second would be compared with
        // the first one's requests.
        log->prepared.clear();
        log->read.clear();
        SeenText::prepare(options);
        (void)SeenText::read(picture, Rect{0, 0, 400, 120}, 1, options);
        ASSERT_EQ(log->prepared.size(), 1u);
        ASSERT_FALSE(log->read.empty());
        // One preparation has to cover however many requests a reading makes, so each of them is
        // compared with it.
        for (const auto& read : log->read) {
            EXPECT_EQ(read.level, log->prepared.front().level);
            EXPECT_EQ(read.languageCorrection, log->prepared.front().languageCorrection);
            EXPECT_EQ(read.languages, log->prepared.front().languages);
        }
    }
    // This inner scope puts a desktop without a recogniser in place of the logging one. There is
    // nothing to compare afterwards: the call passes by returning normally.
    ToviPlatform::ScopedDesktop bare(std::make_shared<ToviPlatform::Desktop>());
    SeenText::prepare(SeenOptions::standard());
}

}  // namespace
}  // namespace ToviSense
