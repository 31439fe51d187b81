// The set-value verb on the simulated desktop, through perform: text
// fields, toggles, sliders, steppers, pop-ups and outline rows, the values
// read back, controls that did not change reported as not set, numbers
// read as plain decimals; and how numbers are read and written.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ToviAct/Pointer/internal/ValueNumbers.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::Action;
using ToviSim::NodeSpec;
namespace P = ToviPlatform;

// Holds controls of the kinds that set-value treats differently, along with ones that must fail: a
// password field, a disabled field, a checkbox and a stepper that do not move, and plain text.
ToviSim::Scene formScene() {
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("Form", "org.lanternfly.form", "form"));
    app.frontmost = true;
    auto& w = app.addWindow(ToviSim::WindowSpec::make("Form", P::makeRect(100, 100, 900, 700), "form.window"));
    w.add(NodeSpec::textField("name", "old").withTitle("Name").withFrame(P::makeRect(120, 120, 200, 24)));
    w.add(NodeSpec::secureField("password").withTitle("Password").withFrame(P::makeRect(120, 150, 200, 24)));
    w.add(NodeSpec::textField("locked", "x").withTitle("Locked").withFrame(P::makeRect(120, 180, 200, 24)).disabled());
    w.add(NodeSpec::checkBox("Wrap").withKey("wrap").withFrame(P::makeRect(120, 210, 80, 20)));
    // Made without an effect attached, so pressing leaves the value at 0; the verb has to notice
    // that by reading it back.
    auto stuck = NodeSpec::make("AXCheckBox", "Stuck").withKey("stuck").withFrame(P::makeRect(220, 210, 80, 20));
    stuck.value = P::AttributeValue(std::int64_t{0});
    w.add(stuck);
    // Starts at 10 in a range of 0 to 200. Because the range does not end at 100, the result shows
    // whether 50% is taken as 50 or as half the range, which would be 100.
    w.add(NodeSpec::slider("volume", 10, 0, 200).withTitle("Volume").withFrame(P::makeRect(120, 240, 200, 20)));
    auto stepper = NodeSpec::make("AXIncrementor", "Copies").withKey("copies").withFrame(P::makeRect(120, 270, 40, 24));
    stepper.value = P::AttributeValue(2.0);
    stepper.actions = {"AXIncrement", "AXDecrement"};
    // Each action changes the value by one, so going from 2 to 5 takes three increments.
    stepper.on("increment", ToviSim::Effect::step("copies", 1)).on("decrement", ToviSim::Effect::step("copies", -1));
    w.add(stepper);
    auto jammed = NodeSpec::make("AXIncrementor", "Jammed").withKey("jammed").withFrame(P::makeRect(170, 270, 40, 24));
    jammed.value = P::AttributeValue(5.0);
    // Offers the same actions as copies but has no effects behind them, so its value stays at 5.
    jammed.actions = {"AXIncrement", "AXDecrement"};
    w.add(jammed);
    w.add(NodeSpec::popUpButton("Size", "Medium", {"Small", "Medium", "Large & Wide"})
              .withKey("size")
              .withFrame(P::makeRect(120, 300, 120, 24)));
    auto outline = NodeSpec::outline("tree").withFrame(P::makeRect(120, 340, 300, 100));
    auto folder =
        NodeSpec::row("Folder", 0).withTitle("Folder").withKey("folder").withFrame(P::makeRect(120, 340, 300, 20));
    // Gives the row a known closed state, so that expand has something to change.
    folder.disclosing = false;
    outline.add(folder);
    outline.add(NodeSpec::row("Inside", 1).withKey("inside").withFrame(P::makeRect(120, 360, 300, 20)));
    w.add(outline);
    w.add(NodeSpec::staticText("Label").withKey("label").withFrame(P::makeRect(500, 120, 100, 20)));
    return scene;
}

struct SetValueDesk : ::testing::Test {
    ActDesk desk{formScene()};
    ToviCore::Observation look = desk.look();

