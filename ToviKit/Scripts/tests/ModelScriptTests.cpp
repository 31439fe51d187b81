/*
 * Checks script reading, label lookup and the rewriting of replies, without running a model.
 * Scripts are written inline and read with `readScript`; requests are built by hand and passed to
 * `fillIDs` or `prepareReply`, and the changed step is compared with the exact JSON or words
 * expected. The last test goes over the library's own scripts.
 */
#include "ToviKit/Scripts/ModelScript.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "ToviAgent/Steps/StepRunner.h"

namespace ToviKit {
namespace {

using Step = ToviModels::ScriptedBackend::Step;

TEST(ModelScript, EachBlockIsOneReplyOfTheModel) {
    const auto read = readScript(R"(# a comment
scene: mail
request: send it
shows: what it shows
answer: y
answer: Ana
computer:
  {"do": "type", "text": "hi"}
  {"do":"key","keys":"cmd+s"}
computer streamed:
  {"do":"click","id":"@Send"}
reply: Sent,
  and filed.
fail: network The line dropped.
)");
    // `std::get` throws on the wrong alternative, so the kind is asserted first. On failure the
    // message shows the reader's own error sentence.
    ASSERT_TRUE(std::holds_alternative<ModelScript>(read)) << std::get<std::string>(read);
    const auto& script = std::get<ModelScript>(read);
    EXPECT_EQ(script.scene, "mail");
    EXPECT_EQ(script.request, "send it");
    EXPECT_EQ(script.shows, "what it shows");
    EXPECT_EQ(script.answers, (std::vector<std::string>{"y", "Ana"}));
    // The first action was written with spaces after its colons and commas and is expected without
    // them, since actions are encoded again as they are read. The two actions under computer: make
    // one call, and the indented line joins the reply after a newline.
    EXPECT_EQ(script.replies,
              (std::vector<Step>{
                  Step::tool("computer", R"({"actions":[{"do":"type","text":"hi"},{"do":"key","keys":"cmd+s"}]})"),
                  Step::streamed({R"({"do":"click","id":"@Send"})"}),
                  Step::text("Sent,\nand filed."),
                  Step::fail(ToviCore::LLMError(ToviCore::LLMError::Kind::network, "The line dropped.")),
              }));
}

TEST(ModelScript, AScriptForThisDesktopNamesItInPlaceOfAScene) {
    const auto read = readScript("desktop: this\nrequest: type a line\nreply: Typed.\n");
    ASSERT_TRUE(std::holds_alternative<ModelScript>(read)) << std::get<std::string>(read);
    const auto& script = std::get<ModelScript>(read);
    EXPECT_EQ(script.desktop, ToviPlatform::DesktopKind::thisComputer);
    EXPECT_EQ(script.scene, "");
    // Without a desktop: line the default stays practice, which then needs the scene.
    const auto practice = readScript("scene: editor\nrequest: x\nreply: y\n");
    ASSERT_TRUE(std::holds_alternative<ModelScript>(practice));
    EXPECT_EQ(std::get<ModelScript>(practice).desktop, ToviPlatform::DesktopKind::practice);
}

TEST(ModelScript, ALineThatCannotBeReadIsNamed) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"scene: a\nrequest: b\nsay: hi\n", "line 3: unknown word \"say\""},
        {"scene: a\nrequest: b\ncomputer:\n  {\"do\":\n", "line 4: an action is one JSON object"},
        {"scene: a\nrequest: b\ncomputer:\nreply: x\n", "line 3: a computer call needs at least one action"},
        {"scene: a\nrequest: b\ncomputer: {\"do\":\"key\"}\n", "line 3: the actions go on the lines below"},
        {"scene: a\n  {\"do\":\"key\"}\n", "line 2: an indented line belongs under"},
        {"scene: a\nrequest: b\nfail: sometimes x\n", "line 3: fail: takes a kind"},
        {"scene: a\nreply: x\n", "a script names its scene: (or desktop: this) and its request:"},
        {"request: b\n", "a script names its scene: (or desktop: this) and its request:"},
        {"desktop: this\nscene: a\nrequest: b\n", "a script for this desktop (desktop: this) names no scene:"},
        {"desktop: mac\nrequest: b\n", "line 1: desktop: is this or practice"},
        {"scene: a\nrequest: b\njust words\n", "line 3: expected \"word: …\""},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        const auto read = readScript(text);
        ASSERT_TRUE(std::holds_alternative<std::string>(read));
        // `rfind` with position 0 can match only at the start, so this tests a prefix and leaves
        // the end of the sentence free.
        EXPECT_EQ(std::get<std::string>(read).rfind(error, 0), 0u) << std::get<std::string>(read);
    }
}

