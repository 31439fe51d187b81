// The accessibility rung of a click on the simulated desktop: what each
// kind of element answers, toggles read back, the walk to an ancestor, the
// words naming targets; outline rows disclosed; the window the app has in
// front.
#include <gtest/gtest.h>

#include "ToviAX/Accessibility/AX.h"
#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"
#include "ToviPlatform/Desktop/AXNames.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using ToviCore::MouseButton;
namespace P = ToviPlatform;
namespace AX = ToviAX::AX;

// gtest builds a new PressDesk for every TEST_F, so presses, focus and selection made in one test
// do not reach the next. Within a test the desk keeps its state, and several tests rely on that by
// pressing twice or reading an element afterwards.
struct PressDesk : ::testing::Test {
    ActDesk desk{Testing::pointerScene()};
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    // Declared after token because members are initialised in declaration order and the context
    // takes the token.
    ActContext context{token, std::nullopt};

    // Replaces whatever label the lookup gave. With the default empty label, a name in the answer
    // has to come from the element itself.
    [[nodiscard]] MacActuator::Resolved target(const std::string& key, std::string label = {}) const {
        auto r = Testing::resolvedAt(desk, key);
        r.label = std::move(label);
        return r;
    }
    // Takes the target by reference because axClick may rewrite it to the ancestor that took the
    // press. An empty result means this rung gave no answer, which differs from an answer whose ok
    // is false.
    std::optional<ToviCore::ActionResult> press(MacActuator::Resolved& r, bool isPoint = false) {
        return desk.onVirtualTime([&] { return desk.actuator->axClick(r, isPoint, context); }, 0.005);
    }
};

TEST(PointerWords, DescribeAndClickWords) {
    // One Resolved is built up step by step, so each expectation depends on the fields set before
    // it: nothing known, then a role, then a label too.
    MacActuator::Resolved r;
    EXPECT_EQ(MacActuator::describe(r), "the target");
    r.role = "AXButton";
    EXPECT_EQ(MacActuator::describe(r), "the button");
    r.label = "Send";
    EXPECT_EQ(MacActuator::describe(r), "\u201CSend\u201D (button)");
    EXPECT_EQ(MacActuator::describe(r, std::string("Reply all")), "\u201CReply all\u201D (button)");
    EXPECT_EQ(MacActuator::describe(r, std::string()), "\u201CSend\u201D (button)") << "an empty title is no title";
    r.role.reset();
    // The title passed in wins over the label, is cut from 70 characters to 60 with no mark of the
    // cut, and stands without brackets once the role is gone.
    EXPECT_EQ(MacActuator::describe(r, std::string(70, 'x')), "\u201C" + std::string(60, 'x') + "\u201D");

    struct Case {
        MouseButton button;
        std::int64_t count;
        std::string words;
    };
    // Counts of two and three add a word; four and zero fall back to the plain form. The left
    // button goes unnamed, while middle and right are spelled out.
    for (const auto& c : std::vector<Case>{{MouseButton::left, 1, "clicked"},
                                           {MouseButton::left, 2, "double-clicked"},
                                           {MouseButton::middle, 3, "triple-middle-clicked"},
                                           {MouseButton::right, 4, "right-clicked"},
                                           {MouseButton::right, 0, "right-clicked"}})
        EXPECT_EQ(MacActuator::clickWord(c.button, c.count), c.words);
}

