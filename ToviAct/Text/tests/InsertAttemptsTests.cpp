// The insert attempts and focusing steps of typing, each run on its own
// against the form of TypeDesk.h: what each strategy hands over, how long
// it reads the field back and what it makes of it, the notes it leaves,
// and what it refuses before posting anything.
#include <gtest/gtest.h>

#include "ToviAct/Core/ActFailure.h"
#include "ToviAct/Text/InsertAttempts.h"
#include "ToviAct/Text/tests/TypeDesk.h"
#include "ToviTesting/BoundedWaits.h"

namespace ToviAct {
namespace {

namespace P = ToviPlatform;
namespace AX = ToviAX::AX;
using Testing::ActDesk;
using Testing::SteeredAX;
using Testing::TypeDesk;

// An item with picture data and no text form, so the clipboard holds something that typing by
// paste would displace.
const std::vector<P::PasteboardItem> picture{P::PasteboardItem{{{"public.png", std::string("\x89PNG\r\n", 6)}}}};

// A desk with the form, plus the slots and the token that one typing action shares between its
// attempts. Notes and the attempt count pile up in the slots over several runs, so tests that
// compare them build a new object for each case.
struct Attempts {
    TypeDesk d;
    TypeSlots slots;
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();

    explicit Attempts(const std::optional<std::string>& focused = "form.native", MacActuator::Setup setup = {})
        : d(scene(focused), std::move(setup)) {}
    static ToviSim::Scene scene(const std::optional<std::string>& focused) {
        auto s = Testing::formScene(focused);
        s.pasteboards[""] = picture;
        return s;
    }

