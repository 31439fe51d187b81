// A pop-up choice on the simulated desktop: the option found by its title
// (exactly, then loosely), the control seen to show it, and the choices
// that cannot be made: a control that does not open, no such option (the
// options listed, twenty at most), and a control that does not show the
// choice (a disabled option, or no value to show).
#include <gtest/gtest.h>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviSim::NodeSpec;
namespace P = ToviPlatform;

ToviSim::Scene popupScene() {
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("Form", "org.lanternfly.form", "form"));
    app.frontmost = true;
    auto& w = app.addWindow(ToviSim::WindowSpec::make("Form", P::makeRect(100, 100, 900, 700), "form.window"));
    w.add(NodeSpec::popUpButton("Size", "Medium", {"Small", "Medium", "Large & Wide"})
              .withKey("size")
              .withFrame(P::makeRect(120, 120, 120, 24)));
    std::vector<std::string> many;
    for (int i = 1; i <= 25; ++i) many.push_back("Font " + std::to_string(i));
    many.insert(many.begin() + 3, "");
    w.add(NodeSpec::popUpButton("Font", "Font 1", many).withKey("font").withFrame(P::makeRect(120, 150, 120, 24)));
    // Something that is no pop-up: it has no action to open.
    w.add(NodeSpec::group("Tiles").withKey("tiles").withFrame(P::makeRect(120, 180, 120, 24)));
    auto stuck = NodeSpec::popUpButton("Stuck", "Red");
    auto menu = NodeSpec::make("AXMenu");
    menu.hidden = true;
    menu.add(NodeSpec::menuItem("Red"));
    menu.add(NodeSpec::menuItem("Grey").disabled());
    stuck.children.push_back(menu);
    w.add(stuck.withKey("stuck").withFrame(P::makeRect(120, 210, 120, 24)));
    return scene;
}

struct Popups {
    ActDesk desk{popupScene()};
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    ActContext context{token, std::nullopt};

    // The answer, or the sentence of the refusal.
    std::string pick(const std::string& key, const std::string& value) {
        return desk.onVirtualTime(
            [&] {
                try {
                    return desk.actuator
                        ->pickFromPopup(desk.sim->axElement(key), value, "the pop-up", ToviCore::Point{3, 4}, context)
                        .message;
                } catch (const ActFailure& failure) {
                    return failure.message;
                }
            },
            0.005);
    }
    [[nodiscard]] std::optional<P::AttributeValue> shows(const std::string& key) const {
        return desk.sim->element(key)->value;
    }
};

struct PopupDesk : ::testing::Test, Popups {};

TEST_F(PopupDesk, ChoosesTheOptionByItsTitleAndSeesTheControlShowIt) {
    struct Case {
        std::string value;
        std::string message;
        std::string shown;
    };
    const std::vector<Case> cases{
        {"Large & Wide", "chose \u201CLarge & Wide\u201D in the pop-up", "Large & Wide"},
        {"small", "chose \u201CSmall\u201D in the pop-up", "Small"},
        {"MEDIUM", "chose \u201CMedium\u201D in the pop-up", "Medium"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(pick("size", c.value), c.message);
        EXPECT_EQ(shows("size"), P::AttributeValue(c.shown));
    }
    ToviCore::ActionResult answer;
    desk.onVirtualTime([&] {
        answer = desk.actuator->pickFromPopup(desk.sim->axElement("size"), "Small", "the pop-up", ToviCore::Point{3, 4},
                                              context);
        return 0;
    });
    EXPECT_TRUE(answer.ok);
    EXPECT_EQ(answer.via, "ax-press");
    EXPECT_EQ(answer.point, (ToviCore::Point{3, 4}));
}

TEST_F(PopupDesk, ChoicesThatCannotBeMadeAreRefusedWithTheirSentences) {
    std::string fonts;
    for (int i = 1; i <= 20; ++i) fonts += (i > 1 ? ", " : "") + std::string("Font ") + std::to_string(i);
    struct Case {
        std::string key;
        std::string value;
        std::string message;
    };
    const std::vector<Case> cases{
        {"size", "Huge", "the pop-up has no option \u201CHuge\u201D. Options: Small, Medium, Large & Wide"},
        {"font", "Serif", "the pop-up has no option \u201CSerif\u201D. Options: " + fonts},
        {"tiles", "Two", "the pop-up did not open; click it instead"},
        {"stuck", "Grey", "chose \u201CGrey\u201D but the pop-up does not show it; look again"},  // disabled
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.value);
        Popups fresh;  // a refused choice may leave the menu open
        const auto before = fresh.shows(c.key);
        EXPECT_EQ(fresh.pick(c.key, c.value), c.message);
        EXPECT_EQ(fresh.shows(c.key), before) << "nothing chosen";
    }
}

TEST_F(PopupDesk, AControlThatDoesNotShowTheChoiceIsNoChoice) {
    desk.sim->setUnsupported("size", "AXValue");
    EXPECT_EQ(pick("size", "Small"), "chose \u201CSmall\u201D but the pop-up does not show it; look again");
}

}  // namespace
}  // namespace ToviAct
