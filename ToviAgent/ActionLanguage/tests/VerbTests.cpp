// One action object in → the action, or the exact issue sentence, per verb.
#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;
using ToviCore::AppVerb;
using ToviCore::CaptureArea;
using ToviCore::MouseButton;
using ToviCore::ReplyNext;
using ToviCore::SoundTrigger;
using ToviCore::SystemVerb;
using ToviCore::WindowVerb;

namespace {

// The wording and order here are pinned exactly, since the codec's messages quote this list in
// full. It is the text of the message and not the whole accepted vocabulary: aliases such as tap,
// and watch, parse without being listed. It has to stay above kNoDo, because namespace-scope
// strings in one source file are initialised from top to bottom and kNoDo is built from it.
const std::string kVerbs =
    "click, hover, type, key, scroll, drag, stroke, hold, set_value, menu, open, app, window, switch_window, system, "
    "read, shell, applescript, wait, say, ask, remember, camera, capture, record, rule, write, done";

// "Action 1 (verb): message".
std::string A(const std::string& verb, const std::string& message) { return "Action 1 (" + verb + "): " + message; }

// No verb stands in brackets after "Action 1", because none was resolved. The word goes into the
// message unchanged, so a case whose word gets clipped or requoted must pass the form it expects
// to see, as the long-word check below does.
std::string unknownVerb(const std::string& word) {
    return "Action 1: unknown \"do\" value \"" + word + "\". Valid values: " + kVerbs +
           ". Example: {\"do\":\"click\",\"id\":12}.";
}

// Expected when a known verb sits under a looser key such as name, kind or verb, and the action is
// too weighty to run on that evidence. {"name":"open","text":"Notes"} is refused, while the same
// verb with an "arguments" object runs, and so does a light verb such as
// {"kind":"key","keys":"cmd+s"}. The word is quoted as written, but the suggested JSON needs the
// lowercase form: "Shell" is quoted and "shell" is suggested.
std::string notInDo(const std::string& word, const std::string& lower) {
    return "Action 1: \"" + word + "\" is not in a \"do\" field, so it was not run. Write the action as {\"do\":\"" +
           lower + "\", …}; valid values: " + kVerbs + ".";
}

// Differs from unknownVerb in that nothing was found that could be a verb at all, as with
// {"id":3}. It also covers {"command":"rule"}, where a verb word under "command" is not taken as
// naming the action.
const std::string kNoDo =
    "Action 1 has no \"do\" field. Valid values: " + kVerbs + ". Example: {\"do\":\"click\",\"id\":12}.";

// Tail shared by both key refusals: the one for text that looks like typing and the one for a
// combination with a bad part. Those sentences end in a space before this is appended, so the
// joined text matches to the character.
const std::string kKeysHelp =
    R"(Keys are modifiers (cmd, shift, option, control) joined with + to one key: a single character, or return (the Return/Enter key), escape, tab, space, delete, forwarddelete, up, down, left, right, home, end, pageup, pagedown, f1-f20. E.g. "cmd+l", "return", "shift+tab".)";

// Starts in mid-sentence because A() puts "Action 1 (click): " before it. The other expected
// sentences that begin with "needs" are built the same way.
const std::string kClickNeeds =
    R"(needs an element id or x,y. Use {"do":"click","id":12} or {"do":"click","x":640,"y":400}.)";
// A fragment with no final stop, because the ending depends on the JSON type of the bad id. A
// number or boolean ends with a plain stop, as in 12.5 or true, which is shown as 1. Text is put
// in quotes and ends with the offer to give "x" and "y" instead, since a string could have been
// meant as a place on the screen.
const std::string kNotID = R"( is not an element id. Use the number in brackets from the element list, e.g. "id":12)";

// The std::string fill constructor repeats a single char, which cannot build a run of é, as that
// letter takes two bytes in UTF-8. This repeats a whole piece instead. A count of zero or less
// gives an empty string.
std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

Target el(std::int64_t id) { return Target::element(id); }
Target pt(double x, double y) { return Target::point(x, y); }

// The defaults describe a plain single left click, so a row spells out only what its input
// changed. Modifiers are expected in their short names, such as cmd for both ⌘ and command.
Action click(Target t, MouseButton b = MouseButton::left, std::int64_t count = 1, std::vector<std::string> mods = {}) {
    return Action::Click{std::move(t), b, count, std::move(mods)};
}
// Horizontal comes first, then vertical. Positive dy is down and positive dx is right, so "up"
// with no amount is (0, -5) and "right" is (5, 0). An empty target means the input named no place,
// which is valid for a scroll.
Action scroll(std::optional<Target> t, std::int64_t dx, std::int64_t dy) {
    return Action::Scroll{std::move(t), dx, dy};
}

}  // namespace

// Pins which key may name the verb and which wins. A string under "do" is final: "klick" is
// reported even though "action" holds a good verb. A "do" that is not a string is passed over, so
// 5 gives way to "action":"hover". An unknown word under "type" is passed over too, and
// "kind":"scroll_up" is used.
TEST(ActionCodecVerbs, FindingTheVerb) {
    // Case, spaces, hyphens and dots do not matter in a verb word: "Double-Click", "triple click"
    // and "MIDDLE.CLICK" all resolve. An alias can carry part of the payload, such as the count 2,
    // the right button or the scroll direction. Verbs that need no target ignore stray fields, so
    // "look" with "x":"junk" is still a wait of 0 and not a coordinate error.
    runCases({
        {R"({"do":"Double-Click","id":12})", click(el(12), MouseButton::left, 2)},
        {R"({"do":"triple click","id":12})", click(el(12), MouseButton::left, 3)},
        {R"({"do":"context_menu","id":12})", click(el(12), MouseButton::right)},
        {R"({"do":"MIDDLE.CLICK","id":12})", click(el(12), MouseButton::middle)},
        {R"({"do":"SCROLL_DOWN"})", scroll(std::nullopt, 0, 5)},
        {R"({"do":"close_app","name":"Notes"})", Action::App{AppVerb::quit, "Notes"}},
        {R"({"do":"klick","action":"click","id":3})", unknownVerb("klick")},
        {R"({"do":5,"action":"hover","id":2})", Action::Hover{el(2)}},
        {R"({"op":"tap","id":2})", click(el(2))},
        {R"({"tool":"mouse_move","x":5,"y":6})", Action::Hover{pt(5, 6)}},
        {R"({"type":"click","id":3})", click(el(3))},
        // "type" named the verb, so it is no target key; "target" still is.
        {R"({"type":"click","target":4})", click(el(4))},
        {R"({"name":"open","text":"Notes"})", notInDo("open", "open")},
        {R"({"name":"open","arguments":{"what":"Notes"}})", Action::Open{"Notes"}},
        {R"({"command":"rule"})", kNoDo},
        {R"({"command":"capture","kind":"hover","id":3})", Action::Hover{el(3)}},
        {R"({"do":"rule","when":"clap","request":"pause music"})", Action::Rule{SoundTrigger::clap, "pause music"}},
        {R"({"kind":"key","keys":"cmd+s"})", Action::Key{"cmd+s", 1}},
        {R"({"kind":"enter"})", notInDo("enter", "enter")},
        {R"({"verb":"Shell","cmd":"ls"})", notInDo("Shell", "shell")},
        {R"({"name":"app"})", notInDo("app", "app")},
        {R"({"name":"hide_app","app":"Mail"})", Action::App{AppVerb::hide, "Mail"}},
        {R"({"name":"key","arguments":{"keys":"cmd+s"}})", Action::Key{"cmd+s", 1}},
        {R"({"type":"nothing-known","kind":"scroll_up"})", scroll(std::nullopt, 0, -5)},
        {R"({"id":3})", kNoDo},
        {R"({"do":"look","id":3,"x":"junk"})", Action::Wait{0}},
        {R"({"do":"screenshot"})", Action::Wait{0}},
        {R"({"do":"webcam","id":3,"seconds":"x"})", Action::Camera{}},
        {R"({"do":"watch"})", Action::Watch{4, std::nullopt, std::nullopt}},
    });
    // Words are quoted clipped to 40 characters, with double quotes made single.
    const std::string longWord = "a\"" + std::string(45, 'b');
    // The word is 47 characters: a, a quote and 45 b's. The expected text keeps 39 of them, a' and
    // 37 b's, and the ellipsis makes 40, so the limit includes the ellipsis. Building the input
    // through Json and dump() escapes the inner quote, which would otherwise end the JSON string
    // early.
    expectOne(ToviPlatform::Json{{"do", longWord}}.dump(), unknownVerb("a'" + std::string(37, 'b') + "…"));
    // A blank "do" still counts as present. It gives the unknown-value message with both spaces
    // kept, not the message for a missing field.
    expectOne(ToviPlatform::Json{{"do", "  "}}.dump(), unknownVerb("  "));
}