    // The inputs for a field of the form, as the type verb makes them.
    [[nodiscard]] InsertInputs inputs(const std::string& key, std::string text, bool targeted = false) const {
        // The reading that goes into the inputs is taken now, and the read-back is judged against
        // it. Call this after the field has been set up and before the attempt runs, or the
        // comparison starts from the wrong text.
        const auto field = FieldFacts::fieldInfo(d.element(key));
        return {.text = std::move(text),
                .pid = d.desk.pid("forms"),
                .destination = EventDestination::hid(),
                .field = field,
                .before = FieldFacts::reading(field.element, false),
                .targeted = targeted};
    }
    // One attempt on virtual time: its result, or the sentence it threw.
    struct Ran {
        // Empty exactly when an ActFailure was caught, and then the failure holds its sentence.
        std::optional<InsertAttempt> attempt;
        std::string failure;
        double ms = 0;  // virtual time taken
    };
    // The context is built around the shared token, so a test can cancel the token before the run
    // and see how the attempt reacts. The clock moves in steps of 1 ms, and the measured times are
    // only that fine; this is why the tests check ranges instead of exact durations.
    Ran run(InsertStrategy strategy, const InsertInputs& in) {
        ActContext context(token, std::nullopt);
        const double started = d.desk.clock.now();
        Ran ran = d.desk.onVirtualTime(
            [&]() -> Ran {
                try {
                    return {insertAttempt(strategy, in, *d.desk.actuator, context, slots)};
                } catch (const ActFailure& failure) {
                    return {std::nullopt, failure.message};
                }
            },
            0.001);
        // Filled in after the attempt has ended, whether it returned or threw, so refusals are
        // timed as well.
        ran.ms = (d.desk.clock.now() - started) * 1000;
        return ran;
    }
    // Gives one string for each key press that carries text, in posting order, so the result shows
    // how a text was cut into chunks. Releases are left out; tests that need them look at
    // keyEvents.
    [[nodiscard]] std::vector<std::string> unicodeDowns() const {
        std::vector<std::string> out;
        for (const auto& e : d.keyEvents())
            if (e.event.type == P::EventType::keyDown && !e.event.unicode.empty()) out.push_back(e.event.unicodeText());
        return out;
    }
};

TEST(InsertAttempts, TheDirectInsertIsJudgedByWhatTheFieldShows) {
    struct Case {
        std::string name;
        std::string key;
        // Nullopt leaves the field to answer the write in its own way.
        std::optional<SteeredAX::Insert> steer;
        InsertAttempt expected;
        std::vector<std::string> notes;
        std::string value;                               // the field's afterwards
        int focusReads;                                  // of the app's focused element
        P::AXError error = P::AXErrors::cannotComplete;  // a steered write's answer
    };
    // The two parts are independent: the first says whether the text was handed over, the second
    // what the field showed afterwards. A field that takes the write but keeps its value gives
    // true with unchanged, while a refused write gives false with unreadable.
    const auto verified = InsertAttempt{true, ReadBack::verified};
    const std::vector<Case> cases{
        {"taken", "form.native", std::nullopt, verified, {}, "Hello world", 0},
        // The app stopped answering while it took the text.
        {"taken, no answer", "form.native", SteeredAX::Insert::errorAfterApplying, verified, {}, "Hello world", 0},
        {"refused",
         "form.native",
         SteeredAX::Insert::errorNotApplied,
         {false, ReadBack::unreadable},
         {"direct insert did not take"},
         "Hello",
         0,
         P::AXErrors::failure},
        // The field shows the text once its app is asked for the focus.
        {"lazy", "form.native", SteeredAX::Insert::applyOnFocusRead, verified, {}, "Hello world", 1},
        {"kept its value",
         "form.stubborn",
         std::nullopt,
         {true, ReadBack::unchanged},
         {"direct insert did not take"},
         "fixed",
         1},
        // A web field's value is not trusted: no second look, no note.
        {"web, kept its value",
         "form.web",
         SteeredAX::Insert::applyOnFocusRead,
         {true, ReadBack::unchanged},
         {},
         "",
         0},
    };
    for (const auto& c : cases) {
        Attempts a;
        a.d.steered->errorCode = c.error;
        if (c.steer) a.d.steered->steer(a.d.element(c.key), *c.steer);
        // The count is taken right before the run, so the difference checked below belongs to this
        // attempt alone.
        const auto before = a.d.steered->focusReads();
        const auto ran = a.run(InsertStrategy::axInsert, a.inputs(c.key, " world"));
        ASSERT_TRUE(ran.attempt) << c.name << ": " << ran.failure;
        EXPECT_EQ(*ran.attempt, c.expected) << c.name;
        EXPECT_EQ(a.slots.notes, c.notes) << c.name;
        EXPECT_EQ(a.slots.attempts, 1) << c.name;
        EXPECT_EQ(a.d.text(c.key), c.value) << c.name;
        EXPECT_EQ(a.d.steered->focusReads() - before, c.focusReads) << c.name;
        // The direct insert works through the accessibility write only; a key event here would
        // mean that the text could arrive twice.
        EXPECT_TRUE(a.d.keyEvents().empty()) << c.name;
        // A field that shows the text ends the wait at once; one that does
        // not is read for the whole 120 ms.
        if (c.expected.readBack == ReadBack::verified && c.focusReads == 0) {
            // The lazy case is also verified but is kept out by its focus read: its field shows
            // the text only after that read, so it may wait first.
            EXPECT_LT(ran.ms, 5) << c.name;
        }
        if (c.expected.readBack == ReadBack::unchanged) {
            // The bound is a hair under 120 ms because the clock's steps are summed in floating
            // point.
            EXPECT_GE(ran.ms, 119.99) << c.name;
        }
    }
}

TEST(InsertAttempts, TheDirectInsertWaitsAsLongAsTheSettingsSay) {
    MacActuator::Setup setup;
    // Must be set before the desk is built, because the setup is moved into it.
    setup.settings.axInsertVerifyMS = 300;
    Attempts a("form.stubborn", std::move(setup));
    const auto ran = a.run(InsertStrategy::axInsert, a.inputs("form.stubborn", "abc"));
    ASSERT_TRUE(ran.attempt) << ran.failure;
    EXPECT_GE(ran.ms, 299.99);
    // The upper bound shows that the setting replaces the default wait of 120 ms; added to it, the
    // wait would come to 420 ms.
    EXPECT_LT(ran.ms, 330);
}

TEST(InsertAttempts, KeyEventsGoInChunksThatNeverSplitACharacter) {
    struct Case {
        std::string text;
        std::vector<std::string> chunks;
    };
    // Four people of 2 UTF-16 units each and three joiners of 1 unit make 8 + 3 = 11. Together
    // they are one visible character, which would fall apart if a chunk ended inside it.
    const std::string family = "\U0001F469\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466";  // 11 units
    // A chunk holds up to 20 units, so 45 letters go as 20, 20 and 5. In the last case 10 + 11 =
    // 21 is one too many, so the first chunk closes at 10; the family and the 5 units of the
    // accented word then fit together in 16. An empty text posts nothing and still counts as
    // delivered and verified.
    const std::vector<Case> cases{
        {"", {}},
        {"short", {"short"}},
        {std::string(45, 'x'), {std::string(20, 'x'), std::string(20, 'x'), std::string(5, 'x')}},
        // 10 units, then a character of 11 that would not fit beside them.
        {"0123456789" + family + "cafe\u0301", {"0123456789", family + "cafe\u0301"}},
    };
    for (const auto& c : cases) {
        Attempts a("form.web");
        const auto ran = a.run(InsertStrategy::keyEvents, a.inputs("form.web", c.text));
        ASSERT_TRUE(ran.attempt) << c.text << ": " << ran.failure;
        EXPECT_TRUE(ran.attempt->delivered);
        EXPECT_EQ(ran.attempt->readBack, ReadBack::verified) << c.text;
        EXPECT_EQ(a.unicodeDowns(), c.chunks);
        EXPECT_EQ(a.d.text("form.web"), c.text);
        EXPECT_TRUE(a.d.desk.actuator->poster().heldKeys().empty());
        // Each press is held 4 ms before its release.
        const auto events = a.d.keyEvents();
        // One press and one release for each chunk. It is an ASSERT because the loop below reads
        // the events in pairs.
        ASSERT_EQ(events.size(), 2 * c.chunks.size());
        for (std::size_t i = 0; i + 1 < events.size(); i += 2) {
            EXPECT_EQ(events[i].event.type, P::EventType::keyDown);
            EXPECT_EQ(events[i + 1].event.type, P::EventType::keyUp);
            EXPECT_NEAR((events[i + 1].time - events[i].time) * 1000, 4, 0.5);
        }
        EXPECT_TRUE(a.slots.notes.empty());
    }
}

TEST(InsertAttempts, AStopWhilePostingLetsGoOfTheKey) {
    Attempts a("form.web");
    // At 20 units a chunk this makes five chunks, so a stop in the second leaves plenty that must
    // not be typed.
    const auto in = a.inputs("form.web", std::string(100, 'k'));
    ActContext context(a.token, std::nullopt);
    // The attempt runs on a thread of its own while the test moves the clock by hand, so the stop
    // can land at a chosen moment inside a hold.
    auto running = ActDesk::start([&]() -> std::string {
        try {
            (void)insertAttempt(InsertStrategy::keyEvents, in, *a.d.desk.actuator, context, a.slots);
            return "";
        } catch (const ActFailure& failure) {
            return failure.message;
        }
    });
    // Stopped in the hold of the second chunk.
    for (;;) {
        // The events are looked at only while the other thread sleeps on the clock; otherwise it
        // could post another one between the check and the stop.
        ASSERT_TRUE(ToviTesting::eventually(a.d.desk.clock, [&] { return a.d.desk.clock.isWaiting(running.thread); }));
        // Three events are press, release, press: the second chunk is down and not yet released.
        if (a.d.keyEvents().size() == 3) break;
        a.d.desk.clock.advance(0.001);
    }
    a.token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(running.result));
    EXPECT_EQ(running.result.get(), "stopped");
    EXPECT_TRUE(a.d.desk.actuator->poster().heldKeys().empty());
    const auto events = a.d.keyEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().event.type, P::EventType::keyUp) << "the key held when stopped is let go";
    // The three events seen before the stop and the one release that follows it. No third chunk
    // was started, which is why the field holds 2 × 20 = 40 letters.
    EXPECT_EQ(a.d.keyEvents().size(), 4U);
    EXPECT_EQ(a.d.text("form.web"), std::string(40, 'k')) << "the field took what was pressed";
}

