// Payloads of any shape, real or broken, give results and never a crash.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "ToviAgent/ActionLanguage/tests/ActionCodecSanity.h"
#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"
#include "ToviTesting/SourceTree.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;

namespace {

// The answer for a payload that cannot be parsed at all, whatever the cause: nesting too deep, a
// number past the range of a double, a lone surrogate. It comes back as issue 1, since no action
// was reached.
const std::string kNotJSON =
    R"(The arguments are not valid JSON. Pass one JSON object: {"actions":[{"do":"key","keys":"cmd+l"},{"do":"type","text":"https://example.com","submit":true}]}.)";

// The verbs in the order the refusals list them. Messages are compared whole, so a verb added or
// moved there must be changed here and in the copy written out in `BadInputGivesIssues`. The brief
// words `look` and `watch` are not among them.
const std::string kVerbs =
    "click, hover, type, key, scroll, drag, stroke, hold, set_value, menu, open, app, window, switch_window, system, "
    "read, shell, applescript, wait, say, ask, remember, camera, capture, record, rule, write, done";

// Binary mode keeps the bytes as they lie on disk, which matters for the payload with broken
// UTF-8. A file that cannot be opened gives an empty string.
std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Checks what must hold for any payload, so a caller needs no expected reading. The text is read
// without a tool name and under two different names, because the name is an input to the reading
// as well. `o` may be null, for a reading without a look.
void expectSane(const std::string& text, const Observation* o) {
    for (const auto& tool :
         {std::optional<std::string>{}, std::optional<std::string>{"computer"}, std::optional<std::string>{"click"}}) {
        const auto results = ActionCodec::parseNoted(text, tool, o);
        const auto problem = CodecSanity::problem(text, results, o);
        // `*problem` is evaluated only when the check fails, and then it holds a value; a passing
        // check never touches the streamed message.
        EXPECT_FALSE(problem) << *problem;
        // The same text is read a second time and must give equal results, so nothing kept from
        // one call may change the next.
        EXPECT_EQ(results, ActionCodec::parseNoted(text, tool, o)) << "reading is not repeatable";
    }
}

// For example, `nested("[", "", "]", 3)` gives `[[[]]]`. A depth of 0 leaves `inner` by itself.
std::string nested(const std::string& open, const std::string& inner, const std::string& close, int depth) {
    std::string out;
    for (int i = 0; i < depth; ++i) out += open;
    out += inner;
    for (int i = 0; i < depth; ++i) out += close;
    return out;
}

// With `inner` and `close` empty, just the opening half of `nested` is left.
std::string repeated(const std::string& piece, int times) { return nested(piece, "", "", times); }

}  // namespace

TEST(ActionCodecRobustness, EveryCorpusPayloadReadsSanely) {
    const std::filesystem::path dir = ToviTesting::sourcePath("ToviAgent/ActionLanguage/tests/data/tool-calls");
    const Observation o = look();
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        SCOPED_TRACE(entry.path().filename().string());
        const std::string text = readFile(entry.path());
        // With the look, ids and points can be matched to elements. The second call reads the same
        // payload with nothing to match against, and that must be as sane.
        expectSane(text, &o);
        expectSane(text, nullptr);
        ++seen;
    }
    // An empty directory would otherwise pass, since the loop would have nothing to check.
    EXPECT_GT(seen, 0u) << "no corpus under " << dir;
}