TEST_F(PressDesk, EachKindOfElementAnswersItsWay) {
    struct Case {
        std::string key;
        bool answers;  // false: accessibility gives no answer, the next rung is tried
        bool ok;
        std::string via;
        std::string message;
    };
    // All cases share one desk, so the checks after the loop see the sum of the presses. A
    // disabled button is an answer with ok false and is not passed to the next rung; stuck and
    // pagetext give no answer at all.
    const std::vector<Case> cases{
        {"send", true, true, "ax-press", "pressed \u201CSend\u201D (button)"},
        {"golabel", true, true, "ax-press", "pressed \u201CGo\u201D (button)"},
        {"delete", true, false, "none", "\u201CDelete\u201D (button) is disabled right now"},
        {"wrap", true, true, "ax-press", "pressed \u201CWrap\u201D (checkbox)"},
        {"stuck", false, false, "", ""},
        {"left", true, true, "ax-press", "pressed \u201CLeft\u201D (radiobutton)"},
        {"tab", true, true, "ax-press", "pressed the tab"},
        {"field", true, true, "ax-focus", "focused the textfield"},
        {"pagetext", false, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto r = target(c.key);
        const auto answer = press(r);
        ASSERT_EQ(answer.has_value(), c.answers);
        if (!answer) continue;
        EXPECT_EQ(answer->ok, c.ok);
        EXPECT_EQ(answer->via, c.via);
        EXPECT_EQ(answer->message, c.message);
    }
    // The answers are only words; these reads show that the presses took effect in the simulated
    // app.
    EXPECT_EQ(desk.sim->element("status")->value, P::AttributeValue("sent"));
    EXPECT_EQ(desk.sim->element("wrap")->value, P::AttributeValue(std::int64_t{1}));
    EXPECT_TRUE(desk.sim->element("field")->focused);
    EXPECT_TRUE(desk.sim->agentEvents().empty()) << "no pointer event on this rung";
}

TEST_F(PressDesk, TheAncestorThatTookThePressBecomesTheTarget) {
    auto r = target("golabel", "go label");
    const auto answer = press(r);
    ASSERT_TRUE(answer);
    // The press went to a parent, so axClick has written the button's role and key back into r.
    // Code that uses r after the call then works with the button and no longer with its text.
    EXPECT_EQ(r.role, "AXButton");
    EXPECT_EQ(r.key, MacActuator::elementKey(desk.sim->axElement("go")));
}

TEST_F(PressDesk, APointClickOnAFocusedFieldIsLeftToThePointer) {
    auto r = target("field");
    // This press is what gives the field its focus. The second one, with isPoint set, then gets no
    // answer, so the click is left to the next rung.
    ASSERT_TRUE(press(r));
    EXPECT_FALSE(press(r, true)) << "already focused, clicked at a point";
}

TEST_F(PressDesk, ARowIsSelectedAndNamed) {
    const auto inbox = desk.sim->axElement("inbox");
    EXPECT_TRUE(MacActuator::selectRow(inbox));
    EXPECT_TRUE(desk.sim->element("inbox")->selected);
    EXPECT_EQ(MacActuator::rowCount(inbox), 3) << "the rows inside the collapsed Inbox do not show";
    // The last argument limits how far up the walk goes. From the label to its button is one step
    // and to the window two, so 2 finds the window while 1 and 0 find nothing.
    EXPECT_EQ(MacActuator::ancestor(desk.sim->axElement("golabel"), "AXWindow", 2), desk.sim->axElement("main"));
    EXPECT_EQ(MacActuator::ancestor(desk.sim->axElement("golabel"), "AXWindow", 1), std::nullopt);
    EXPECT_EQ(MacActuator::ancestor(desk.sim->axElement("golabel"), "AXWindow", 0), std::nullopt);
    auto r = target("work");
    const auto answer = press(r);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->via, "ax-select");
    EXPECT_TRUE(answer->message.starts_with("selected the row ")) << answer->message;
    EXPECT_TRUE(answer->message.ends_with(" at 270,290")) << answer->message;
}

TEST_F(PressDesk, CancelledBeforeTheActionIsStopped) {
    // Cancelled before the press, the call still returns an answer and not an empty optional, so a
    // stopped click is not mistaken for one that should go on to the next rung.
    token->cancel("test");
    auto r = target("send");
    const auto answer = press(r);
    ASSERT_TRUE(answer);
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->message, "stopped");
    EXPECT_EQ(answer->point, std::nullopt);
    EXPECT_FALSE(desk.sim->element("status")->value == P::AttributeValue("sent"));
}

TEST_F(PressDesk, TheHitChainSaysWhetherTheElementIsAtItsPoint) {
    auto r = target("send");
    const auto chain = MacActuator::hitChain(r);
    ASSERT_TRUE(chain);
    EXPECT_TRUE(PlaceCheck::confirms(chain->links));
    r.point = {700, 500};  // empty window background
    // Only the point moved; the element in r is still Send. A chain is found here too, but its
    // links do not confirm the element. That is a different outcome from the missing chain below,
    // where there is no pid.
    const auto elsewhere = MacActuator::hitChain(r);
    ASSERT_TRUE(elsewhere);
    EXPECT_FALSE(PlaceCheck::confirms(elsewhere->links));
    r.pid.reset();
    EXPECT_FALSE(MacActuator::hitChain(r));
}

TEST_F(PressDesk, OutlineRowsExpandCollapseAndToggle) {
    struct Case {
        std::string key;
        std::optional<bool> wanted;
        std::string via;
        std::string message;
    };
    // Order matters, as the rows keep their state from case to case: Inbox is expanded, found
    // already expanded, then flipped by an empty wanted, which means toggle. The sentrow cases
    // start from an open row, collapse it and toggle it back.
    const std::vector<Case> cases{
        {"inbox", true, "ax-disclose", "expanded the row \u201CInbox\u201D"},
        {"inbox", true, "noop", "the row \u201CInbox\u201D is already expanded"},
        {"inbox", std::nullopt, "ax-disclose", "collapsed the row \u201CInbox\u201D"},
        {"sentrow", false, "ax-disclose", "collapsed the row"},  // an empty title
        {"sentrow", std::nullopt, "ax-disclose", "expanded the row"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const auto row = desk.sim->axElement(c.key);
        const auto answer = desk.onVirtualTime(
            [&] {
                // No title is passed, so the name in the message is read from the row, and the
                // quotes are left out when that name is empty. The point 1,2 only has to come back
                // unchanged in the answer.
                return desk.actuator->setDisclosure(row, std::nullopt, c.wanted, desk.pid("notes"),
                                                    ToviCore::Point{1, 2}, context);
            },
            0.005);
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->ok);
        EXPECT_EQ(answer->via, c.via);
        EXPECT_EQ(answer->message, c.message);
        EXPECT_EQ(answer->point, (ToviCore::Point{1, 2}));
    }
}