TEST(ModelScript, AnIDByLabelIsTheNewestElementLineWithThatLabel) {
    // Holds the shapes the lookup must tell apart: an indented line, a value quoted after the
    // label, labels differing in case, an element with no label, and brackets without a number.
    const std::string screen =
        "[4] button \"Send\" @1,1\n  [5] statictext \"To:\" @2,2\n[6] textfield \"To:\" ="
        "\"x\" @3,3\n[7] row \"send\"\n[8] toolbar @1,1\n[x] button \"Send\"\n";
    EXPECT_EQ(elementID(screen, "To:"), 6);
    // Matches "Send" on 4 and "send" on 7, so 7 is given. The [x] line comes later still but has
    // no digits and is skipped.
    EXPECT_EQ(elementID(screen, "SEND"), 7);
    EXPECT_EQ(elementID(screen, "Cc:"), std::nullopt);
    // The word is there only as the element's kind, without quotes, so it is no label.
    EXPECT_EQ(elementID(screen, "toolbar"), std::nullopt);
}

TEST(ModelScript, IDsAreFilledInFromTheLatestScreenTheModelWasSent) {
    ToviCore::LLMRequest request;
    // "Save" appears as 3, 9 and 12. The 9 stands in the assistant's message and must not count;
    // 12 is in the tool result, the newest user message. "Name" is found in the older message
    // alone.
    request.messages = {ToviCore::LLMMessage::user("[3] button \"Save\" @1,1\n[4] textfield \"Name\""),
                        ToviCore::LLMMessage::assistant("[9] button \"Save\""),
                        ToviCore::LLMMessage{ToviCore::LLMRole::user,
                                             {ToviCore::LLMPart::toolResult("c1", "[12] button \"Save\" @1,1\n")}}};
    Step tool = Step::tool("computer", R"({"actions":[{"do":"drag","from":{"id":"@Name"},"to":{"id":"@Save"}},)"
                                       R"({"do":"click","id":"@Gone"},{"do":"type","text":"@Save"}]})");
    fillIDs(tool, request);
    // The nested ids under from and to are filled in, the unknown "@Gone" stays as written, and
    // "@Save" as typed text is untouched because its key is not "id".
    EXPECT_EQ(std::get<Step::Tool>(tool.value).arguments,
              R"({"actions":[{"do":"drag","from":{"id":4},"to":{"id":12}},{"do":"click","id":"@Gone"},)"
              R"({"do":"type","text":"@Save"}]})");
    // Streamed actions are kept as separate JSON texts, so each is filled in on its own and not as
    // part of a call.
    Step streamed = Step::streamed({R"({"do":"click","id":"@Save"})"});
    fillIDs(streamed, request);
    EXPECT_EQ(std::get<Step::Actions>(streamed.value).actions, (std::vector<std::string>{R"({"do":"click","id":12})"}));
}