TEST(InsertAttempts, KeyEventsAndPasteNeedTheNamedFieldToHaveTheFocus) {
    struct Case {
        InsertStrategy strategy;
        bool targeted;
        bool confirmed;
        std::optional<std::string> role;
        std::string failure;  // empty: typed
    };
    const std::string tail =
        "), so nothing was typed; if you just clicked the field, type without naming it (the text goes to whatever "
        "has the keyboard)";
    // The check applies only when a field was named and its focus was not confirmed. The sentence
    // gives the role that has the focus in plain words, AXTextArea as "a textarea", and has its
    // own wording for no focus at all.
    const std::vector<Case> cases{
        {InsertStrategy::keyEvents, true, false, "AXTextArea",
         "the field did not take focus (the focus is on a textarea" + tail},
        {InsertStrategy::paste, true, false, "AXButton",
         "the field did not take focus (the focus is on a button" + tail},
        {InsertStrategy::keyEvents, true, false, std::nullopt,
         "the field did not take focus (nothing has the focus" + tail},
        {InsertStrategy::keyEvents, true, true, "AXButton", ""},
        // Whatever has the keyboard gets the text, confirmed or not.
        {InsertStrategy::keyEvents, false, false, "AXButton", ""},
    };
    for (const auto& c : cases) {
        Attempts a("form.web");
        // Set by hand in place of the focusing step, which is what leaves this role behind in a
        // real run. The simulated focus is on the web field throughout, so the refusals follow
        // from the inputs and slots and not from where the keys would go.
        a.slots.focusedRole = c.role;
        auto in = a.inputs("form.web", "mail", c.targeted);
        in.focusConfirmed = c.confirmed;
        const auto ran = a.run(c.strategy, in);
        EXPECT_EQ(ran.failure, c.failure);
        if (!c.failure.empty()) {
            // Looks at all events of the agent, not just keys, so a refused paste must not have
            // posted its shortcut either.
            EXPECT_TRUE(a.d.desk.sim->agentEvents().empty()) << c.failure;
        }
        if (c.failure.empty()) {
            EXPECT_EQ(a.d.text("form.web"), "mail");
        }
    }
}

