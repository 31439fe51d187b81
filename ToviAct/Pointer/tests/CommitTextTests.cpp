// Texts committed in search fields and combo boxes on the simulated desktop,
// through the set-value verb: confirmed by the field's own action or by
// Return, fields that never take focus, combo boxes that keep the text in
// their own spelling or replace it; which writes reach the field, and a
// stop while waiting for focus.
#include <gtest/gtest.h>

#include <mutex>

#include "ToviAct/Core/tests/ForwardingAX.h"
#include "ToviAct/Pointer/tests/PointerDesk.h"

namespace ToviAct {
namespace {

using Testing::ActDesk;
using Testing::ForwardingAX;
using ToviCore::Action;
using ToviSim::Effect;
using ToviSim::NodeSpec;
namespace P = ToviPlatform;

// Builds one window whose fields differ in what they support, so that each way of committing, and
// each way of failing, has a field of its own. Fields with a confirm effect on "results" leave a
// word there, which proves that the confirmation really ran.
ToviSim::Scene commitScene() {
    auto scene = ToviSim::Scene::standard();
    auto& app = scene.addApp(ToviSim::AppSpec::make("Find", "org.lanternfly.find", "finding"));
    app.frontmost = true;
    auto& w = app.addWindow(ToviSim::WindowSpec::make("Find", P::makeRect(100, 100, 900, 700), "find.window"));
    w.add(NodeSpec::textField("results", "").withTitle("Results").withFrame(P::makeRect(600, 120, 200, 24)));
    w.add(NodeSpec::searchField("find", "old")
              .withTitle("Search")
              .withFrame(P::makeRect(120, 120, 200, 24))
              .on("confirm", Effect::setValue("results", P::AttributeValue("searched"))));
    // Acts on Return alone: no confirm action of its own.
    auto filter = NodeSpec::searchField("filter", "old")
                      .withTitle("Filter")
                      .withFrame(P::makeRect(120, 150, 200, 24))
                      .on("confirm", Effect::setValue("results", P::AttributeValue("filtered")));
    // The confirm effect stays in place while the action is taken away; in the simulation Return
    // triggers it too, which is how "filtered" can still appear.
    filter.withoutActions = {"AXConfirm"};
    w.add(filter);
    // Never reports focus; the second has no confirm action either, the
    // third takes no text at all.
    auto numb = NodeSpec::searchField("numb", "old")
                    .withTitle("Numb")
                    .withFrame(P::makeRect(120, 180, 200, 24))
                    .on("confirm", Effect::setValue("results", P::AttributeValue("numbed")));
    numb.unsupported = {"AXFocused"};
    w.add(numb);
    auto bare = NodeSpec::searchField("bare", "old").withTitle("Bare").withFrame(P::makeRect(120, 210, 200, 24));
    // With neither focus nor a confirm action, the text can be written to the value but there is
    // no way left to commit it.
    bare.unsupported = {"AXFocused"};
    bare.withoutActions = {"AXConfirm"};
    w.add(bare);
    auto shut = NodeSpec::searchField("shut", "old").withTitle("Shut").withFrame(P::makeRect(120, 240, 200, 24));
    // Without AXValue as well, even the direct write fails, so the old text must survive.
    shut.unsupported = {"AXFocused", "AXValue"};
    w.add(shut);
    w.add(NodeSpec::searchField("empty", "").withTitle("Empty").withFrame(P::makeRect(120, 270, 200, 24)));
    // Looks like three characters but is four UTF-16 units, 1 + 2 + 1, as the emoji takes a
    // surrogate pair. A selection counted in characters or in UTF-8 bytes would have a different
    // length.
    w.add(NodeSpec::searchField("wide", "a\U0001F600b").withTitle("Wide").withFrame(P::makeRect(120, 300, 200, 24)));
    // One takes its list entry's spelling, one puts another entry in place of the text.
    w.add(NodeSpec::comboBox("city", "", {"Berlin", "Paris", "Rome"})
              .withTitle("City")
              .withFrame(P::makeRect(120, 340, 200, 24))
              .on("confirm", Effect::setValue("city", P::AttributeValue("Paris"))));
    // Confirming always puts Rome here, whatever was written, so the read-back finds a text that
    // was not asked for.
    w.add(NodeSpec::comboBox("town", "", {"Berlin", "Paris", "Rome"})
              .withTitle("Town")
              .withFrame(P::makeRect(120, 380, 200, 24))
              .on("confirm", Effect::setValue("town", P::AttributeValue("Rome"))));
    return scene;
}

// The accessibility writes and actions that reach the elements, in order.
class WritesSeen : public ForwardingAX {
public:
    using ForwardingAX::ForwardingAX;

