// The text of a text view is where the picture shows it: lines wrapped at
// its width are the lines the accessibility tree reports, a scroll area's
// text view grows with them, and a click lands where the painted letters are.
#include <gtest/gtest.h>

#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim {
namespace {

// A sentence far longer than the narrow views hold on one line.
const std::string sentence =
    "The delivery of the spring catalogue moves to the second week of March because the printer is late";

Scene notesScene() {
    Scene scene;
    scene.cursor = {50, 50};
    auto& app = scene.addApp(AppSpec::make("Notes", "org.lanternfly.notes", "notes"));
    app.frontmost = true;
    auto& w = app.addWindow(WindowSpec::make("Notes", makeRect(100, 100, 700, 500), "notes.window"));
    w.add(NodeSpec::textArea("note", sentence).withFrame(makeRect(120, 140, 200, 120)).focusedNode());
    auto scroll = NodeSpec::scrollArea("scroll").withKey("scroll").withFrame(makeRect(400, 140, 200, 40));
    scroll.add(NodeSpec::textArea("long", sentence).withFrame(makeRect(400, 140, 200, 40)));
    w.add(std::move(scroll));
    return scene;
}

class PaintedText : public ::testing::Test {
protected:
    AXResult<AttributeValue> read(const std::string& key, std::string_view attribute) {
        return sim.desktop()->accessibility().copyAttributeValue(sim.axElement(key), attribute);
    }
    std::int64_t number(const std::string& key, std::string_view attribute) {
        auto r = read(key, attribute);
        return r.ok() && r.value && r.value->number() ? static_cast<std::int64_t>(*r.value->number()) : -1;
    }
    TextRange range(const std::string& key, std::string_view attribute) {
        auto r = read(key, attribute);
        return r.ok() && r.value && r.value->as<TextRange>() ? *r.value->as<TextRange>() : TextRange{-1, -1};
    }
    void caretAt(const std::string& key, std::int64_t at) {
        ASSERT_EQ(sim.desktop()->accessibility().setAttributeValue(sim.axElement(key), AXAttr::selectedTextRange,
                                                                   AttributeValue(TextRange{at, 0})),
                  AXErrors::success);
    }
    // The painted lines of ink in `area`: bands of rows holding dark pixels, each band's top (points).
    std::vector<double> inkLines(const Rect& area) {
        const auto frame = sim.desktop()->screenCapture().captureRect(area);
        const Picture& p = frame.picture;
        const double scale = static_cast<double>(p.width()) / area.width();
        std::vector<double> tops;
        bool inBand = false;
        for (int y = 0; y < p.height(); ++y) {
            bool ink = false;
            for (int x = 0; x < p.width() && !ink; ++x) {
                const Colour c = p.pixel(x, y);
                ink = c.red < 120 && c.green < 120 && c.blue < 120;
            }
            if (ink && !inBand) tops.push_back(area.minY() + y / scale);
            inBand = ink;
        }
        return tops;
    }

    ToviTesting::ManualClock clock;
    SimDesktop sim{clock, notesScene()};
};

TEST_F(PaintedText, WrappedLinesAreTheLinesTheTreeReports) {
    // A text without a line feed, painted on several lines.
    const Rect note = *sim.element("note")->frame;
    caretAt("note", 0);  // the caret on the first line paints no second ink
    const auto painted = inkLines(makeRect(note.minX() + 8, note.minY() + 2, note.width() - 16, note.height() - 4));
    ASSERT_GE(painted.size(), 4u) << "the sentence wraps into several lines";
    const auto length = static_cast<std::int64_t>(sentence.size());
    caretAt("note", length);
    EXPECT_EQ(number("note", AXAttr::insertionPointLineNumber), static_cast<std::int64_t>(painted.size()) - 1)
        << "the caret at the end is on the last painted line";
    caretAt("note", 0);
    EXPECT_EQ(number("note", AXAttr::insertionPointLineNumber), 0);
}

TEST_F(PaintedText, AClickLandsOnThePaintedLetter) {
    const Rect note = *sim.element("note")->frame;
    caretAt("note", 0);
    const auto painted = inkLines(makeRect(note.minX() + 8, note.minY() + 2, note.width() - 16, note.height() - 4));
    ASSERT_GE(painted.size(), 2u);
    // At the start of the second painted line: the caret before its first letter.
    sim.person().click({note.minX() + 9, painted[1] + 6});
    const std::int64_t second = range("note", AXAttr::selectedTextRange).location;
    ASSERT_GT(second, 4);
    EXPECT_LT(second, static_cast<std::int64_t>(sentence.size()) / 2);
    EXPECT_EQ(sentence[static_cast<std::size_t>(second) - 1], ' ') << "a line starts after the space it wrapped at";
    EXPECT_EQ(number("note", AXAttr::insertionPointLineNumber), 1);
}

TEST_F(PaintedText, AScrollAreasTextViewGrowsWithItsWrappedLines) {
    // The view in its 40-point scroll area is as tall as its wrapped lines, and only the first two show.
    const auto size = read("long", AXAttr::size);
    ASSERT_TRUE(size.ok() && size.value->as<Size>());
    // The same sentence at the same width, not in a scroll area, tells its lines.
    caretAt("note", static_cast<std::int64_t>(sentence.size()));
    const double lines = static_cast<double>(number("note", AXAttr::insertionPointLineNumber) + 1);
    EXPECT_GE(lines, 4);
    EXPECT_DOUBLE_EQ(size.value->as<Size>()->height, 8 + 18 * lines);
    const TextRange visible = range("long", AXAttr::visibleCharacterRange);
    EXPECT_EQ(visible.location, 0);
    // It ends with the second line: past the space it wraps at, the third line begins.
    caretAt("note", visible.length);
    EXPECT_EQ(number("note", AXAttr::insertionPointLineNumber), 1);
    caretAt("note", visible.length + 1);
    EXPECT_EQ(number("note", AXAttr::insertionPointLineNumber), 2);
}

}  // namespace
}  // namespace ToviSim