    ToviCore::ActionResult set(const std::string& key, const std::string& value) {
        // An id of 0 means the element is not in the look. The check below is EXPECT and not
        // ASSERT because gtest's fatal checks return without a value, and this method returns one.
        const std::int64_t id = Testing::listedID(look, desk.sim->axElement(key));
        EXPECT_NE(id, 0) << key << " is not in the look";
        return desk.onVirtualTime(
            [&] {
                // Each call gets its own token, while the look from the start of the test serves
                // all of them, so ids stay the same as values change.
                return desk.actuator->perform(Action::SetValue{id, value}, &look, ToviCore::CancelToken::make());
            },
            0.005);
    }
    [[nodiscard]] std::optional<P::AttributeValue> value(const std::string& key) const {
        return desk.sim->element(key)->value;
    }
};

TEST_F(SetValueDesk, EachKindIsSetAndReadBack) {
    struct Case {
        std::string key;
        std::string value;
        std::string via;
        std::string message;
    };
    // Order matters, since each repeat depends on the case before it. Wrap is turned on, then "Yes
    // " with its capital and trailing space still counts as on and changes nothing. Size is chosen
    // in lower case, then asked for in capitals, which is a noop that echoes the words asked for.
    const std::vector<Case> cases{
        {"name", "Ada", "ax-value",
         "set \u201CName\u201D (textfield) to \u201CAda\u201D (not committed: press return if "
         "the app acts on it)"},
        {"wrap", "on", "ax-press", "turned \u201CWrap\u201D (checkbox) on"},
        {"wrap", "Yes ", "noop", "\u201CWrap\u201D (checkbox) is already on"},
        {"volume", "50%", "ax-value", "set \u201CVolume\u201D (slider) to 50.0"},
        {"copies", "5", "ax-increment", "set \u201CCopies\u201D (incrementor) to 5.0"},
        {"size", "large & wide", "ax-press", "chose \u201CLarge & Wide\u201D in \u201CSize\u201D (popupbutton)"},
        {"size", "LARGE & WIDE", "noop", "\u201CSize\u201D (popupbutton) is already \u201CLARGE & WIDE\u201D"},
        {"folder", "expand", "ax-disclose", "expanded the row \u201CFolder\u201D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value);
        const auto result = set(c.key, c.value);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.via, c.via);
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(value("name"), P::AttributeValue("Ada"));
    EXPECT_EQ(value("wrap"), P::AttributeValue(std::int64_t{1}));
    EXPECT_EQ(value("volume")->number(), 50);
    EXPECT_EQ(value("copies")->number(), 5);
    // Holds the option's own spelling, not the lower-case text that chose it.
    EXPECT_EQ(desk.sim->element("size")->value, P::AttributeValue("Large & Wide"));
    EXPECT_EQ(desk.sim->element("folder")->disclosing, true);
}

TEST_F(SetValueDesk, ValuesThatCannotBeSetAreFailuresWithTheirSentences) {
    struct Case {
        std::string key;
        std::string value;
        std::string message;
    };
    // The refusal names the element by its id, so the id is looked up by label. If the field is
    // missing, the question mark makes the message comparison fail visibly.
    const std::string passwordID = [&] {
        for (const auto& e : look.elements)
            if (e.label == "Password") return std::to_string(e.id);
        return std::string("?");
    }();
    // Stuck and jammed are tried and then found unchanged, so their sentences say what the control
    // still reads. The volume texts are turned down because they do not parse, 1e999 among them
    // for being too large for a double.
    const std::vector<Case> cases{
        {"password", "hunter2",
         "element " + passwordID + " is a password field; Lanternfly never fills passwords. Ask the person to type it"},
        {"locked", "y", "\u201CLocked\u201D (textfield) is disabled right now"},
        {"wrap", "maybe",
         "\u201Cmaybe\u201D is not on or off; use on, off, true or false for \u201CWrap\u201D (checkbox)"},
        {"stuck", "on", "\u201CStuck\u201D (checkbox) did not switch on: it still reads off; click it instead"},
        {"volume", "nan", "\u201Cnan\u201D is not a number for \u201CVolume\u201D (slider)"},
        {"volume", "inf", "\u201Cinf\u201D is not a number for \u201CVolume\u201D (slider)"},
        {"volume", "-infinity", "\u201C-infinity\u201D is not a number for \u201CVolume\u201D (slider)"},
        {"volume", "0x10", "\u201C0x10\u201D is not a number for \u201CVolume\u201D (slider)"},
        {"volume", "1e999", "\u201C1e999\u201D is not a number for \u201CVolume\u201D (slider)"},
        {"volume", "12 apples", "\u201C12 apples\u201D is not a number for \u201CVolume\u201D (slider)"},
        {"jammed", "9",
         "\u201CJammed\u201D (incrementor) stayed at 5.0 and did not step toward 9.0; drag it or use "
         "the keyboard arrows"},
        {"size", "Huge",
         "\u201CSize\u201D (popupbutton) has no option \u201CHuge\u201D. Options: Small, Medium, Large & "
         "Wide"},
        {"folder", "sideways", "\u201Csideways\u201D is not expand or collapse for \u201CFolder\u201D (row)"},
        {"label", "x", "\u201CLabel\u201D (statictext) has no value to set; click or type instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value);
        const auto result = set(c.key, c.value);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.via, "none");
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(value("password"), P::AttributeValue(""));
    // Still the 10 from the scene after six refused texts.
    EXPECT_EQ(value("volume")->number(), 10) << "nothing that is not a number was written";
    // Covers the whole test, including the controls that were tried, so no mouse or key event
    // stands in for an accessibility action that did not work.
    EXPECT_TRUE(desk.sim->agentEvents().empty()) << "set_value posts no events";
}

TEST(ValueNumbers, PlainDecimalsOnly) {
    struct Case {
        std::string text;
        std::optional<double> number;
    };
    // Spaces and tabs around the number are dropped but a line break is not. A percent sign is
    // dropped too, so 75% is 75 and not 0.75. The words nan and inf and the hex forms, which the C
    // library's strtod would accept, give no number, and neither does 1e400, which is beyond the
    // largest double.
    for (const auto& c : std::vector<Case>{{"50", 50},
                                           {" -0.25\t", -0.25},
                                           {"+3", 3},
                                           {".5", 0.5},
                                           {"5.", 5},
                                           {"75%", 75},
                                           {"1e3", 1000},
                                           {"nan", std::nullopt},
                                           {"NaN", std::nullopt},
                                           {"inf", std::nullopt},
                                           {"Infinity", std::nullopt},
                                           {"0x1A", std::nullopt},
                                           {"0x1p3", std::nullopt},
                                           {"1e400", std::nullopt},
                                           {"", std::nullopt},
                                           {".", std::nullopt},
                                           {"1e", std::nullopt},
                                           {"--1", std::nullopt},
                                           {"1,5", std::nullopt},
                                           {"5\n", std::nullopt}}) {
        SCOPED_TRACE(c.text);
        // Exact comparison works because the decimals listed, such as -0.25 and 0.5, have exact
        // binary forms. An empty optional equals only another empty one.
        EXPECT_EQ(ValueNumbers::parse(c.text), c.number);
    }
    // Whole numbers keep one decimal, which is why the answers above read 50.0 and 5.0; a very
    // large one such as 1e21 goes over to an exponent.
    EXPECT_EQ(ValueNumbers::write(5), "5.0");
    EXPECT_EQ(ValueNumbers::write(0.1), "0.1");
    EXPECT_EQ(ValueNumbers::write(-2.5), "-2.5");
    EXPECT_EQ(ValueNumbers::write(1e21), "1e+21");
    // A third has no finite decimal form, so exact equality here shows that enough digits are
    // written.
    EXPECT_EQ(ValueNumbers::parse(ValueNumbers::write(1.0 / 3)), 1.0 / 3) << "the shortest form reads back the same";
}

}  // namespace
}  // namespace ToviAct
