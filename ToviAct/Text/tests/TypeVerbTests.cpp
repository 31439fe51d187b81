// The type verb end to end on the form of TypeDesk.h: which way the text
// goes in for each kind of field, what the field shows afterwards, the
// sentence and method of the result, replacing and clearing, Return, and
// what is refused before anything is typed (password fields, a panel that
// holds the keyboard, a place that takes no text).
#include <gtest/gtest.h>

#include "ToviAct/Text/tests/TypeDesk.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAct {
namespace {

namespace P = ToviPlatform;
using Testing::TypeDesk;
using ToviCore::Action;
using ToviCore::Target;

// Drives the type verb on a desk of its own. The tests make a new Typist for each case, so text,
// focus and recorded events do not carry over from one case to the next.
struct Typist {
    TypeDesk d;
    explicit Typist(const std::optional<std::string>& focused = "form.native", MacActuator::Setup setup = {},
                    bool launcher = false)
        : d(Testing::formScene(focused, launcher), std::move(setup)) {}
    // For tests that change the scene first, such as giving the window a document or putting
    // another app in front.
    explicit Typist(const ToviSim::Scene& scene, MacActuator::Setup setup = {}) : d(scene, std::move(setup)) {}

    // The look's id of the form's element titled `title`.
    [[nodiscard]] std::optional<Target> field(const ToviCore::Observation& look, const std::string& title) const {
        // An id of 0 means the look has no element with that title; it becomes an empty target
        // instead of a target with a false id.
        const auto id = Testing::ActDesk::idOf(look, title);
        if (id == 0) return std::nullopt;
        return Target::element(id);
    }
    // Looks, finds the field by title in that look, then performs the action with the same look,
    // because the id was taken from it. Without a title the target stays empty and the text goes
    // to whatever has the keyboard.
    ToviCore::ActionResult type(std::string text, const std::optional<std::string>& into = std::nullopt,
                                bool replace = false, bool submit = false) {
        const auto look = d.desk.look();
        std::optional<Target> target;
        if (into) {
            target = field(look, *into);
            // This has to be EXPECT: the ASSERT macros return without a value, which a function
            // with a result cannot do. After a failure the call goes on without a target.
            EXPECT_TRUE(target) << "no " << *into << " in the look";
        }
        const Action::Type act{std::move(text), target, replace, submit};
        // The new token makes each call a task of its own.
        return d.desk.onVirtualTime([&] { return d.desk.actuator->perform(act, &look, ToviCore::CancelToken::make()); },
                                    0.005);
    }
    [[nodiscard]] std::vector<std::string> unicodeTexts() const {
        std::vector<std::string> out;
        // Only the key-down half is taken, so a character sent as a press and a release is listed
        // once.
        for (const auto& e : d.keyEvents())
            if (e.event.type == P::EventType::keyDown && !e.event.unicode.empty()) out.push_back(e.event.unicodeText());
        return out;
    }
    // Counts presses of a key by its code and skips events that carry text, so typed characters
    // are not mistaken for the key itself.
    [[nodiscard]] std::size_t keyDowns(std::uint16_t code) const {
        std::size_t n = 0;
        for (const auto& e : d.keyEvents())
            n += e.event.type == P::EventType::keyDown && e.event.unicode.empty() && e.event.keyCode() == code;
        return n;
    }
};

// The sentence is 47 bytes of plain ASCII, so bytes and characters agree. For 1500, 32 copies make
// 1504 bytes and the last 4 are cut off; for 600, 13 copies make 611 and 11 are cut.
std::string longText(std::size_t characters) {
    const std::string sentence = "Tea grows best on hillsides with morning mist. ";
    std::string text;
    while (text.size() < characters) text += sentence;
    text.resize(characters);
    return text;
}

// Each row starts from the form's own contents, so the expected value includes what the field
// already held: "Hello" and " world" give "Hello world".
TEST(TypeVerb, EachKindOfFieldGetsTheTextTheWayItTakesIt) {
    struct Case {
        std::string name;
        std::optional<std::string> focused;  // when typing into whatever has the keyboard
        std::optional<std::string> into;     // the field named by its title
        std::string text;
        std::string key;  // the field that must end up showing it
        std::string value;
        std::string message;
        std::string via;
    };
    // Four people joined by three zero-width joiners: seven code points that count as one
    // character.
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";
    // Eight characters as a reader sees them: four in the accented word, two spaces, one Hangul
    // syllable built from three parts, and one accented n. With the family and a space that makes
    // the 10 of the web row, and without the space the 9 of the native row. Counting bytes or code
    // points would give other numbers.
    const std::string marks = "cafe\u0301 \u1100\u1161\u11A8 n\u0303";  // combining accents, a Hangul syllable
    const auto story = longText(1500);
    const std::vector<Case> cases{
        {"native, focused", "form.native", std::nullopt, " world", "form.native", "Hello world", "typed 6 characters",
         "ax-insert"},
        {"native, named", "form.notes", "Name", "Sam ", "form.native", "HelloSam ", "typed 4 characters", "ax-insert"},
        {"one character", "form.native", std::nullopt, "x", "form.native", "Hellox", "typed 1 characters", "ax-insert"},
        // Takes accessibility writes and keeps its value: typed instead.
        {"ignores inserts", "form.stubborn", std::nullopt, "42", "form.stubborn", "fixed42", "typed 2 characters",
         "key-events"},
        {"web", "form.native", "Email", "sam@example.com", "form.web", "sam@example.com", "typed 15 characters",
         "key-events"},
        {"web, emoji and marks", "form.web", std::nullopt, family + " " + marks, "form.web", family + " " + marks,
         "typed 10 characters", "key-events"},
        {"native, emoji and marks", "form.native", std::nullopt, family + marks, "form.native",
         "Hello" + family + marks, "typed 9 characters", "ax-insert"},
        // Too long for key events.
        {"web, long", "form.web", std::nullopt, story, "form.web", story, "typed 1500 characters", "paste"},
        {"ignores inserts, long", "form.stubborn", std::nullopt, story, "form.stubborn", "fixed" + story,
         "typed 1500 characters", "paste"},
        {"text area, lines", "form.notes", std::nullopt, "one\ntwo\n", "form.notes", "one\ntwo\n", "typed 8 characters",
         "ax-insert"},
        // A line break never goes as a key (Return would send the form).
        {"web, lines", "form.web", std::nullopt, "one\ntwo", "form.web", "one\ntwo", "typed 7 characters", "paste"},
    };
    for (const auto& c : cases) {
        Typist t(c.focused);
        const auto result = t.type(c.text, c.into);
        EXPECT_TRUE(result.ok) << c.name << ": " << result.message;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(result.via, c.via) << c.name;
        EXPECT_EQ(t.d.text(c.key), c.value) << c.name;
        for (const auto& sent : t.unicodeTexts())
            EXPECT_EQ(sent.find_first_of("\r\n"), std::string::npos) << c.name << ": a line break went as a key";
        // A key left down, such as a modifier, would change the meaning of whatever is pressed
        // next.
        EXPECT_TRUE(t.d.desk.actuator->poster().heldKeys().empty()) << c.name;
    }
}

TEST(TypeVerb, APastedTextLeavesThePersonsClipboardAsItWas) {
    Typist t("form.web");
    // Fetched after the Typist is made, because TypeDesk puts its own desktop in place and
    // P::desktop() is read at the time of the call.
    auto board = P::desktop().pasteboards().general();
    (void)board->clearContents();
    (void)board->setString("the person's words");
    const auto result = t.type(longText(600));
    EXPECT_EQ(result.via, "paste") << result.message;
    // The verb returns before the clipboard is put back. The restore is a separate piece of work
    // that has to be waited for, or the last check could run too early.
    const auto restore = t.d.desk.actuator->pasteRestore();
    ASSERT_TRUE(restore);
    ASSERT_TRUE(ToviTesting::eventually(t.d.desk.clock, [&] {
        // The verb has returned, so the test moves the clock on itself, in steps of 0.01, until
        // the restore is resolved.
        if (!restore->isResolved()) t.d.desk.clock.advance(0.01);
        return restore->isResolved();
    }));
    EXPECT_EQ(board->string(), "the person's words");
}

// Covers both ways to reach the field, by focus and by name, which have different sentences. Each
// is tried with and without replace, as replacing would also touch the text that is already there.
TEST(TypeVerb, PasswordFieldsAreNeverTypedIntoNorRead) {
    struct Case {
        std::optional<std::string> focused;
        std::optional<std::string> into;
        std::string message;
    };
    const std::vector<Case> cases{
        {"form.secret", std::nullopt,
         "the focused field is a password field; Lanternfly never types passwords. Ask the person to type it"},
        {"form.native", "Password",
         "that is a password field; Lanternfly never types into password fields. Ask the person to type it"},
    };
    for (const auto& c : cases) {
        for (const bool replace : {false, true}) {
            Typist t(c.focused);
            const auto result = t.type("letmein", c.into, replace);
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.message, c.message);
            // The refusal must not repeat what the field holds.
            EXPECT_EQ(result.message.find("hunter2"), std::string::npos);
            // No event of any kind, not just no keys: the refusal comes before a click could give
            // the field the focus.
            EXPECT_TRUE(t.d.desk.sim->agentEvents().empty()) << c.message;
            // The counter goes up at each attempt to insert, even one that fails, so zero means
            // that none was tried.
            EXPECT_EQ(t.d.steered->inserts(), 0);
            EXPECT_EQ(t.d.text("form.secret"), "hunter2");
        }
    }
}

