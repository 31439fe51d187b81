#include <gtest/gtest.h>

#include "ToviAgent/ActionLanguage/ActionCodec.h"
#include "ToviAgent/Routes/RouteNotes.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviCore::ActionResult;
using ToviCore::Target;
namespace N = RouteNotes;

const ToviCore::ScreenWindow inbox = ToviTesting::window({.number = 2, .app = "Mail", .title = "Inbox"});
const ToviCore::UIElementInfo send = ToviTesting::element({.id = 3, .role = "button", .label = "Send"});

TEST(RouteNotes, WindowsAndElementsAsNotesNameThem) {
    EXPECT_EQ(N::windowLabel(inbox), "Mail \"Inbox\"");
    EXPECT_EQ(N::windowLabel(ToviTesting::window({.app = "Mail"})), "Mail") << "no title, no quotes";
    EXPECT_EQ(N::elementName(send), "[3] button \"Send\"");
    EXPECT_EQ(N::elementName(ToviTesting::element({.id = 4, .role = "group"})), "[4] group");
    EXPECT_EQ(N::elementName(ToviTesting::element({.id = 5, .role = "link", .label = std::string(90, 'a')})),
              "[5] link \"" + std::string(79, 'a') + "\u2026\"");
    EXPECT_EQ(N::frontApp({}), "");
    EXPECT_EQ(N::frontApp({ToviTesting::window({.app = "Notes"}), inbox}), "Notes") << "none in front: the first";
    EXPECT_EQ(N::frontApp({ToviTesting::window({.app = "Notes"}), ToviTesting::window({.app = "Mail", .front = true})}),
              "Mail");
    EXPECT_EQ(N::request("say \"hi\"\nto Ann"), "say 'hi' to Ann");
}

TEST(RouteNotes, RepliesOfAClick) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Send", "Clicked Send."},
        {std::string(61, 'x'), "Clicked " + std::string(59, 'x') + "\u2026."},
        {std::string(60, 'x'), "Clicked " + std::string(60, 'x') + "."},
        {"Save\nAll", "Clicked Save All."},
        {"Say \"yes\"", "Clicked Say 'yes'."},
    };
    for (const auto& [label, reply] : cases) EXPECT_EQ(N::clickedReply(label), reply);
}

TEST(RouteNotes, NotesOfBothDirectActs) {
    const auto sw = N::DirectAct::switchTo(inbox);
    const auto click = N::DirectAct::click(send);
    const ActionResult refused = ActionResult::failure("Sending mail needs the person.", "gate");
    const ActionResult broke = ActionResult::failure("The window is gone.", "ax-press");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {N::stopNote(sw, "next window"),
         "Since your last turn Lanternfly switched to Mail \"Inbox\" for the request \"next window\" directly, without "
         "you; the task was then stopped. The switch may have happened."},
        {N::stopNote(click, "send it"),
         "Since your last turn Lanternfly clicked [3] button \"Send\" for the request \"send it\" directly, without "
         "you; the task was then stopped. The click may have landed."},
        {N::doneNote(sw, "next window"),
         "Since your last turn Lanternfly did this directly, without you: switched to Mail \"Inbox\" for the request "
         "\"next window\"."},
        {N::workedThenMore(click),
         "For this request Lanternfly already clicked [3] button \"Send\", directly and without you, and it worked. "
         "The person then said more."},
        {N::declinedThenMore(sw),
         "For this request Lanternfly asked the person to confirm switching to Mail \"Inbox\"; they declined. Do not "
         "switch to it again unless they ask."},
        {N::declinedThenMore(click),
         "For this request Lanternfly asked the person to confirm clicking [3] button \"Send\"; they declined. Do not "
         "click it again unless they ask."},
        {N::failedNote(click, refused),
         "For this request Lanternfly already tried clicking [3] button \"Send\"; it was not allowed: Sending mail "
         "needs the person."},
        {N::failedNote(sw, broke),
         "For this request Lanternfly already tried switching to Mail \"Inbox\"; it failed: The window is gone. Check "
         "the Windows line before trying again."},
        {N::failedNote(click, broke),
         "For this request Lanternfly already tried clicking [3] button \"Send\"; it failed: The window is gone. The "
         "click may still have landed: check the screen before clicking again."},
        {N::answeredNote("other window", "Mail has no other window open."),
         "Since your last turn Lanternfly answered the request \"other window\" directly, without you: Mail has no "
         "other window open."},
        {N::nothingThenMore("Mail has no other window open."),
         "For this request Lanternfly found nothing to switch to: Mail has no other window open. The person then said "
         "more."},
    };
    for (const auto& [note, text] : cases) EXPECT_EQ(note, text);
}