// Calls the word parsers directly, without a surrounding action object, so a failure here points
// at the word tables and not at field lookup or verb choice.
TEST(ActionCodecVerbs, PayloadWords) {
    // An empty want means the word must not be recognised, which is different from recognising it
    // as some default verb.
    struct AppCase {
        const char* word;
        std::optional<AppVerb> want;
    };
    // The spellings vary on purpose: spaces, a hyphen and capitals must all fold to one form
    // before lookup. "force-close" must give forceQuit and not the gentler quit that "terminate"
    // gives.
    for (const auto& c : std::vector<AppCase>{{"Bring to Front", AppVerb::activate},
                                              {"terminate", AppVerb::quit},
                                              {"force-close", AppVerb::forceQuit},
                                              {"hide", AppVerb::hide},
                                              {"REOPEN", AppVerb::relaunch},
                                              {"explode", std::nullopt}}) {
        // Comparing optionals checks both whether the word was recognised and which verb came
        // back. The word is printed on failure because the line number is the same for each row.
        EXPECT_EQ(ActionCodec::parseAppVerb(c.word), c.want) << c.word;
    }
    EXPECT_EQ(ActionCodec::parseWindowVerb("Tile-Right"), WindowVerb::rightHalf);
    EXPECT_EQ(ActionCodec::parseWindowVerb("centre"), WindowVerb::center);
    EXPECT_EQ(ActionCodec::parseWindowVerb("flip"), std::nullopt);
    EXPECT_EQ(ActionCodec::parseSystemVerb("Volume Up", false), SystemVerb::volumeUp);
    EXPECT_EQ(ActionCodec::parseSystemVerb("dnd_on", false), SystemVerb::doNotDisturbOn);
    // The second argument decides how the bare word "volume" is read. With false it names no verb;
    // with true it means setVolume. The JSON cases show the same rule end to end: "volume" with
    // "level":"30" sets the volume to 30, while "volume" alone is refused with the list of verbs.
    EXPECT_EQ(ActionCodec::parseSystemVerb("volume", false), std::nullopt);
    EXPECT_EQ(ActionCodec::parseSystemVerb("volume", true), SystemVerb::setVolume);
    EXPECT_EQ(ActionCodec::parseSystemVerb("focus off", false), SystemVerb::doNotDisturbOff);
    // The trigger is found inside a longer phrase and in other forms of the word, so "a loud clap"
    // and "whistling" both match. A sound outside the known set gives nothing, which the rule verb
    // turns into its "when" message.
    EXPECT_EQ(ActionCodec::soundTrigger("a loud clap"), SoundTrigger::clap);
    EXPECT_EQ(ActionCodec::soundTrigger("whistling"), SoundTrigger::whistle);
    EXPECT_EQ(ActionCodec::soundTrigger("finger snap"), SoundTrigger::snap);
    EXPECT_EQ(ActionCodec::soundTrigger("bark"), std::nullopt);
    EXPECT_EQ(ActionCodec::replyNext("Not for me"), ReplyNext::notForMe);
    EXPECT_EQ(ActionCodec::replyNext("look"), ReplyNext::more);
    EXPECT_EQ(ActionCodec::replyNext("ASK"), ReplyNext::ask);
    // An unrecognised word falls back to more instead of failing, so a badly worded "next" does
    // not end the exchange. Leaving "next" out is a different case: {"do":"done"} gives
    // ReplyNext::done.
    EXPECT_EQ(ActionCodec::replyNext("whatever"), ReplyNext::more);
}

