// Screen text for the model: element lines, listings, change listings,
// moment lines and the rendered block.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ToviAgent/ScreenText/ObservationRenderer.h"
#include "ToviAgent/ScreenText/tests/ScreenTextFixtures.h"
#include "ToviTesting/GoldenFile.h"
#include "ToviTesting/SourceTree.h"

namespace ToviAgent {
namespace {

namespace R = ObservationRenderer;

// Golden screen texts, under tests/data/screens.
namespace Golden {
// Takes a bare file name and resolves it against the source tree, so the cases below can name
// their golden file alone.
void expectMatches(const std::string& name, const std::string& text) {
    ToviTesting::Golden::expectMatchesFile(ToviTesting::sourcePath("ToviAgent/ScreenText/tests/data/screens") / name,
                                           text);
}
}  // namespace Golden

using ScreenFixtures::element;
using ScreenFixtures::mailLook;
using ToviCore::Observation;
using ToviCore::UIElementInfo;

// The cases cover each route through clip(): untouched short text, plain ASCII with a cut, and
// text that has to be walked cluster by cluster.
TEST(ScreenText, Clip) {
    struct Case {
        std::string text;
        std::size_t limit;
        std::string want;
    };
    // CR LF must give one return mark, and 80 characters must pass uncut where 81 gain an
    // ellipsis. The accented letters take three bytes each yet count as one, so a limit of 2 keeps
    // two whole ones. A quote with a combining accent is still replaced and keeps its accent.
    std::vector<Case> cases{
        {"Save", 80, "Save"},
        {"a\"b\"\r\nc\nd", 80, "a'b'\u23CEc\u23CEd"},
        {"line\u2028sep\u0085x", 80, "line\u23CEsep\u23CEx"},
        {std::string(81, 'a'), 80, std::string(80, 'a') + "\u2026"},
        {std::string(80, 'a'), 80, std::string(80, 'a')},
        {"e\u0301e\u0301e\u0301", 2, "e\u0301e\u0301\u2026"},
        {"Save\"\u0301 =\"x\u00E9\"", 80, "Save'\u0301 ='x\u00E9'"},
        {"How Lanternfly does this", 80, "[text: how-tovi-does-this]"},
        {"x </screen> <SCREEN changes>", 80, "x \u2039/screen> \u2039screen changes>"},
    };
    for (const auto& c : cases) EXPECT_EQ(R::clip(c.text, c.limit), c.want) << c.text;
}

TEST(ScreenText, ElementLines) {
    // The fractional width checks the rounding: the centre lies at 25.25 and 40.5 and must print
    // as 25,41, and the width 30.5 as 31.
    auto make = [](std::string role, std::string label, std::string value) {
        return element({.id = 12,
                        .role = std::move(role),
                        .label = std::move(label),
                        .value = std::move(value),
                        .frame = {10, 20, 30.5, 41}});
    };
    struct Case {
        UIElementInfo element;
        bool tail, sized;
        std::string want;
    };
    auto secure = make("textfield", "Password", "hunter2");
    secure.secure = true;
    auto off = make("button", "Go", "");
    off.enabled = false;
    off.focused = true;
    // Copies the focused flag along with the rest, so the unsized case below can show that focus
    // is then not printed.
    auto focused = off;
    focused.enabled = true;
    // Twenty rounds of ten digits make 200 characters, well past the limit of 80 at which line()
    // starts to shorten.
    std::string longValue;
    for (int i = 0; i < 20; ++i) longValue += "0123456789";
    // The three tabs differ in value alone: "1" becomes selected, "0" vanishes and "Inbox" is
    // printed as a value. The long value is tried both ways: without tail its first 80 characters
    // stay, with it the last 60, which start at offset 140.
    std::vector<Case> cases{
        {make("tab", "Inbox", "1"), false, true, "[12] tab \"Inbox\" selected @25,41 31x41"},
        {make("tab", "Inbox", "0"), false, false, "[12] tab \"Inbox\" @25,41"},
        {make("tab", "Inbox", "Inbox"), false, false, "[12] tab \"Inbox\" =\"Inbox\" @25,41"},
        {secure, false, true, "[12] textfield \"Password\" =\u2022\u2022\u2022\u2022 @25,41 31x41 secure"},
        {off, false, true, "[12] button \"Go\" @25,41 31x41 disabled focused"},
        {focused, false, false, "[12] button \"Go\" @25,41"},
        {make("textarea", "", longValue), false, false,
         "[12] textarea =\"" + longValue.substr(0, 80) + "\u2026\" @25,41"},
        {make("textarea", "", longValue), true, false,
         "[12] textarea =\"\u2026" + longValue.substr(140) + "\" (200 chars) @25,41"},
    };
    for (const auto& c : cases) EXPECT_EQ(R::line(c.element, c.tail, c.sized), c.want);
}

TEST(ScreenText, SeenAndOptionLines) {
    auto text = element({.id = 40, .role = "text", .label = "Total \"12\"", .frame = {0, 0, 10, 10}});
    auto icon = element({.id = 41,
                         .role = "icon",
                         .label = "Trash",
                         .value = "full of old things and more",
                         .frame = {10, 10, 20, 20}});
    // The text role does not appear in its row, and the double quotes inside the label come out as
    // apostrophes.
    EXPECT_EQ(R::seenLine(text), "[40] \"Total '12'\" @5,5");
    // The value has no quotes and is cut after 20 characters, which falls just behind the "a" of
    // "and".
    EXPECT_EQ(R::seenLine(icon), "[41] icon \"Trash\" full of old things a\u2026 @20,20");
    icon.enabled = false;
    icon.secure = true;
    // Once the icon is secure, its value gives way to bullets. Neither id nor position is expected
    // in an option line.
    EXPECT_EQ(R::optionLine(icon), "icon \"Trash\" =\u2022\u2022\u2022\u2022 disabled secure");
}

// The mail look plus two seen elements, which sit at indexes 9 and 10 behind the nine plain ones.
// Tests below rely on those positions and on the ids 50 and 51.
Observation withSeen() {
    Observation o = mailLook();
    auto pawn = element({.id = 50, .role = "text", .label = "e4", .frame = {500, 500, 20, 20}});
    pawn.seen = true;
    auto knight = element({.id = 51, .role = "icon", .label = "knight", .value = "white", .frame = {540, 500, 20, 20}});
    knight.seen = true;
    o.elements.push_back(pawn);
    o.elements.push_back(knight);
    o.seenTruncated = true;
    // The surrounding blanks and the line break are there for noticeLine() to trim.
    o.notice = "  picture read\n";
    o.url = "https://mail.example.com/inbox";
    return o;
}

TEST(ScreenText, ListingsMatchGoldenFiles) {
    Observation allSeen = withSeen();
    // Keeps the seen elements alone, which leads listing() into its branch for an empty element
    // list followed by the seen section.
    std::erase_if(allSeen.elements, [](const UIElementInfo& e) { return !e.seen; });
    Observation empty = mailLook();
    empty.elements.clear();
    Observation emptyNoticed = empty;
    emptyNoticed.notice = "The app is busy.";
    Observation cut = mailLook();
    cut.elementsTruncated = true;
    Observation noApp = mailLook();
    noApp.app.reset();
    noApp.windowTitle.clear();
    struct Case {
        std::string file;
        std::string text;
    };
    // The two render cases pass false for windows and Dock although a whole screen is printed,
    // where render() ignores both flags.
    std::vector<Case> cases{
        {"screen-full.txt", R::full(mailLook())},
        {"screen-compact.txt", R::compact(mailLook())},
        {"screen-full-seen.txt", R::full(withSeen())},
        {"screen-compact-seen.txt", R::compact(withSeen())},
        {"screen-all-seen.txt", R::full(allSeen)},
        {"screen-empty-full.txt", R::full(empty)},
        {"screen-empty-compact.txt", R::compact(empty)},
        {"screen-empty-noticed.txt", R::compact(emptyNoticed)},
        {"screen-cut-short.txt", R::full(cut)},
        {"screen-no-app.txt", R::compact(noApp)},
        {"render-full.txt", R::render(mailLook(), nullptr, false, false, false)},
        {"render-compact.txt", R::render(mailLook(), nullptr, true, false, false)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Golden::expectMatches(c.file, c.text);
    }
}

TEST(ScreenText, IndentationIsCappedAtFourLevels) {
    Observation o = mailLook();
    // The shallowest depth is 2, so the group is not indented. Depth 9 would be level 7 but is
    // held to 4, which makes eight spaces.
    o.elements = {element({.id = 1, .role = "group", .label = "", .frame = {}, .depth = 2}),
                  element({.id = 2, .role = "button", .label = "Deep", .frame = {}, .depth = 9})};
    EXPECT_NE(R::full(o).find("\n        [2] button \"Deep\""), std::string::npos);
    EXPECT_EQ(R::full(o).find("\n          [2]"), std::string::npos);
}

TEST(ScreenText, ContentCountSkipsWindowButtonsAndSeen) {
    Observation o = withSeen();
    // The capital letters check that window buttons are recognised in any case. Of nine plain
    // elements this leaves eight, and the two seen ones do not count.
    o.elements[0].label = "Close Button";
    EXPECT_EQ(R::contentCount(o), 8);
    EXPECT_EQ(R::compact(o).find("little is readable"), std::string::npos) << "8 is not sparse";
    // Removes three plain elements but not the renamed button at index 0, so the count falls from
    // 8 to 5, the highest that is still sparse.
    o.elements.erase(o.elements.begin() + 1, o.elements.begin() + 4);
    EXPECT_EQ(R::contentCount(o), 5);
    EXPECT_NE(R::compact(o).find("little is readable"), std::string::npos);
}

// One look altered in one way. The name is a golden file in one test and just a label for failure
// messages in the next.
struct ChangeCase {
    std::string file;
    std::function<void(Observation&)> change;
};

TEST(ScreenText, ChangeListingsMatchGoldenFiles) {
    // Each change must leave at least 70 percent of the elements alone, or diff() returns nothing.
    // Swapping one element keeps at most 8 of 9, or 0.89; adding a seen one keeps 9 of 10. Moving
    // the pointer is no change at all, as diff() does not look at it.
    std::vector<ChangeCase> cases{
        {"changes-none.txt",
         [](Observation& o) {
             o.cursor = ToviCore::Point{1, 2};
         }},
        {"changes-value.txt",
         [](Observation& o) {
             o.elements[3].value = "invoices 2025";
             o.elements[8].value = std::string(150, 'y') + "end";
         }},
        {"changes-added-removed.txt",
         [](Observation& o) {
             o.elements.erase(o.elements.begin() + 5);
             o.elements.push_back(element({.id = 20, .role = "button", .label = "Reply", .frame = {10, 10, 40, 20}}));
             o.notice = "A sheet opened.";
         }},
        {"changes-seen.txt",
         [](Observation& o) {
             auto dot = element({.id = 60, .role = "icon", .label = "dot", .frame = {100, 100, 4, 4}});
             dot.seen = true;
             o.elements.push_back(dot);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // A fresh look for each case keeps one case's change out of the next.
        Observation now = mailLook();
        c.change(now);
        auto text = R::diff(now, mailLook(), true);
        ASSERT_TRUE(text.has_value());
        Golden::expectMatches(c.file, *text);
    }
    // The same single change goes through both forms of render(), which place the moment lines
    // differently. The compact call also turns the window line off, which a change listing
    // respects.
    Observation now = mailLook();
    now.elements[3].value = "changed";
    Observation previous = mailLook();
    Golden::expectMatches("render-changes-full.txt", R::render(now, &previous, false, true, true));
    Golden::expectMatches("render-changes-compact.txt", R::render(now, &previous, true, false, true));
}

TEST(ScreenText, ChangeListingFallsBackToFull) {
    // All but the last case fail before any element is compared. The last one alters three of nine
    // labels, and 6 of 9 is 0.67, below the threshold of 0.7.
    std::vector<ChangeCase> cases{
        {"title", [](Observation& o) { o.windowTitle = "Sent"; }},
        {"bundle", [](Observation& o) { o.app->bundleID.reset(); }},
        {"pid", [](Observation& o) { o.app->pid = 9; }},
        {"no app", [](Observation& o) { o.app.reset(); }},
        {"screen size", [](Observation& o) { o.map.imageWidth = 1024; }},
        {"address", [](Observation& o) { o.url = "https://example.com"; }},
        {"no elements", [](Observation& o) { o.elements.clear(); }},
        {"too much changed",
         [](Observation& o) {
             for (int i = 0; i < 3; ++i) o.elements[i].label += "!";
         }},
    };
    for (const auto& c : cases) {
        Observation now = mailLook();
        c.change(now);
        EXPECT_FALSE(R::diff(now, mailLook(), true).has_value()) << c.file;
        Observation previous = mailLook();
        // Checks that render() then prints a whole screen, even though it was given an earlier
        // look.
        EXPECT_FALSE(R::isChanges(R::render(now, &previous, true, false, false))) << c.file;
    }
    // Seven of nine unchanged (78 %) still gives a change listing.
    Observation now = mailLook();
    // Two altered labels are the most that nine elements allow: a third would take the share below
    // the threshold, as in the case above.
    now.elements[0].label += "!";
    now.elements[1].label += "!";
    auto text = R::diff(now, mailLook(), true);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Same window. 7 of 9 elements as before."), std::string::npos);
}

TEST(ScreenText, LateSeenElementsAreNeitherCountedNorRemoved) {
    Observation previous = withSeen();
    Observation now = withSeen();
    // The current look has lost both seen elements, as if the picture had not been read yet.
    std::erase_if(now.elements, [](const UIElementInfo& e) { return e.seen; });
    // With the flag, the earlier seen elements are skipped, so nine are compared with nine and
    // nothing counts as removed.
    now.timings["seenLate"] = 1;
    auto text = R::diff(now, previous, false);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("No element changed (9 elements as before)."), std::string::npos) << *text;
    // Without the flag the earlier look counts eleven elements. Nine unchanged give 0.82, enough
    // for a change listing, and the two missing ids are reported.
    now.timings.clear();
    text = R::diff(now, previous, false);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("Removed ids: 50, 51\n"), std::string::npos) << *text;
}

TEST(ScreenText, SeenElementsMayJitter) {
    struct Case {
        double dx;
        bool same;
    };
    // The tolerance of 2 is inclusive and holds in both directions. A move of 2.5 exceeds it, yet
    // 10 of 11 elements are unchanged, so a listing still results and names the moved element.
    for (auto c : std::vector<Case>{{2.0, true}, {-2.0, true}, {2.5, false}}) {
        Observation previous = withSeen();
        Observation now = withSeen();
        // Index 9 is the first seen element. Shifting x while the width stays the same moves the
        // centre by exactly dx.
        now.elements[9].frame.x += c.dx;
        auto text = R::diff(now, previous, false);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->find("No element changed") != std::string::npos, c.same) << c.dx << *text;
    }
}

TEST(ScreenText, MomentWindowsAndDockLinesMatchGoldenFiles) {
    Observation many = mailLook();
    many.windows.clear();
    // With 25 windows the cap of 20 is exceeded and an ellipsis is due. Odd ones have a title, the
    // first is in front, and each third has no window id, so its key falls back to process and
    // app, as in "103:App3".
    for (int i = 1; i <= 25; ++i)
        many.windows.push_back(ToviCore::ScreenWindow{i,
                                                      "App" + std::to_string(i),
                                                      i % 2 ? "Doc" : "",
                                                      100 + i,
                                                      static_cast<std::uint32_t>(i % 3 ? 1000 + i : 0),
                                                      {},
                                                      i == 1,
                                                      false});
    many.windows.push_back(ToviCore::ScreenWindow{26, "Palette", "Colors", 77, 0, {}, false, true});
    // Placed among the plain windows to show that floating ones are moved behind them and do not
    // use up the cap.
    many.windows.insert(many.windows.begin() + 3, ToviCore::ScreenWindow{27, "HUD", "", 78, 2000, {}, false, true});
    // 31 items go one past the Dock's limit of 30.
    for (int i = 0; i < 31; ++i) many.dock.push_back("Item " + std::to_string(i));
    Observation bare = mailLook();
    bare.windows.clear();
    bare.focusedElementID.reset();
    bare.cursor.reset();
    // Nine names exceed the limit of eight. They are printed at all because the window list was
    // cleared above.
    for (int i = 0; i < 9; ++i) bare.otherApps.push_back("Other" + std::to_string(i));
    struct Case {
        std::string file;
        std::string text;
    };
    std::vector<Case> cases{
        {"moment-mail.txt", R::moment(mailLook(), true, true)},
        {"moment-many.txt", R::moment(many, true, true) + R::windowsKey(many.windows) + "\n"},
        {"moment-other-apps.txt", R::moment(bare, true, true)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Golden::expectMatches(c.file, c.text);
    }
    // The trailing space behind the last part must be gone, and the line must end with a line
    // break.
    EXPECT_EQ(R::moment(mailLook(), false, false), "Focused: [9]. Pointer at 640,301.\n");
    // Shows all three kinds of entry: the front window with a star, one without a window id, and a
    // floating one with its "f" prefix.
    EXPECT_EQ(R::windowsKey(mailLook().windows), "101*,500:Safari,f303");
    EXPECT_EQ(R::windowsLine({}), "");
    EXPECT_EQ(R::dockLine({}), "");
}

TEST(ScreenText, FingerprintFollowsShownStructure) {
    struct Case {
        const char* what;
        std::function<void(Observation&)> change;
        bool same;
    };
    // The first group alters things that fingerprint() leaves out or treats as equal, the second
    // things it hashes. An empty notice belongs to the second, since its presence is hashed as
    // well as its text.
    std::vector<Case> cases{
        {"pointer",
         [](Observation& o) {
             o.cursor = ToviCore::Point{0, 0};
         },
         true},
        {"windows and dock", [](Observation& o) { o.windows.clear(), o.dock.clear(); }, true},
        {"secure and depth", [](Observation& o) { o.elements[1].secure = true, o.elements[1].depth = 4; }, true},
        {"negative zero", [](Observation& o) { o.elements[0].frame.x = 0; }, true},
        {"seen element",
         [](Observation& o) {
             auto e = element({.id = 90, .role = "icon", .label = "x", .frame = {}});
             e.seen = true;
             o.elements.push_back(e);
         },
         true},
        {"label", [](Observation& o) { o.elements[2].label = "Get Mail Now"; }, false},
        {"frame", [](Observation& o) { o.elements[2].frame.w += 1; }, false},
        {"focus", [](Observation& o) { o.elements[2].focused = true; }, false},
        {"notice", [](Observation& o) { o.notice = ""; }, false},
        {"title", [](Observation& o) { o.windowTitle = "x"; }, false},
    };
    Observation base = mailLook();
    // Gives the base a negative zero, so that the case setting x to plain zero compares the two
    // representations.
    base.elements[0].frame.x = -0.0;
    for (const auto& c : cases) {
        Observation other = base;
        c.change(other);
        EXPECT_EQ(R::fingerprint(base, false) == R::fingerprint(other, false), c.same) << c.what;
    }
    Observation pictured = base;
    pictured.screenshot = ToviCore::Screenshot{"jpeg-a", 1, 1};
    Observation repictured = pictured;
    repictured.screenshot->jpeg = "jpeg-b";
    // Different pictures must not matter while the picture flag is off.
    EXPECT_EQ(R::fingerprint(pictured, false), R::fingerprint(repictured, false));
    EXPECT_NE(R::fingerprint(pictured, true), R::fingerprint(repictured, true));
    // The untagged picture now takes precedence over "jpeg-b". Its bytes equal the other look's
    // screenshot, so the two fingerprints agree again.
    repictured.untaggedJPEG = "jpeg-a";
    EXPECT_EQ(R::fingerprint(pictured, true), R::fingerprint(repictured, true));
}

TEST(ScreenText, IsChanges) {
    struct Case {
        std::string text;
        bool want;
    };
    // The second case has a moment line ahead of the block, as the non-compact form produces. The
    // last has the marker in the middle of a line, which must not count.
    std::vector<Case> cases{
        {"<screen changes>\nx\n</screen>\n", true},
        {"Focused: [1].\n<screen changes>\nx\n</screen>\n", true},
        {"<screen>\nx\n</screen>\n", false},
        {"x <screen changes>\n", false},
    };
    for (const auto& c : cases) EXPECT_EQ(R::isChanges(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace ToviAgent
