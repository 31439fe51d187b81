/*
 * Checks how the policy reads a screen before it judges an action: what a label means, which
 * element a target or the focus points to, whether that element is secure, and which control a
 * click would really set off. Each test builds a small Observation from elements with frames and
 * asks the policy's helpers about it. Geometry does much of the work, since an icon, a text or a
 * picture-read element takes its meaning from what lies inside or around it. A null Observation is
 * accepted by the helpers that are tried with one, and gives an empty or default answer.
 */
#include <gtest/gtest.h>

#include "ToviPlatform/System/Files.h"
#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviReflex/Policy/tests/PolicyFixtures.h"

using namespace ToviReflex;
using namespace ToviReflex::PolicyFixtures;
using ToviCore::Target;
using Words = std::vector<std::string>;

// Power labels match by their leading words, so a trailing ellipsis, a user name or Later does not
// hide them, but the single word Logout does not match. The editing check takes a menu path, and
// an empty path edits nothing.
TEST(SafetyPolicyLabels, LabelClasses) {
    EXPECT_TRUE(SafetyPolicy::isPowerLabel("Shut Down\u2026"));
    EXPECT_TRUE(SafetyPolicy::isPowerLabel("Log Out Jane Appleseed\u2026"));
    EXPECT_TRUE(SafetyPolicy::isPowerLabel("Restart Later"));
    EXPECT_FALSE(SafetyPolicy::isPowerLabel("Logout"));
    EXPECT_TRUE(SafetyPolicy::isPasteLabel("Paste and Match Style"));
    EXPECT_FALSE(SafetyPolicy::isPasteLabel("Copy"));
    EXPECT_TRUE(SafetyPolicy::editsText({"Edit", "Undo Typing"}));
    EXPECT_TRUE(SafetyPolicy::editsText({"Edit", "Paste"}));
    EXPECT_FALSE(SafetyPolicy::editsText({"Edit", "Copy"}));
    EXPECT_FALSE(SafetyPolicy::editsText({}));
}

// The order is the element's own label, then the label of the hit, then that of an element lying
// inside its frame. The inner image spans 5 to 15 within the 40 by 40 icon; the outside text comes
// first in the list but lies at 100, so position in the list must not decide.
TEST(SafetyPolicyLabels, EffectiveLabelFallsBackToHitThenInnerLabel) {
    const auto icon = element({.id = 1, .role = "button", .label = "", .frame = {0, 0, 40, 40}});
    const auto inner = element({.id = 2, .role = "image", .label = "Delete", .frame = {5, 5, 10, 10}});
    const auto outside = element({.id = 3, .role = "statictext", .label = "Elsewhere", .frame = {100, 100, 10, 10}});
    const auto o = look({.app = textEdit(), .elements = {outside, icon, inner}});
    EXPECT_EQ(SafetyPolicy::effectiveLabel(icon, nullptr, &o), "Delete");
    const auto hit = element({.id = 9, .role = "statictext", .label = "Trash it"});
    EXPECT_EQ(SafetyPolicy::effectiveLabel(icon, &hit, &o), "Trash it");
    // With neither a hit nor a look there is nothing to fall back on, and the label stays empty.
    EXPECT_EQ(SafetyPolicy::effectiveLabel(icon, nullptr, nullptr), "");
    EXPECT_EQ(SafetyPolicy::effectiveLabel(inner, nullptr, &o), "Delete");
}

TEST(SafetyPolicyText, LineBreaksAndClipping) {
    EXPECT_EQ(SafetyPolicy::unifyLineBreaks("a\r\nb\rc\u2028d"), "a\nb\nc\nd");
    // Only CR followed by LF is one break; in the opposite order they are two.
    EXPECT_EQ(SafetyPolicy::unifyLineBreaks("a\n\rb"), "a\n\nb");
    // Clipping counts words and turns each run of blanks, tabs or line breaks into one space. The
    // ellipsis appears only when words are dropped: four words with a limit of 3 get it, with a
    // limit of 4 they do not.
    EXPECT_EQ(SafetyPolicy::clip("one two  three four", 3), "one two three\u2026");
    EXPECT_EQ(SafetyPolicy::clip("one two  three four", 4), "one two three four");
    EXPECT_EQ(SafetyPolicy::clip("a\tb\nc", 2), "a b\u2026");
    EXPECT_EQ(SafetyPolicy::clip("", 3), "");
}

