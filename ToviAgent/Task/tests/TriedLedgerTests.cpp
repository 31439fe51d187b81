/*
 * Pins down how TriedLedger turns actions into attempts, counts how they went and words the note
 * about what was already tried. The static helpers come first: the keys, flags, labels, scopes and
 * places an attempt is built from. Later tests feed a fresh ledger through update, batch and
 * workedAtEnd, then read it back through entries, block, unresolved, resolved and lessons. The
 * integer handed to these calls is a reply number and acts as the ledger's clock, so the gaps
 * between the numbers matter as much as the order of the calls. Labels, lines and notes are
 * compared word for word, so new wording in the ledger needs new wording here.
 */
#include <gtest/gtest.h>

#include "ToviAgent/Task/TriedLedger.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviAgent {
namespace {

using ToviCore::Action;
using ToviCore::Observation;
using ToviCore::Target;
using Ledger = TriedLedger;

// The ids on this screen are fixed because the expected keys and labels depend on them: 12 has a
// label, 13 is the button without one, and 14 carries text that labels must hide. Element 77 and
// window 5 are not on it, which lets the key cases reach the fallback to the bare number.
Observation look(std::string bundle = "com.apple.TextEdit", std::optional<std::string> url = std::nullopt) {
    Observation obs{.id = 1};
    obs.app = ToviCore::AppInfo{.name = "TextEdit", .bundleID = bundle};
    obs.url = std::move(url);
    obs.windowTitle = "Notes";
    // Button 13 spans 48 by 48 from the origin, so its centre is (24, 24). That point snaps to
    // cell 1,1 and gives the key part “button|@1,1”, since there is no label to name it by.
    obs.elements = {ToviCore::UIElementInfo{.id = 12, .role = "button", .label = "Save", .frame = {100, 50, 40, 20}},
                    ToviCore::UIElementInfo{.id = 13, .role = "button", .label = "", .frame = {0, 0, 48, 48}},
                    ToviCore::UIElementInfo{.id = 14, .role = "button", .label = "tovi's record"}};
    // The key for switching to window 2 is built from this app in lower case and a hash of this
    // title, so changing either breaks that case.
    obs.windows = {ToviCore::ScreenWindow{.number = 2, .app = "Mail", .title = "Inbox"}};
    return obs;
}

// Builds an attempt by hand, without going through an action, so the ledger's counting can be
// tested apart from key building. The key doubles as the label, while kept gets “Click ” in front;
// that tells which of the two a note or a lesson has used.
Ledger::Attempt attemptNamed(const std::string& key, std::optional<std::string> scope = "com.apple.TextEdit") {
    return Ledger::Attempt{.key = key, .label = key, .kept = "Click " + key, .scope = scope, .keepable = true};
}

Ledger::Failed failed(Ledger::FailHow how, std::string message = "") {
    return Ledger::Failed{.message = std::move(message), .how = how};
}

// Needs a ledger that already holds an entry: the expectation records a wrong size but does not
// stop the test before front() is read. The reference points into the ledger, so read it before
// the next update.
const Ledger::Entry& only(const Ledger& ledger) {
    EXPECT_EQ(ledger.entries.size(), 1u);
    return ledger.entries.front();
}

struct KeyCase {
    Action action;
    std::string key;
};

// Two actions count as the same attempt when their keys match, so these strings decide what is
// counted together. Changing a part of a key splits or merges entries.
TEST(TriedLedgerKeys, ByVerbAndTarget) {
    const Observation obs = look();
    // Worked examples: the modifiers {"shift", "cmd"} come out as cmd+shift, so the order they
    // were given in makes no difference. “Cmd + C” loses its spaces and capitals, and a count is
    // added from 2 up, as in key:cmd+c×3. A scroll with no distance reads as left, dx = 3 as right
    // and dy = -2 as up. The 200 given to HoldKey leaves no trace in the key, so holds of
    // different lengths share an entry.
    const std::vector<KeyCase> cases{
        {Action::Click{Target::point(100, 50)}, "click:left×1:@4,2"},
        {Action::Click{Target::point(36, 12)}, "click:left×1:@2,1"},
        {Action::Click{Target::element(12), ToviCore::MouseButton::right, 2, {"shift", "cmd"}},
         "click:right×2+cmd+shift:button|save"},
        {Action::Click{Target::element(13)}, "click:left×1:button|@1,1"},
        {Action::Click{Target::element(77)}, "click:left×1:id:77"},
        {Action::Hover{Target::named("The Menu")}, "hover:named|the menu"},
        {Action::Key{"Cmd + C", 1}, "key:cmd+c"},
        {Action::Key{"Cmd + C", 3}, "key:cmd+c×3"},
        {Action::Scroll{}, "scroll:left:-"},
        {Action::Scroll{.dx = 3}, "scroll:right:-"},
        {Action::Scroll{.target = Target::element(12), .dy = -2}, "scroll:up:button|save"},
        {Action::Type{.text = "", .replace = true, .submit = true}, "type:focus:" + Ledger::hash("") + ":r:s"},
        {Action::Drag{Target::element(12), Target::point(0, 0)}, "drag:button|save>@0,0"},
        {Action::HoldKey{"Shift", 200}, "holdkey:shift"},
        {Action::Menu{{"File", "Save As…"}, "TextEdit"}, "menu:file>save as…@textedit"},
        {Action::App{ToviCore::AppVerb::forceQuit, "Mail"}, "app:force_quit:mail"},
        {Action::Window{ToviCore::WindowVerb::leftHalf}, "window:left_half"},
        {Action::SwitchWindow{2}, "switch:mail:" + Ledger::hash("Inbox")},
        {Action::SwitchWindow{5}, "switch:5"},
        {Action::Shell{"ls"}, "shell:" + Ledger::hash("ls")},
    };
    // Every case runs against the same screen, and EXPECT lets the rest go on after a mismatch, so
    // one run shows all the keys that changed.
    for (const auto& c : cases) EXPECT_EQ(Ledger::key(c.action, &obs), c.key);
}

// When names are passed in and the target's words are among them, the key comes from the sight
// request instead of the “named|” form used for hovering over “The Menu”.
TEST(TriedLedgerKeys, SightNamesKeyTheAttemptBySight) {
    Sight::Names names{.own = Sight::Ask{.words = "Blue Door"}};
    const auto key = Ledger::key(Action::Click{Target::named("Blue Door")}, nullptr, &names);
    EXPECT_TRUE(key.starts_with("sight:")) << key;
    // The key is the same as its own lower-case form, so capitals cannot split one target into two
    // entries, while the label below keeps “Blue Door” as it was written.
    EXPECT_EQ(key, ToviPlatform::Text::lowercased(key));
    const auto attempt = Ledger::attempt(Action::Click{Target::named("Blue Door")}, nullptr, &names);
    EXPECT_EQ(attempt.label, "click “Blue Door”");
    // The same kind of named target is keepable when no sight names are given, as the keepable
    // test shows, so the names alone make the difference here.
    EXPECT_FALSE(attempt.keepable) << "aimed by sight";
}

// Keys for typed text, shell commands and window titles contain this hash, so another algorithm or
// number base would change them all.
TEST(TriedLedgerKeys, HashIsFnv1aInBase36) {
    EXPECT_EQ(Ledger::hash(""), "33niihzj4ux45");
    EXPECT_EQ(Ledger::hash("a"), "2o0ongoiv4rrg");
    // A character outside ASCII covers bytes above 127. They must enter the hash as unsigned
    // values, since a sign-extended char would flip the upper bits in the xor.
    EXPECT_EQ(Ledger::hash("é"), "5w103ard8t1d");
}

// The expected cells fit a grid of 24 points: 36 / 24 = 1.5 goes to 2 and 12 / 24 = 0.5 goes to 1,
// with the same sizes below zero. Rounding halves to even would turn 0.5 into 0 and move the point
// to another key.
TEST(TriedLedgerKeys, SnapRoundsHalvesAwayFromZero) {
    EXPECT_EQ(Ledger::snap({36, 12}), "2,1");
    EXPECT_EQ(Ledger::snap({-36, -12}), "-2,-1");
    // An infinite coordinate has no cell and cannot be converted to an integer, so it gets a
    // marker of its own.
    EXPECT_EQ(Ledger::snap({std::numeric_limits<double>::infinity(), 0}), "?");
}

// Copying changes the clipboard and may leave the screen as it was. The attempt must therefore not
// be screenOnly, or a copy that worked would be booked by batch as NoChange.
TEST(TriedLedgerFlags, CommandCIsAClipboardShortcutOffTheScreen) {
    const Action copy = Action::Key{"Cmd + C", 1};
    EXPECT_TRUE(Ledger::shortcut(copy));
    EXPECT_TRUE(Ledger::clipboardOrSave("Cmd + C"));
    EXPECT_TRUE(Ledger::offScreenKey("Cmd + C"));
    const auto attempt = Ledger::attempt(copy, nullptr);
    EXPECT_FALSE(attempt.screenOnly);
    EXPECT_FALSE(attempt.navigation);
}

TEST(TriedLedgerFlags, KeysAndMenus) {
    EXPECT_TRUE(Ledger::offScreenKey("volume up"));
    EXPECT_FALSE(Ledger::offScreenKey("cmd+ctrl+s"));
    EXPECT_FALSE(Ledger::clipboardOrSave("cmd+t"));
    // One clipboard combo in a sequence is enough to mark the whole of it, though cmd+t alone is
    // not marked.
    EXPECT_TRUE(Ledger::clipboardOrSave("cmd+t, cmd+v"));
    // A comma separates combos but can also be the key itself. In “Cmd+, , Tab” the first comma
    // follows a plus and belongs to the combo, and the second one splits, which leaves two parts.
    EXPECT_EQ(Ledger::comboParts("Cmd+, , Tab"), (std::vector<std::string>{"cmd+,", "tab"}));
    EXPECT_FALSE(Ledger::shortcut(Action::Key{"a", 1}));
    EXPECT_TRUE(Ledger::shortcut(Action::Key{"ctrl+tab", 1}));
    const auto newTab = Ledger::attempt(Action::Key{"cmd+t", 1}, nullptr);
    EXPECT_TRUE(newTab.screenOnly);
    EXPECT_TRUE(newTab.navigation);
    // The menu title matches in spite of the spaces around it; like cmd+c, Copy acts beyond the
    // screen.
    EXPECT_FALSE(Ledger::screenOnly(Action::Menu{{"Edit", " Copy "}}));
    EXPECT_TRUE(Ledger::screenOnly(Action::Menu{{"View", "Zoom"}}));
    EXPECT_FALSE(Ledger::screenOnly(Action::Open{"https://example.com"}));
    // The message is matched without regard to capitals, with the telling word in the middle of a
    // sentence.
    EXPECT_TRUE(Ledger::notReady("The button is Disabled right now."));
}

// Keepable means that the description still makes sense without this screen. A target given by
// words passes even with no observation, while an id needs one that can turn it into a label, and
// a bare point fails.
TEST(TriedLedgerFlags, KeepableNeedsNamedTargets) {
    const Observation obs = look();
    EXPECT_TRUE(Ledger::keepable(Action::Click{Target::element(12)}, &obs));
    EXPECT_FALSE(Ledger::keepable(Action::Click{Target::element(13)}, &obs)) << "no label";
    EXPECT_FALSE(Ledger::keepable(Action::Click{Target::element(12)}, nullptr));
    EXPECT_FALSE(Ledger::keepable(Action::Click{Target::point(1, 1)}, &obs));
    EXPECT_TRUE(Ledger::keepable(Action::Click{Target::named("Save")}, nullptr));
    // The target is the labelled button that a click may keep, so it is the typing that rules this
    // attempt out.
    EXPECT_FALSE(Ledger::keepable(Action::Type{.text = "x", .into = Target::element(12)}, &obs));
    EXPECT_TRUE(Ledger::keepable(Action::Window{}, nullptr)) << "no targets";
}

// An attempt carries two wordings: label for the note, with the element's text in quotes, and kept
// for lessons, without them.
TEST(TriedLedgerAttempts, LabelsQuoteTheElementAndNeverTheRecord) {
    const Observation obs = look();
    const auto save = Ledger::attempt(Action::Click{Target::element(12)}, &obs);
    EXPECT_EQ(save.label, "click “Save”");
    EXPECT_EQ(save.kept, "Click Save");
    EXPECT_EQ(save.scope, "com.apple.TextEdit");
    EXPECT_EQ(save.app, "TextEdit");
    EXPECT_TRUE(save.keepable);
    const auto record = Ledger::attempt(Action::Click{Target::element(14)}, &obs);
    // The element's own text would otherwise go into the label as it stands, so both halves are
    // checked: the words are gone and the placeholder is there.
    EXPECT_EQ(record.label.find("tovi's"), std::string::npos) << record.label;
    EXPECT_NE(record.label.find("[text: tovis-record]"), std::string::npos) << record.label;
    // Capitals, a curly apostrophe and a double space do not get the text past the match.
    EXPECT_EQ(Ledger::withoutRecordText("TOVI’S  Record"), "[text: tovis-record]");
}

// These three build on each other: address reads the URL, scope adds its host to the bundle, and
// place adds the path and whether the page is blank.
TEST(TriedLedgerPlaces, AddressesScopesAndPlaces) {
    EXPECT_FALSE(Ledger::address("localhost"));
    EXPECT_FALSE(Ledger::address("/tmp/file.txt"));
    EXPECT_FALSE(Ledger::address("a b.com"));
    EXPECT_EQ(Ledger::address(" WWW.Example.com/shop?x=1 "),
              (Ledger::Address{.scheme = "https", .host = "example.com", .path = "/shop"}));
    EXPECT_EQ(Ledger::address("about:blank"), (Ledger::Address{.scheme = "about", .path = "blank"}));

    // A URL that cannot be read affects the two differently: scope falls back to the bundle, while
    // place gives nothing rather than a place with a wrong host.
    const Observation local = look("com.apple.Safari", "localhost");
    EXPECT_EQ(Ledger::scope(&local), (Ledger::Scope{.scope = "com.apple.Safari", .app = "TextEdit"}));
    EXPECT_FALSE(Ledger::place(&local)) << "an address that cannot be read";

    const Observation shop = look("com.apple.Safari", "https://www.shop.com/cart");
    EXPECT_EQ(Ledger::scope(&shop), (Ledger::Scope{.scope = "com.apple.Safari|shop.com", .app = "shop.com"}));
    EXPECT_EQ(Ledger::place(&shop),
              (Ledger::Place{
                  .bundle = "com.apple.Safari", .host = "shop.com", .path = "/cart", .hasURL = true, .blank = false}));
    const Observation blank = look("b", "about:blank");
    EXPECT_TRUE(Ledger::place(&blank)->blank);
    // The scheme can be read but there is no host between the slashes, so this too gives no place.
    const Observation hostless = look("b", "https:///x");
    EXPECT_FALSE(Ledger::place(&hostless));

    Observation untitled = look();
    // Blankness can come from the window title as well as from about:blank; the leading space and
    // the number after the word do not hinder it.
    untitled.windowTitle = " Untitled 2";
    EXPECT_TRUE(Ledger::place(&untitled)->blank);
    const Observation notes = look();
    EXPECT_FALSE(Ledger::place(&notes)->blank);
    EXPECT_FALSE(Ledger::scope(nullptr));
    const Observation noBundle = look("");
    EXPECT_FALSE(Ledger::scope(&noBundle));
}

// Follows one entry through its run of failures: tries goes up with each update, while bad goes
// back to 1 when the kind changes, the gap is too long or a success came between.
TEST(TriedLedgerUpdate, BadCountsFailuresOfOneKindInARow) {
    Ledger ledger;
    const auto a = attemptNamed("save");
    ledger.update(a, 1, failed(Ledger::FailHow::ran));
    ledger.update(a, 2, failed(Ledger::FailHow::ran));
    EXPECT_EQ(only(ledger).bad, 2);
    ledger.update(a, 3, failed(Ledger::FailHow::notReady));
    EXPECT_EQ(only(ledger).bad, 1) << "another kind of failure";
    // The last failure was at reply 3, so the gap is 34 - 3 = 31 and the run starts again although
    // the kind is the same.
    ledger.update(a, 34, failed(Ledger::FailHow::notReady));
    EXPECT_EQ(only(ledger).bad, 1) << "more than 30 replies later";
    ledger.update(a, 35, Ledger::Ok{});
    ledger.update(a, 36, failed(Ledger::FailHow::notReady));
    EXPECT_EQ(only(ledger).bad, 1) << "worked in between";
    EXPECT_EQ(only(ledger).tries, 6);
    // NoChange counts as a kind of its own: the first one starts a run and the second brings it to
    // 2.
    ledger.update(a, 37, Ledger::NoChange{});
    ledger.update(a, 38, Ledger::NoChange{});
    EXPECT_EQ(only(ledger).bad, 2);
}

// An entry's id is the scope, then “#”, then the key. The same key without a scope is therefore a
// second entry, and the third update goes to that one.
TEST(TriedLedgerUpdate, AnAttemptWithoutScopeKeepsTheEntrysScope) {
    Ledger ledger;
    ledger.update(attemptNamed("k", "scope"), 1, Ledger::Ok{});
    Ledger::Attempt unscoped = attemptNamed("k", std::nullopt);
    ledger.update(unscoped, 2, Ledger::Ok{});
    ASSERT_EQ(ledger.entries.size(), 2u) << "the id holds the scope";
    ledger.update(unscoped, 3, Ledger::Ok{});
    EXPECT_EQ(ledger.entries.back().id, "#k");
}

// The ledger holds 48 entries. Of a0 to a47 just a5 succeeded, so it makes room for the 49th
// although five entries are older. With no success left, the next one pushes out a0 and a1 moves
// to the front.
TEST(TriedLedgerUpdate, TheFortyNinthAttemptDropsTheOldestResolvedEntry) {
    Ledger ledger;
    for (int i = 0; i < 48; ++i)
        ledger.update(attemptNamed("a" + std::to_string(i)), i,
                      i == 5 ? Ledger::Outcome{Ledger::Ok{}} : Ledger::Outcome{failed(Ledger::FailHow::ran)});
    ledger.update(attemptNamed("new"), 48, failed(Ledger::FailHow::ran));
    ASSERT_EQ(ledger.entries.size(), 48u);
    EXPECT_EQ(std::count_if(ledger.entries.begin(), ledger.entries.end(),
                            [](const auto& e) { return e.attempt.key == "a5"; }),
              0);
    ledger.update(attemptNamed("newer"), 49, failed(Ledger::FailHow::ran));
    EXPECT_EQ(ledger.entries.front().attempt.key, "a1") << "none resolved: the oldest goes";
}

// The kind of failure decides whether a note is due: gate and declined stay silent even after two
// in a row, and one refused is enough.
TEST(TriedLedgerNote, ARefusalCallsForTheNoteAtOnceAndTheGateNever) {
    for (auto how : {Ledger::FailHow::gate, Ledger::FailHow::declined}) {
        Ledger ledger;
        ledger.update(attemptNamed("buy"), 1, failed(how));
        ledger.update(attemptNamed("buy"), 2, failed(how));
        EXPECT_FALSE(ledger.block(2));
    }
    Ledger ledger;
    ledger.update(attemptNamed("buy"), 1, failed(Ledger::FailHow::refused, "not in the request"));
    const auto note = ledger.block(1);
    ASSERT_TRUE(note);
    EXPECT_EQ(*note,
              "Already tried in this task (Lanternfly's record):\n"
              "- buy: failed once (not in the request)\n"
              "If you still need what these were for, get it done another way (a different control, the app's own "
              "menu, a shortcut, set_value), or say what is in the way. The same again will go the same way.");
}

// block depends on what it returned before, so the order of these calls matters. The note at reply
// 8 starts a new wait that ends at 18, and by 60 the last failure is 52 replies back.
TEST(TriedLedgerNote, TheSameNoteWaitsTenRepliesUnlessSomethingJoins) {
    Ledger ledger;
    ledger.update(attemptNamed("x"), 1, failed(Ledger::FailHow::refused));
    ASSERT_TRUE(ledger.block(1));
    EXPECT_FALSE(ledger.block(5));
    ledger.update(attemptNamed("y"), 6, failed(Ledger::FailHow::refused));
    EXPECT_TRUE(ledger.block(6)) << "a new entry joined";
    EXPECT_FALSE(ledger.block(7));
    ledger.update(attemptNamed("y"), 8, failed(Ledger::FailHow::refused));
    EXPECT_TRUE(ledger.block(8)) << "a new count joined";
    EXPECT_TRUE(ledger.block(18)) << "ten replies later";
    EXPECT_FALSE(ledger.block(60)) << "nothing recent";
}

TEST(TriedLedgerNote, LinesByOutcome) {
    // The entry is filled in by hand and changed step by step below, so each line depends on the
    // fields set before it.
    Ledger::Entry e{.attempt = attemptNamed("k"), .tries = 3, .bad = 2, .last = failed(Ledger::FailHow::ran, "gone")};
    EXPECT_EQ(Ledger::line(e), "- k: tried 3 times, failed the last 2 times (gone)");
    // With bad equal to tries there was no success to mention, so the line gives one count instead
    // of two.
    e.bad = 3;
    EXPECT_EQ(Ledger::line(e), "- k: failed 3 times (gone)");
    e.last = Ledger::NoChange{};
    e.bad = 1;
    EXPECT_EQ(Ledger::line(e), "- k: tried 3 times, Lanternfly saw no change on the screen the last time");
    e.tries = 1;
    EXPECT_EQ(Ledger::line(e), "- k: once, Lanternfly saw no change on the screen");
    e.last = Ledger::Bounced{.title = "Sign in"};
    // Bounces have a count of their own: tries is still 1 here, and the line says 2 times.
    e.bounces = 2;
    EXPECT_EQ(Ledger::line(e), "- k: 2 times, each time leading to “Sign in” and straight back");
    e.last = Ledger::Bounced{};
    e.bounces = 1;
    EXPECT_EQ(Ledger::line(e), "- k: once, each time leading to another place and straight back");
    e.last = Ledger::Ok{};
    EXPECT_EQ(Ledger::line(e), "- k: once");
}

// Eight labels of 150 characters are 1200 characters before any other wording, so they cannot fit
// in 700 and the ledger has to choose.
TEST(TriedLedgerNote, StaysWithinItsLengthNewestCallersFirst) {
    Ledger ledger;
    for (int i = 0; i < 8; ++i)
        ledger.update(attemptNamed(std::string(150, static_cast<char>('a' + i))), i, failed(Ledger::FailHow::refused));
    ledger.update(attemptNamed("quiet"), 9, failed(Ledger::FailHow::gate));
    const auto note = ledger.block(9);
    ASSERT_TRUE(note);
    EXPECT_LE(ToviPlatform::Text::clusterCount(*note), 700u);
    EXPECT_NE(note->find("- " + std::string(150, 'h')), std::string::npos) << "the newest caller comes first";
    EXPECT_EQ(note->find("- quiet"), std::string::npos) << "callers before other failures";

    Ledger one;
    one.update(attemptNamed(std::string(900, 'z')), 1, failed(Ledger::FailHow::refused));
    const auto cut = one.block(1);
    // A single line that is too long is cut, not dropped, and the ellipsis counts towards the 700.
    // Length is measured in clusters because a curly quote or an ellipsis takes several bytes in
    // UTF-8.
    EXPECT_EQ(ToviPlatform::Text::clusterCount(*cut), 700u);
    EXPECT_NE(cut->find("…"), std::string::npos);
}

Ledger::Place at(std::string host) {
    return Ledger::Place{.bundle = "com.apple.Safari", .host = std::move(host), .hasURL = true};
}

// A bounce needs two batches: one that leaves a place and a later one that comes back to it. It is
// booked on the first, since that attempt led to the wrong place.
TEST(TriedLedgerBatch, ABounceIsCountedOnTheAttemptThatLedAway) {
    Ledger ledger;
    const auto open = attemptNamed("cmd+n");
    const auto back = attemptNamed("cmd+w");
    Ledger::Place blank = at("");
    blank.hasURL = false;
    blank.blank = true;
    // Round 0 uses replies 1 and 2, round 1 uses 11 and 12. Both go from the shop to the blank
    // page and back, which gives two bounces.
    for (int round = 0; round < 2; ++round) {
        ledger.workedAtEnd({open}, 10 * round + 1);
        ledger.batch({open}, at("shop.com"), blank, true, "Untitled", 10 * round + 1);
        ledger.batch({back}, blank, at("shop.com"), true, "Shop", 10 * round + 2);
    }
    const auto& entry = ledger.entries.front();
    EXPECT_EQ(entry.attempt.key, "cmd+n");
    EXPECT_EQ(entry.bounces, 2);
    EXPECT_TRUE(entry.blankEachTime);
    // The title is that of the place the attempt led to, not of the one returned to.
    EXPECT_EQ(entry.last, Ledger::Outcome{Ledger::Bounced{.title = "Untitled"}});
    EXPECT_TRUE(ledger.worked.empty()) << "what it did was undone";
    ASSERT_EQ(ledger.unresolved().size(), 1u);
    EXPECT_EQ(ledger.unresolved()[0].id, entry.id);
    EXPECT_TRUE(ledger.block(12));
}

TEST(TriedLedgerBatch, AScreenOnlyBatchThatChangedNothingIsNoChange) {
    Ledger ledger;
    Ledger::Attempt click = attemptNamed("click");
    click.screenOnly = true;
    // The place is the same before and after and the flag says nothing changed; for a screenOnly
    // attempt that means it had no effect. With the flag true, the second call books Ok.
    ledger.batch({click}, at("a.com"), at("a.com"), false, "", 1);
    EXPECT_EQ(only(ledger).last, Ledger::Outcome{Ledger::NoChange{}});
    ledger.batch({click}, at("a.com"), at("a.com"), true, "", 2);
    EXPECT_EQ(only(ledger).last, Ledger::Outcome{Ledger::Ok{}});
    EXPECT_FALSE(ledger.away);
}

// The joined attempt takes its scope from the last one, where the batch ended up. One part that is
// not keepable makes the whole not keepable, and a batch of one comes back unchanged.
TEST(TriedLedgerBatch, JoinedAttemptsStandForTheWholeBatch) {
    Ledger::Attempt a = attemptNamed("a", "s1");
    Ledger::Attempt b = attemptNamed("b", "s2");
    b.keepable = false;
    a.screenOnly = b.screenOnly = true;
    a.shortcut = true;
    const auto j = Ledger::joined({a, b});
    EXPECT_EQ(j.key, "a|b");
    EXPECT_EQ(j.label, "a, b");
    EXPECT_EQ(j.kept, "Click a, Click b");
    EXPECT_EQ(j.scope, "s2");
    EXPECT_TRUE(j.screenOnly);
    EXPECT_FALSE(j.keepable);
    EXPECT_FALSE(j.shortcut);
    EXPECT_EQ(Ledger::joined({a}), a);
}

// unresolved and lessons draw the line in different places: the single gate failure is unresolved
// but yields no lesson, and the refusal appears in neither.
TEST(TriedLedgerQueries, UnresolvedResolvedAndLessons) {
    Ledger ledger;
    ledger.update(attemptNamed("ran"), 1, failed(Ledger::FailHow::ran));
    ledger.update(attemptNamed("ran"), 2, failed(Ledger::FailHow::ran));
    ledger.update(attemptNamed("gate"), 3, failed(Ledger::FailHow::gate));
    ledger.update(attemptNamed("refused"), 4, failed(Ledger::FailHow::refused));
    ledger.update(attemptNamed("fine"), 5, Ledger::Ok{});
    ledger.workedAtEnd({attemptNamed("fine")}, 5);
    std::vector<std::string> unresolved;
    for (const auto& e : ledger.unresolved()) unresolved.push_back(e.attempt.key);
    EXPECT_EQ(unresolved, (std::vector<std::string>{"ran", "gate"}));
    ASSERT_EQ(ledger.resolved().size(), 1u);
    EXPECT_EQ(ledger.resolved()[0],
              (Ledger::Resolved{.id = "com.apple.TextEdit#fine", .key = "fine", .scope = "com.apple.TextEdit"}));
    const auto lessons = ledger.lessons(true);
    ASSERT_EQ(lessons.size(), 1u);
    // The lesson uses the kept wording, and the flag decides whether what worked later is added to
    // it.
    EXPECT_EQ(lessons[0].text, "Click ran: failed (2 tries). What worked after that: Click fine.");
    EXPECT_EQ(ledger.lessons(false)[0].text, "Click ran: failed (2 tries).");
}

}  // namespace
}  // namespace ToviAgent
