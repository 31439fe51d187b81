// The pure rules of targets and refusals: row identifiers, identity checks,
// the window stack, the activation log, system agents, the pins of checked
// steps and the Dock's geometry.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "ToviAct/Core/ActivationRules.h"
#include "ToviAct/Core/DockTargets.h"
#include "ToviAct/Core/IdentityCheck.h"
#include "ToviAct/Core/Pins.h"
#include "ToviAct/Core/RowIdentifiers.h"
#include "ToviAct/Core/StackCheck.h"

namespace ToviAct {
namespace {

using Identity = IdentityCheck::Identity;
using ToviCore::Point;
using ToviCore::Rect;

// Grouping commas and outer spaces are accepted, but a cell with other characters, an empty cell
// or a number too large for 64 bits gives no value instead of a partial one. The lowest 64-bit
// integer must still parse: its magnitude is one more than the largest positive value, so reading
// the digits first and negating afterwards would overflow.
TEST(RowIdentifiers, IntegersOfCells) {
    EXPECT_EQ(RowIdentifiers::integer("1,234"), 1234);
    EXPECT_EQ(RowIdentifiers::integer(" 1234 "), 1234);
    EXPECT_FALSE(RowIdentifiers::integer("12a"));
    EXPECT_FALSE(RowIdentifiers::integer(""));
    EXPECT_FALSE(RowIdentifiers::integer("99999999999999999999"));
    EXPECT_EQ(RowIdentifiers::integer("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
}

TEST(RowIdentifiers, IdentifierColumnsAndTheSameRow) {
    const std::vector<std::string> rows{"Invoice | 1001 | 3", "Invoice | 1002 | 3", "Invoice | 1003 | 4"};
    // Column 0 holds the same word throughout and column 2 repeats the 3, so only column 1, with
    // 1001, 1002 and 1003, tells the rows apart. A single row, as in the next check, has nothing
    // to be told apart from and yields no identifier column.
    EXPECT_EQ(RowIdentifiers::positions(rows, std::nullopt), (std::vector<std::size_t>{1}));
    EXPECT_TRUE(RowIdentifiers::positions({rows[0]}, std::nullopt).empty());
    // A column whose values repeat over the table is no identifier.
    EXPECT_TRUE(RowIdentifiers::positions(rows, std::vector<std::string>{rows[0], "Invoice | 1001 | 9"}).empty());
    // The last cell went from 3 to 7, but only the columns listed in {1} are compared, and 1001
    // still stands there.
    EXPECT_EQ(RowIdentifiers::sameRow(rows[0], "Invoice | 1001 | 7", {1}, rows), true);
    // The other row's identifier belongs to another row of the table.
    EXPECT_EQ(RowIdentifiers::sameRow(rows[0], rows[1], {1}, rows), false);
    // An identifier that no longer reads as a number is a plain no, even though no other row owns
    // it.
    EXPECT_EQ(RowIdentifiers::sameRow(rows[0], "Invoice | x | 3", {1}, rows), false);
    // Without identifier columns the answer is nullopt, which callers must keep apart from false:
    // it means undecided, not a different row.
    EXPECT_EQ(RowIdentifiers::sameRow(rows[0], rows[0], {}, rows), std::nullopt);
}

TEST(IdentityCheck, CompareAndReplacement) {
    const Identity row{"row", "Mail | 12 KB"};
    // Nothing readable now is unknown, not changed.
    EXPECT_EQ(IdentityCheck::compare(row, std::nullopt, false, {}, {}).kind, IdentityCheck::Kind::unknown);
    EXPECT_EQ(IdentityCheck::compare(row, row, false, {}, {}).kind, IdentityCheck::Kind::same);
    const Identity button{"button", "Mail | 12 KB"};
    // A different role counts as changed even with equal text and the third argument true, and the
    // result carries what was found in its place.
    const auto roleChanged = IdentityCheck::compare(row, button, true, {}, {});
    EXPECT_EQ(roleChanged.kind, IdentityCheck::Kind::changed);
    EXPECT_EQ(roleChanged.now, button);
    // Only a volatile reading changed: the same thing when the key is the look's only one.
    const Identity grown{"row", "Mail | 14 KB"};
    // Going from 12 KB to 14 KB passes as the same row only while the third argument is true. With
    // false another row could carry the same key, so the same difference counts as changed. A new
    // name, as in "Notes | 12 KB", is changed either way.
    EXPECT_EQ(IdentityCheck::compare(row, grown, true, {}, {}).kind, IdentityCheck::Kind::same);
    EXPECT_EQ(IdentityCheck::compare(row, grown, false, {}, {}).kind, IdentityCheck::Kind::changed);
    EXPECT_EQ(IdentityCheck::compare(row, Identity{"row", "Notes | 12 KB"}, true, {}, {}).kind,
              IdentityCheck::Kind::changed);

    // Two exact matches give no answer, even when the second pass would find one.
    const std::vector<Identity> twice{row, Identity{"row", "Mail | 3 KB"}, row};
    EXPECT_FALSE(IdentityCheck::pickReplacement(row, twice, true, {}, {}));
    const std::vector<Identity> once{Identity{"row", "Notes"}, row};
    // The number is the index into the candidates. An exact match is accepted without the third
    // argument; the near match below, 14 KB for 12 KB, is accepted only with it.
    EXPECT_EQ(IdentityCheck::pickReplacement(row, once, false, {}, {}), (IdentityCheck::Replacement{1, false}));
    const std::vector<Identity> near{Identity{"row", "Notes"}, grown};
    EXPECT_EQ(IdentityCheck::pickReplacement(row, near, true, {}, {}), (IdentityCheck::Replacement{1, false}));
    EXPECT_FALSE(IdentityCheck::pickReplacement(row, near, false, {}, {}));
}

TEST(StackCheck, TheWindowStackAtAPoint) {
    // A reference is a process and a window number. Number 0 stands for a window whose number is
    // not known and matches window 412 of the same process below.
    const WindowRef mail{10, 412}, mailUnknown{10, 0}, notes{20, 7};
    using S = StackCheck;
    EXPECT_EQ(S::decide(nullptr, nullptr, false, false, {}), S::ok());
    // With no expected window and the third argument false, the window found must belong to a
    // process in the set: 20 is accepted for Notes, while {10} makes it a change.
    EXPECT_EQ(S::decide(nullptr, &notes, false, false, {20}), S::ok());
    EXPECT_EQ(S::decide(nullptr, &notes, false, false, {10}), S::changed());
    EXPECT_EQ(S::decide(nullptr, nullptr, true, false, {}), S::ok());
    // With the third argument true, a missing expectation means the point was empty, so a window
    // there now is a change even when its process is in the set.
    EXPECT_EQ(S::decide(nullptr, &notes, true, false, {20}), S::changed());
    EXPECT_EQ(S::decide(&mailUnknown, &mail, true, true, {}), S::ok());
    EXPECT_EQ(S::decide(&mail, &mail, true, true, {}), S::ok());
    // A wrong window on top asks for the expected process, 10, to be brought forward. With the
    // fourth argument true the same mismatch is reported as changed instead, which keeps a caller
    // from asking again without end.
    EXPECT_EQ(S::decide(&mail, &notes, true, false, {}), S::bringForward(10));
    EXPECT_EQ(S::decide(&mail, &notes, true, true, {}), S::changed());
    EXPECT_EQ(S::decide(&mail, nullptr, true, false, {}), S::bringForward(10));
    const WindowRef otherMail{10, 500};
    // The process matches but window 500 is not 412, so the same app's other window still counts
    // as covering the target.
    EXPECT_EQ(S::decide(&mail, &otherMail, true, false, {}), S::bringForward(10));
}

TEST(ActivationLog, OneLookAtATime) {
    ActivationLog log;
    log.observe(7);
    log.record(3);
    log.record(4);
    // Recording 3 again moves it to the end instead of adding a second entry, so the last pid is
    // the newest activation.
    log.record(3);
    EXPECT_EQ(log.pids(), (std::vector<std::int32_t>{4, 3}));
    log.observe(5);  // an older look keeps the record
    EXPECT_EQ(log.pids(), (std::vector<std::int32_t>{4, 3}));
    // A higher look number starts an empty record, so activations from one look cannot steer keys
    // meant for a later one.
    log.observe(8);
    EXPECT_TRUE(log.pids().empty());
    EXPECT_EQ(log.observationID, 8u);
    // Under look 0 nothing is kept: the 9 recorded next is dropped.
    log.observe(0);
    log.record(9);
    EXPECT_TRUE(log.pids().empty());
    log.observe(std::nullopt);
    EXPECT_FALSE(log.appOnly);
}

// Either the name or the bundle identifier is enough, and the other may be missing. Bundle
// identifiers are compared without regard to case, as the "COM.APPLE" line shows. With neither
// known, the holder is not taken for a system agent.
TEST(KeyboardHolders, SystemAgentsByNameOrBundle) {
    EXPECT_TRUE(KeyboardHolders::isSystemAgent("Login Window", std::nullopt));
    EXPECT_TRUE(KeyboardHolders::isSystemAgent("Anything", "com.apple.security.pboard"));
    EXPECT_TRUE(KeyboardHolders::isSystemAgent(std::nullopt, "com.apple.SecurityAgent"));
    EXPECT_TRUE(KeyboardHolders::isSystemAgent(std::nullopt, "COM.APPLE.LocalAuthentication.UIAgent"));
    EXPECT_FALSE(KeyboardHolders::isSystemAgent("TextEdit", "com.apple.TextEdit"));
    EXPECT_FALSE(KeyboardHolders::isSystemAgent(std::nullopt, std::nullopt));
    EXPECT_EQ(KeyboardHolders::launcherCombos().size(), 4u);
}

TEST(ClipboardPins, EachCheckAllowsOnePaste) {
    ClipboardPins pins;
    const ToviCore::Action paste = ToviCore::Action::Key{"cmd+v", 1};
    pins.record(paste, "old");
    pins.record(paste, "new");  // one pin, the newer
    // Looking at a pin leaves it in place; taking it removes it, so the second take below finds
    // nothing and one check cannot cover two pastes.
    EXPECT_EQ(pins.pin(paste), (ClipboardPins::Pin{"new"}));
    const auto taken = pins.take(paste);
    EXPECT_EQ(taken, (ClipboardPins::Pin{"new"}));
    EXPECT_FALSE(pins.take(paste));
    // No pin at all refuses nothing, since no check was made. That differs from a pin holding
    // nullopt, which says the clipboard had no text when checked and so refuses once text has
    // appeared.
    EXPECT_FALSE(ClipboardPins::refusal(std::nullopt, "anything"));
    EXPECT_FALSE(ClipboardPins::refusal(taken, "new"));
    EXPECT_TRUE(ClipboardPins::refusal(taken, "other"));
    EXPECT_TRUE(ClipboardPins::refusal(taken, std::nullopt));
    const ClipboardPins::Pin empty{std::nullopt};
    EXPECT_FALSE(ClipboardPins::refusal(empty, std::nullopt));
    EXPECT_EQ(ClipboardPins::refusal(empty, "text"),
              "The clipboard changed since this step was checked, so Lanternfly did not paste what it holds now. "
              "Nothing was pasted; look again and retry.");
    // The repeat count is part of the key, so these are 40 separate pins. Only the newest 32 stay,
    // counts 9 to 40, which is why 8 is gone and 9 is the oldest left.
    for (int i = 0; i < 40; ++i) pins.record(ToviCore::Action::Key{"cmd+v", i + 1}, "t");
    EXPECT_FALSE(pins.pin(ToviCore::Action::Key{"cmd+v", 8}));
    EXPECT_TRUE(pins.pin(ToviCore::Action::Key{"cmd+v", 9}));
    pins.forget(ToviCore::Action::Key{"cmd+v", 9});
    EXPECT_FALSE(pins.pin(ToviCore::Action::Key{"cmd+v", 9}));
}

TEST(NamedAppPins, ThirtyTwoKeysAndTheRefusals) {
    NamedAppPins pins;
    // One more than the 32 that fit, so "App 0" is pushed out and "App 32" keeps its pid, 100 + 32
    // = 132. The path is the same each time; the app's name alone makes the keys differ.
    for (int i = 0; i < 33; ++i) pins.record({"File", "Save"}, "App " + std::to_string(i), 100 + i);
    EXPECT_FALSE(pins.pin({"File", "Save"}, "App 0"));
    EXPECT_EQ(pins.pin({"File", "Save"}, "App 32"), (NamedAppPins::Pin{132}));
    // Replaces the pin that held 101. A pin without a pid records that the check could not tell
    // which app was meant, and it too can be taken only once.
    pins.record({"File", "Save"}, "App 1", std::nullopt);
    EXPECT_TRUE(pins.take({"File", "Save"}, "App 1")->unresolved());
    EXPECT_FALSE(pins.take({"File", "Save"}, "App 1"));

    // No pin: nothing was checked, so nothing refuses.
    EXPECT_FALSE(NamedAppPins::refusal(std::nullopt, "Mail", "Mail", 501));
    // An unresolved pin refuses even though the name now leads to a process. The name is trimmed
    // before it is quoted.
    EXPECT_EQ(NamedAppPins::refusal(NamedAppPins::Pin{std::nullopt}, "  Mail\n", "Mail", 501),
              "The app changed since this step was checked: Lanternfly has no check of this step that says which "
              "app \u201CMail\u201D is. Nothing was chosen; look again and retry.");
    EXPECT_FALSE(NamedAppPins::refusal(NamedAppPins::Pin{501}, "Mail", "Mail", 501));
    // The pid decides, not the name: an app that quit and was opened again is still called Mail
    // but is another process.
    EXPECT_EQ(NamedAppPins::refusal(NamedAppPins::Pin{501}, " Mail ", "Mail", 777),
              "The app changed since this step was checked: \u201CMail\u201D is now Mail (pid 777), not the app "
              "Lanternfly checked (pid 501). Nothing was chosen; look again and retry.");
}

// The order in which the two threads meet is not fixed, so the loop ignores what each take returns
// and only the state at the end is checked.
TEST(Pins, CheckAndActOnDifferentThreads) {
    ClipboardPins pins;
    const ToviCore::Action paste = ToviCore::Action::Key{"cmd+v", 1};
    std::thread checker([&] {
        for (int i = 0; i < 2000; ++i) pins.record(paste, std::to_string(i));
    });
    for (int i = 0; i < 2000; ++i) (void)pins.take(paste);
    // The join has to come before the last two takes, or the checker could record a fresh pin
    // between them.
    checker.join();
    // Recording replaces the step's pin, so at most one is left.
    (void)pins.take(paste);
    EXPECT_FALSE(pins.take(paste));
}

TEST(DockTile, BandsZonesAndTiles) {
    const DockTile::Prefs defaults;
    const std::vector<Rect> display{{0, 0, 1440, 900}};
    // The reach is 96 by default, so the band starts at 900 - 96 = 804; magnification raises it to
    // 160 and the start to 740. On the right it starts at 1440 - 96 = 1344.
    EXPECT_EQ(DockTile::band(defaults, display), (std::vector<Rect>{{0, 804, 1440, 96}}));
    DockTile::Prefs magnified;
    magnified.magnification = true;
    EXPECT_EQ(DockTile::band(magnified, display), (std::vector<Rect>{{0, 740, 1440, 160}}));
    DockTile::Prefs left;
    left.orientation = "left";
    EXPECT_EQ(DockTile::band(left, display), (std::vector<Rect>{{0, 0, 96, 900}}));
    DockTile::Prefs right;
    right.orientation = "right";
    EXPECT_EQ(DockTile::band(right, display), (std::vector<Rect>{{1344, 0, 96, 900}}));
    DockTile::Prefs odd;
    // An orientation that is not known falls back to the bottom.
    odd.orientation = "top";
    EXPECT_EQ(DockTile::band(odd, display), DockTile::band(defaults, display));
    DockTile::Prefs tiny;
    // A negative tile size must not shrink the band to nothing; a reach of 32 remains.
    tiny.tileSize = -3;
    EXPECT_EQ(tiny.reach(), 32);

    const Rect list{400, 830, 640, 70};
    const auto band = DockTile::band(defaults, display);
    // The list's frame grows by 4 points on each side, which takes it to y 904, past the display's
    // end at 900. Magnified tiles rise above the list, so there only the top moves, from 826 to
    // 768.
    EXPECT_EQ(DockTile::zones(list, defaults, band), (std::vector<Rect>{{396, 826, 648, 78}}));
    EXPECT_EQ(DockTile::zones(list, magnified, band), (std::vector<Rect>{{396, 768, 648, 136}}));
    // A missing list, or one without width, says nothing about where the tiles are, so the whole
    // band is guarded.
    EXPECT_EQ(DockTile::zones(std::nullopt, defaults, band), band);
    EXPECT_EQ(DockTile::zones(Rect{0, 0, 0, 10}, defaults, band), band);
    DockTile::Prefs hiding;
    hiding.autohide = true;
    // With autohide the band is added to the list's own zone, so the Dock's edge stays guarded
    // where the list does not reach.
    const auto hidden = DockTile::zones(list, hiding, band);
    EXPECT_EQ(hidden.size(), 2u);
    EXPECT_TRUE(DockTile::onDockBar(Point{100, 850}, hidden));  // in the band, outside the list's zone
    EXPECT_FALSE(DockTile::onDockBar(Point{100, 850}, DockTile::zones(list, defaults, band)));

    const std::vector<Rect> zone{{396, 826, 648, 78}};
    // The left and top edges belong to the zone; the right edge at 396 + 648 = 1044 and the bottom
    // at 826 + 78 = 904 do not.
    EXPECT_TRUE(DockTile::onDockBar(Point{396, 826}, zone));
    EXPECT_FALSE(DockTile::onDockBar(Point{1044, 850}, zone));
    EXPECT_FALSE(DockTile::onDockBar(Point{500, 904}, zone));

    // A tile needs the whole chain: a Dock item in a list directly under an application. With a
    // group as parent, or a button as the element, it is not the Dock. The Trash and the bare list
    // are on the Dock but name no app, and an empty title becomes nullopt.
    EXPECT_EQ(DockTile::classify("AXDockItem", "AXApplicationDockItem", "Safari", "AXList", "AXApplication"),
              DockTile::app("Safari"));
    EXPECT_EQ(DockTile::classify("AXDockItem", "AXApplicationDockItem", "", "AXList", "AXApplication"),
              DockTile::app(std::nullopt));
    EXPECT_EQ(DockTile::classify("AXDockItem", "AXTrashDockItem", "Trash", "AXList", "AXApplication"),
              DockTile::other());
    EXPECT_EQ(DockTile::classify("AXDockItem", "AXApplicationDockItem", "Safari", "AXGroup", "AXApplication"),
              DockTile::notDock());
    EXPECT_EQ(DockTile::classify("AXList", std::nullopt, std::nullopt, "AXApplication", std::nullopt),
              DockTile::other());
    EXPECT_EQ(DockTile::classify("AXButton", std::nullopt, "x", "AXList", "AXApplication"), DockTile::notDock());
}

TEST(DockRefusal, TheSentence) {
    std::vector<std::string> dock;
    for (int i = 0; i < 35; ++i) dock.push_back("App" + std::to_string(i));
    const std::string message = DockRefusal::message("Safari", dock);
    // A result of 0 means the message begins with this text.
    EXPECT_EQ(message.rfind("that point is on the Dock (Safari); Lanternfly never clicks the Dock by position. To "
                            "open or switch to an app use open with its name. Dock: App0, App1, ",
                            0),
              0u);
    // At most 30 names are listed, App0 to App29 of the 35.
    EXPECT_NE(message.find("App29"), std::string::npos);
    EXPECT_EQ(message.find("App30"), std::string::npos);
    EXPECT_EQ(DockRefusal::message(std::nullopt, {}),
              "that point is on the Dock; Lanternfly never clicks the Dock by position. To open or switch to an "
              "app use open with its name");
    // A long title is cut to at most 60 characters, so no run of 61 is left.
    EXPECT_EQ(DockRefusal::message(std::string(80, 'x'), {}).find(std::string(61, 'x')), std::string::npos);
}

}  // namespace
}  // namespace ToviAct