// Covers precedence between fields. An explicit "clicks":3 beats the 2 implied by double_click,
// and "button":"wheel" beats the button implied by right_click, yet "double":true beats "count":3.
// A count of 0 is refused, not raised to 1. Modifiers are put in short form and repeats dropped,
// so ⌘, command and shift become cmd and shift. An unknown modifier word is an error, but a value
// of the wrong type, such as 5, is ignored.
TEST(ActionCodecVerbs, ClickAndHover) {
    // Element ids stop at 999999, whether given as a number or as text; 1000000 is refused in both
    // forms. A fractional id is refused, not rounded. Text holding two numbers, such as "640,420",
    // is read as a point even under "id". Negative coordinates are allowed, so (-50, 20) passes,
    // while a y of 100001 is off every screen. An id wins over "see", and a field at the top level
    // wins over the same field inside "arguments": 3 is used, not 4.
    runCases({
        {R"({"do":"click"})", A("click", kClickNeeds)},
        {R"({"do":"click","id":12,"double":true,"count":3})", click(el(12), MouseButton::left, 2)},
        {R"({"do":"click","id":12,"count":0})", A("click", "count must be 1, 2 or 3; got 0.")},
        {R"({"do":"double_click","id":12,"clicks":3})", click(el(12), MouseButton::left, 3)},
        {R"({"do":"click","id":12,"button":"Secondary"})", click(el(12), MouseButton::right)},
        {R"({"do":"right_click","id":12,"button":"wheel"})", click(el(12), MouseButton::middle)},
        {R"({"do":"click","id":12,"button":"Back"})",
         A("click", R"(button must be left, right or middle; got "Back".)")},
        {R"({"do":"click","x":640,"y":400,"with":"cmd"})", click(pt(640, 400), MouseButton::left, 1, {"cmd"})},
        {R"({"do":"click","id":1,"mods":["⌘","command","shift"]})",
         click(el(1), MouseButton::left, 1, {"cmd", "shift"})},
        {R"({"do":"click","id":1,"modifiers":"cmd hyper"})",
         A("click", R"(unknown modifier "hyper"; use cmd, shift, option, control or fn.)")},
        {R"({"do":"click","id":1,"modifiers":5})", click(el(1))},
        // Target forms.
        {R"({"do":"click","id":"[12]"})", click(el(12))},
        {R"({"do":"click","element":"element 12"})", click(el(12))},
        {R"({"do":"click","ref":"id = 7"})", click(el(7))},
        {R"({"do":"click","id":999999})", click(el(999999))},
        {R"({"do":"click","id":"999999"})", click(el(999999))},
        {R"({"do":"click","id":1000000})", A("click", "1000000" + kNotID + ".")},
        {R"({"do":"click","id":"1000000"})", A("click", "\"1000000\"" + kNotID + R"(, or give "x" and "y".)")},
        {R"({"do":"click","id":"e12345678901"})",
         A("click", "\"e12345678901\"" + kNotID + R"(, or give "x" and "y".)")},
        {R"({"do":"click","id":12.5})", A("click", "12.5" + kNotID + ".")},
        {R"({"do":"click","id":true})", A("click", "1" + kNotID + ".")},
        {R"({"do":"click","id":"Save button"})", A("click", "\"Save button\"" + kNotID + R"(, or give "x" and "y".)")},
        {R"({"do":"click","id":"640,420"})", click(pt(640, 420))},
        {R"({"do":"click","id":""})", A("click", "Give a valid element id, or omit the target.")},
        {R"({"do":"click","x":100})", A("click", "Give both x and y for a coordinate.")},
        {R"({"do":"click","x":"100","y":"200"})", click(pt(100, 200))},
        {R"({"do":"click","x":"a","y":"200"})", A("click", "x and y must be numbers (screenshot pixels).")},
        {R"({"do":"click","x":100,"y":100001})",
         A("click", "x,y (100.0, 100001.0) is off every screen. Use screenshot pixels.")},
        {R"({"do":"click","x":-50,"y":20})", click(pt(-50, 20))},
        {R"({"do":"click","coordinate":[640,420]})", click(pt(640, 420))},
        {R"({"do":"click","point":{"x":5,"y":6}})", click(pt(5, 6))},
        {R"j({"do":"click","at":"(5, 6)"})j", click(pt(5, 6))},
        {R"({"do":"click","coordinate":[1,2,3]})", A("click", "a coordinate must be [x, y].")},
        {R"({"do":"click","position":null,"xy":{}})", A("click", "Give a valid coordinate pair.")},
        {R"({"do":"click","see":"Save"})",
         A("click", R"("see" is not available here. Look, then give x,y from the picture.)")},
        {R"({"do":"click","id":4,"see":"Save"})", click(el(4))},
        {R"({"do":"click","label":"  Save  "})", click(Target::named("Save"))},
        {R"({"do":"click","label":5})",
         A("click", R"(label must be the element's visible text, e.g. "label":"Save".)")},
        {R"({"do":"click","arguments":{"Element_ID":5}})", click(el(5))},
        {R"({"do":"click","id":3,"arguments":{"id":4}})", click(el(3))},
        {R"({"do":"hover"})", A("hover", R"(needs an element id or x,y, e.g. {"do":"hover","id":12}.)")},
        {R"({"do":"move_to","coords":"10 20"})", Action::Hover{pt(10, 20)}},
        {R"({"do":"hover","id":-1})", A("hover", "-1" + kNotID + ".")},
    });
}

// Large amounts are taken as pixels and turned into notches. The rows fit a division by 40 with
// rounding: 120 gives 3, 60 is 1.5 and gives 2, 51 is 1.275 and gives 1, and -200 gives -5. An
// amount of exactly 50 is still notches and stays 50, so 50 and 51 pin the two sides of the limit.
TEST(ActionCodecVerbs, Scroll) {
    // A direction fixes the sign and the amount gives only the size: "west" with -4 notches is -4,
    // not 4. With no amount the size is 5. A direction carried by the alias beats the field, so
    // scroll_left with "down" goes left. A bad direction is reported before the target is read,
    // hence the row where "id" is junk too but only the direction is named. A target may be left
    // out, but half a point is an error.
    runCases({
        {R"({"do":"scroll"})",
         A("scroll", R"(needs dy (notches, positive scrolls down) or dx, e.g. {"do":"scroll","dy":5}.)")},
        {R"({"do":"scroll","amount":3})", scroll(std::nullopt, 0, 3)},
        {R"({"do":"scroll","direction":"up"})", scroll(std::nullopt, 0, -5)},
        {R"({"do":"scroll","direction":"Up","amount":120})", scroll(std::nullopt, 0, -3)},
        {R"({"do":"scroll","dy":60})", scroll(std::nullopt, 0, 2)},
        {R"({"do":"scroll","dy":51})", scroll(std::nullopt, 0, 1)},
        {R"({"do":"scroll","dy":-200})", scroll(std::nullopt, 0, -5)},
        {R"({"do":"scroll","dy":50})", scroll(std::nullopt, 0, 50)},
        {R"({"do":"scroll","direction":"right","dy":2})", scroll(std::nullopt, 5, 2)},
        {R"({"do":"scroll","dir":"west","notches":-4})", scroll(std::nullopt, -4, 0)},
        {R"({"do":"scroll_left","direction":"down"})", scroll(std::nullopt, -5, 0)},
        {R"({"do":"scroll","direction":"down","pages":4000})", scroll(std::nullopt, 0, 3)},
        {R"({"do":"scroll","direction":"sideways","dy":3})",
         A("scroll", R"(direction must be up, down, left or right; got "sideways".)")},
        {R"({"do":"scroll","direction":"sideways","id":"junk"})",
         A("scroll", R"(direction must be up, down, left or right; got "sideways".)")},
        {R"({"do":"scroll","dy":3,"id":7})", scroll(el(7), 0, 3)},
        {R"({"do":"scroll","dy":3,"x":10})", A("scroll", "Give both x and y for a coordinate.")},
    });
}

