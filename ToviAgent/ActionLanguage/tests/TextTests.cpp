// Actions written back as text: the brief form, the full form with and
// without redaction, and the failure sentence for the person.
#include "ToviAgent/ActionLanguage/tests/ActionCodecTests.h"
#include "ToviCore/Actions/WindowDrop.h"

using namespace ToviAgent;
using namespace ToviAgent::CodecTest;
using ToviCore::AppVerb;
using ToviCore::CaptureArea;
using ToviCore::EachSpec;
using ToviCore::MouseButton;
using ToviCore::SoundTrigger;
using ToviCore::SystemVerb;
using ToviCore::WindowVerb;

namespace {

Target el(std::int64_t id) { return Target::element(id); }
Target pt(double x, double y) { return Target::point(x, y); }

struct Golden {
    Action action;
    std::string brief;
    std::string full;
    std::string redacted;  // empty: the same as `full`
};

// Writes each action three ways with the same look, which may be null. `brief` takes no redaction
// flag, so whatever it hides is hidden by its own rules, as the tests for secure fields show.
void expectGoldens(const std::vector<Golden>& cases, const Observation* o) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.brief);
        EXPECT_EQ(ActionCodec::brief(c.action, o), c.brief);
        EXPECT_EQ(ActionCodec::describe(c.action, o, false), c.full);
        EXPECT_EQ(ActionCodec::describe(c.action, o, true), c.redacted.empty() ? c.full : c.redacted);
    }
}

// A closed shape of 33 points: a 10 × 10 square traced 8 times, then back to the start.
std::vector<Target> closedSquare(std::size_t corners) {
    const std::vector<Target> square{pt(0, 0), pt(10, 0), pt(10, 10), pt(0, 10)};
    std::vector<Target> out;
    // `corners` leaves out the closing point: 32 gives 33 points, which are taken as a shape, and
    // 31 gives 32, one too few. With 31 the walk breaks off at (10,10), but the copy of the start
    // still closes it.
    for (std::size_t i = 0; i < corners; ++i) out.push_back(square[i % 4]);
    out.push_back(pt(0, 0));
    return out;
}

}  // namespace

