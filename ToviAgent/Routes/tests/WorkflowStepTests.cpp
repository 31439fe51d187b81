/*
 * Exercises one workflow step through its whole life: taken from an action or from the pointer,
 * checked, described, turned back into an action and stored as JSON. Most tests start from the
 * Mail look built below, change one thing in it or in the step, and expect std::nullopt as the
 * refusal. A captured step keeps the role and label of a control, and resolving it against a later
 * look finds the element id that is current there. Table rows carry a short text that is streamed
 * on failure, since one expectation in a loop serves them all.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Routes/WorkflowStep.h"
#include "ToviTesting/Looks.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviCore::AppInfo;
using ToviCore::MouseButton;
using ToviCore::Observation;
using ToviCore::SystemVerb;
using ToviCore::Target;
using ToviTesting::element;
using ToviTesting::look;
using ToviTesting::window;
using Step = WorkflowStep;

// Pid 42 is also the pid of the front window in mailLook; pointing refuses when the two differ.
const AppInfo mail{"Mail", "com.apple.mail", 42};
const AppInfo safari{"Safari", "com.apple.Safari", 43};

// Elements 1 and 2 are the usable controls; the rest each break one condition. 3 and 4 share role
// and label, 5 has a value equal to its label, 6 is marked seen and 7 is disabled. Order matters
// as well as id: a later test changes the Subject field through elements[1], so a new element
// belongs at the end.
Observation mailLook() {
    return look({.app = mail,
                 .windowTitle = "Inbox",
                 .elements = {element({.id = 1, .role = "button", .label = "Send", .frame = {10, 10, 40, 20}}),
                              element({.id = 2, .role = "textfield", .label = "Subject", .frame = {10, 40, 200, 20}}),
                              element({.id = 3, .role = "button", .label = "Reply", .frame = {60, 10, 40, 20}}),
                              element({.id = 4, .role = "button", .label = "Reply", .frame = {110, 10, 40, 20}}),
                              element({.id = 5, .role = "textfield", .label = "To", .value = "To"}),
                              element({.id = 6, .role = "button", .label = "Seen", .seen = true}),
                              element({.id = 7, .role = "button", .label = "Off", .enabled = false})},
                 .windows = {window({.number = 1, .app = "Mail", .title = "Inbox", .pid = 42, .front = true})}});
}

// Fills in the app and bundle that capturing takes from the look, so whole steps can be compared
// with ==.
Step mailStep(Step::Operation operation) {
    return Step{.operation = std::move(operation), .app = "Mail", .bundle = "com.apple.mail"};
}

Action clickOn(std::int64_t id) { return Action(Action::Click{Target::element(id)}); }

TEST(WorkflowStep, ActionsThatAreNotOnePlainReplayableStepCaptureNothing) {
    const Observation o = mailLook();
    struct Case {
        const char* why;
        Action action;
    };
    // The first rows are refused for the form of the action itself. The rows on elements 3, 5, 6,
    // 7 and 99 use an ordinary click or typing, so there the state of the element in the look
    // decides. The menu row names Notes while Mail is in front.
    const std::vector<Case> cases = {
        {"right button", Action(Action::Click{.target = Target::element(1), .button = MouseButton::right})},
        {"modifiers", Action(Action::Click{.target = Target::element(1), .modifiers = {"cmd"}})},
        {"a point", Action(Action::Click{Target::point(20, 20)})},
        {"words", Action(Action::Click{Target::named("Send")})},
        {"typed and submitted", Action(Action::Type{.text = "hi", .into = Target::element(2), .submit = true})},
        {"a key", Action(Action::Key{"cmd+s"})},
        {"a scroll", Action(Action::Scroll{.dy = 3})},
        {"a shell command", Action(Action::Shell{"ls"})},
        {"an app verb", Action(Action::App{.name = "Mail"})},
        {"an element shown twice", clickOn(3)},
        {"a field repeating its label", Action(Action::Type{.text = "x", .into = Target::element(5)})},
        {"a picture-read element", clickOn(6)},
        {"a disabled element", clickOn(7)},
        {"an element not listed", clickOn(99)},
        {"a locked screen", Action(Action::System{.verb = SystemVerb::lockScreen})},
        {"an open with a path", Action(Action::Open{"/Applications/Mail.app"})},
        {"a menu of another app", Action(Action::Menu{.path = {"File", "New"}, .app = "Notes"})},
    };
    for (const auto& c : cases) EXPECT_EQ(Step::capturing(c.action, &o), std::nullopt) << c.why;
}

TEST(WorkflowStep, CapturedStepsNameTheControlNotItsIdAndReplayOnALaterLook) {
    const Observation o = mailLook();
    const auto click = Step::capturing(clickOn(1), &o);
    ASSERT_TRUE(click);
    // Equality covers app and bundle too, and the 1 is the click count of an action that gave
    // none.
    EXPECT_EQ(*click, mailStep(Step::Click{"button", "Send", 1}));
    EXPECT_EQ(click->summary(), "Mail · Click button \u201CSend\u201D");

    // The typing action below has no target of its own, so the focused element, id 2, has to
    // supply the role and label of the step.
    Observation focused = o;
    focused.focusedElementID = 2;
    const auto fill = Step::capturing(Action(Action::Type{.text = "secret words", .replace = true}), &focused);
    ASSERT_TRUE(fill);
    EXPECT_EQ(*fill, mailStep(Step::Fill{"textfield", "Subject", true}));
    EXPECT_EQ(fill->inputLabel(), "Subject");
    EXPECT_EQ(fill->toJson().dump().find("secret"), std::string::npos) << "typed text is never kept";

    // The same controls under other ids in a later look.
    Observation later = o;
    // Ids 1 and 2 become 101 and 102 while role and label stay, so a step that had kept the old id
    // would find nothing.
    for (auto& e : later.elements) e.id += 100;
    EXPECT_EQ(click->resolve(later, std::nullopt), clickOn(101));
    EXPECT_EQ(fill->resolve(later, "Lunch"),
              Action(Action::Type{.text = "Lunch", .into = Target::element(102), .replace = true}));
    // A fill needs its text at replay time. Missing, empty and 4001-character input are refused,
    // and the 4000 characters tried after the loop are the longest accepted.
    for (const std::optional<std::string>& input : {std::optional<std::string>{}, std::optional<std::string>{""},
                                                    std::optional<std::string>{std::string(4001, 'a')}})
        EXPECT_EQ(fill->resolve(later, input), std::nullopt) << (input ? input->size() : 0);
    EXPECT_TRUE(fill->resolve(later, std::string(4000, 'a')));

    // Only the app differs here; the Send button is still listed as 101, so the refusal comes from
    // the app alone.
    Observation notes = later;
    notes.app = AppInfo{"Notes", "com.apple.Notes", 44};
    EXPECT_EQ(click->resolve(notes, std::nullopt), std::nullopt) << "another app in front";
}

TEST(WorkflowStep, ValidityByOperation) {
    // System steps are built without app or bundle, and the valid rows show that they need
    // neither.
    const auto system = [](SystemVerb verb, std::optional<double> value) { return Step{Step::System{verb, value}}; };
    struct Case {
        const char* what;
        Step step;
        bool valid;
    };
    // Setting the volume needs a value from 0 to 100, while volume up must have none; emptying the
    // trash and taking a screenshot are refused even in their plain form. Open takes a bare app
    // name, without path, option or invisible characters. Clicks, fills and menus belong to an
    // app: a click without its bundle fails, and a menu step in a browser also needs a site. That
    // site must already be a bare lower-case origin, so a path or a capital letter makes the step
    // invalid, while a port is allowed.
    const std::vector<Case> cases = {
        {"volume 100", system(SystemVerb::setVolume, 100), true},
        {"volume 0", system(SystemVerb::setVolume, 0), true},
        {"volume 100.5", system(SystemVerb::setVolume, 100.5), false},
        {"volume without value", system(SystemVerb::setVolume, std::nullopt), false},
        {"volume up with a value", system(SystemVerb::volumeUp, 3), false},
        {"volume up", system(SystemVerb::volumeUp, std::nullopt), true},
        {"empty trash", system(SystemVerb::emptyTrash, std::nullopt), false},
        {"screenshot", system(SystemVerb::screenshot, std::nullopt), false},
        {"open Mail", Step{Step::Open{"Mail"}}, true},
        {"open with a dot", Step{Step::Open{"Mail.app"}}, false},
        {"open with a slash", Step{Step::Open{"a/b"}}, false},
        {"open with a tilde", Step{Step::Open{"~me"}}, false},
        {"open an option", Step{Step::Open{"-a"}}, false},
        {"open blank", Step{Step::Open{"  "}}, false},
        {"open with a control character", Step{Step::Open{"Ma\til"}}, false},
        {"open with a format character", Step{Step::Open{"Ma\u200Bil"}}, false},
        {"click count 2", mailStep(Step::Click{"button", "Send", 2}), true},
        {"click count 3", mailStep(Step::Click{"button", "Send", 3}), false},
        {"click without bundle", Step{Step::Click{"button", "Send", 1}, "Mail"}, false},
        {"fill a button", mailStep(Step::Fill{"button", "Send", false}), false},
        {"fill a search field", mailStep(Step::Fill{"searchfield", "Search", false}), true},
        {"menu of nine", mailStep(Step::Menu{std::vector<std::string>(9, "File")}), false},
        {"menu empty", mailStep(Step::Menu{}), false},
        {"menu blank item", mailStep(Step::Menu{{"File", " "}}), false},
        {"menu in a browser without site", Step{Step::Menu{{"File"}}, "Safari", "com.apple.Safari", std::nullopt},
         false},
        {"menu in a browser with its site",
         Step{Step::Menu{{"File"}}, "Safari", "com.apple.Safari", "https://example.com"}, true},
        {"a site with a path", Step{Step::Menu{{"File"}}, "Safari", "com.apple.Safari", "https://example.com/a"},
         false},
        {"a site with upper case", Step{Step::Menu{{"File"}}, "Safari", "com.apple.Safari", "https://Example.com"},
         false},
        {"a site with its port", Step{Step::Menu{{"File"}}, "Safari", "com.apple.Safari", "http://example.com:8080"},
         true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.step.valid(), c.valid) << c.what;
}

TEST(WorkflowStep, OriginsOfAddresses) {
    const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
        {"https://Mail.Example.com/inbox?x=1", "https://mail.example.com"},
        {"HTTP://example.com:8080/", "http://example.com:8080"},
        {"https://user@example.com/", "https://example.com"},
        {"ftp://example.com", std::nullopt},
        {"example.com", std::nullopt},
        {"https://", std::nullopt},
        {"https://example.com:port/", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& [address, origin] : cases) EXPECT_EQ(Step::origin(address), origin) << address.value_or("none");
}

TEST(WorkflowStep, PrivateWordsAreNeverRecorded) {
    struct Case {
        const char* what;
        Step step;
        bool safe;
    };
    // The check reads more than the label of a control: menu items and the app name count as well,
    // as the rows with an ordinary "Go" button and "Copy password" show. Length alone can also
    // refuse a step, here at 1025 bytes of harmless letters.
    const std::vector<Case> cases = {
        {"a plain click", mailStep(Step::Click{"button", "Send", 1}), true},
        {"a password field", mailStep(Step::Fill{"textfield", "Password", false}), false},
        {"an address as label", mailStep(Step::Click{"link", "ann@example.com", 1}), false},
        {"a menu with a password", mailStep(Step::Menu{{"Edit", "Copy password"}}), false},
        {"an app name with a password", Step{Step::Click{"button", "Go", 1}, "Password Vault", "x.y"}, false},
        {"a label of 1025 bytes", mailStep(Step::Click{"button", std::string(1025, 'a'), 1}), false},
        {"a system verb", Step{Step::System{SystemVerb::mute, std::nullopt}}, true},
    };
    for (const auto& c : cases) EXPECT_EQ(c.step.safeToRecord(), c.safe) << c.what;
}

TEST(WorkflowStep, SummariesSayWhatThePersonSees) {
    // Parts are joined as app, site, then operation, and a part the step lacks is left out with
    // its separator. The volume is shown with one decimal even when whole, so 50 reads 50.0%. A
    // fill names only the label, while a click names role and label.
    const std::vector<std::pair<Step, std::string>> cases = {
        {Step{Step::Open{"Notes"}}, "Open Notes"},
        {Step{Step::System{SystemVerb::setVolume, 50}}, "Set Volume 50.0%"},
        {Step{Step::System{SystemVerb::setVolume, 50.5}}, "Set Volume 50.5%"},
        {Step{Step::System{SystemVerb::brightnessUp, std::nullopt}}, "Brightness Up"},
        {mailStep(Step::Click{"button", "Send", 2}), "Mail · Double-click button \u201CSend\u201D"},
        {mailStep(Step::Fill{"textfield", "To", false}), "Mail · Insert into \u201CTo\u201D"},
        {Step{Step::Menu{{"File", "Export"}}, "Safari", "com.apple.Safari", "https://a.com"},
         "Safari · https://a.com · File \u203A Export"},
    };
    for (const auto& [step, text] : cases) EXPECT_EQ(step.summary(), text);
}

TEST(WorkflowStep, TeachingByPointingTakesTheOneControlUnderThePointer) {
    Observation o = mailLook();
    o.map.displayFrame = {0, 0, 1280, 800};
    // The point (20, 15) lies in the frame of Send, which spans 10 to 50 across and 10 to 30 down.
    // The later point (50, 45) lies only in Subject, and a text field is taught as a fill that
    // replaces, not as a click.
    o.cursor = ToviCore::Point{20, 15};
    auto taught = Step::pointing(o, mail);
    ASSERT_TRUE(taught);
    EXPECT_EQ(*taught, mailStep(Step::Click{"button", "Send", 1}));
    o.cursor = ToviCore::Point{50, 45};
    taught = Step::pointing(o, mail);
    ASSERT_TRUE(taught);
    EXPECT_EQ(*taught, mailStep(Step::Fill{"textfield", "Subject", true}));

    struct Case {
        const char* why;
        std::function<void(Observation&)> change;
    };
    // Each change spoils one condition for trusting the pointer. The look must have no screenshot
    // and a complete element list, the expected app must be in front, and the first window must be
    // its front window with the same pid. The floating window is inserted at the start of the
    // list, ahead of the Mail window.
    const std::vector<Case> cases = {
        {"a screenshot",
         [](Observation& x) {
             x.screenshot = ToviCore::Screenshot{"jpeg", 1, 1};
         }},
        {"no pointer", [](Observation& x) { x.cursor.reset(); }},
        {"another app", [](Observation& x) { x.app = safari; }},
        {"truncated", [](Observation& x) { x.elementsTruncated = true; }},
        {"off the display",
         [](Observation& x) {
             // 2000 is beyond the 1280 width given to the display above.
             x.cursor = ToviCore::Point{2000, 15};
         }},
        {"two elements under it",
         [](Observation& x) {
             // The group covers 0 to 100 both ways, so it contains the pointer together with Send
             // and the choice is no longer unique.
             x.elements.push_back(element({.id = 9, .role = "group", .frame = {0, 0, 100, 100}}));
         }},
        {"a floating window",
         [](Observation& x) { x.windows.insert(x.windows.begin(), window({.number = 2, .floating = true})); }},
        {"not the front window", [](Observation& x) { x.windows.front().front = false; }},
        {"a window of another process", [](Observation& x) { x.windows.front().pid = 7; }},
        {"no window", [](Observation& x) { x.windows.clear(); }},
    };
    for (const auto& c : cases) {
        Observation changed = o;
        // The cursor in o was last over Subject. Going back to Send gives every row a start that
        // succeeds, so its own change causes the refusal.
        changed.cursor = ToviCore::Point{20, 15};
        c.change(changed);
        EXPECT_EQ(Step::pointing(changed, mail), std::nullopt) << c.why;
    }
}

TEST(WorkflowStep, AConfirmedStepIsSentOnlyWhileItsWindowAndControlStayTheSame) {
    const Observation before = mailLook();
    const auto step = mailStep(Step::Fill{"textfield", "Subject", false});
    const Action typed(Action::Type{.text = "Lunch", .into = Target::element(2)});
    // With the same look before and after, the action comes back unchanged; this shows that the
    // refusals below come from the changes.
    EXPECT_EQ(step.revalidated(typed, before, before), typed);
    struct Case {
        const char* why;
        std::function<void(Observation&)> change;
    };
    // The action still names element 2 in each row, and in all but the last that id is still
    // listed. An id that can be found is therefore not enough: title, process, address, window id
    // and the field's value must also be as they were.
    const std::vector<Case> cases = {
        {"another title", [](Observation& x) { x.windowTitle = "Drafts"; }},
        {"another process", [](Observation& x) { x.app->pid = 9; }},
        {"another address", [](Observation& x) { x.url = "https://a.com"; }},
        {"another front window", [](Observation& x) { x.windows.front().windowID = 77; }},
        {"the field's value changed", [](Observation& x) { x.elements[1].value = "typed meanwhile"; }},
        {"the field is gone", [](Observation& x) { x.elements.erase(x.elements.begin() + 1); }},
    };
    for (const auto& c : cases) {
        // A fresh copy for each row keeps the changes from adding up.
        Observation now = before;
        c.change(now);
        EXPECT_EQ(step.revalidated(typed, before, now), std::nullopt) << c.why;
    }
}

TEST(WorkflowStep, StepsReadBackAsWritten) {
    const std::vector<Step> steps = {
        Step{Step::Open{"Notes"}},
        Step{Step::System{SystemVerb::setVolume, 40}},
        Step{Step::System{SystemVerb::mute, std::nullopt}},
        mailStep(Step::Click{"button", "Send", 2}),
        mailStep(Step::Fill{"textarea", "Body", true}),
        Step{Step::Menu{{"File", "Export \u2026"}}, "Safari", "com.apple.Safari", "https://a.com"},
    };
    for (const auto& step : steps) EXPECT_EQ(Step::fromJson(step.toJson()), step) << step.toJson().dump();
    // Fixes the stored form: an operation is an object with one key, and app, bundle and site
    // leave no key when they are absent.
    EXPECT_EQ(Step{Step::Open{"Notes"}}.toJson().dump(), R"({"operation":{"open":{"_0":"Notes"}}})");

    // Returns the text "read" on success and the decoder's message otherwise. Another kind of
    // exception is not caught and fails the test.
    const auto reads = [](const char* text) {
        try {
            (void)Step::fromJson(ToviPlatform::Json::parse(text));
            return std::string("read");
        } catch (const ToviPlatform::JsonDecodeError& e) {
            return std::string(e.what());
        }
    };
    // No operation key and two of them are the same error, so a reader never has to choose between
    // operations.
    EXPECT_EQ(reads(R"({"operation":{"open":{"_0":"A"},"menu":{"_0":[]}}})"),
              "Invalid number of keys found, expected one.");
    EXPECT_EQ(reads(R"({"operation":{}})"), "Invalid number of keys found, expected one.");
    // These rows require a decode error but leave its wording open: an unknown verb, a fractional
    // count, a number among menu items and an unknown operation.
    EXPECT_NE(reads(R"({"operation":{"system":{"_0":"explode"}}})"), "read");
    EXPECT_NE(reads(R"({"operation":{"click":{"role":"button","label":"A","count":1.5}}})"), "read");
    EXPECT_NE(reads(R"({"operation":{"menu":{"_0":["a",1]}}})"), "read");
    EXPECT_NE(reads(R"({"operation":{"dance":{}}})"), "read");
}

}  // namespace
}  // namespace ToviAgent