// The two ends may come in different shapes: nested objects, flat pairs such as from_x and from_y
// or x1 and y1, or a top-level id or x,y standing for the start. The first key found is final.
// With "from":"junk" and a good "start", the error is about "from" and the other key is not tried.
// Messages quote the key that was really used, such as "destination".
TEST(ActionCodecVerbs, DragAndStroke) {
    // Also expected when a top-level x,y start is out of range, as with y 200000, because that
    // pair then does not count as a start. Out-of-range flat pairs such as from_x,from_y get their
    // own sentence instead.
    const std::string needsEnds =
        R"(needs "from" and "to": from {"id":12}; to {"id":7}, {"window":2} (another window) or {"x":100,"y":200}.)";
    const std::string pointsNeeded =
        R"(needs "points", 2 to 32 places in order, each {"x":300,"y":200} or {"id":3}, e.g. {"do":"stroke","points":[{"x":300,"y":200},{"x":340,"y":260}]}.)";
    // One sentence serves 5, "12", " -3 " and [7]. A lone number in a list of places could be an
    // id or half of a coordinate, so it is refused and not guessed at. The marked form "e3" is
    // clear and is accepted as element 3.
    const std::string bare = R"(point 1 is a bare number; each point is {"x":300,"y":200} or {"id":3}.)";
    // Built in a loop to hold 33 places, one more than the limit of 32.
    std::string many = R"({"do":"stroke","points":[)";
    // The comma goes before each entry except the first, which keeps the list valid JSON. x runs
    // from 0 to 32, so the points are all different and the count is the one thing wrong with the
    // input.
    for (int i = 0; i < 33; ++i) many += (i ? "," : "") + std::string(R"({"x":)") + std::to_string(i) + R"(,"y":1})";
    many += "]}";
    // Stroke points are numbered from 1 in messages, so a null in the second slot is "point 2". A
    // list whose points are all the same place is refused even though each point is valid. The
    // last row mixes three ways to write a point and accepts "Primary" as the left button. Its
    // modifiers come from "with", and "hold":"cmd" adds nothing to them.
    runCases({
        {R"({"do":"drag","from":{"id":12},"to":{"id":7}})", Action::Drag{el(12), el(7)}},
        {R"({"do":"drag","id":12,"to":{"id":7}})", Action::Drag{el(12), el(7)}},
        {R"({"do":"drag","from_x":10,"from_y":20,"to_x":30,"to_y":40})", Action::Drag{pt(10, 20), pt(30, 40)}},
        {R"({"do":"drag","x1":"10","y1":20,"x2":30,"y2":40})", Action::Drag{pt(10, 20), pt(30, 40)}},
        {R"({"do":"drag","from_x":1e6,"from_y":20,"to_x":30,"to_y":40})",
         A("drag", "from_x,from_y is off every screen.")},
        {R"({"do":"drag","from":{"id":1},"to_x":30,"to_y":-4e5})", A("drag", "to_x,to_y is off every screen.")},
        {R"({"do":"drag","x":100,"y":100,"to":{"id":7}})", Action::Drag{pt(100, 100), el(7)}},
        {R"({"do":"drag","x":100,"y":200000,"to":{"id":7}})", A("drag", needsEnds)},
        {R"({"do":"drag","from":{"id":12}})", A("drag", needsEnds)},
        {R"({"do":"drag","from":"junk","start":{"id":3},"to":{"id":7}})",
         A("drag", "\"from\": \"junk\"" + kNotID + R"(, or give "x" and "y".)")},
        {R"({"do":"drag","from":{"id":3},"destination":[1,2,3]})",
         A("drag", R"("destination": a coordinate must be [x, y].)")},
        {R"({"do":"drag","start_coordinate":[1,2],"end_coordinate":[3,4]})", Action::Drag{pt(1, 2), pt(3, 4)}},
        {R"({"do":"stroke"})", A("stroke", pointsNeeded)},
        {R"({"do":"stroke","points":"1,2 3,4"})",
         A("stroke", R"("points" must be a list of places, each {"x":300,"y":200} or {"id":3}.)")},
        {R"({"do":"stroke","points":[{"x":1,"y":1}]})",
         A("stroke",
           R"("points" must hold 2 to 32 places; got 1. For a straight move from one place to another use drag.)")},
        {many,
         A("stroke",
           R"("points" must hold 2 to 32 places; got 33. For a straight move from one place to another use drag.)")},
        {R"({"do":"stroke","points":[5,{"x":1,"y":1}]})", A("stroke", bare)},
        {R"({"do":"stroke","points":["12",{"x":1,"y":1}]})", A("stroke", bare)},
        {R"({"do":"stroke","points":[" -3 ",{"x":1,"y":1}]})", A("stroke", bare)},
        {R"({"do":"stroke","points":[[7],{"x":1,"y":1}]})", A("stroke", bare)},
        {R"({"do":"stroke","points":[{"x":1,"y":1},null]})",
         A("stroke", R"(point 2 must be {"x":300,"y":200} or {"id":3}.)")},
        {R"({"do":"stroke","points":[{"x":1,"y":1},{"x":1}]})",
         A("stroke", "point 2: Give both x and y for a coordinate.")},
        {R"({"do":"stroke","points":[{"id":3},{"id":3}]})",
         A("stroke",
           "every point is the same place, so nothing would be drawn; to press there use click, or hold to keep it "
           "pressed.")},
        {R"({"do":"stroke","points":[{"x":1,"y":1},{"x":5,"y":5}],"button":"right"})",
         A("stroke", R"(a stroke is drawn with the left button only; got "right".)")},
        {R"({"do":"stroke","points":[{"x":1,"y":1},[5,5],"e3"],"button":"Primary","hold":"cmd","with":"shift"})",
         Action::Stroke{{pt(1, 1), pt(5, 5), el(3)}, {"shift"}}},
    });
}

// Checks what changes when the parser can see the screen. With an observation, an element named as
// the start of a drag may become an exact grab point, and a note then tells how it was grabbed.
TEST(ActionCodecVerbs, DragNotesAndGrabs) {
    // Handed to the parser by address, so it is kept in a local that outlives each call in the
    // loop.
    const Observation o = look();
    // An empty note means the row makes no claim about notes, and the loop then skips that check.
    // Such rows are decided by the action alone, so want must show whether the start stayed an
    // element or became a point.
    struct NoteCase {
        std::string input;
        Action want;
        std::optional<std::string> note;
    };
    // The first three rows share the drop point (512,510), so only the start decides the result.
    // Plain element 12 becomes (140,203), asking for its left part gives (103,210), and element 30
    // stays an element. The last row goes back to plain element 12 and moves the drop to
    // (1000,700), which leaves the start as the element.
    const std::vector<NoteCase> cases = {
        // A drop where the Date column crosses the Invoice 12 row grabs Save near its top.
        {R"({"do":"drag","from":{"id":12},"to":{"x":512,"y":510}})", Action::Drag{pt(140, 203), pt(512, 510)},
         R"(grabbed [12] "Save" near its top (140,203), so its top lands at the drop point)"},
        // A grab part keeps the place the place reader chose.
        {R"({"do":"drag","from":{"id":12,"at":"left"},"to":{"x":512,"y":510}})",
         Action::Drag{pt(103, 210), pt(512, 510)}, std::nullopt},
        // A slider is not placed by its top.
        {R"({"do":"drag","from":{"id":30},"to":{"x":512,"y":510}})", Action::Drag{el(30), pt(512, 510)}, std::nullopt},
        // An open point is no cell.
        {R"({"do":"drag","from":{"id":12},"to":{"x":1000,"y":700}})", Action::Drag{el(12), pt(1000, 700)},
         std::nullopt},
    };
    for (const auto& c : cases) {
        // Adds the input to any failure reported inside this pass, including those raised within
        // expectResult, which could not otherwise tell which row was running.
        SCOPED_TRACE(c.input);
        auto got = ActionCodec::parseNoted(c.input, std::nullopt, &o);
        // Must come before got[0] is read, since indexing an empty vector is undefined. A failed
        // ASSERT leaves the whole test, so later rows do not run.
        ASSERT_EQ(got.size(), 1u);
        expectResult(got[0].result, c.want);
        if (c.note) {
            // Guards the two dereferences on the next line, for which a plain EXPECT would not be
            // enough because it carries on after failing.
            ASSERT_TRUE(got[0].note);
            // Only the start of the note is compared, so the parser may add more after it. If the
            // real note is shorter than expected, substr returns what there is and the comparison
            // fails cleanly. The full note is printed to show the rest.
            EXPECT_EQ(got[0].note->substr(0, c.note->size()), *c.note) << *got[0].note;
        }
    }
}