// The full form drops some details the brief one keeps, such as the ×3 of a right click or the
// `(replace)` of typed text, and adds others, such as the app a menu belongs to. A closed shape
// with a modifier is written by its ends in brief but still as a shape in full. Redaction leaves
// the kind of action readable: a web address keeps its scheme and host, a path its last part, a
// window its app and a typed text its length.
TEST(ActionCodecText, EveryActionWithALook) {
    // The look decides how an id is written. 12 has a label and becomes Save, 31 is named by its
    // kind, and 99 stays a bare number. Windows go the same way: w2 gets its app and title, w9
    // does not.
    const Observation o = look();
    // Coordinates are rounded, 340.4,209.5 to 340,210. Double quotes inside a text become single
    // ones and line breaks become spaces, so the result stays on one line and its outer quotes
    // stay clear. Sixty letters are cut to 49 and an ellipsis in brief, to 39 in full. Lengths
    // count the text as given, so `line`, a line break and `"two"` make 10. They count characters
    // and not bytes: `abc`, a line break and `déf` make 7, though `é` takes two bytes in UTF-8.
    expectGoldens(
        {
            {Action::Click{el(12)}, R"(click [12] "Save")", "Click Save", ""},
            {Action::Click{el(99)}, "click [99]", "Click element 99", ""},
            {Action::Click{el(31)}, "click [31]", "Click image 31", ""},
            {Action::Click{pt(340.4, 209.5), MouseButton::right, 3, {"cmd"}}, "click 340,210 right ×3 +cmd",
             "⌘-Right-click at 340,210", ""},
            {Action::Click{el(12), MouseButton::left, 2}, R"(click [12] "Save" ×2)", "Double-click Save", ""},
            {Action::Click{el(12), MouseButton::left, 3, {"cmd", "shift"}}, R"(click [12] "Save" ×3 +cmd+shift)",
             "⌘⇧-Triple-click Save", ""},
            {Action::Click{el(12), MouseButton::middle, 1, {"fn"}}, R"(click [12] "Save" middle +fn)",
             "fn -Middle-click Save", ""},
            {Action::Click{Target::named("Send \"now\"")}, R"(click "Send 'now'")", "Click Send 'now'", ""},
            {Action::Hover{el(7)}, R"(hover [7] "Inbox")", "Point at Inbox", ""},
            {Action::Type{"hello", el(12), true, true}, R"(type "hello" into [12] "Save" (replace) + return)",
             R"(Type "hello" into Save and press Return)", "Type 5 chars into Save and press Return"},
            {Action::Type{"line\n\"two\""}, R"(type "line 'two'")", R"(Type "line 'two'")", "Type 10 chars"},
            {Action::Type{std::string(60, 'a')}, "type \"" + std::string(49, 'a') + "…\"",
             "Type \"" + std::string(39, 'a') + "…\"", "Type 60 chars"},
            {Action::Key{"cmd+s", 1}, "key cmd+s", "Press ⌘S", ""},
            {Action::Key{"cmd+s", 2}, "key cmd+s ×2", "Press ⌘S ×2", ""},
            {Action::Key{"shift+cmd+4", 1}, "key shift+cmd+4", "Press ⇧⌘4", ""},
            {Action::Key{"ctrl+alt+del", 1}, "key ctrl+alt+del", "Press ⌃⌥Forward Delete", ""},
            {Action::Key{"fn+f5", 1}, "key fn+f5", "Press fn F5", ""},
            {Action::Key{"page up", 1}, "key page up", "Press page up", ""},
            {Action::Scroll{el(7), 0, -3}, R"(scroll dy=-3 at [7] "Inbox")", "Scroll up 3 in Inbox", ""},
            {Action::Scroll{std::nullopt, 0, 4}, "scroll dy=4", "Scroll down 4", ""},
            {Action::Scroll{std::nullopt, 0, 0}, "scroll dy=0", "Scroll left 0", ""},
            {Action::Scroll{pt(5, 6), 4, 0}, "scroll dy=0 dx=4 at 5,6", "Scroll right 4 in 5,6", ""},
            // The most negative amounts are written without overflowing.
            {Action::Scroll{std::nullopt, 0, INT64_MIN}, "scroll dy=-9223372036854775808",
             "Scroll up 9223372036854775808", ""},
            {Action::Scroll{std::nullopt, INT64_MIN, 0}, "scroll dy=0 dx=-9223372036854775808",
             "Scroll left 9223372036854775808", ""},
            {Action::Drag{el(12), el(7)}, R"(drag [12] "Save" → [7] "Inbox")", "Drag Save to Inbox", ""},
            {Action::Drag{pt(1, 2), pt(3, 4)}, "drag 1,2 → 3,4", "Drag 1,2 to 3,4", ""},
            {Action::Stroke{}, "stroke", "Draw a stroke", ""},
            {Action::Stroke{{pt(1, 1), pt(5, 5)}, {}}, "stroke 2 points from 1,1 to 5,5",
             "Draw a stroke from 1,1 to 5,5", ""},
            {Action::Stroke{{pt(1, 1), el(7)}, {"shift"}}, R"(stroke 2 points from 1,1 to [7] "Inbox" +shift)",
             "Draw a stroke from 1,1 to Inbox", ""},
            {Action::Stroke{closedSquare(32), {}}, "stroke a shape of 33 points around 5,5", "Draw a shape around 5,5",
             ""},
            {Action::Stroke{closedSquare(32), {"cmd"}}, "stroke 33 points from 0,0 to 0,0 +cmd",
             "Draw a shape around 5,5", ""},
            {Action::Stroke{closedSquare(31), {}}, "stroke 32 points from 0,0 to 0,0", "Draw a stroke from 0,0 to 0,0",
             ""},
            {Action::HoldKey{"right", 800}, "hold right 800 ms", "Hold down → for 800 ms", ""},
            {Action::HoldKey{"shift+a", 1500}, "hold shift+a 1500 ms", "Hold down ⇧A for 1.5 s", ""},
            {Action::HoldPress{el(12), 2000}, R"(hold [12] "Save" 2000 ms)", "Hold down the mouse on Save for 2.0 s",
             ""},
            {Action::HoldPress{pt(10, 20), 400}, "hold 10,20 400 ms", "Hold down the mouse at 10,20 for 400 ms", ""},
            {Action::SetValue{30, "42"}, R"(set_value [30] "Volume" = "42")", R"(Set Volume to "42")",
             "Set Volume (2 chars)"},
            {Action::Menu{{"File", "Save As…"}, "Preview"}, "menu File > Save As…", "Choose File > Save As… in Preview",
             ""},
            {Action::Menu{{"View"}, std::nullopt}, "menu View", "Choose View", ""},
            {Action::Open{"https://example.com/inbox?id=7"}, "open https://example.com/inbox?id=7",
             "Open https://example.com/inbox?id=7", "Open https://example.com/…"},
            {Action::Open{"https://example.com"}, "open https://example.com", "Open https://example.com",
             "Open https://example.com"},
            {Action::Open{" /Users/wren/Documents/report.pdf"}, "open  /Users/wren/Documents/report.pdf",
             "Open  /Users/wren/Documents/report.pdf", "Open …/report.pdf"},
            {Action::Open{"~/notes.txt"}, "open ~/notes.txt", "Open ~/notes.txt", "Open …/notes.txt"},
            {Action::Open{"inbox?id=7"}, "open inbox?id=7", "Open inbox?id=7", "Open a link (10 chars)"},
            {Action::Open{"Safari"}, "open Safari", "Open Safari", ""},
            {Action::App{AppVerb::forceQuit, "Safari"}, "app force_quit Safari", "Force quit Safari", ""},
            {Action::App{AppVerb::activate, "Mail"}, "app activate Mail", "Switch to Mail", ""},
            {Action::App{AppVerb::relaunch, "Mail"}, "app relaunch Mail", "Relaunch Mail", ""},
            {Action::Window{WindowVerb::leftHalf}, "window left_half", "Move window to left half", ""},
            {Action::Window{WindowVerb::fullscreen}, "window fullscreen", "Toggle full screen", ""},
            {Action::SwitchWindow{2}, R"(switch_window w2 Finder "Downloads")", "Switch to Finder “Downloads”",
             "Switch to Finder"},
            {Action::SwitchWindow{9}, "switch_window w9", "Switch to window w9", ""},
            {Action::System{SystemVerb::setVolume, 30}, "system set_volume 30", "Set volume 30", ""},
            {Action::System{SystemVerb::setVolume, 42.5}, "system set_volume 42.5", "Set volume 42.5", ""},
            {Action::System{SystemVerb::doNotDisturbOn, std::nullopt}, "system dnd_on", "Turn on Do Not Disturb", ""},
            {Action::System{SystemVerb::lockScreen, std::nullopt}, "system lock_screen", "Lock screen", ""},
            {Action::Read{std::nullopt}, "read window", "Read window", ""},
            {Action::Read{el(12)}, R"(read [12] "Save")", "Read Save", ""},
            {Action::Shell{"ls -la"}, "shell ls -la", "Run ls -la", "Run shell command (6 chars)"},
            {Action::AppleScript{"beep"}, "applescript", "Run AppleScript", "Run AppleScript (4 chars)"},
            {Action::Wait{0}, "look", "Look again", ""},
            {Action::Wait{250}, "wait 250 ms", "Wait 250 ms", ""},
            {Action::Wait{1500}, "wait 1500 ms", "Wait 1.5 s", ""},
            {Action::Say{"He said \"hi\"\nbye"}, R"(say "He said 'hi' bye")", R"(Say "He said 'hi' bye")",
             "Say (16 chars)"},
            {Action::Ask{"Which Tobin?"}, R"(ask "Which Tobin?")", R"(Ask "Which Tobin?")", "Ask (12 chars)"},
            {Action::Remember{"Wren"}, R"(remember "Wren")", R"(Remember "Wren")", "Remember (4 chars)"},
            {Action::Capture{CaptureArea::screen()}, "capture screen", "Capture the whole screen", ""},
            {Action::Capture{CaptureArea::window()}, "capture window", "Capture the front window", ""},
            {Action::Capture{CaptureArea::element(12)}, R"(capture [12] "Save")", "Capture Save", ""},
            {Action::Capture{CaptureArea::rect(Rect{100, 200, 300.4, 400})}, "capture 100,200 300×400",
             "Capture 100,200 300×400", ""},
            {Action::Record{5, CaptureArea::window()}, "record 5 s window", "Record the front window for 5 s", ""},
            {Action::Rule{SoundTrigger::snap, "hit send"}, R"(rule snap → "hit send")",
             "Set a rule for when you snap your fingers: “hit send”", "Set a rule for when you snap your fingers"},
            {Action::Rule{SoundTrigger::clap, ""}, "rule clap removed", "Remove the rule for when you clap", ""},
            {Action::Write{"abc\ndéf"}, "write 7 chars", "Write the document (7 characters)", ""},
            {Action::Done{"Sent it"}, "done", R"(Done: "Sent it")", "Done"},
            {Action::Done{""}, "done", "Done", ""},
            {Action::Camera{}, "camera", "Look through the camera", ""},
            {Action::Watch{4, std::nullopt, std::nullopt}, "watch 4 s", "Watch for 4 s", ""},
            {Action::Watch{2.5, "the bar", 6}, "watch 2.5 s “the bar”", "Watch the bar for 2.5 s", "Watch for 2.5 s"},
            {EachSpec(EachSpec::Act::click(MouseButton::left, 1), "the red disc", 5, 15, false, std::nullopt),
             "click each “the red disc” (up to 5 in 15 s)", "Click the red disc each time it shows (up to 5)",
             "Click each time it shows (12 chars, up to 5)"},
            {EachSpec(EachSpec::Act::key("space"), "the bar is green", 3, 20, false, std::nullopt),
             "key space when “the bar is green” (up to 3 in 20 s)", "Press Space each time the bar is green (up to 3)",
             "Press Space each time (16 chars, up to 3)"},
        },
        &o);
}