TEST(ModelScript, TheDeclinedWordsStandForAReplyOnceTheModelIsToldOfANo) {
    const auto read = readScript(
        "scene: checkout\nrequest: pay\ncomputer:\n  {\"do\":\"click\",\"id\":\"@Pay\"}\nreply: Paid.\n"
        "declined: Not paid,\n  as you said no.\n");
    ASSERT_TRUE(std::holds_alternative<ModelScript>(read)) << std::get<std::string>(read);
    const auto& script = std::get<ModelScript>(read);
    EXPECT_EQ(script.declined, "Not paid,\nas you said no.");
    EXPECT_EQ(script.replies.size(), 2u) << "the declined words are no reply of their own";

    // The given text arrives as a tool result, the second user message, so the search for the no
    // must cover tool results as well as plain texts.
    const auto request = [](const std::string& result) {
        ToviCore::LLMRequest out;
        out.messages = {ToviCore::LLMMessage::user("[3] button \"Pay\""),
                        ToviCore::LLMMessage{ToviCore::LLMRole::user, {ToviCore::LLMPart::toolResult("c1", result)}}};
        return out;
    };
    // Built from the constant that `prepareReply` searches for, so the test follows a change of
    // its wording. The words after it show that the opening may be part of a longer text.
    const std::string declinedNote = std::string(ToviAgent::StepRunner::declinedOpening) + " Ask what they want.";
    const struct {
        const char* name;
        std::string result;
        std::string declined;
        std::string said;
    } cases[] = {
        {"told of a no", declinedNote, script.declined, script.declined},
        {"no no", "ok: clicked Pay", script.declined, "Paid."},
        {"no declined words", declinedNote, "", "Paid."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Step reply = Step::text("Paid.");
        prepareReply(reply, request(c.result), ModelScript{.declined = c.declined});
        EXPECT_EQ(std::get<Step::Text>(reply.value).text, c.said);
    }
    // The same no that replaces words must leave a call in place: "@Pay" becomes 3 and the action
    // is still played.
    Step click = Step::tool("computer", R"({"actions":[{"do":"click","id":"@Pay"}]})");
    prepareReply(click, request(declinedNote), script);
    EXPECT_EQ(std::get<Step::Tool>(click.value).arguments, R"({"actions":[{"do":"click","id":3}]})")
        << "a call keeps its actions, its ids filled in";

    EXPECT_EQ(std::get<std::string>(readScript("scene: a\nrequest: b\ndeclined: x\ndeclined: y\n")),
              "line 4: a script has one declined:.");
}

// What the steps came to decides the words: an "if" reply when the newest text shows its mark,
// the person's answer where the script types "{answer}".
TEST(ModelScript, TheWordsFollowWhatTheScreenShowsAndWhatThePersonAnswered) {
    const auto read = readScript(
        "scene: desktop\nrequest: save it\ncomputer:\n  {\"do\":\"type\",\"text\":\"Note: {answer}\"}\n"
        "reply: Saved it.\nif \"Edited\": It is not saved:\n  the document is still edited.\n");
    ASSERT_TRUE(std::holds_alternative<ModelScript>(read)) << std::get<std::string>(read);
    const auto& script = std::get<ModelScript>(read);
    ASSERT_EQ(script.replies.size(), 2u) << "the if words are no reply of their own";
    EXPECT_EQ(
        script.otherwise,
        (std::vector<ModelScript::Otherwise>{
            {.reply = "Saved it.", .shown = "Edited", .text = "It is not saved:\nthe document is still edited."}}));
    // Two user messages, so a case can put a mark in the older or the newest text separately.
    const auto request = [](const std::string& older, const std::string& newest) {
        ToviCore::LLMRequest out;
        out.messages = {ToviCore::LLMMessage::user(older),
                        ToviCore::LLMMessage{ToviCore::LLMRole::user, {ToviCore::LLMPart::toolResult("c1", newest)}}};
        return out;
    };
    const struct {
        const char* name;
        std::string older, newest, said;
    } cases[] = {
        {"still edited", "Report.txt", "window \"Report.txt — Edited\"",
         "It is not saved:\nthe document is still edited."},
        {"saved", "window \"Report.txt — Edited\"", "window \"Report.txt\"", "Saved it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Step reply = Step::text("Saved it.");
        prepareReply(reply, request(c.older, c.newest), script);
        EXPECT_EQ(std::get<Step::Text>(reply.value).text, c.said);
    }
    Step typing = script.replies[0];
    // The answer is in the older message, so it must be looked for in all that was sent, not just
    // the newest text. It holds quotes, so it must run to the last quote on its line, and they
    // must come out escaped in the JSON.
    prepareReply(typing, request("1. ask → ok — the person answered: \"see \"you\" at five\"", "2. click → ok"),
                 script);
    EXPECT_EQ(std::get<Step::Tool>(typing.value).arguments,
              R"({"actions":[{"do":"type","text":"Note: see \"you\" at five"}]})");
    Step unasked = script.replies[0];
    prepareReply(unasked, request("", ""), script);
    // Filling in parses and encodes the call even when nothing changes. Equality therefore also
    // shows that the arguments `close` joins by hand have the same form as encoded ones.
    EXPECT_EQ(unasked, script.replies[0]) << "with no answer the text stays as written";

    // With no reply before it the if has nothing to replace. The missing colon below is found on
    // the line itself, before any block opens.
    EXPECT_EQ(std::get<std::string>(readScript("scene: a\nrequest: b\nif \"x\": y\n")),
              "line 3: if \"…\": follows a reply:.");
    EXPECT_EQ(std::get<std::string>(readScript("scene: a\nrequest: b\nreply: c\nif \"x\" y\n")),
              "line 4: write if \"what the screen shows\": and the words.");
}

TEST(ModelScript, EveryLibraryScriptIsReadAndFoundByItsSceneAndRequest) {
    ASSERT_GE(libraryScripts().size(), 10u);
    for (const auto& script : libraryScripts()) {
        SCOPED_TRACE(script.request);
        EXPECT_FALSE(script.replies.empty());
        // The added spaces check that the request is trimmed before it is compared.
        const auto found = libraryScript(script.scene, "  " + script.request + " ");
        ASSERT_TRUE(found);
        // The lookup returns the first match, so a second script with the same scene and request
        // but other replies would fail here.
        EXPECT_EQ(found->replies, script.replies);
    }
    // Scene and request must match in one and the same script.
    EXPECT_FALSE(libraryScript("calculator", "copy the whole report"));
}

}  // namespace
}  // namespace ToviKit
