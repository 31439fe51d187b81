#include <gtest/gtest.h>

#include "ToviKit/LiveSystem/LiveGate.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

namespace ToviKit {
namespace {

using namespace ToviReflex::PolicyFixtures;
using ToviCore::Action;
using ToviCore::AppVerb;
using ToviCore::GateVerdict;
using ToviCore::Target;

const std::string outsideTextEdit =
    "During Vudo & Ravod Lanternfly works only in TextEdit. End the session on the laptop to use another app.";

const std::string wholeMac =
    "deny: During Vudo & Ravod Lanternfly leaves the rest of the Mac alone. End the session on the laptop to do this.";

const GateVerdict allow = GateVerdict::allow();

std::string said(const GateVerdict& verdict) {
    if (const auto* reason = verdict.denyReason()) return "deny: " + *reason;
    if (const auto* card = verdict.confirmRequest()) return "card: " + card->reason;
    return "allow";
}

TEST(GateModes, ReviewCardsShowTheWholeStep) {
    const auto doc = look({.app = textEdit()});
    const struct {
        Action action;
        bool phone;
        std::string reason;
    } cases[] = {
        {Action::Type{.text = "hi"}, false, "TextEdit\nInsert\nhi"},
        {Action::Type{.text = "hi", .replace = true}, true, "TextEdit\nReplace with\nhi"},
        {Action::Open{.what = "https://example.com"}, true, "TextEdit\nhttps://example.com"},
        {Action::Remember{.note = "the door code"}, false, "TextEdit\nthe door code"},
        {Action::Shell{.command = "ls"}, false, "TextEdit\nls"},
        {Action::Shell{.command = "ls"}, true, "TextEdit"},
        {Action::Write{.text = "draft"}, true, "TextEdit"},
        {Action::Read{}, false, "TextEdit"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        EXPECT_EQ(said(LiveGate::preview(allow, c.action, &doc, c.phone)), "card: " + c.reason);
    }
    EXPECT_EQ(said(LiveGate::preview(allow, Action::Read{}, nullptr, false)), "card: Active app");
}

TEST(GateModes, APolicyCardKeepsItsOwnWordsAndItsDeclineAdvice) {
    const auto doc = look({.app = textEdit()});
    const auto policyCard = GateVerdict::confirm({.question = "Send it?", .reason = "It sends.", .onDecline = "Ask."});
    const auto card = LiveGate::preview(policyCard, Action::Key{.combo = "return"}, &doc, false);
    ASSERT_NE(card.confirmRequest(), nullptr);
    EXPECT_EQ(card.confirmRequest()->reason, "TextEdit\nSend it?\nIt sends.");
    EXPECT_EQ(card.confirmRequest()->onDecline, "Ask.");
}

// The question and reason together may take 9999 UTF-8 bytes, not one more.
TEST(GateModes, AStepTooLongToReviewIsRefused) {
    const auto doc = look({.app = textEdit()});
    const Action scroll = Action::Scroll{};
    auto carding = [&](const std::string& reason, bool phone) {
        return LiveGate::preview(GateVerdict::confirm({.question = "Q", .reason = reason}), scroll, &doc, phone);
    };
    const auto card = carding("", false);
    ASSERT_NE(card.confirmRequest(), nullptr);
    const std::size_t fixed = card.confirmRequest()->question.size() + card.confirmRequest()->reason.size();
    // "é" is two bytes: the count is of bytes, not characters.
    auto reasonOf = [](std::size_t bytes) {
        std::string reason;
        while (reason.size() + 2 <= bytes) reason += "é";
        if (reason.size() < bytes) reason += "e";
        return reason;
    };
    for (const bool phone : {false, true}) {
        const auto fits = carding(reasonOf(LiveGate::maxReviewBytes - fixed), phone);
        ASSERT_NE(fits.confirmRequest(), nullptr);
        EXPECT_EQ(fits.confirmRequest()->question.size() + fits.confirmRequest()->reason.size(),
                  LiveGate::maxReviewBytes);
        EXPECT_EQ(said(carding(reasonOf(LiveGate::maxReviewBytes + 1 - fixed), phone)),
                  phone ? "deny: The proposed step is too long to review on your phone."
                        : "deny: The proposed step is too long to review safely.");
    }
}

TEST(GateModes, SharingKeepsTheAgentInTheSharedApp) {
    const auto target = textEdit();
    const auto inTarget = look({.app = target});
    const auto inSafari = look({.app = safari()});
    const struct {
        std::string name;
        Action action;
        const ToviCore::Observation* look;
        std::string expected;
    } cases[] = {
        {"quit the target in other letter case", Action::App{.verb = AppVerb::quit, .name = "textedit"}, &inSafari,
         "card: Safari"},
        {"quit another app", Action::App{.verb = AppVerb::quit, .name = "Safari"}, &inTarget,
         "deny: " + outsideTextEdit},
        {"activate any app", Action::App{.verb = AppVerb::activate, .name = "Safari"}, &inSafari, "card: Safari"},
        {"click in another app", Action::Click{.target = Target::point(1, 1)}, &inSafari, "deny: " + outsideTextEdit},
        {"click without a look", Action::Click{.target = Target::point(1, 1)}, nullptr, "deny: " + outsideTextEdit},
        {"click in the target", Action::Click{.target = Target::point(1, 1)}, &inTarget, "card: TextEdit"},
        {"read in the target", Action::Read{}, &inTarget, "allow"},
        {"menu of another app", Action::Menu{.path = {"File"}, .app = "Safari"}, &inTarget, "deny: " + outsideTextEdit},
        {"menu of the target", Action::Menu{.path = {"File"}, .app = "TextEdit"}, &inTarget, "card: TextEdit"},
        {"open", Action::Open{.what = "notes.txt"}, &inSafari, "card: Safari\nnotes.txt"},
        {"say", Action::Say{.text = "hi"}, &inSafari, "allow"},
        {"shell", Action::Shell{.command = "ls"}, &inTarget, "deny: End the companion session before running scripts."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(said(LiveGate::duringSharing(allow, c.action, c.look, target)), c.expected);
    }
    // Without a target: reads and talk keep the verdict, the rest go to the phone.
    EXPECT_EQ(said(LiveGate::duringSharing(allow, Action::Scroll{}, &inSafari, std::nullopt)), "card: Safari");
    EXPECT_EQ(said(LiveGate::duringSharing(allow, Action::Read{}, &inSafari, std::nullopt)), "allow");
    EXPECT_EQ(said(LiveGate::duringSharing(allow, Action::System{.verb = ToviCore::SystemVerb::lockScreen}, &inSafari,
                                           std::nullopt)),
              wholeMac);
    // A refusal of the policy is never turned into a card.
    const auto refused = GateVerdict::deny("no");
    EXPECT_EQ(said(LiveGate::duringSharing(refused, Action::Click{}, &inTarget, target)), "deny: no");
}

// The overlay on a live gate: Guide before sharing, Review puts reads to the phone.
TEST(GateModes, TheOverlayFollowsModeAndSharing) {
    ToviCore::ManualClock clock{1};
    auto provider = std::make_shared<AppOnlyProvider>(
        AppOnlyProvider::Parts{.frontApp = [] { return std::optional(textEdit()); }, .clock = clock});
    LiveGate gate{ToviReflex::SafetyPolicy(ToviReflex::Autonomy::balanced, "Juniper"), provider, nullptr};
    const auto inTarget = look({.app = textEdit()});
    gate.setSharingTarget(textEdit());
    gate.setSharing(true);
    const std::string request = "look at it";

    gate.configure(ToviUI::UIAutonomy::guide);
    EXPECT_EQ(said(gate.assess(Action::Click{.target = Target::point(1, 1)}, &inTarget, request)),
              "deny: Guide is on. Explain the next step without acting.");
    EXPECT_EQ(said(gate.assess(Action::Say{.text = "hi"}, &inTarget, request)), "allow");

    gate.configure(ToviUI::UIAutonomy::balanced);
    EXPECT_EQ(said(gate.assess(Action::Read{}, &inTarget, request)), "allow");
    gate.configure(ToviUI::UIAutonomy::review);
    EXPECT_EQ(said(gate.assess(Action::Read{}, &inTarget, request)), "card: TextEdit");
    EXPECT_EQ(said(gate.assess(Action::Shell{.command = "ls"}, &inTarget, "run ls")),
              "deny: End the companion session before running scripts.");
}

}  // namespace
}  // namespace ToviKit
