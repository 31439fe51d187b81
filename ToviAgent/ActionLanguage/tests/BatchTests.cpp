// Reading whole batches: fences, JSON inside strings, wrappers, list keys,
// bare items, the done rule and notes.
#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;

namespace {

const std::string kNoActions = R"(No actions given. Pass {"actions":[{"do":"click","id":12}]}.)";
const std::string kEmptyList =
    R"(The actions list is empty. Pass at least one action, e.g. {"actions":[{"do":"click","id":12}]}, or answer in plain text if you are done.)";
const std::string kNoDo =
    R"(Action 1 has no "do" field. Valid values: click, hover, type, key, scroll, drag, stroke, hold, set_value, menu, open, app, window, switch_window, system, read, shell, applescript, wait, say, ask, remember, camera, capture, record, rule, write, done. Example: {"do":"click","id":12}.)";

std::string notObject(int i) {
    return "Action " + std::to_string(i) +
           R"( is not an object. Each action is an object like {"do":"click","id":12}.)";
}

std::string doneNotLast(int i) {
    return "Action " + std::to_string(i) +
           " (done): done must be the last action of the batch. Put it at the end, or leave it off.";
}

Action click(std::int64_t id) { return Action::Click{Target::element(id)}; }

void expectAll(const std::string& input, const std::vector<Expect>& want, const std::optional<std::string>& tool = {}) {
    SCOPED_TRACE(input);
    auto got = ActionCodec::parse(input, tool);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) expectResult(got[i], want[i]);
}

}  // namespace