// Each corpus payload read against the look: the brief text of each action
// (with its note) or the issue, in order.
TEST(ActionCodecRobustness, CorpusPayloadsReadAsTheyShould) {
    const std::filesystem::path dir = ToviTesting::sourcePath("ToviAgent/ActionLanguage/tests/data/tool-calls");
    const Observation o = look();
    // Keyed by file name. One payload can give actions and issues side by side: in
    // anthropic-more.json five actions are followed by issues 6 to 8, whose numbers are places in
    // the batch and not a count of issues. done-first.json shows that a refused action does not
    // stop the ones after it: issue 1 comes first, then the click.
    const std::map<std::string, std::vector<std::string>> want = {
        {"anthropic-drag.json", {"drag 100,200 → 400,300   [note: grabbed at 100,200; dropped at 400,300]"}},
        {"anthropic-key.json", {"key control+s"}},
        {"anthropic-more.json",
         {"hover 5,6", "click 640,400 ×3", "click 640,400 right", "key return", "wait 2000 ms",
          R"x(issue 6: Action 6 (hold): needs "keys" to hold a key, or an element id or x,y to press and hold the mouse there, e.g. {"do":"hold","keys":"right","ms":800} or {"do":"hold","id":5,"ms":800}.)x",
          R"x(issue 7: Action 7: unknown "do" value "left_mouse_down". Valid values: )x" + kVerbs +
              R"x(. Example: {"do":"click","id":12}.)x",
          R"x(issue 8: Action 8: unknown "do" value "cursor_position". Valid values: )x" + kVerbs +
              R"x(. Example: {"do":"click","id":12}.)x"}},
        {"anthropic-left-click.json", {"click 640,400"}},
        {"anthropic-screenshot.json", {"look"}},
        {"anthropic-scroll.json", {"scroll dy=3 at 600,400"}},
        {"anthropic-type.json", {R"x(type "Hello, world")x"}},
        {"apps-and-windows.json", {"app quit Notes", "window left_half", R"x(switch_window w2 Finder "Downloads")x"}},
        {"bare-list.json", {"click [3]", "wait 1000 ms"}},
        {"bare-object.json", {"open Safari"}},
        {"computer-actions.json", {R"x(click [12] "Save")x", R"x(type "hello" + return)x"}},
        {"deep-arrays.json", {"issue 1: " + kNotJSON}},
        {"done-first.json",
         {"issue 1: Action 1 (done): done must be the last action of the batch. Put it at the end, or leave it off.",
          "click [3]"}},
        {"doubtful-open.json",
         {R"x(issue 1: Action 1: "open" is not in a "do" field, so it was not run. Write the action as {"do":"open", …}; valid values: )x" +
          kVerbs + "."}},
        {"drag-to-cell.json", {R"x(issue 1: Action 1 (drag): "to": col and row must be element ids from the list.)x"}},
        {"drag-to-window.json",
         {R"x(drag [12] "Save" → 952,405   [note: grabbed [12] "Save" at its centre (140,210); dropped on w2 Finder "Downloads" at 952,405, the middle of its largest uncovered part])x"}},
        {"empty.txt", {R"x(issue 1: No actions given. Pass {"actions":[{"do":"click","id":12}]}.)x"}},
        {"every-talk-verb.json", {R"x(say "On it.")x", R"x(ask "Which one?")x", R"x(remember "Wren")x"}},
        {"fenced.txt", {"click [3]"}},
        {"function-call-arguments-text.json",
         {R"x(issue 1: Action 1 has no "do" field. Valid values: )x" + kVerbs +
          R"x(. Example: {"do":"click","id":12}.)x"}},
        {"function-call-envelope.json", {R"x(hover [7] "Inbox")x"}},
        {"hold-and-set.json",
         {"hold right 800 ms", R"x(hold [5] "Password" 2000 ms)x", R"x(set_value [30] "Volume" = "42")x"}},
        {"huge-numbers.json", {"issue 1: " + kNotJSON}},
        {"input-steps.json", {"click [6]", "done"}},
        {"invalid-utf8.json", {R"x(type "���")x"}},
        {"key-sequence-then-done.json", {"key cmd+a", "key cmd+c", "done"}},
        {"live-each.json", {"click each “the red disc” (up to 3 in 15 s)"}},
        {"live-when.json", {"key space when “the bar is in the green zone” (up to 5 in 15 s)"}},
        {"lone-surrogate.json", {"issue 1: " + kNotJSON}},
        {"media.json", {"capture screen", R"x(record 3 s [12] "Save")x", "camera"}},
        {"mixed-bad-items.json",
         {R"x(issue 1: Action 1 is not an object. Each action is an object like {"do":"click","id":12}.)x",
          R"x(issue 2: Action 2 is not an object. Each action is an object like {"do":"click","id":12}.)x",
          R"x(issue 3: Action 3 is not an object. Each action is an object like {"do":"click","id":12}.)x",
          R"x(issue 4: Action 4: unknown "do" value "klick". Valid values: )x" + kVerbs +
              R"x(. Example: {"do":"click","id":12}.)x",
          R"x(issue 5: Action 5 is not an object. Each action is an object like {"do":"click","id":12}.)x"}},
        {"nan-texts.json",
         {"issue 1: Action 1 (click): x and y must be numbers (screenshot pixels).",
          R"x(issue 2: Action 2 (record): needs "seconds" (1 to 60), e.g. {"do":"record","seconds":3}; add "id" or left, top, width and height for part of the screen.)x",
          R"x(issue 3: Action 3 (hold): needs "ms", how long to hold (at most 5000), e.g. {"do":"hold","keys":"right","ms":800} or {"do":"hold","id":5,"ms":800}.)x"}},
        {"one-object-reply.json", {"key cmd+l", R"x(type "https://example.com" + return)x"}},
        {"params-wrapper.json", {"scroll dy=3"}},
        {"prose-before-fence.txt", {"issue 1: " + kNotJSON}},
        {"rule.json", {R"x(rule snap → "hit send")x"}},
        {"string-in-string.json",
         {R"x(issue 1: Action 1 is not an object. Each action is an object like {"do":"click","id":12}.)x"}},
        {"stroke-circle.json", {"stroke a shape of 80 points around 400,300"}},
        {"stroke-points.json", {R"x(stroke 3 points from 10,10 to [7] "Inbox" +shift)x"}},
        {"system-menu-shell.json", {"system set_volume 30", "menu File > Save As…", "shell ls -la", "applescript"}},
        {"tool-named-envelope.json", {"key cmd+s"}},
        {"truncated.json", {"issue 1: " + kNotJSON}},
        {"typed-computer-actions.json",
         {"click 100,200", "click 640,400 ×2", "hover 5,6", "key control+l", R"x(type "hello")x",
          "scroll dy=8 at 600,400",
          R"x(issue 7: Action 7 (drag): needs "from" and "to": from {"id":12}; to {"id":7}, {"window":2} (another window) or {"x":100,"y":200}.)x",
          "wait 1000 ms", "look"}},
        {"watch.json", {"watch 0.5 s"}},
        {"write.json", {"write 12 chars"}},
    };
    // The order of a directory walk is unspecified. The set sorts the names, so failures appear in
    // the same order on each run, and its size serves the last check.
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    }
    for (const auto& name : files) {
        SCOPED_TRACE(name);
        std::vector<std::string> got;
        for (const auto& r : ActionCodec::parseNoted(readFile(dir / name), std::nullopt, &o)) {
            if (auto a = actionOf(r.result)) {
                // The note is part of the compared text, so a note that is missing, changed or
                // unexpected fails the case too.
                got.push_back(ActionCodec::brief(*a, &o) + (r.note ? "   [note: " + *r.note + "]" : ""));
            } else {
                got.push_back("issue " + std::to_string(issueOf(r.result)->index) + ": " + issueOf(r.result)->message);
            }
        }
        const auto w = want.find(name);
        // A corpus file without an entry stops the test here, which also keeps `w->second` from
        // being read through the end iterator.
        ASSERT_NE(w, want.end()) << "no reading given for " << name;
        EXPECT_EQ(got, w->second);
    }
    // By now each file has been found in `want`, so equal sizes mean the two sets of names match.
    // A larger `want` names a file that is not there.
    EXPECT_EQ(files.size(), want.size()) << "a corpus file named here is missing";
}

TEST(ActionCodecRobustness, BadInputGivesIssues) {
    // 1,048,576 letters, for the cases where the length of a word is what matters.
    const std::string mb(1 << 20, 'k');
    // Each pair is a payload and the action or message it must give. The length 22 keeps the zero
    // byte after the 21 characters of the object, which a plain literal would lose. A huge count
    // is cut down before it is checked, so 1e300 times is reported as 1000000000. A path of bare
    // separators has no title and is refused, while `File → ` written 131,072 times gives that
    // many titles, the trailing separator adding none. An unknown verb is quoted as 39 letters and
    // an ellipsis.
    runCases({
        {nested("[", "", "]", 600), kNotJSON},
        {nested("{\"a\":", "1", "}", 600), kNotJSON},
        // Bytes that are no UTF-8 never reach an action as they are.
        {"{\"do\":\"type\",\"text\":\"\xff\xfe\"}", Action::Type{"\uFFFD\uFFFD"}},
        {"{\"do\":\"type\",\"text\":\"\\ud800\"}", kNotJSON},
        {std::string("{\"do\":\"click\",\"id\":3}\0", 22), kNotJSON},
        {"{\"do\":\"click\",\"id\":NaN}", kNotJSON},
        {R"({"do":"click","x":"NaN","y":"1"})", "Action 1 (click): x and y must be numbers (screenshot pixels)."},
        {R"({"do":"click","x":1e400,"y":1})", kNotJSON},
        {R"({"do":"click","x":1e308,"y":1})",
         "Action 1 (click): x,y (1e+308, 1.0) is off every screen. Use screenshot pixels."},
        {R"({"do":"click","id":-0.0})", Action::Click{Target::element(0)}},
        {R"({"do":"wait","ms":1e308})", Action::Wait{1'000'000'000}},
        {R"({"do":"key","keys":"a","times":1e300})", "Action 1 (key): times must be at most 100; got 1000000000."},
        {R"({"do":"scroll","dy":-1e300})", Action::Scroll{std::nullopt, 0, -25'000'000}},
        {R"({"do":"record","seconds":"inf"})",
         R"(Action 1 (record): needs "seconds" (1 to 60), e.g. {"do":"record","seconds":3}; add "id" or left, top, width and height for part of the screen.)"},
        {R"({"do":"system","verb":"mute","value":1e300})", R"(Action 1 (system): "value" 1e+300 is out of range.)"},
        {R"({"do":"type","text":")" + mb + "\"}", Action::Type{mb}},
        // A megabyte menu path of nothing but separators.
        {R"({"do":"menu","path":")" + repeated("->", 1 << 19) + "\"}",
         R"(Action 1 (menu): needs "path", the menu titles in order, e.g. {"do":"menu","path":["File","Save As…"]}.)"},
        {R"({"do":"menu","path":")" + repeated("File → ", 1 << 17) + "\"}",
         Action::Menu{std::vector<std::string>(1 << 17, "File"), std::nullopt}},
        // A word quoted as written comes back whole, however long.
        {R"({"do":"click","id":1,"button":")" + mb + "\"}",
         "Action 1 (click): button must be left, right or middle; got \"" + mb + "\"."},
        {R"({"do":")" + mb + "\"}", "Action 1: unknown \"do\" value \"" + std::string(39, 'k') +
                                        "…\". Valid values: click, hover, type, key, scroll, drag, stroke, hold, "
                                        "set_value, menu, open, app, window, "
                                        "switch_window, system, read, shell, applescript, wait, say, ask, remember, "
                                        "camera, capture, record, rule, "
                                        "write, done. Example: {\"do\":\"click\",\"id\":12}."},
    });
    // A key list of a megabyte of words is quoted back cut short.
    auto words = ActionCodec::parse(R"({"do":"key","keys":")" + std::string(1 << 20, 'a') + " b\"}");
    // The two asserts guard the lines after them: `words[0]` needs an element, and reading the
    // message needs an issue.
    ASSERT_EQ(words.size(), 1u);
    ASSERT_TRUE(issueOf(words[0]));
    EXPECT_LT(issueOf(words[0])->message.size(), 1000u);
    // JSON text nested inside strings deeper than the reader unwraps.
    std::string deep = R"({"do":"click","id":1})";
    // Each pass stores the whole text so far as a string, so its quotes are escaped again. A quote
    // with n backslashes before it comes out with 2n + 1, so after twelve passes the innermost
    // ones have 4095.
    for (int i = 0; i < 12; ++i) deep = ToviPlatform::Json{{"actions", deep}}.dump();
    expectSane(deep, nullptr);
    // Objects nested as deep as the JSON reader allows, under a target key.
    expectSane(R"({"do":"click","id":)" + nested("{\"id\":", "1", "}", 500) + "}", nullptr);
    // The second point is well formed, so the number buried under 500 arrays is the one odd thing
    // in the list.
    expectSane(R"({"do":"stroke","points":[)" + nested("[", "1", "]", 500) + ",{\"x\":1,\"y\":1}]}", nullptr);
    // No cap on the batch length here.
    std::string many = "[";
    // The ids run from 0 to 4999, with a comma before each object but the first.
    for (int i = 0; i < 5000; ++i)
        many += std::string(i ? "," : "") + R"({"do":"click","id":)" + std::to_string(i) + "}";
    many += "]";
    EXPECT_EQ(ActionCodec::parse(many).size(), 5000u);
}