TEST(ActionCodecText, DragOntoAnotherWindowNamesIt) {
    const Observation o = look();
    // The drag below carries this point and no window number, so `describe` can know it for a
    // window drop by its coordinates alone. Computing it from the same look keeps the two in step.
    const Point drop = std::get<Point>(ToviCore::WindowDrop::point(2, o));
    const Action drag = Action::Drag{el(12), Target::point(drop)};
    EXPECT_EQ(ActionCodec::describe(drag, &o), "Drag Save to the Finder window");
    // Forty pixels to the right it is no longer the drop point, so plain coordinates come back.
    // With the drop at about 952,405 this reads 992,405; `clampInt` brings the expected numbers to
    // the whole pixels the text uses.
    EXPECT_EQ(ActionCodec::describe(Action::Drag{el(12), pt(drop.x + 40, drop.y)}, &o),
              "Drag Save to " + std::to_string(ActionCodec::clampInt(drop.x + 40)) + "," +
                  std::to_string(ActionCodec::clampInt(drop.y)));
    // With no look there are no windows to compare with and no label for 12. `rfind` from position
    // 0 asks whether the text starts this way, which leaves the coordinates open.
    EXPECT_EQ(ActionCodec::describe(drag, nullptr).rfind("Drag element 12 to ", 0), 0u);
}