TEST(InsertAttempts, ALaterAttemptRefusesAPasswordFieldThatTookTheFocus) {
    Attempts a("form.secret");
    // Makes the run count as a later attempt. The focus may have moved since the field was first
    // checked, so from the second attempt on the focused element is looked at again, even though
    // the inputs name the harmless web field.
    a.slots.attempts = 1;
    const auto ran = a.run(InsertStrategy::keyEvents, a.inputs("form.web", "hunter3"));
    EXPECT_EQ(ran.failure,
              "the focused field is a password field; Lanternfly never types passwords. Ask the person to type it");
    EXPECT_TRUE(a.d.desk.sim->agentEvents().empty());
    // The refusal comes before the attempt is counted.
    EXPECT_EQ(a.slots.attempts, 1);
    // The first attempt does not look: the type verb checked the field itself.
    Attempts first("form.secret");
    // The password field has the focus here too, but with no attempt counted yet the insert goes
    // ahead; it writes to the native field named in the inputs.
    const auto ran1 = first.run(InsertStrategy::axInsert, first.inputs("form.native", "x"));
    ASSERT_TRUE(ran1.attempt) << ran1.failure;
}

TEST(InsertAttempts, AStoppedTokenEndsTheAttemptBeforeItStarts) {
    Attempts a;
    a.token->cancel("stop");
    // The three strategies share one set of slots, so the single count of 0 below covers them all.
    for (const auto s : {InsertStrategy::axInsert, InsertStrategy::keyEvents, InsertStrategy::paste}) {
        const auto ran = a.run(s, a.inputs("form.native", "x"));
        EXPECT_EQ(ran.failure, "stopped");
    }
    EXPECT_EQ(a.slots.attempts, 0);
    EXPECT_EQ(a.d.text("form.native"), "Hello");
}