    // "AXSelectedTextRange=0,4", "AXSelectedText=tea", "AXFocused=1", "do AXConfirm".
    std::vector<std::string> on(const P::Element& element) const {
        // The actuator can run on another thread than the test, as in the stop test below, so
        // reading the list and adding to it take the same lock.
        std::lock_guard<std::mutex> guard(lock_);
        std::vector<std::string> out;
        for (const auto& [e, text] : seen_)
            if (e == element) out.push_back(text);
        return out;
    }

    // The write is noted before it is passed on, so writes that the element refuses are listed
    // too: "AXFocused=1" appears for a field that does not support focus. A value that is neither
    // a range, a string nor a bool is noted with nothing after the equals sign.
    P::AXError setAttributeValue(const P::Element& e, std::string_view a, const P::AttributeValue& value) override {
        std::string text;
        if (const auto* r = value.as<P::TextRange>())
            text = std::to_string(r->location) + "," + std::to_string(r->length);
        else if (const auto* s = value.as<std::string>())
            text = *s;
        else if (const auto* b = value.as<bool>())
            text = *b ? "1" : "0";
        note(e, std::string(a) + "=" + text);
        return inner().setAttributeValue(e, a, value);
    }
    // Noted first and then passed on, like the writes, so both kinds stand in one list in the
    // order they were made.
    P::AXError performAction(const P::Element& e, std::string_view action) override {
        note(e, "do " + std::string(action));
        return inner().performAction(e, action);
    }

private:
    void note(const P::Element& e, std::string text) {
        std::lock_guard<std::mutex> guard(lock_);
        seen_.emplace_back(e, std::move(text));
    }
    // Mutable because the const method on has to lock it.
    mutable std::mutex lock_;
    std::vector<std::pair<P::Element, std::string>> seen_;
};

// Copies the current desktop and swaps in the recorder for accessibility alone. It has to be
// called while the simulated desktop is the current one, or the copy would hold other facilities.
std::shared_ptr<const P::Desktop> watched(const std::shared_ptr<WritesSeen>& writes) {
    auto desktop = std::make_shared<P::Desktop>(P::desktop());
    desktop->accessibilityFacility = writes;
    return desktop;
}

// The order of the members matters. desk comes first, writes then wraps the accessibility facility
// in place at that moment, watching makes the wrapped desktop current, and the look is taken last.
// Members are destroyed in reverse, so watching ends while the recorder and the desk still exist.
struct CommitDesk : ::testing::Test {
    ActDesk desk{commitScene()};
    std::shared_ptr<WritesSeen> writes = std::make_shared<WritesSeen>(P::desktop().accessibilityFacility);
    P::ScopedDesktop watching{watched(writes)};
    ToviCore::Observation look = desk.look();