// In the type rows, empty text is a valid action but missing text is an error. The key "type" can
// hold the text when "do" named the verb; in {"type":"type"} it has been used up as the verb, so
// the text is missing. Flags accept loose truth values such as "yes" and 1.
TEST(ActionCodecVerbs, TypeKeyHoldAndSetValue) {
    // Expected for "key" and for its alias "press" alike, since messages use the canonical name. A
    // press with a usable id becomes a click instead, but one with a junk id ends here.
    const std::string keysNeeded = R"(needs "keys", e.g. {"do":"key","keys":"cmd+l"} or {"do":"key","keys":"return"}.)";
    // The duration is checked before the target: a hold with "id":"junk" and no time gets this
    // sentence and hears nothing about the id.
    const std::string holdNeedsMs =
        R"(needs "ms", how long to hold (at most 5000), e.g. {"do":"hold","keys":"right","ms":800} or {"do":"hold","id":5,"ms":800}.)";
    // Expected once a time is present but nothing can be held. Half a point counts as nothing
    // here, so "x":100 alone gives this sentence and not the usual one about needing both x and y.
    const std::string holdNeedsKeys =
        R"(needs "keys" to hold a key, or an element id or x,y to press and hold the mouse there, e.g. {"do":"hold","keys":"right","ms":800} or {"do":"hold","id":5,"ms":800}.)";
    // Combinations come out with modifiers in a fixed order, so cmd+shift+4 and ⌘⇧4 both give
    // shift+cmd+4. A lone space or newline is a key, not blank input. Repeats of 0 become 1, but
    // 101 is refused. A hold "duration" of 3 is read as seconds and gives 3000 ms, while 45 is
    // already milliseconds. The range check follows conversion: 0.0001 seconds rounds to 0 ms and
    // is refused. "enter" with ordinary text types it and submits, but with "cmd+s" it is just
    // Return.
    runCases({
        {R"({"do":"type","text":"hello","id":4,"submit":true})", Action::Type{"hello", el(4), false, true}},
        {R"({"do":"type","text":"hello","id":4})", Action::Type{"hello", el(4), false, false}},
        {R"({"do":"type","type":"hello"})", Action::Type{"hello", std::nullopt, false, false}},
        {R"({"type":"type_text","chars":"hi","clear":"yes","send":1})", Action::Type{"hi", std::nullopt, true, true}},
        {R"({"do":"type","text":""})", Action::Type{"", std::nullopt, false, false}},
        {R"({"type":"type"})",
         A("type",
           R"(needs "text". Use {"do":"type","text":"hello"}; add "id" to focus a field first and "submit":true to press Return after.)")},
        {R"({"do":"type","text":"x","id":"Save button"})",
         A("type", "\"Save button\"" + kNotID + R"(, or give "x" and "y".)")},
        {R"({"do":"key","keys":"cmd+c","times":3})", Action::Key{"cmd+c", 3}},
        {R"({"do":"key","keys":"cmd+c","times":0})", Action::Key{"cmd+c", 1}},
        {R"({"do":"key","keys":"cmd+c","times":101})", A("key", "times must be at most 100; got 101.")},
        {R"({"do":"key","keys":"cmd+shift+4"})", Action::Key{"shift+cmd+4", 1}},
        {R"({"do":"key","keys":"⌘⇧4"})", Action::Key{"shift+cmd+4", 1}},
        {R"({"do":"key","keys":"fn+return"})", Action::Key{"return", 1}},
        {R"({"do":"key","keys":["cmd","c"]})", Action::Key{"cmd+c", 1}},
        {R"({"do":"key","keys":" "})", Action::Key{"space", 1}},
        {R"({"do":"key","keys":"\n"})", Action::Key{"return", 1}},
        {R"({"do":"key","keys":[]})", A("key", R"("keys" is empty; use e.g. "cmd+l".)")},
        {R"({"do":"key","keys":[null]})", A("key", R"("keys" is empty; use e.g. "cmd+l".)")},
        {R"({"do":"key","keys":{"key":"x"}})", A("key", R"("keys" must be text like "cmd+l".)")},
        {R"({"do":"key","keys":true})",
         A("key", R"("true" is not a key combo; it looks like text. To enter text use {"do":"type","text":"true"}. )" +
                      kKeysHelp)},
        {R"({"do":"key","keys":"hello world"})",
         A("key",
           R"("hello world" is not a key combo; it looks like text. To enter text use {"do":"type","text":"hello world"}. )" +
               kKeysHelp)},
        {R"({"do":"key","keys":"say \"hi\"\\now"})",
         A("key",
           R"("say "hi"\now" is not a key combo; it looks like text. To enter text use {"do":"type","text":"say \"hi\"\\now"}. )" +
               kKeysHelp)},
        {R"({"do":"key","keys":"ctrl+alt+banana"})", A("key", R"("ctrl+alt+banana" is not a key combo. )" + kKeysHelp)},
        {R"({"do":"key","keys":["cmd","shift","option","control","fn","x"]})",
         A("key", R"("cmd" is not a key combo; it looks like text. To enter text use {"do":"type","text":"cmd"}. )" +
                      kKeysHelp)},
        {R"({"do":"key"})", A("key", keysNeeded)},
        {R"({"do":"tab","keys":"cmd+q"})", Action::Key{"tab", 1}},
        {R"({"do":"enter","text":"hello"})", Action::Type{"hello", std::nullopt, false, true}},
        {R"({"do":"enter","text":"cmd+s"})", Action::Key{"return", 1}},
        {R"({"do":"press","id":7})", click(el(7))},
        {R"({"do":"press"})", A("key", keysNeeded)},
        {R"({"do":"press","id":"junk"})", A("key", keysNeeded)},
        {R"({"do":"press","name":"escape"})", Action::Key{"escape", 1}},
        {R"({"name":"key","keys":"a"})", Action::Key{"a", 1}},
        // hold
        {R"({"do":"hold","keys":"right","ms":800})", Action::HoldKey{"right", 800}},
        {R"({"do":"hold","keys":"right","ms":6000})", A("hold", R"("ms" must be from 1 to 5000; got 6000.)")},
        {R"({"do":"hold","keys":"right","duration":3})", Action::HoldKey{"right", 3000}},
        {R"({"do":"hold","keys":"right","duration":45})", Action::HoldKey{"right", 45}},
        {R"({"do":"hold","keys":"right","secs":0.0001})", A("hold", R"("ms" must be from 1 to 5000; got 0.)")},
        {R"({"do":"hold","keys":"right"})", A("hold", holdNeedsMs)},
        {R"({"do":"hold","id":"junk"})", A("hold", holdNeedsMs)},
        {R"({"do":"hold","keys":["cmd","c"],"ms":500})",
         A("hold", R"(holds one key or combination at a time, e.g. "right" or "shift+a"; got 2.)")},
        {R"({"do":"hold","keys":["cmd+c","cmd+v"],"ms":500})",
         A("hold", R"(holds one key or combination at a time, e.g. "right" or "shift+a"; got 2.)")},
        {R"({"do":"hold","keys":["shift","a"],"ms":500})", Action::HoldKey{"shift+a", 500}},
        {R"({"do":"hold","keys":"a b","ms":500})",
         A("hold", R"(holds one key or combination at a time, e.g. "right" or "shift+a"; got 2.)")},
        {R"({"do":"hold","id":5,"seconds":2})", Action::HoldPress{el(5), 2000}},
        {R"({"do":"hold","x":100,"ms":500})", A("hold", holdNeedsKeys)},
        {R"({"do":"hold","ms":500})", A("hold", holdNeedsKeys)},
        {R"({"do":"hold","id":"e1","x":4,"y":4,"ms":500,"arguments":{"id":"??"}})", Action::HoldPress{el(1), 500}},
        {R"({"do":"hold","id":5,"ms":500,"button":"right"})",
         A("hold",
           R"(hold presses the left button only; got "right". For a right click use click with "button":"right".)")},
        // set_value
        {R"({"do":"set_value","id":12,"value":42})", Action::SetValue{12, "42"}},
        {R"({"do":"set","field":"#3","to":""})", Action::SetValue{3, ""}},
        {R"({"do":"set_value","id":12})",
         A("set_value", R"(needs a "value", e.g. {"do":"set_value","id":12,"value":"42"}.)")},
        {R"({"do":"set_value","value":"x"})",
         A("set_value", R"(needs the element "id" and a "value", e.g. {"do":"set_value","id":12,"value":"42"}.)")},
    });
    // Several combinations give one key action each, in order.
    auto got = ActionCodec::parse(R"({"do":"key","keys":"cmd+a then cmd+c","times":2})");
    // Stops the test before got[0] and got[1] are read if the split gave any other number of
    // actions.
    ASSERT_EQ(got.size(), 2u);
    // The repeat count goes to each combination separately: cmd+a twice and then cmd+c twice, not
    // the pair run two times over.
    expectResult(got[0], Action::Key{"cmd+a", 2});
    expectResult(got[1], Action::Key{"cmd+c", 2});
}