TEST(InsertAttempts, AStopDuringTheReadBackKeepsTheLastJudgement) {
    Attempts a("form.stubborn");
    const auto in = a.inputs("form.stubborn", "abc");
    ActContext context(a.token, std::nullopt);
    // Started on its own thread so that the stop can fall inside the 120 ms read-back, after the
    // write has been made.
    auto running = ActDesk::start(
        [&] { return insertAttempt(InsertStrategy::axInsert, in, *a.d.desk.actuator, context, a.slots); });
    ASSERT_TRUE(ToviTesting::eventually(a.d.desk.clock, [&] { return a.d.desk.clock.isWaiting(running.thread); }));
    // Moves 20 ms into the wait. Once the thread sleeps again it has read the field at least once,
    // so there is a judgement to keep.
    a.d.desk.clock.advance(0.02);
    ASSERT_TRUE(ToviTesting::eventually(a.d.desk.clock, [&] { return a.d.desk.clock.isWaiting(running.thread); }));
    a.token->cancel("stop");
    ASSERT_TRUE(ToviTesting::settles(running.result));
    // Unlike a stop before the start, this one does not throw: the text has already been handed
    // over, and the caller still learns what the field showed last.
    EXPECT_EQ(running.result.get(), (InsertAttempt{true, ReadBack::unchanged}));
}

TEST(InsertAttempts, APasteRefusedGoesKeyByKeyForOneLineOnly) {
    struct Case {
        std::string text;
        std::string failure;
        std::vector<std::string> notes;
    };
    // The same reason appears in two places: in the note when the text goes by keys instead, and
    // in the failure when it cannot.
    const std::string refusal =
        "the clipboard holds a picture that its app hands over slowly, and typing this text would replace it";
    // Either kind of line break, \n or a lone \r, makes a text count as several lines. Such text
    // is refused rather than sent by keys, and then no note is left.
    const std::vector<Case> cases{
        {"one line", "", {"typed key by key: " + refusal}},
        {"two\nlines",
         refusal + ", so the text was not typed (Lanternfly types text of several lines by pasting). "
                   "Tell the person",
         {}},
        {"old\rMac",
         refusal + ", so the text was not typed (Lanternfly types text of several lines by pasting). "
                   "Tell the person",
         {}},
    };
    for (const auto& c : cases) {
        Attempts a("form.web");
        // The clipboard's owner takes 0.3 s to hand over the picture, which is too slow for it to
        // be saved before a paste and put back later.
        a.d.desk.sim->setPasteboardHandOverDelay(std::string(P::generalPasteboardName), 0.3);
        const auto ran = a.run(InsertStrategy::paste, a.inputs("form.web", c.text));
        EXPECT_EQ(ran.failure, c.failure) << c.text;
        EXPECT_EQ(a.slots.notes, c.notes) << c.text;
        if (c.failure.empty()) {
            EXPECT_EQ(ran.attempt, (InsertAttempt{true, ReadBack::verified}));
            // The text has 8 units, so the fallback sends it as a single chunk.
            EXPECT_EQ(a.unicodeDowns(), std::vector<std::string>{c.text});
            EXPECT_EQ(a.d.text("form.web"), c.text);
        } else {
            // Nothing at all was posted: the refusal comes before the paste shortcut, and the
            // field stays as it was.
            EXPECT_TRUE(a.d.desk.sim->agentEvents().empty()) << c.text;
            EXPECT_EQ(a.d.text("form.web"), "");
        }
    }
}