// For a web address the place is the last host label but one, capitalised: shop.example.com gives
// Example. The scheme may be absent, and a port is ignored. Text that is no address falls back to
// the app name, clipped to three words, and a missing or empty name gives this app.
TEST(SafetyPolicyPlace, SiteHostAppOrThisApp) {
    struct Case {
        std::optional<std::string> url;
        std::optional<ToviCore::AppInfo> front;
        std::string place;
    } cases[] = {
        {"https://www.example.co.uk/path", safari(), "Co"},
        {"https://shop.example.com/cart", safari(), "Example"},
        {"www.wikipedia.org", safari(), "Wikipedia"},
        {"https://localhost:3000/", safari(), "Localhost"},
        {"not a url", app("Google Chrome Canary Beta"), "Google Chrome Canary\u2026"},
        {std::nullopt, app(""), "this app"},
        {std::nullopt, std::nullopt, "this app"},
    };
    for (const auto& c : cases) {
        const auto o = look({.app = c.front, .url = c.url});
        // The address is printed on failure to tell the rows apart, with a dash for rows that have
        // none.
        EXPECT_EQ(SafetyPolicy::place(&o), c.place) << c.url.value_or("-");
    }
    EXPECT_EQ(SafetyPolicy::place(nullptr), "this app");
}

TEST(SafetyPolicyTargets, FocusPointsAndSecureTargets) {
    auto left = element({.id = 1, .role = "textfield", .label = "Left"});
    auto right = element({.id = 2, .role = "securetextfield", .label = "Password", .frame = {10, 0, 10, 10}});
    right.secure = true;
    auto big = element({.id = 3, .role = "group", .label = "", .frame = {0, 0, 100, 100}});
    auto flagged = element({.id = 4, .role = "textfield", .label = "Flagged", .frame = {0, 50, 10, 10}});
    flagged.focused = true;
    // The big group comes first in the list and covers the other elements, so a lookup that took
    // the first match would return it for each point below. The smaller element has to win.
    auto o = look({.app = textEdit(), .elements = {big, left, right, flagged}});
    o.focusedElementID = 99;  // not listed: the first flagged element decides
    ASSERT_NE(SafetyPolicy::focused(&o), nullptr);
    EXPECT_EQ(SafetyPolicy::focused(&o)->id, 4);
    o.focusedElementID = 1;
    EXPECT_EQ(SafetyPolicy::focused(&o)->id, 1);

    // The shared edge belongs to the element on the right.
    EXPECT_EQ(SafetyPolicy::element(Target::point(10, 5), &o)->id, 2);
    EXPECT_EQ(SafetyPolicy::element(Target::point(5, 5), &o)->id, 1);
    // No smaller frame covers this point, since the flagged field ends at x = 10, so the group is
    // what remains.
    EXPECT_EQ(SafetyPolicy::element(Target::point(50, 50), &o)->id, 3);
    EXPECT_EQ(SafetyPolicy::element(Target::named("Save"), &o), nullptr);

    // A name is not resolved to an element, so the policy takes the cautious side: it counts as
    // secure although the focus is on the plain field 1. Without a look, the same kind of target
    // does not count.
    EXPECT_TRUE(SafetyPolicy::targetsSecure(Target::named("field"), &o));
    EXPECT_TRUE(SafetyPolicy::targetsSecure(Target::point(15, 5), &o));
    EXPECT_TRUE(SafetyPolicy::targetsSecure(Target::element(2), &o));
    EXPECT_FALSE(SafetyPolicy::targetsSecure(Target::element(1), &o));
    EXPECT_FALSE(SafetyPolicy::targetsSecure(std::nullopt, &o));
    // With no target the focus decides, so moving it from field 1 to field 2 turns the answer
    // round.
    o.focusedElementID = 2;
    EXPECT_TRUE(SafetyPolicy::targetsSecure(std::nullopt, &o));
    EXPECT_FALSE(SafetyPolicy::targetsSecure(Target::named("x"), nullptr));

    // This picture-read text spans 12 to 16, inside the password field's 10 to 20. It is not
    // secure itself, so the answer must come from the field beneath it.
    auto seen = element({.id = 7, .role = "statictext", .label = "dots", .frame = {12, 2, 4, 4}});
    seen.seen = true;
    o.elements.push_back(seen);
    EXPECT_TRUE(SafetyPolicy::targetsSecure(Target::element(7), &o));
}

