// The library's long documents scroll as a Mac's do: TextEdit's minutes
// both ways, by lines and by points, and Safari's guide down to its foot,
// with the pixels, frames and visible text following.
#include <gtest/gtest.h>

#include <string>

#include "ToviPlatform/Desktop/AXNames.h"
#include "ToviPlatform/Desktop/ScreenCapture.h"
#include "ToviPlatform/Desktop/TextRecognizer.h"
#include "ToviSim/Facilities/SimDesktop.h"
#include "ToviSim/Library/SceneLibrary.h"
#include "ToviTesting/ManualClock.h"

namespace ToviSim::Library {
namespace {

class LibraryScrolling : public ::testing::Test {
protected:
    Accessibility& ax() { return sim->desktop()->accessibility(); }
    void open(const std::string& scene) { sim = std::make_unique<SimDesktop>(clock, named(scene)); }
    Rect frame(const std::string& key) { return sim->element(key)->frame.value_or(Rect{}); }
    double number(const Element& e, std::string_view attribute = AXAttr::value) {
        auto v = ax().copyAttributeValue(e, attribute);
        return v.ok() && v.value && v.value->number() ? *v.value->number() : -1;
    }
    Element bar(const std::string& area, std::string_view attribute) {
        auto v = ax().copyAttributeValue(sim->axElement(area), attribute);
        return v.ok() && v.value && v.value->as<Element>() ? *v.value->as<Element>() : Element{};
    }
    TextRange visibleCharacters(const std::string& key) {
        auto v = ax().copyAttributeValue(sim->axElement(key), AXAttr::visibleCharacterRange);
        return v.ok() && v.value && v.value->as<TextRange>() ? *v.value->as<TextRange>() : TextRange{-1, -1};
    }
    // The agent's wheel events at the pointer, over `at`.
    void wheel(Point at, ScrollUnit unit, std::int32_t vertical, std::int32_t horizontal = 0, int times = 1) {
        Events& events = sim->desktop()->events();
        events.post(EventTapLocation::hid, makeMouseEvent(&source, EventType::mouseMoved, at, MouseButton::left));
        for (int i = 0; i < times; ++i)
            events.post(EventTapLocation::hid, makeScrollWheelEvent(&source, unit, 2, vertical, horizontal));
    }
    std::string textIn(const Rect& r) {
        std::string all;
        const Picture shot = sim->desktop()->screenCapture().captureRect(r).picture;
        for (const auto& line : sim->desktop()->textRecognizer().recognize(shot, {}))
            all += line.candidates.front().string + "\n";
        return all;
    }