TEST(InsertAttempts, APasteGoesInAndIsReadBack) {
    Attempts a("form.web");
    // The line break matters: sent as a key it could trigger something in the app, such as
    // submitting a form.
    const std::string text = "first line\nsecond line";
    const auto ran = a.run(InsertStrategy::paste, a.inputs("form.web", text));
    ASSERT_TRUE(ran.attempt) << ran.failure;
    EXPECT_EQ(*ran.attempt, (InsertAttempt{true, ReadBack::verified}));
    EXPECT_EQ(a.d.text("form.web"), text);
    EXPECT_TRUE(a.unicodeDowns().empty()) << "no line break goes as a key";
}

TEST(InsertAttempts, WithoutAFieldNothingIsReadBack) {
    Attempts a(std::nullopt);
    // Neither a field nor an earlier reading is given. The direct insert then has nothing to write
    // to and delivers nothing, while keys still go to whatever has the keyboard but cannot be
    // checked afterwards.
    InsertInputs in{.text = "blind", .pid = a.d.desk.pid("forms"), .destination = EventDestination::hid()};
    EXPECT_EQ(a.run(InsertStrategy::axInsert, in).attempt, (InsertAttempt{false, ReadBack::unreadable}));
    const auto keys = a.run(InsertStrategy::keyEvents, in);
    EXPECT_EQ(keys.attempt, (InsertAttempt{true, ReadBack::unreadable})) << keys.failure;
    EXPECT_LT(keys.ms, 10) << "no read-back wait";
    // Both runs count, including the direct insert that delivered nothing.
    EXPECT_EQ(a.slots.attempts, 2);
}

// The counterpart of the fixture above for the steps that bring the focus to a field before
// typing. The slots show what those steps leave for the later attempts.
struct Focusing {
    TypeDesk d;
    TypeSlots slots;
    std::shared_ptr<ToviCore::CancelToken> token = ToviCore::CancelToken::make();
    explicit Focusing(const std::optional<std::string>& focused, MacActuator::Setup setup = {})
        : d(Testing::formScene(focused), std::move(setup)) {}

    // The focus target of a field of the form, clicked at its middle.
    [[nodiscard]] TypeFocus::Target target(const std::string& key) const {
        // Builds the target from the live element, so the form must already be up. The field needs
        // a frame, because the click point is the middle of it: x plus half the width, y plus half
        // the height.
        const auto element = d.element(key);
        const auto info = FieldFacts::fieldInfo(element);
        const ToviCore::Point middle{info.frame->x + info.frame->w / 2, info.frame->y + info.frame->h / 2};
        MacActuator::Resolved resolved{
            .point = middle, .element = element, .frame = info.frame, .pid = d.desk.pid("forms"), .role = info.role};
        return {.pid = d.desk.pid("forms"),
                .focus = {.wanted = element,
                          .role = info.role,
                          .frame = info.frame,
                          .window = AX::element(element, P::AXAttr::window),
                          .point = middle},
                .resolved = resolved,
                .isWeb = info.isWeb};
    }
    // Runs one step of the focusing on virtual time and returns its result. The context and the
    // TypeFocus live on this stack frame, which is long enough because onVirtualTime returns only
    // after the step has ended; the callable must not keep the reference.
    template <class F>
    auto withFocus(const std::string& key, F f) {
        ActContext context(token, std::nullopt);
        TypeFocus focus(*d.desk.actuator, context, target(key), slots);
        return d.desk.onVirtualTime([&] { return f(focus); }, 0.001);
    }
};