TEST_F(PressDesk, ATriangleInARowDisclosesIt) {
    const auto triangle = desk.sim->axElement("inbox.triangle");
    MacActuator::Resolved r;
    r.element = triangle;
    r.role = "AXDisclosureTriangle";
    r.point = {132, 270};
    r.pid = desk.pid("notes");
    const auto answer = press(r);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->message, "expanded the row \u201CInbox\u201D");
    EXPECT_EQ(desk.sim->element("inbox")->disclosing, true);
}

TEST_F(PressDesk, ARowWithoutTheAttributeOrATriangleIsSelectedAndOpenedByItsArrowKey) {
    struct Case {
        std::string key;
        bool ok;
        std::string message;
    };
    const std::vector<Case> cases{
        {"inbox", true, "expanded the row \u201CInbox\u201D"},
        {"work", false, "the row did not expand; look again"},  // untitled, and nothing inside it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // A new desk for each case, because the events and the row state are read afterwards and
        // must come from one call alone.
        ActDesk fresh{Testing::pointerScene()};
        // Takes the disclosing attribute away from this row, which drives setDisclosure to its
        // fallback of selecting the row and pressing the right arrow.
        fresh.sim->setUnsupported(c.key, std::string(P::AXAttr::disclosing));
        ActContext own{token, std::nullopt};
        const auto answer = fresh.onVirtualTime(
            [&] {
                return fresh.actuator->setDisclosure(fresh.sim->axElement(c.key), std::nullopt, true,
                                                     fresh.pid("notes"), ToviCore::Point{1, 2}, own);
            },
            0.005);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->ok, c.ok);
        // Both rows get the same selection and key. Inbox has rows to show; work has none, so the
        // call reports failure for it although the key was posted.
        EXPECT_EQ(answer->message, c.message);
        EXPECT_EQ(answer->via, c.ok ? "ax-select+keys" : "none");
        EXPECT_EQ(answer->point, (ToviCore::Point{1, 2}));
        EXPECT_TRUE(fresh.sim->element(c.key)->selected) << "selected before the key";
        std::vector<std::uint16_t> keys;
        for (const auto& posted : fresh.sim->agentEvents())
            if (posted.event.isKeyboard() && !posted.pid) keys.push_back(posted.event.keyCode());
        EXPECT_EQ(keys, (std::vector<std::uint16_t>{124, 124})) << "the right arrow, down and up, at the event stream";
        if (c.ok) {
            EXPECT_TRUE(fresh.sim->element("work")->shown) << "the rows inside show";
        }
    }
}

TEST_F(PressDesk, ACancelledDisclosureIsStoppedWithoutAPoint) {
    token->cancel("test");
    const auto answer =
        desk.actuator->setDisclosure(desk.sim->axElement("inbox"), std::nullopt, true, std::nullopt, {}, context);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->message, "stopped");
    EXPECT_EQ(answer->point, std::nullopt);
}

TEST_F(PressDesk, TheFrontWindowIsTheOneTheWindowListAgreesOn) {
    const auto window = desk.actuator->focusedWindow(desk.pid("notes"), &context);
    ASSERT_TRUE(window);
    EXPECT_EQ(AX::string(*window, P::AXAttr::title), "Main");
    EXPECT_FALSE(desk.actuator->focusedWindow(desk.pid("finder"), &context)) << "an app with no window";
}

TEST(FrontWindow, AFocusedWindowBehindTheTopOneGivesWayToIt) {
    auto scene = ToviSim::Scene::standard();
    auto& notes = scene.addApp(ToviSim::AppSpec::make("Notes", "com.apple.Notes", "notes"));
    notes.frontmost = true;
    notes.addWindow(ToviSim::WindowSpec::make("Top", P::makeRect(100, 100, 500, 400), "top")).number = 600;
    auto& lower = notes.addWindow(ToviSim::WindowSpec::make("Lower", P::makeRect(700, 100, 400, 300), "lower"));
    lower.number = 601;
    // The two frames do not overlap, Top ending at x 600 and Lower starting at 700, so it is the
    // order of the windows and not covering that decides.
    lower.holdsKeyboard = true;
    ActDesk desk{scene};
    const auto window = desk.actuator->focusedWindow(desk.pid("notes"));
    ASSERT_TRUE(window);
    EXPECT_EQ(AX::string(*window, P::AXAttr::title), "Top")
        << "the window list does not agree the focused one is in front";
}

}  // namespace
}  // namespace ToviAct