// The form's app is in front and its field has the focus, yet the panel would receive the keys.
// Both fields are checked, since the text must land neither in the form nor in the panel.
TEST(TypeVerb, APanelHoldingTheKeyboardStopsTyping) {
    Typist t("form.native", {}, true);
    const auto result = t.type("for the form");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "another app's panel has the keyboard (Spotlight); look again");
    EXPECT_EQ(t.d.text("form.native"), "Hello");
    EXPECT_EQ(t.d.text("spotlight.query"), "");
    EXPECT_TRUE(t.d.keyEvents().empty());
}

// Runs each row with replace on. The new value stands alone, so "Hello" replaced with "Bye" gives
// "Bye" and not "HelloBye". An empty text clears the field and reports no method of entry.
TEST(TypeVerb, ReplaceSelectsTheOldTextFirst) {
    struct Case {
        std::string name;
        std::optional<std::string> focused;
        std::optional<std::string> into;
        std::string text;
        std::string key;
        std::string value;
        std::string message;
        std::string via;
        // Rows that leave out the last two values expect success in a window without a document.
        bool ok = true;
        std::string document;  // the window's
    };
    const std::vector<Case> cases{
        {"native", "form.native", std::nullopt, "Bye", "form.native", "Bye", "replaced the text with 3 characters",
         "ax-insert"},
        {"named", "form.notes", "Name", "Ann", "form.native", "Ann", "replaced the text with 3 characters",
         "ax-insert"},
        {"cleared", "form.native", std::nullopt, "", "form.native", "", "cleared the field", "none"},
        {"ignores inserts", "form.stubborn", std::nullopt, "new", "form.stubborn", "new",
         "replaced the text with 3 characters", "key-events"},
        {"a button", "form.send", std::nullopt, "x", "form.native", "Hello",
         "replace needs a text field, and the focus is on a button; give the field with into, or type without replace",
         "none", false},
        {"a button of a document", "form.send", std::nullopt, "x", "form.native", "Hello",
         "replace needs a text field, and the focus is on a button; give the field with into, or type without "
         "replace; to rewrite this document, read it (no id), then write the whole new text in your next reply",
         "none", false, "file:///Users/sam/Documents/Order.txt"},
    };
    for (const auto& c : cases) {
        auto scene = Testing::formScene(c.focused);
        // Set before the Typist is made, as the desk is built from the scene. The form's app is
        // the last one here because formScene adds it after the standard ones and no launcher
        // follows.
        scene.apps.back().windows.back().document = c.document;
        Typist t(scene);
        const auto result = t.type(c.text, c.into, true);
        EXPECT_EQ(result.ok, c.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        EXPECT_EQ(result.via, c.via) << c.name;
        // For the two button rows the key names the native field, which shows that the refused
        // text did not end up there.
        EXPECT_EQ(t.d.text(c.key), c.value) << c.name;
    }
}

TEST(TypeVerb, ReturnIsPressedAtTheEventStreamAfterTheText) {
    struct Case {
        std::string text;
        std::string message;
        std::string via;
    };
    // The method tells how the text went in. Return's own method is reported only when there was
    // no text to enter.
    const std::vector<Case> cases{
        {"go", "typed 2 characters and pressed return", "ax-insert"},
        {"", "typed nothing and pressed return", "hid-events"},
    };
    for (const auto& c : cases) {
        for (const auto style : {InputStyle::reliable, InputStyle::background}) {
            MacActuator::Setup setup;
            setup.settings.style = style;
            Typist t("form.native", std::move(setup));
            const auto result = t.type(c.text, std::nullopt, false, true);
            EXPECT_TRUE(result.ok) << result.message;
            EXPECT_EQ(result.message, c.message);
            EXPECT_EQ(result.via, c.via);
            const auto events = t.d.keyEvents();
            // Return alone gives two events, down and up; the text of the first row went in as an
            // insert and adds none. ASSERT protects the indexing below.
            ASSERT_EQ(events.size(), 2U) << c.message;
            EXPECT_EQ(events[0].event.keyCode(), 36);
            EXPECT_FALSE(events[0].pid) << "Return goes to the HID tap";
        }
    }
    // With neither text nor Return there is nothing to do, and no event may be sent.
    Typist t;
    const auto nothing = t.type("");
    EXPECT_EQ(nothing.message, "typed nothing");
    EXPECT_EQ(nothing.via, "none");
    EXPECT_TRUE(t.d.desk.sim->agentEvents().empty());
}

TEST(TypeVerb, APlaceThatTakesNoTextIsRefused) {
    Typist t("form.native");
    const auto result = t.type("hello", "Send");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "no text field took focus there; click a text field first or give its element id");
    EXPECT_EQ(t.d.text("form.native"), "Hello");
    // Only keyboard events are ruled out here, while the password test rules out every event.
    EXPECT_TRUE(t.d.keyEvents().empty());
}