// A click resolves to a hit, the element pointed at, and a commit, the control that the click sets
// off. The commit can mix two elements, with the id and label of the surrounding link and the role
// of the inner control, so that later checks see both what is opened and how.
TEST(SafetyPolicyTargets, ClickResolution) {
    const SafetyPolicy policy;
    // An unlabelled icon button inside a labelled link commits the link with the button's role.
    {
        auto link = element({.id = 1, .role = "link", .label = "Open report", .frame = {0, 0, 100, 20}});
        auto icon = element({.id = 2, .role = "button", .label = "", .frame = {5, 5, 10, 10}});
        auto o = look({.app = safari(), .elements = {link, icon}});
        auto r = policy.resolveClick(Target::element(2), &o);
        ASSERT_TRUE(r.commit);
        EXPECT_EQ(r.commit->label, "Open report");
        EXPECT_EQ(r.commit->role, "button");
        // The text of a link commits the link itself.
        auto text = element({.id = 3, .role = "statictext", .label = "Open report", .frame = {20, 5, 40, 10}});
        o.elements.push_back(text);
        r = policy.resolveClick(Target::element(3), &o);
        ASSERT_TRUE(r.commit);
        EXPECT_EQ(r.commit->id, 1);
        EXPECT_EQ(r.commit->role, "link");
        // A check box inside a link keeps its own role.
        auto box = element({.id = 4, .role = "checkbox", .label = "Agree", .frame = {70, 5, 10, 10}});
        o.elements.push_back(box);
        r = policy.resolveClick(Target::element(4), &o);
        ASSERT_TRUE(r.commit);
        EXPECT_EQ(r.commit->id, 1);
        EXPECT_EQ(r.commit->role, "checkbox");
    }
    // A picture-read element is its own commit, as a button.
    {
        auto seen = element({.id = 5, .role = "statictext", .label = "Buy", .frame = {0, 0, 20, 10}});
        seen.seen = true;
        auto o = look({.app = safari(), .elements = {seen}});
        auto r = policy.resolveClick(Target::element(5), &o);
        ASSERT_TRUE(r.hit && r.commit);
        EXPECT_EQ(r.commit->role, "button");
        // The hit keeps the role as it was read; only the commit is given the button role.
        EXPECT_EQ(r.hit->role, "statictext");
    }
    // A point with no hit commits the smallest surrounding control.
    {
        auto outer = element({.id = 1, .role = "button", .label = "Outer", .frame = {0, 0, 100, 100}});
        auto inner = element({.id = 2, .role = "button", .label = "Inner", .frame = {10, 10, 20, 20}});
        auto o = look({.app = textEdit(), .elements = {outer, inner}});
        o.elements[0].frame = {0, 0, 100, 100};
        auto r = policy.resolveClick(Target::point(15, 15), &o);
        EXPECT_EQ(r.hit->id, 2);
        EXPECT_EQ(r.commit->id, 2);  // a labelled button commits itself
        // This point lies outside both frames, so neither a hit nor a commit is made up.
        r = policy.resolveClick(Target::point(200, 200), &o);
        EXPECT_FALSE(r.hit);
        EXPECT_FALSE(r.commit);
    }
    EXPECT_FALSE(policy.resolveClick(Target::element(1), nullptr).hit);
}

TEST(SafetyPolicyTargets, CommitAroundFocus) {
    const SafetyPolicy policy;
    auto row = element({.id = 1, .role = "row", .label = "Message", .frame = {0, 0, 100, 20}});
    auto button = element({.id = 2, .role = "button", .label = "Delete", .frame = {80, 2, 15, 15}});
    auto cell = element({.id = 3, .role = "cell", .label = "Subject", .frame = {5, 2, 50, 15}});
    auto field = element({.id = 4, .role = "textfield", .label = "Name", .frame = {0, 40, 50, 15}});
    auto o = look({.app = textEdit(), .elements = {row, button, cell, field}});
    // The indexes are positions in the list, not ids: elements[1] is the button with id 2. It is a
    // commit role already and so returns itself.
    EXPECT_EQ(policy.commitAround(&o.elements[1], &o)->id, 2);
    // The field lies below the row and the button, so no control surrounds it.
    EXPECT_FALSE(policy.commitAround(&o.elements[3], &o));
    EXPECT_FALSE(policy.commitAround(&o.elements[2], &o));  // rows are no commit role
    EXPECT_FALSE(policy.commitAround(nullptr, &o));
}