    // The look's id of the field titled `title`.
    std::int64_t idOf(const std::string& title) const { return ActDesk::idOf(look, title); }
    // Goes from the scene's key to the title and from there to the id in the look. A missing id is
    // reported but does not end the test, so perform would still run, with id 0.
    ToviCore::ActionResult set(const std::string& key, const std::string& value) {
        const std::int64_t id = idOf(desk.sim->element(key)->title);
        EXPECT_NE(id, 0) << key << " is not in the look";
        return desk.onVirtualTime(
            [&] {
                return desk.actuator->perform(Action::SetValue{id, value}, &look, ToviCore::CancelToken::make());
            },
            0.005);
    }
    // A missing value and one that is not a string both read as empty text, so an empty result
    // alone does not prove that the field holds an empty string.
    [[nodiscard]] std::string text(const std::string& key) const {
        const auto value = desk.sim->element(key)->value;
        const auto* s = value ? value->as<std::string>() : nullptr;
        return s ? *s : "";
    }
    // Collects all key events and not just those of Return, so comparing the list also shows that
    // no other key was pressed. It covers the whole test and not a single row.
    [[nodiscard]] std::vector<std::string> returnKeys() const {
        std::vector<std::string> out;
        for (const auto& posted : desk.sim->agentEvents())
            if (posted.event.type == P::EventType::keyDown || posted.event.type == P::EventType::keyUp)
                out.push_back((posted.event.type == P::EventType::keyDown ? "down " : "up ") +
                              std::to_string(posted.event.keyCode()));
        return out;
    }
};

TEST_F(CommitDesk, SearchFieldsAndComboBoxesAreCommitted) {
    // Two halves of different letters make a cut visible: the first 80 characters are 50 times a
    // and 30 times b.
    const std::string hundred = std::string(50, 'a') + std::string(50, 'b');
    struct Case {
        std::string key;
        std::string value;
        std::string via;
        std::string message;
        std::string results;  // what the field's confirmation did
    };
    // The rows share one desk and build on each other. "paris" ends up as "Paris", the list's
    // spelling, so "PARIS" in the next row differs only in case and nothing is written; the
    // message still quotes the text as it was asked for.
    const std::vector<Case> cases{
        {"find", "tea", "ax-confirm", "set \u201CSearch\u201D (textfield) to \u201Ctea\u201D and committed it",
         "searched"},
        {"numb", "tea", "ax-confirm", "set \u201CNumb\u201D (textfield) to \u201Ctea\u201D and committed it", "numbed"},
        {"city", "paris", "ax-confirm", "set \u201CCity\u201D (combobox) to \u201CParis\u201D and committed it", ""},
        {"city", "PARIS", "noop", "\u201CCity\u201D (combobox) is already \u201CPARIS\u201D", ""},
        {"find", hundred, "ax-confirm",
         "set \u201CSearch\u201D (textfield) to \u201C" + hundred.substr(0, 80) + "\u201D and committed it",
         "searched"},
        {"filter", "tea", "ax-value+return", "set \u201CFilter\u201D (textfield) to \u201Ctea\u201D and committed it",
         "filtered"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " = " + c.value);
        // Empties the witness field before each row, so a word left by an earlier confirmation
        // cannot pass for one of this row.
        desk.sim->apply(Effect::setValue("results", P::AttributeValue("")));
        const auto result = set(c.key, c.value);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.via, c.via);
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(text("results"), c.results);
    }
    // The message quoted 80 characters, but the field must hold all 100: the cut is for the
    // sentence only.
    EXPECT_EQ(text("find"), hundred);
    EXPECT_EQ(text("numb"), "tea") << "written to its value without focus";
    EXPECT_EQ(text("city"), "Paris");
    EXPECT_EQ(text("filter"), "tea");
    // One press and one release over all six rows: filter alone needed the key.
    EXPECT_EQ(returnKeys(), (std::vector<std::string>{"down 36", "up 36"})) << "Return only where no confirm action";
}

// The three rows fail at different stages: bare takes the text but cannot commit it, shut does not
// take it, and town commits but then shows something else.
TEST_F(CommitDesk, TextsThatCannotBeCommittedAreFailuresWithTheirSentences) {
    // A failure quotes fewer characters than a success, 60 instead of 80, so the quote here is 50
    // times c and 10 times d.
    const std::string hundred = std::string(50, 'c') + std::string(50, 'd');
    struct Case {
        std::string key;
        std::string value;
        std::string message;
    };
    const std::vector<Case> cases{
        {"bare", "tea",
         "\u201CBare\u201D (textfield) shows \u201Ctea\u201D but could not be committed (it did not take focus); "
         "click it, then key return"},
        {"shut", "tea",
         "\u201CShut\u201D (textfield) did not take the text; use type with into=" + std::to_string(idOf("Shut")) +
             " and replace=true, then key return"},
        {"town", hundred,
         "\u201CTown\u201D (combobox) did not keep \u201C" + hundred.substr(0, 60) +
             "\u201D (it shows \u201CRome\u201D); pick it from its list instead"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto result = set(c.key, c.value);
        EXPECT_FALSE(result.ok);
        // via is "none" even for bare and town, whose contents did change; a failure does not mean
        // that the field is untouched.
        EXPECT_EQ(result.via, "none");
        EXPECT_EQ(result.message, c.message);
    }
    EXPECT_EQ(text("bare"), "tea") << "a refusal after the text went in leaves it there";
    EXPECT_EQ(text("shut"), "old");
    EXPECT_TRUE(returnKeys().empty()) << "no Return for a field that did not take focus";
}

// A focused field's whole text is selected (its length in UTF-16 units)
// and replaced; one that never takes focus gets its value written.
TEST_F(CommitDesk, TheTextGoesInThroughTheSelectionOfAFocusedField) {
    struct Case {
        std::string key;
        std::vector<std::string> writes;
    };
    // The second number of the range is the length of the old text: 4 for wide, 0 for empty, where
    // the selection is set all the same. For numb focus is tried first, and the value is written
    // only after it fails to arrive.
    const std::vector<Case> cases{
        {"wide", {"AXFocused=1", "AXSelectedTextRange=0,4", "AXSelectedText=tea", "do AXConfirm"}},
        {"empty", {"AXFocused=1", "AXSelectedTextRange=0,0", "AXSelectedText=tea", "do AXConfirm"}},
        {"numb", {"AXFocused=1", "AXValue=tea", "do AXConfirm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(set(c.key, "tea").ok);
        // The full list is compared in order, so an extra write, or a confirm before the text is
        // in, would fail here.
        EXPECT_EQ(writes->on(desk.sim->axElement(c.key)), c.writes);
        EXPECT_EQ(text(c.key), "tea");
    }
}

TEST_F(CommitDesk, AStopWhileWaitingForFocusWritesNothing) {
    auto token = ToviCore::CancelToken::make();
    ActContext context{token, std::nullopt};
    // numb never reports focus, so commitText stays in its wait and the stop is sure to find it
    // there.
    const auto field = desk.sim->axElement("numb");
    // Calls commitText directly and not through perform, so a stop arrives as an ActFailure; its
    // message is returned to be compared on the test's own thread.
    auto running = ActDesk::start([&]() -> std::string {
        try {
            return desk.actuator->commitText(field, "tea", "the field", 7, desk.pid("finding"), std::nullopt, context)
                .message;
        } catch (const ActFailure& failure) {
            return failure.message;
        }
    });
    while (!desk.clock.isWaiting(running.thread)) std::this_thread::yield();
    // Cancelled only once the worker is waiting on the clock, which is after its request for
    // focus. An earlier stop could come before that request and change the list of writes expected
    // below.
    token->cancel("test");
    EXPECT_EQ(running.result.get(), "stopped");
    EXPECT_EQ(text("numb"), "old");
    // The request for focus is the one write made; neither the value nor a confirm follows the
    // stop.
    EXPECT_EQ(writes->on(field), (std::vector<std::string>{"AXFocused=1"}));
}

}  // namespace
}  // namespace ToviAct