// An alias that already carries a verb beats the "verb" field: "quit" with "verb":"hide" quits,
// and "minimise" with "verb":"close" minimises. A window number under "app" switches window only
// when there is neither a verb nor a name. "quit" with a window still asks for the app name, so it
// does not quietly turn into a switch.
TEST(ActionCodecVerbs, AppsWindowsMenusAndScripts) {
    // Ends both the "needs" and the "must be one of" sentences, so its order matters to each. It
    // lists canonical words only; accepted spellings such as "Dark" for dark_mode are left out.
    const std::string systemVerbs =
        "volume_up, volume_down, mute, unmute, set_volume, brightness_up, brightness_down, play_pause, next_track, "
        "previous_track, lock_screen, sleep_display, screenshot, mission_control, show_desktop, dark_mode, light_mode, "
        "toggle_dark_mode, dnd_on, dnd_off, empty_trash";
    // Canonical names again: "left" is accepted as left_half but is not listed. Adding or
    // reordering a window verb in the codec's messages means changing this string too.
    const std::string windowVerbs = "minimize, zoom, fullscreen, close, center, left_half, right_half, maximize";
    // Window numbers are looser than element ids: 2.6 rounds to 3 and "W3" is read as 3, but 0 is
    // refused. Menu paths split on → or >, are trimmed and lose empty parts, so "> File >> Save >"
    // is File, Save. A volume of 150 is refused, not lowered to 100, and 42.5 keeps its fraction.
    // Shell lists are joined with spaces, with null dropped and 2 and true written as text. An
    // empty "command" gives way to "cmd".
    runCases({
        {R"({"do":"open","target":"Safari"})", Action::Open{"Safari"}},
        {R"({"do":"open","url":"https://example.com/a?b=c"})", Action::Open{"https://example.com/a?b=c"}},
        {R"({"name":"launch","arguments":{"name":"Nope","path":"~/a.txt"}})", Action::Open{"~/a.txt"}},
        {R"({"do":"open"})",
         A("open", R"(needs "target": an app name, a URL or a file path, e.g. {"do":"open","target":"Safari"}.)")},
        {R"({"do":"app","verb":"quit","name":"Safari"})", Action::App{AppVerb::quit, "Safari"}},
        {R"({"do":"app","name":"Safari"})",
         A("app",
           R"(needs "verb" (activate, quit, force_quit, hide, relaunch) and "name", e.g. {"do":"app","verb":"quit","name":"Safari"}.)")},
        {R"({"do":"app","verb":"explode","name":"Safari"})",
         A("app", R"(verb must be one of activate, quit, force_quit, hide, relaunch; got "explode".)")},
        {R"({"do":"app","action":"hide","name":"Safari"})", Action::App{AppVerb::hide, "Safari"}},
        {R"({"action":"app","verb":"relaunch","name":"Mail"})", Action::App{AppVerb::relaunch, "Mail"}},
        {R"({"action":"app","verb":"hide","app":"Safari"})", Action::App{AppVerb::hide, "Safari"}},
        {R"({"do":"app","verb":"kill"})",
         A("app", R"(needs the app "name", e.g. {"do":"app","verb":"force_quit","name":"Safari"}.)")},
        {R"({"do":"app","window":2})", Action::SwitchWindow{2}},
        {R"({"do":"app","window":2,"name":"Safari"})",
         A("app",
           R"(needs "verb" (activate, quit, force_quit, hide, relaunch) and "name", e.g. {"do":"app","verb":"quit","name":"Safari"}.)")},
        {R"({"do":"switch_to","window":"w2"})", Action::SwitchWindow{2}},
        {R"({"name":"switch_to","window":2})", Action::SwitchWindow{2}},
        {R"({"do":"quit","window":2})",
         A("app", R"(needs the app "name", e.g. {"do":"app","verb":"quit","name":"Safari"}.)")},
        {R"({"do":"quit","verb":"hide","name":"Mail"})", Action::App{AppVerb::quit, "Mail"}},
        {R"({"do":"window","verb":"left"})", Action::Window{WindowVerb::leftHalf}},
        // A verb word under "verb" is not read again as the window, app or system verb.
        {R"({"verb":"window","mode":"close"})", Action::Window{WindowVerb::close}},
        {R"({"verb":"app","arguments":{"mode":"hide","name":"Mail"}})", Action::App{AppVerb::hide, "Mail"}},
        {R"({"verb":"system","setting":"mute"})", Action::System{SystemVerb::mute, std::nullopt}},
        {R"({"verb":"window"})", A("window", "needs \"verb\": " + windowVerbs + ".")},
        {R"({"do":"minimise","verb":"close"})", Action::Window{WindowVerb::minimize}},
        {R"({"do":"window"})", A("window", "needs \"verb\": " + windowVerbs + ".")},
        {R"({"do":"window","state":"flip"})", A("window", "verb must be one of " + windowVerbs + "; got \"flip\".")},
        {R"({"do":"switch_window","window":2})", Action::SwitchWindow{2}},
        {R"({"do":"switch_window","id":2.6})", Action::SwitchWindow{3}},
        {R"({"do":"focus_window","number":"W3"})", Action::SwitchWindow{3}},
        {R"({"do":"switch_window"})",
         A("switch_window",
           R"(needs "window": the number from the Windows line, e.g. {"do":"switch_window","window":2} for w2.)")},
        {R"({"do":"switch_window","window":"three"})",
         A("switch_window",
           R"("window" must be a number from the Windows line, e.g. {"do":"switch_window","window":2} for w2.)")},
        {R"({"do":"switch_window","window":0})",
         A("switch_window",
           R"("window" must be a number from the Windows line, e.g. {"do":"switch_window","window":2} for w2.)")},
        {R"({"do":"menu","path":["File"," Save As… ",""]})", Action::Menu{{"File", "Save As…"}, std::nullopt}},
        {R"({"do":"menu","path":"File → Export","app":"Preview"})", Action::Menu{{"File", "Export"}, "Preview"}},
        {R"({"do":"menu","item":"> File >> Save >"})", Action::Menu{{"File", "Save"}, std::nullopt}},
        {R"({"do":"menu","path":[]})",
         A("menu", R"(needs "path", the menu titles in order, e.g. {"do":"menu","path":["File","Save As…"]}.)")},
        {R"({"do":"system","verb":"set_volume","value":150})",
         A("system", R"(set_volume "value" must be from 0 to 100; got 150.)")},
        {R"({"do":"system","verb":"set_volume","value":42.5})", Action::System{SystemVerb::setVolume, 42.5}},
        {R"({"do":"system","verb":"set_volume"})", A("system", R"(set_volume needs "value" from 0 to 100.)")},
        {R"({"do":"system","verb":"volume","level":"30"})", Action::System{SystemVerb::setVolume, 30}},
        {R"({"do":"system","verb":"volume"})", A("system", "verb must be one of " + systemVerbs + "; got \"volume\".")},
        {R"({"do":"system","verb":"mute"})", Action::System{SystemVerb::mute, std::nullopt}},
        {R"({"do":"system","verb":"volume_up","value":5000000})", A("system", R"("value" 5000000 is out of range.)")},
        {R"({"do":"system"})", A("system", "needs \"verb\": " + systemVerbs + ".")},
        {R"({"do":"sys","setting":"Dark"})", Action::System{SystemVerb::darkMode, std::nullopt}},
        {R"({"do":"read"})", Action::Read{std::nullopt}},
        {R"({"do":"get_text","id":9})", Action::Read{el(9)}},
        {R"({"do":"shell","command":["ls","-la"]})", Action::Shell{"ls -la"}},
        {R"({"do":"shell","command":"ls","args":["-la"]})", Action::Shell{"ls -la"}},
        {R"({"do":"shell","cmd":"ls","args":["-la",2,true,null]})", Action::Shell{"ls -la 2 true"}},
        {R"({"do":"shell","args":["echo","hi"]})", Action::Shell{"echo hi"}},
        {R"({"do":"shell","command":""})",
         A("shell", R"(needs "command", e.g. {"do":"shell","command":"ls ~/Downloads"}.)")},
        {R"({"do":"shell","command":"","cmd":"pwd"})", Action::Shell{"pwd"}},
        {R"({"action":"command","command":"date"})", Action::Shell{"date"}},
        {R"({"do":"applescript","source":"beep"})", Action::AppleScript{"beep"}},
        {R"({"do":"osascript"})",
         A("applescript",
           R"(needs "source", e.g. {"do":"applescript","source":"tell application \"Music\" to play"}.)")},
    });
}

// Waits are brought into range where holds are refused: -5 becomes 0 and 1e300 becomes
// 1,000,000,000 ms. With no time given the wait is 1000 ms. "duration" follows the same reading as
// for holds, so 5 is seconds and 45 is milliseconds. Text for "write" keeps its leading and
// trailing newlines, and only text that is all whitespace is refused.
TEST(ActionCodecVerbs, WaitTalkMemoryMediaAndRules) {
    // Expected for straight and curly quotes, backticks, a zero-width space and a trailing
    // newline. The trailing newline is an error here and is not trimmed away, although spaces
    // around a request are.
    const std::string plainWords =
        "the request must be the person's plain words: no quote marks or control characters.";
    // Covers two faults, more than 120 characters and more than one line. That is why the short
    // "hit\nsend" gets this sentence and not the one about plain words.
    const std::string tooLong =
        "the request is too long: shorten it to the person's own words, one line of at most 120 characters.";
    // Longer than the 1200 characters a summary may keep. The expected result is 1199 of them plus
    // the ellipsis, so the ellipsis counts towards the limit.
    const std::string longSummary(1300, 's');
    // A capture rectangle must use left, top, width and height; x,y,w,h is refused even when
    // complete, and a lone point is not an area. An id beats the "area" word. Record seconds round
    // to whole numbers, so 59.6 gives 60, but 0.4 is refused and shown unrounded. For rules, an
    // empty request is valid and removes the rule, while a missing one is an error. A bad "when"
    // is clipped harder than a verb word: 32 characters become 29 and an ellipsis.
    runCases({
        {R"({"do":"wait"})", Action::Wait{1000}},
        {R"({"do":"wait","seconds":2})", Action::Wait{2000}},
        {R"({"do":"sleep","ms":250})", Action::Wait{250}},
        {R"({"do":"wait","duration":5})", Action::Wait{5000}},
        {R"({"do":"wait","duration":45})", Action::Wait{45}},
        {R"({"do":"wait","ms":-5})", Action::Wait{0}},
        {R"({"do":"wait","ms":1e300})", Action::Wait{1'000'000'000}},
        {R"({"do":"say"})", A("say", R"(needs "text", e.g. {"do":"say","text":"Opening your inbox."}.)")},
        {R"({"do":"say","message":"On it."})", Action::Say{"On it."}},
        {R"({"do":"ask"})", A("ask", R"(needs "question", e.g. {"do":"ask","question":"Which Tobin?"}.)")},
        {R"({"do":"ask_user","prompt":"Which?"})", Action::Ask{"Which?"}},
        {R"({"do":"remember"})",
         A("remember", R"(needs "note", e.g. {"do":"remember","note":"Felix's manager is Wren."}.)")},
        {R"({"do":"note","fact":"Wren"})", Action::Remember{"Wren"}},
        {R"({"do":"done"})", Action::Done{"", ReplyNext::done}},
        {R"({"do":"done","summary":"  Sent.  \n","next":"more"})", Action::Done{"Sent.", ReplyNext::more}},
        {R"({"do":"finish","answer":"42","next":"not for me"})", Action::Done{"42", ReplyNext::notForMe}},
        {ToviPlatform::Json{{"do", "done"}, {"summary", longSummary}}.dump(),
         Action::Done{std::string(1199, 's') + "…"}},
        {R"({"do":"write","text":"   \n"})",
         A("write", R"(needs "text": the whole new text of the document this task just read.)")},
        {R"({"do":"write","text":"\nDear team,\n"})", Action::Write{"\nDear team,\n"}},
        {R"({"do":"capture"})", Action::Capture{CaptureArea::window()}},
        {R"({"do":"capture","area":"Full Screen"})", Action::Capture{CaptureArea::screen()}},
        {R"({"do":"snip","what":"app"})", Action::Capture{CaptureArea::window()}},
        {R"({"do":"capture","left":10,"top":10,"width":100,"height":50})",
         Action::Capture{CaptureArea::rect(Rect{10, 10, 100, 50})}},
        {R"({"do":"capture","x":10,"y":10,"w":100,"h":50})",
         A("capture", "a rectangle is left, top, width and height (its top left corner and its size), not x,y,w,h.")},
        {R"({"do":"capture","width":100,"height":50})",
         A("capture", "a rectangle needs left, top (its top left corner in screenshot pixels), width and height.")},
        {R"({"do":"capture","left":10,"top":10,"width":0,"height":50})",
         A("capture",
           "left, top, width, height (10,10,0,50) is not a rectangle on the screen; width and height must be "
           "positive.")},
        {R"({"do":"capture","id":7})", Action::Capture{CaptureArea::element(7)}},
        {R"({"do":"capture","area":"selection","id":7})", Action::Capture{CaptureArea::element(7)}},
        {R"({"do":"capture","id":"640,400"})",
         A("capture", "a point is not an area: give an element id, or left, top, width and height for a rectangle.")},
        {R"({"do":"capture","ref":"x"})", A("capture", "\"x\"" + kNotID + R"(, or give "x" and "y".)")},
        {R"({"do":"capture","x":5,"y":5})", A("capture",
                                              "a point is not an area: give left, top, width and height (the top left "
                                              "corner and the size), or an element id.")},
        {R"({"do":"record","seconds":3})", Action::Record{3, CaptureArea::window()}},
        {R"({"do":"record","seconds":59.6,"area":"screen"})", Action::Record{60, CaptureArea::screen()}},
        {R"({"do":"record","seconds":90})", A("record", "seconds must be from 1 to 60; got 90.")},
        {R"({"do":"record","seconds":0.4})", A("record", "seconds must be from 1 to 60; got 0.4.")},
        {R"({"do":"record"})",
         A("record",
           R"(needs "seconds" (1 to 60), e.g. {"do":"record","seconds":3}; add "id" or left, top, width and height for part of the screen.)")},
        {R"({"do":"record","seconds":3,"x":1,"y":1})", A("record",
                                                         "a point is not an area: give left, top, width and height "
                                                         "(the top left corner and the size), or an element id.")},
        {R"({"do":"rule","when":"bark","request":"x"})",
         A("rule", R"("when" must be snap, clap, whistle or knock; got "bark".)")},
        {R"({"do":"rule","when":"a \"very\" long sound word here ok","request":"x"})",
         A("rule", R"("when" must be snap, clap, whistle or knock; got "a 'very' long sound word here…".)")},
        {R"({"do":"rule","when":"snap","request":""})", Action::Rule{SoundTrigger::snap, ""}},
        {R"({"do":"rule","when":"Knocking","then":"  lock the screen "})",
         Action::Rule{SoundTrigger::knock, "lock the screen"}},
        {R"({"do":"rule"})",
         A("rule",
           R"(needs "when" (snap, clap, whistle or knock) and "request", e.g. {"do":"rule","when":"snap","request":"hit send"}.)")},
        {R"({"do":"rule","when":"snap"})",
         A("rule", R"(needs "request": what to do each time, in the person's words ("" removes the rule).)")},
        {R"({"do":"rule","when":"snap","request":"say \"hi\""})", A("rule", plainWords)},
        {R"({"do":"rule","when":"snap","request":"say “hi”"})", A("rule", plainWords)},
        {R"({"do":"rule","when":"snap","request":"run `ls`"})", A("rule", plainWords)},
        {"{\"do\":\"rule\",\"when\":\"snap\",\"request\":\"hit\\u200bsend\"}", A("rule", plainWords)},
        {R"({"do":"rule","when":"snap","request":"hit send\n"})", A("rule", plainWords)},
        {R"({"do":"rule","when":"snap","request":"hit\nsend"})", A("rule", tooLong)},
        {ToviPlatform::Json{{"do", "rule"}, {"when", "snap"}, {"request", std::string(120, 'r')}}.dump(),
         Action::Rule{SoundTrigger::snap, std::string(120, 'r')}},
        {ToviPlatform::Json{{"do", "rule"}, {"when", "snap"}, {"request", std::string(121, 'r')}}.dump(),
         A("rule", tooLong)},
        // Characters, not bytes, are counted.
        {ToviPlatform::Json{{"do", "rule"}, {"when", "snap"}, {"request", repeat("é", 120)}}.dump(),
         Action::Rule{SoundTrigger::snap, repeat("é", 120)}},
    });
}

// Checks the alias table itself, one or more words per canonical verb, separately from any payload
// parsing.
TEST(ActionCodecVerbs, AliasTableNamesAndWeight) {
    // A fixed count makes any added or dropped alias fail here, so a change to the table has to be
    // deliberate. Update it together with the table, and add a row below if the new word has its
    // own weight.
    EXPECT_EQ(ActionCodec::verbs().size(), 212u);
    using ActionCodec::Canon;
    // name is the canonical verb that messages print. consequential is tied to the word and not to
    // that name, which is why both are stated for each row.
    struct Case {
        const char* word;
        std::string name;
        bool consequential;
    };
    // Pairs of rows show that one canonical verb can carry two weights. Under "key", submit is
    // consequential and press is not; under "app", kill and quit_app are, while switch, hide_app
    // and restart_app are not. Judging weight from the canonical name alone would break these
    // rows.
    for (const auto& c : std::vector<Case>{
             {"tap", "click", false},
             {"point", "hover", false},
             {"typewrite", "type", false},
             {"send_keys", "key", false},
             {"press", "key", false},
             {"submit", "key", true},
             {"tab", "key", false},
             {"esc", "key", false},
             {"wheel", "scroll", false},
             {"drag_to", "drag", false},
             {"lasso", "stroke", false},
             {"long_press", "hold", false},
             {"set", "set_value", false},
             {"menubar", "menu", false},
             {"visit", "open", true},
             {"app", "app", true},
             {"kill", "app", true},
             {"quit_app", "app", true},
             {"switch", "app", false},
             {"hide_app", "app", false},
             {"restart_app", "app", false},
             {"window", "window", false},
             {"bring_window", "switch_window", false},
             {"sys", "system", false},
             {"extract", "read", false},
             {"zsh", "shell", true},
             {"osascript", "applescript", true},
             {"delay", "wait", false},
             {"take_screenshot", "wait", false},
             {"announce", "say", false},
             {"clarify", "ask", false},
             {"memorise", "remember", false},
             {"respond", "done", true},
             {"watch_screen", "watch", false},
             {"use_camera", "camera", true},
             {"snip", "capture", true},
             {"record_video", "record", true},
             {"when_sound", "rule", true},
             {"replace_document", "write", true},
         }) {
        // The looked-up entry is kept and passed on whole, because it holds what the alias adds
        // beyond its name. Going back through the canonical name would lose the weight of the
        // word.
        const auto verb = ActionCodec::verbFor(c.word);
        // Needed before the dereferences below: a word missing from the table gives an empty
        // result. The word is printed since the rows share this line.
        ASSERT_TRUE(verb) << c.word;
        EXPECT_EQ(ActionCodec::verbName(*verb), c.name) << c.word;
        EXPECT_EQ(ActionCodec::isConsequential(*verb), c.consequential) << c.word;
    }
    // A near miss must not be matched to the closest verb. The unknown-value message for "klick"
    // in the first test depends on this lookup coming back empty.
    EXPECT_FALSE(ActionCodec::verbFor("klick"));
}