// The look is of the form's app, and another app is in front: the reliable
// style brings the form forward before reading its focus, the background
// style types into it where it is.
TEST(TypeVerb, OnlyTheReliableStyleBringsTheAppForward) {
    for (const auto style : {InputStyle::reliable, InputStyle::background}) {
        auto scene = Testing::formScene("form.native");
        scene.apps.back().frontmost = false;
        ToviSim::Library::addTextEditor(scene);
        // Sets the flag on every app, so that the editor is the only one in front.
        for (auto& app : scene.apps) app.frontmost = app.key == "textedit";
        MacActuator::Setup setup;
        setup.settings.style = style;
        Typist t(scene, std::move(setup));
        const auto forms = t.d.desk.pid("forms");
        // If the form were already in front, the reliable style would pass the last check without
        // having brought it forward.
        ASSERT_NE(t.d.desk.sim->frontmostPid(), forms);
        // Filled in by hand because type() takes its own look and gives no say over which app it
        // shows. It has no elements, so the action can name no field and relies on the app's
        // focus.
        ToviCore::Observation look;
        look.app = ToviCore::AppInfo{.name = "Forms", .bundleID = "com.example.forms", .pid = forms};
        const auto result = t.d.desk.onVirtualTime([&] {
            return t.d.desk.actuator->perform(Action::Type{" there", std::nullopt, false, false}, &look,
                                              ToviCore::CancelToken::make());
        });
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.via, "ax-insert");
        EXPECT_EQ(t.d.text("form.native"), "Hello there");
        // Compares two truths: the form must be in front after the reliable style and must not be
        // after the background style.
        EXPECT_EQ(t.d.desk.sim->frontmostPid() == forms, style == InputStyle::reliable) << rawValue(style);
    }
}