TEST(TypeFocusing, TheWantedFieldIsFoundOrGivenTheFocus) {
    struct Case {
        std::optional<std::string> focusedFirst;
        std::string wanted;
        TypeFocusing::Result result;
    };
    // Only the first case starts with the focus in the right place, so it is confirmed without
    // setFocus. In the other two the focus is elsewhere or nowhere, and asking the field to take
    // it is enough.
    const std::vector<Case> cases{
        {"form.native", "form.native", {.confirmed = true}},
        {"form.notes", "form.native", {.confirmed = true, .setFocus = true}},
        {std::nullopt, "form.web", {.confirmed = true, .setFocus = true}},
    };
    for (const auto& c : cases) {
        Focusing f(c.focusedFirst);
        const auto result = f.withFocus(c.wanted, [](TypeFocus& focus) { return focus.run(); });
        EXPECT_EQ(result, c.result) << c.wanted;
        // The field found is kept in the slots, and the next line dereferences it, hence the
        // ASSERT.
        ASSERT_TRUE(f.slots.focused) << c.wanted;
        EXPECT_EQ(*f.slots.focused, f.d.element(c.wanted));
        EXPECT_TRUE(f.d.desk.sim->agentEvents().empty()) << "no click was needed";
    }
}

TEST(TypeFocusing, AWaitThatNeverMatchesNotesTheRoleThatHadTheFocus) {
    Focusing f("form.notes");
    // The field is not told to take the focus: the wait alone.
    const double started = f.d.desk.clock.now();
    const bool matched = f.withFocus("form.native", [](TypeFocus& focus) { return focus.waitForMatch(); });
    EXPECT_FALSE(matched);
    // The role is kept for the sentence of a later refusal, which names what had the focus. The
    // focused element itself stays unset, since it was not the wanted one.
    EXPECT_EQ(f.slots.focusedRole, "AXTextArea");
    EXPECT_FALSE(f.slots.focused);
    const double waited = (f.d.desk.clock.now() - started) * 1000;
    // The wait for a native field lasts 250 ms; the range allows for rounding below and a few
    // clock steps above.
    EXPECT_GE(waited, 249.99);
    EXPECT_LT(waited, 270);
    // A web field is waited for longer.
    Focusing web("form.notes");
    const double webStarted = web.d.desk.clock.now();
    EXPECT_FALSE(web.withFocus("form.web", [](TypeFocus& focus) { return focus.waitForMatch(); }));
    // The same wait lasts 600 ms for a web field, with the focus on the same wrong field as
    // before.
    EXPECT_GE((web.d.desk.clock.now() - webStarted) * 1000, 599.99);
}

TEST(TypeFocusing, TheBackgroundClickIsPostedToTheAppAndHeld12ms) {
    MacActuator::Setup setup;
    setup.settings.style = InputStyle::background;
    Focusing f("form.notes", std::move(setup));
    // withFocus passes the callable's result on, so this one returns true although the click has
    // nothing to report.
    f.withFocus("form.native", [](TypeFocus& focus) {
        focus.click();
        return true;
    });
    const auto events = f.d.desk.sim->agentEvents();
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].event.type, P::EventType::mouseMoved);
    EXPECT_EQ(events[1].event.type, P::EventType::leftMouseDown);
    EXPECT_EQ(events[2].event.type, P::EventType::leftMouseUp);
    // Every event carries the app's pid, so the click goes to that app rather than through the
    // shared input stream.
    for (const auto& e : events) EXPECT_EQ(e.pid, f.d.desk.pid("forms"));
    EXPECT_NEAR(events[1].time - events[0].time, 0, 1e-9) << "no pause between the move and the press";
    EXPECT_NEAR((events[2].time - events[1].time) * 1000, 12, 0.5);
    // The release was also recorded by the poster, so no button is left down for the next action.
    EXPECT_TRUE(f.d.desk.actuator->poster().heldButtons().empty());
}

}  // namespace
}  // namespace ToviAct