TEST(RouteNotes, AHandedOverListTellsWhatItDidAndWhatFailed) {
    const Action open(Action::Open{"Notes"});
    const Action key(Action::Key{"cmd+n"});
    const std::string tail =
        " It may have partly happened: check the screen before repeating any of it. Do what the person asked another "
        "way, or tell them in a few words what is in the way.";
    struct Case {
        const char* what;
        std::vector<std::pair<Action, ActionResult>> done;
        ActionResult failure;
        std::string note;
    };
    const std::vector<Case> cases = {
        {"the first step failed",
         {},
         ActionResult::failure("No such app", "open"),
         "For this request Lanternfly already acted directly, without you: tried \"" +
             ActionCodec::describe(open, nullptr, false) + "\"; it failed: No such app." + tail},
        {"a full stop is not doubled",
         {},
         ActionResult::failure("No such app.", "open"),
         "For this request Lanternfly already acted directly, without you: tried \"" +
             ActionCodec::describe(open, nullptr, false) + "\"; it failed: No such app." + tail},
        {"done steps with and without messages",
         {{key, ActionResult::success("ok", "keys")},
          {key, ActionResult::success("", "keys")},
          {key, ActionResult::success(std::string(130, 'm'), "keys")}},
         ActionResult::failure(std::string(250, 'f'), "open"),
         "For this request Lanternfly already acted directly, without you: did \"" +
             ActionCodec::describe(key, nullptr, false) + "\", then: did \"" +
             ActionCodec::describe(key, nullptr, false) + "\", then: did \"" +
             ActionCodec::describe(key, nullptr, false) + "\" (" + std::string(119, 'm') + "\u2026), then: tried \"" +
             ActionCodec::describe(open, nullptr, false) + "\"; it failed: " + std::string(239, 'f') + "\u2026." +
             tail},
    };
    for (const auto& c : cases) EXPECT_EQ(N::handOverNote(c.done, open, c.failure, nullptr), c.note) << c.what;
}

TEST(RouteNotes, WhichActionsLetTheScreenSettle) {
    const std::vector<std::pair<Action, bool>> cases = {
        {Action(Action::Click{Target::element(1)}), true},
        {Action(Action::Key{"a"}), true},
        {Action(Action::Open{"Notes"}), true},
        {Action(Action::SwitchWindow{2}), true},
        {Action(Action::Say{"hi"}), false},
        {Action(Action::Hover{Target::element(1)}), false},
        {Action(Action::Wait{10}), false},
        {Action(Action::Done{}), false},
        {Action(Action::Read{}), false},
        {Action(Action::Watch{}), false},
    };
    for (const auto& [action, settles] : cases) EXPECT_EQ(N::settlesAfter(action), settles) << action.name();
}

TEST(RouteNotes, ADeclineIsTheGatesWithThePersonsNote) {
    const ActionResult gate = ActionResult::failure("The person declined.", "gate");
    EXPECT_TRUE(N::declined(gate, "the person declined: not now"));
    EXPECT_FALSE(N::declined(gate, std::nullopt));
    EXPECT_FALSE(N::declined(gate, "refused by policy"));
    EXPECT_FALSE(N::declined(ActionResult::failure("x", "ax-press"), "the person declined"));
    EXPECT_EQ(N::refusalReply(ActionResult::failure("", "gate")), "That is not allowed.");
    EXPECT_EQ(N::refusalReply(gate), "The person declined.");
}

}  // namespace
}  // namespace ToviAgent