TEST(ActionCodecBatch, EmptyTextAndFences) {
    runCases({
        {"   ", kNoActions},
        {"```\n```", kNoActions},
        {" \n```json\n  \n```\n", kNoActions},
        {"```json\n{\"actions\":[{\"do\":\"click\",\"id\":3}]}\n```", click(3)},
        {"```\n[{\"do\":\"click\",\"id\":3}]\n  ```  ", click(3)},
        {"Here you go:\n```json\n{\"do\":\"click\",\"id\":3}\n```",
         R"(The arguments are not valid JSON. Pass one JSON object: {"actions":[{"do":"key","keys":"cmd+l"},{"do":"type","text":"https://example.com","submit":true}]}.)"},
    });
    // A tool named after a verb may be called with no arguments.
    expectAll("   ", {Action::Done{"", ToviCore::ReplyNext::done}}, "done");
    expectAll("", {Action::Wait{0}}, "Look");
}

TEST(ActionCodecBatch, TopLevelShapes) {
    runCases({
        {"[]", kEmptyList},
        {R"({"actions":[]})", kEmptyList},
        {"{}", kNoDo},
        {"null", notObject(1)},
        {"42", notObject(1)},
        {"true", notObject(1)},
        {R"("just words")", notObject(1)},
        {R"("\"a string in a string\"")", notObject(1)},
        {R"({"actions":"[{\"do\":\"click\",\"id\":4}]"})", click(4)},
        {R"("{\"actions\":[{\"do\":\"click\",\"id\":4}]}")", click(4)},
        {R"({"actions":"```json\n[{\"do\":\"click\",\"id\":4}]\n```"})", click(4)},
        {R"({"name":"computer","arguments":{"actions":[{"do":"click","id":6}]}})", click(6)},
        {R"({"input":{"steps":[{"do":"click","id":6}]}})", click(6)},
        {R"({"arguments":"{\"actions\":[{\"do\":\"click\",\"id\":6}]}"})", kNoDo},
        {R"({"action":"click","id":5})", click(5)},
        {R"({"action":{"do":"click","id":5}})", click(5)},
        {R"({"batch":[{"do":"click","id":8}]})", click(8)},
        {R"({"Commands":[{"do":"click","id":8}]})", click(8)},
        {R"({"steps":"click"})", kNoDo},
        {R"({"actions":7,"steps":[{"do":"click","id":9}]})", click(9)},
        {R"({"actions":"no json here","steps":[{"do":"click","id":9}]})", click(9)},
        {R"({"note":"n","actions":[{"do":"click","id":2}],"next":"more","reply":"r"})", click(2)},
    });
    expectAll(R"([1,{"do":"click","id":3}])", {notObject(1), click(3)});
    expectAll(R"([{"do":"click","id":3},[],"x",null])", {click(3), notObject(2), notObject(3), notObject(4)});
}

TEST(ActionCodecBatch, UnwrappingStopsAtDepthFour) {
    // C sits at depth 4 and is not read: B stands as one action.
    const std::string c = R"({"do":"click","id":9})";
    const std::string b = ToviPlatform::Json{{"do", "hover"}, {"id", 3}, {"actions", c}}.dump();
    const std::string outer = ToviPlatform::Json{{"actions", b}}.dump();
    expectAll(outer, {Action::Hover{Target::element(3)}});
    // One level less reaches C.
    expectAll(ToviPlatform::Json{{"actions", c}}.dump(), {click(9)});
}

TEST(ActionCodecBatch, ImpliedVerbFromToolName) {
    expectAll(R"({"id":12})", {click(12)}, "click");
    expectAll(R"({"do":"hover","id":12})", {Action::Hover{Target::element(12)}}, "click");
    expectAll(R"({"id":12})", {kNoDo}, "computer");
    expectAll(R"({})",
              {"Action 1 (click): needs an element id or x,y. Use {\"do\":\"click\",\"id\":12} or "
               "{\"do\":\"click\",\"x\":640,\"y\":400}."},
              "left_click");
}

TEST(ActionCodecBatch, DoneComesLast) {
    const Action done = Action::Done{"", ToviCore::ReplyNext::done};
    expectAll(R"([{"do":"done"},{"do":"click","id":3}])", {doneNotLast(1), click(3)});
    expectAll(R"([{"do":"click","id":3},{"do":"done"}])", {click(3), done});
    expectAll(R"([{"do":"done"},{"do":"done","summary":"x"}])", {doneNotLast(1), Action::Done{"x"}});
    // A done before an issue does not stand either: the model hears of both.
    const std::string clickNeeds =
        R"(Action 2 (click): needs an element id or x,y. Use {"do":"click","id":12} or {"do":"click","x":640,"y":400}.)";
    expectAll(R"([{"do":"done"},{"do":"click"}])", {doneNotLast(1), clickNeeds});
    expectAll(R"([{"do":"click","id":3},{"do":"done","summary":"x"},{"do":"click"}])",
              {click(3), doneNotLast(2), "Action 3" + clickNeeds.substr(8)});
    expectAll(R"([{"do":"done"},{"do":"done"},{"do":"done"}])", {doneNotLast(1), doneNotLast(2), done});
}

TEST(ActionCodecBatch, ResultsKeepTheirObjectNumberAndNote) {
    const Observation o = look();
    auto got = ActionCodec::parseNoted(
        R"({"actions":[{"do":"key","keys":"cmd+a, cmd+c"},{"do":"done"},{"do":"drag","from":{"id":12},"to":{"id":7}}]})",
        std::nullopt, &o);
    ASSERT_EQ(got.size(), 4u);
    expectResult(got[0].result, Action::Key{"cmd+a", 1});
    expectResult(got[1].result, Action::Key{"cmd+c", 1});
    expectResult(got[2].result, doneNotLast(2));
    EXPECT_EQ(issueOf(got[2].result)->index, 2);
    expectResult(got[3].result, Action::Drag{Target::element(12), Target::element(7)});
    EXPECT_FALSE(got[0].note || got[1].note || got[2].note);
    EXPECT_EQ(got[3].note,
              R"(grabbed [12] "Save" at its centre (140,210); dropped [7] "Inbox" at its centre (412,230))");

    // Without a look there is nothing to note.
    auto plain = ActionCodec::parseNoted(R"([{"do":"drag","from":{"id":12},"to":{"id":7}}])", std::nullopt, nullptr);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_FALSE(plain[0].note);
    // Issue numbers follow the objects, not the results.
    auto numbered = ActionCodec::parse(R"([{"do":"key","keys":"a b"},{"do":"klick"}])");
    ASSERT_EQ(numbered.size(), 3u);
    EXPECT_EQ(issueOf(numbered[2])->index, 2);
    EXPECT_FALSE(issueOf(numbered[2])->person);
}