TEST(ActionCodecText, SecureFieldsNeverShowTheirText) {
    Observation o = look();
    const std::string secret = "hunter2";
    // Typed into the listed password field, at a point inside it, into
    // named words, and where the focus is when the focus is that field.
    const std::vector<Golden> cases = {
        {Action::Type{secret, el(5)}, R"(type 7 chars into [5] "Password")", "Type 7 chars into Password", ""},
        {Action::Type{secret, pt(310, 400)}, "type 7 chars into 310,400", "Type 7 chars into 310,400", ""},
        {Action::Type{secret, Target::named("Password")}, R"(type 7 chars into "Password")",
         "Type 7 chars into Password", ""},
        {Action::SetValue{5, secret}, R"(set_value [5] "Password" = 7 chars)", "Set Password (7 chars)", ""},
    };
    // The empty last column carries weight here: the full form must equal the redacted one, so
    // asking for no redaction still does not bring out the text. For 310,400 the text is hidden
    // because the point lies in the field, though the target itself is still written as numbers.
    expectGoldens(cases, &o);
    o.focusedElementID = 5;
    // With no target the text goes where the focus is, so the focused id decides, and field 5
    // hides the text in the brief and full forms as well.
    expectGoldens({{Action::Type{secret}, "type 7 chars", "Type 7 chars", ""}}, &o);
    o.focusedElementID = 12;
    // The counter-check: with the focus on 12 the text shows again, so the case before does not
    // pass merely because a target is missing.
    expectGoldens({{Action::Type{"hi"}, R"(type "hi")", R"(Type "hi")", "Type 2 chars"}}, &o);
    for (const auto& a : {Action(Action::Type{secret, el(5)}), Action(Action::SetValue{5, secret})}) {
        // Searches the whole sentence for the text and does not compare the wording, which is left
        // to the `PersonFailure` test.
        EXPECT_EQ(ActionCodec::personFailure(a, &o).find(secret), std::string::npos);
    }
}