    ToviTesting::ManualClock clock;
    std::unique_ptr<SimDesktop> sim;
    EventSource source{.stateID = -1, .userData = 0x546F7669};
};

TEST_F(LibraryScrolling, TheMinutesScrollSidewaysByLinesAndShowTheFarEndsOfTheirLines) {
    open("minutes");
    const Point middle = sim->window("textedit.document")->frame.center();
    // The first line, and the tenth, whose far end lies past the window.
    const Rect firstLine = makeRect(220, 138, 760, 24), tenthLine = makeRect(220, 318, 760, 26);
    EXPECT_EQ(textIn(tenthLine).find("END-10"), std::string::npos) << "the far end showed before scrolling";
    const Rect before = frame("textedit.body");
    // Three notches to the right, as the actuator sends them, and more: lines of 16 points.
    wheel(middle, ScrollUnit::line, 0, -3, 12);
    const Rect after = frame("textedit.body");
    EXPECT_EQ(after.origin.x, before.origin.x - 12 * 3 * 16);
    EXPECT_EQ(after.origin.y, before.origin.y);
    EXPECT_GT(number(bar("textedit.scroll", AXAttr::horizontalScrollBar)), 0.7);
    EXPECT_EQ(number(bar("textedit.scroll", AXAttr::verticalScrollBar)), 0);
    const std::string tenth = textIn(tenthLine);
    EXPECT_NE(tenth.find("END-10"), std::string::npos) << tenth;
    EXPECT_EQ(textIn(firstLine).find("Minutes"), std::string::npos) << "the start of the lines still shows";
}

TEST_F(LibraryScrolling, TheMinutesScrollDownByPointsAndTheVisibleLinesFollow) {
    open("minutes");
    const Point middle = sim->window("textedit.document")->frame.center();
    const Rect before = frame("textedit.body");
    const TextRange first = visibleCharacters("textedit.body");
    EXPECT_EQ(first.location, 0);
    // A trackpad's small steps: 45 points, then back 9.
    wheel(middle, ScrollUnit::pixel, -45, 0, 20);
    wheel(middle, ScrollUnit::pixel, 9);
    EXPECT_EQ(frame("textedit.body").origin.y, before.origin.y - 20 * 45 + 9);
    EXPECT_EQ(frame("textedit.body").origin.x, before.origin.x);
    const TextRange lower = visibleCharacters("textedit.body");
    EXPECT_GT(lower.location, first.location);
    // 891 points down at 18 points a line: line 49 is the first to show, whole or in part.
    const std::string text = *sim->element("textedit.body")->value->as<std::string>();
    EXPECT_EQ(text.substr(static_cast<std::size_t>(lower.location), 4), "49. ");
    // Line 50 draws whole at the top, where the title line was.
    const std::string top = textIn(makeRect(220, 150, 760, 24));
    EXPECT_NE(top.find("50."), std::string::npos) << top;
    EXPECT_EQ(top.find("Minutes"), std::string::npos) << top;
}

TEST_F(LibraryScrolling, TheGuideScrollsToItsFootWhereSubscribeCanBePressed) {
    open("guide");
    const Element subscribe = sim->axElement("safari.subscribe");
    const Rect foot = frame("safari.subscribe");
    EXPECT_GT(foot.minY(), 900) << "the button shows before scrolling";
    auto hidden = ax().copyElementAtPosition(sim->axElement("safari"), 270, 700);
    ASSERT_TRUE(hidden.ok());
    EXPECT_NE(*hidden.value, subscribe);
    // Three notches down with the wheel move the page 144 points; the bar follows, and so does its knob.
    const Rect barFrame = sim->element("safari.scroll")->frame.value_or(Rect{});
    const Rect track = makeRect(barFrame.maxX() - 15, barFrame.minY(), 15, barFrame.height());
    const Picture knobBefore = sim->desktop()->screenCapture().captureRect(track).picture;
    wheel(Point{600, 500}, ScrollUnit::line, -3, 0, 3);
    EXPECT_EQ(frame("safari.page").origin.y, 132 - 144);
    const Element vertical = bar("safari.scroll", AXAttr::verticalScrollBar);
    const double down = number(vertical);
    EXPECT_GT(down, 0);
    EXPECT_GT(sim->desktop()->screenCapture().captureRect(track).picture.differingPixels(knobBefore), 20);
    // The scroll bar's way: a notch is a twentieth of the bar.
    ASSERT_EQ(ax().setAttributeValue(vertical, AXAttr::value, AttributeValue(down + 3 * 0.05)), AXErrors::success);
    EXPECT_NEAR(number(vertical), down + 0.15, 1e-9);
    // Brought into view, the button is hit where it now shows, and a click presses it.
    ASSERT_EQ(ax().performAction(subscribe, AXAction::scrollToVisible), AXErrors::success);
    const Rect shown = frame("safari.subscribe");
    EXPECT_LE(shown.maxY(), 132 + 688);
    EXPECT_GE(shown.minY(), 132);
    EXPECT_GT(number(vertical), 0.9);
    auto hit = ax().copyElementAtPosition(sim->axElement("safari"), static_cast<float>(shown.center().x),
                                          static_cast<float>(shown.center().y));
    ASSERT_TRUE(hit.ok());
    EXPECT_EQ(*hit.value, subscribe);
    EXPECT_NE(
        textIn(makeRect(shown.minX() - 10, shown.minY() - 4, shown.width() + 20, shown.height() + 8)).find("Subscribe"),
        std::string::npos);
}

}  // namespace
}  // namespace ToviSim::Library
