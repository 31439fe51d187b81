/*
 * Checks the behaviour that gates and person links inherit when they override only the required
 * members, and how verdicts compare. Two small doubles stand in for real implementations: one link
 * that answers from a script, one gate that judges by whether the action mutates. Both record the
 * calls that reach them, so a test can tell a default that forwards from one that answers by
 * itself.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "ToviCore/Gate/GateVerdict.h"
#include "ToviCore/Gate/UserLink.h"

using namespace ToviCore;

namespace {

// Implements only the members without a default; answers from a script.
class ScriptedLink : public UserLink {
public:
    // Given to every ask until a test changes it; without a value it plays a person who never
    // answers.
    std::optional<std::string> reply;
    std::vector<std::string> asked;
    std::vector<std::string> said;

    // Kept only to compare addresses with the token a test passed in; these pointers own nothing.
    std::vector<CancelToken*> tokens;

    // The wording of the question alone decides the answer, so a test picks yes or no by what it
    // asks.
    bool confirm(const ConfirmRequest& request, const std::shared_ptr<CancelToken>&) override {
        return request.question == "yes?";
    }
    std::optional<std::string> ask(const std::string& question, const std::shared_ptr<CancelToken>& cancel) override {
        asked.push_back(question);
        tokens.push_back(cancel.get());
        return reply;
    }
    void say(const std::string& sentence) override { said.push_back(sentence); }
};

// Judges only `assess`; the rest stays default.
class CountingGate : public ActionGate {
public:
    int assessed = 0;
    // The answer depends on both the action and the task: a mutating action with task "list files"
    // gives the question "Go ahead with list files?", any other a denial. A default that dropped
    // or swapped an argument would show in the verdict.
    GateVerdict assess(const Action& action, const Observation*, const std::string& task) override {
        ++assessed;
        if (action.mutates()) return GateVerdict::confirm({"Go ahead with " + task + "?", "it changes things"});
        return GateVerdict::deny("not now");
    }
};

// A destructive command is among them, so the open gate is seen to let even that through.
std::vector<Action> someActions() {
    return {Action::Click{Target::element(1), MouseButton::left, 1, {}}, Action::Shell{"rm -rf ~"},
            Action::Say{"hello"}, Action::Camera{}};
}

}  // namespace

TEST(OpenGateVerdicts, AllowsEverythingWithOrWithoutALook) {
    OpenGate gate;
    // Calling through the base type exercises what a caller holding only an ActionGate gets.
    ActionGate& asGate = gate;
    Observation look;
    look.id = 4;
    for (const Action& action : someActions()) {
        // Null stands for judging without a look at the screen state; both forms must give the
        // same verdict.
        const Observation* looks[] = {nullptr, &look};
        for (const Observation* observation : looks) {
            EXPECT_EQ(asGate.assess(action, observation, "delete everything"), GateVerdict::allow()) << action.name();
            EXPECT_EQ(asGate.assessAlone(action, observation, ""), GateVerdict::allow()) << action.name();
            EXPECT_FALSE(asGate.needsFreshLook(action, observation)) << action.name();
        }
    }
}

TEST(ActionGateDefaults, AloneAsksAssessAndNoFreshLook) {
    CountingGate gate;
    Action shell = Action::Shell{"ls"};
    EXPECT_EQ(gate.assessAlone(shell, nullptr, "list files"),
              GateVerdict::confirm({"Go ahead with list files?", "it changes things"}));
    EXPECT_EQ(gate.assessAlone(Action::Wait{10}, nullptr, "x"), GateVerdict::deny("not now"));
    // Two assessAlone calls above must have reached assess exactly once each.
    EXPECT_EQ(gate.assessed, 2);
    EXPECT_FALSE(gate.needsFreshLook(shell, nullptr));
}

TEST(GateVerdictValues, EqualityByCaseAndPayload) {
    static_assert(!std::is_default_constructible_v<GateVerdict>, "a verdict is never allow by omission");
    const ConfirmRequest plain{"Send it?", "it sends mail"};
    EXPECT_EQ(plain.onDecline, std::nullopt);
    ConfirmRequest withAdvice = plain;
    withAdvice.onDecline = "Ask whom to send it to.";
    EXPECT_NE(plain, withAdvice);

    struct Case {
        GateVerdict a;
        GateVerdict b;
        bool equal;
    };
    // The pairs with an empty denial reason against allow, and with a denial that repeats a
    // confirmation's wording, show that the case itself counts and not only its text.
    const Case cases[] = {
        {GateVerdict::allow(), GateVerdict::allow(), true},
        {GateVerdict::deny("a"), GateVerdict::deny("a"), true},
        {GateVerdict::deny("a"), GateVerdict::deny("b"), false},
        {GateVerdict::deny(""), GateVerdict::allow(), false},
        {GateVerdict::confirm(plain), GateVerdict::confirm(plain), true},
        {GateVerdict::confirm(plain), GateVerdict::confirm(withAdvice), false},
        {GateVerdict::confirm(plain), GateVerdict::deny("it sends mail"), false},
    };
    // The variant indexes in the failure message tell which case each side held.
    for (const Case& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.value.index() << " vs " << c.b.value.index();

    GateVerdict deny = GateVerdict::deny("never");
    // ASSERT stops the test here on null, since the next line dereferences the pointer.
    ASSERT_NE(deny.denyReason(), nullptr);
    EXPECT_EQ(*deny.denyReason(), "never");
    EXPECT_EQ(deny.confirmRequest(), nullptr);
    EXPECT_FALSE(deny.isAllow());
    // The temporary verdict lives until the end of the full expression, so the request can still
    // be read through the pointer.
    EXPECT_EQ(GateVerdict::confirm(withAdvice).confirmRequest()->onDecline, "Ask whom to send it to.");
}

TEST(UserLinkDefaults, DetailedAnswerCountsAsConsent) {
    ScriptedLink link;
    UserLink& asLink = link;
    auto cancel = CancelToken::make();
    link.reply = "the blue one";
    EXPECT_EQ(asLink.askDetailed("Which file?", cancel), (UserAnswer{"the blue one", true}));
    // An empty reply is still an answer: askDetailed tests whether the optional holds a value, not
    // whether the text has any length.
    link.reply = "";
    EXPECT_EQ(asLink.askDetailed("Anything else?", cancel), (UserAnswer{"", true}));
    link.reply.reset();
    EXPECT_EQ(asLink.askDetailed("Still there?", nullptr), std::nullopt);
    EXPECT_EQ(link.asked, (std::vector<std::string>{"Which file?", "Anything else?", "Still there?"}));
    // The default must hand on the very same token, null included. The local cancel keeps the
    // token alive, so its address stays comparable.
    EXPECT_EQ(link.tokens, (std::vector<CancelToken*>{cancel.get(), cancel.get(), nullptr}));

    EXPECT_TRUE(asLink.confirm({"yes?", "test"}, nullptr));
    asLink.say("Done.");
    EXPECT_EQ(link.said, std::vector<std::string>{"Done."});
}