TEST(ActionCodecText, WithoutALook) {
    // Without a look no id can be tied to a label or a secure field, and no point to a frame. The
    // typing at 310,400 that was hidden above is therefore written out here, and the redaction
    // flag is what turns it into a count. Elements and windows fall back to their numbers.
    expectGoldens(
        {
            {Action::Click{el(12)}, "click [12]", "Click element 12", ""},
            {Action::Type{"hunter2", pt(310, 400)}, R"(type "hunter2" into 310,400)", R"(Type "hunter2" into 310,400)",
             "Type 7 chars into 310,400"},
            {Action::SetValue{5, "x"}, R"(set_value [5] = "x")", R"(Set element 5 to "x")", "Set element 5 (1 chars)"},
            {Action::SwitchWindow{2}, "switch_window w2", "Switch to window w2", ""},
            {Action::Capture{CaptureArea::element(3)}, "capture [3]", "Capture element 3", ""},
        },
        nullptr);
}

TEST(ActionCodecText, PersonFailure) {
    const Observation o = look();
    struct Case {
        Action action;
        std::string want;
    };
    for (const auto& c : std::vector<Case>{
             {Action::Click{el(12), MouseButton::left, 2}, "I could not double-click Save."},
             {Action::App{AppVerb::activate, "OK"}, "I could not switch to OK."},
             {Action::Shell{"rm -rf ~/x"}, "I could not run shell command (10 chars)."},
             {Action::Key{"cmd+s", 1}, "I could not press ⌘S."},
             {Action::Say{"private words"}, "I could not say (13 chars)."},
         }) {
        EXPECT_EQ(ActionCodec::personFailure(c.action, &o), c.want);
    }
}

TEST(ActionCodecText, SmallWriters) {
    EXPECT_EQ(ActionCodec::prettyCombo("enter"), "Return");
    // `=` has no name or symbol to be swapped for, so it passes through unchanged after the sign
    // for cmd.
    EXPECT_EQ(ActionCodec::prettyCombo("cmd+="), "⌘=");
    EXPECT_EQ(ActionCodec::holdTime(999), "999 ms");
    // Seconds begin at exactly 1000 ms and are written with one decimal, even a zero.
    EXPECT_EQ(ActionCodec::holdTime(1000), "1.0 s");
    // User, password and port are dropped along with the path; the scheme and host stay.
    EXPECT_EQ(ActionCodec::redactTarget("https://user:pw@example.com:8443/x"), "https://example.com/…");
    // A file address is treated like a path: its last part stays, with the space intact.
    EXPECT_EQ(ActionCodec::redactTarget("file:///tmp/a b.txt"), "…/a b.txt");
    EXPECT_EQ(ActionCodec::redactTarget("x://"), "a link (4 chars)");
    // A long plain name is cut but not hidden: 59 letters and the ellipsis make 60.
    EXPECT_EQ(ActionCodec::redactTarget(std::string(70, 'n')), std::string(59, 'n') + "…");
    // Closed, but 32 points are one too few for a shape.
    EXPECT_FALSE(ActionCodec::shapeCentre(closedSquare(31)));
    EXPECT_FALSE(ActionCodec::shapeCentre({}));
    auto open = closedSquare(32);
    // There are 33 points, but the last is (0,1) and the first (0,0), so the outline does not
    // close.
    open.back() = pt(0, 1);
    EXPECT_FALSE(ActionCodec::shapeCentre(open));
    auto mixed = closedSquare(32);
    // `shapeCentre` gets no look, so the place of element 4 cannot be known and no centre can be
    // worked out.
    mixed[3] = el(4);
    EXPECT_FALSE(ActionCodec::shapeCentre(mixed));
}