// The app reports the focus on its text area, whatever is clicked or told
// to take it: a named field is never confirmed as focused.
TEST(TypeVerb, ANamedFieldThatNeverShowsTheFocusTakesOnlyTheDirectInsert) {
    const std::string notFocused =
        "the field did not take focus (the focus is on a textarea), so nothing was typed; if you just clicked the "
        "field, type without naming it (the text goes to whatever has the keyboard)";
    struct Case {
        std::string name;
        std::string into;
        std::string text;
        bool replace = false;
        bool submit = false;
        bool hidden = false;  // the field shows no value
        std::string message;
        std::string via;  // empty: refused
        std::string key;
        std::string value;
    };
    // An insert is addressed to the field itself and works without the focus. Key events and
    // clearing depend on the focus being in the right field, so those rows are refused and their
    // fields stay as they were.
    const std::vector<Case> cases{
        {"direct insert", "Name", "abc", false, false, false, "typed 3 characters", "ax-insert", "form.native",
         "Helloabc"},
        {"direct insert, Return", "Name", "abc", false, true, false, "typed 3 characters and pressed return",
         "ax-insert", "form.native", "Helloabc"},
        {"key events", "Email", "abc", false, false, false, notFocused, "", "form.web", ""},
        {"clear", "Name", "", true, false, false, notFocused, "", "form.native", "Hello"},
        // Not read back, so Return might land anywhere.
        {"unread, Return", "Name", "abc", false, true, true,
         "typed 3 characters; Lanternfly could not read the field back to confirm (did not press return because "
         "Lanternfly could not tell the focus is a text field; press return with key if it is right)",
         "ax-insert", "form.native", "Helloabc"},
    };
    for (const auto& c : cases) {
        Typist t("form.notes");
        // Set once the Typist exists and kept for the whole case, so each query for the focus gets
        // the text area, even after the verb has tried to move it.
        t.d.steered->reportFocus(t.d.element("form.notes"));
        // Hides the value from accessibility only; the check of the field's text below reads the
        // simulated world and still sees the insert.
        if (c.hidden) t.d.steered->hideValue(t.d.element(c.key));
        const auto result = t.type(c.text, c.into, c.replace, c.submit);
        // An empty method marks a row that must be refused; the method is then not compared.
        EXPECT_EQ(result.ok, !c.via.empty()) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
        if (!c.via.empty()) {
            EXPECT_EQ(result.via, c.via) << c.name;
        }
        EXPECT_EQ(t.d.text(c.key), c.value) << c.name;
        // The expected count comes from the sentence. The unread row says "did not press return",
        // which does not contain "pressed return", so it expects 0 presses of key code 36.
        EXPECT_EQ(t.keyDowns(36), c.message.find("pressed return") != std::string::npos ? 1U : 0U) << c.name;
        // No row may send characters as keys, as they would land in the text area that holds the
        // focus.
        EXPECT_TRUE(t.unicodeTexts().empty()) << c.name;
    }
}

}  // namespace
}  // namespace ToviAct
