/*
 * Checks how the wording of a request, often matched against the elements on screen, becomes a
 * hint or a yes-or-no answer: whether it wants information, which field it means, where a copy
 * goes, whether a planned step should be reconsidered and what text is left to type. Each screen
 * is built from a short element list, so ids in the expectations point straight back to it. Where
 * a match is unclear, the field and copy readers return nullopt and the title remover hands back
 * the same action.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToviAgent/Requests/RequestIntent.h"
#include "ToviTesting/Looks.h"

using namespace ToviAgent;
using ToviCore::Action;
using ToviCore::Target;
using ToviTesting::element;

namespace {

// Several rows differ by one detail: "is the door open" needs its question mark to count, and "can
// you" counts with "tell me" but not with "open".
TEST(RequestIntent, AsksForInformation) {
    struct Case {
        std::string request;
        bool want;
    };
    std::vector<Case> cases{
        {"what time is it", true},
        {"ok so how many tabs are open", true},
        {"can you open Safari", false},
        {"can you tell me the time", true},
        {"is the door open", false},
        {"is the door open?", true},
        {"do you have Safari", true},
        {"read my last email", true},
        {"please read my last email", false},
        {"ok ok", false},
        {"open Safari?", true},
    };
    for (const auto& c : cases) EXPECT_EQ(RequestIntent::asksForInformation(c.request), c.want) << c.request;
    // An apostrophe is dropped without ending the word, whereas the hyphen in the next case splits
    // it in two.
    EXPECT_EQ(RequestIntent::words("Don't open Safari!"), (std::vector<std::string>{"dont", "open", "safari"}));
    EXPECT_EQ(RequestIntent::words("e-mail 2 files"), (std::vector<std::string>{"e", "mail", "2", "files"}));
}

// The result is the id of the one field the request names, and anything less certain gives
// nullopt.
TEST(RequestIntentHints, FormTarget) {
    auto notes = ToviTesting::look({.elements = {element({.id = 4, .role = "textfield", .label = "Notes"}),
                                                 element({.id = 5, .role = "textfield", .label = "Subject"})}});
    EXPECT_EQ(RequestIntent::formTarget("type Hello into the Notes field", notes), 4);
    // Polite words before the verb are skipped.
    EXPECT_EQ(RequestIntent::formTarget("please can you write hi in the Subject field", notes), 5);
    // A step before the typing, here opening Notes, rules the hint out even though the field is
    // named clearly.
    EXPECT_EQ(RequestIntent::formTarget("open Notes and type hello in the Notes field", notes), std::nullopt);
    // Without the word "field", or a form name as in the titled screen below, a bare label is not
    // enough.
    EXPECT_EQ(RequestIntent::formTarget("type hello into the notes", notes), std::nullopt);
    EXPECT_EQ(RequestIntent::formTarget("type it into the Notes app field", notes), std::nullopt);
    // Words after the colon are text to be typed, so "open" there does not count as another step.
    EXPECT_EQ(RequestIntent::formTarget("type into the Notes field: do not open it", notes), 4);
    EXPECT_EQ(RequestIntent::formTarget("type into the\nNotes field", notes), std::nullopt);

    // The window title matches the form named in the request, which makes up for the missing word
    // "field". A heading does the same in the next screen.
    auto titled = ToviTesting::look(
        {.windowTitle = "Contact form", .elements = {element({.id = 4, .role = "textarea", .label = "Notes"})}});
    EXPECT_EQ(RequestIntent::formTarget("type hello into the notes on the contact form", titled), 4);
    auto heading = ToviTesting::look({.elements = {element({.id = 1, .role = "heading", .label = "Contact"}),
                                                   element({.id = 4, .role = "textfield", .label = "Notes"})}});
    EXPECT_EQ(RequestIntent::formTarget("type hello into the notes of contact", heading), 4);
    EXPECT_EQ(RequestIntent::formTarget("type hello into the notes", heading), std::nullopt);

    // Two usable fields share the label, so neither is chosen.
    auto twice = ToviTesting::look({.elements = {element({.id = 4, .role = "textfield", .label = "Notes"}),
                                                 element({.id = 6, .role = "textfield", .label = "Notes"})}});
    EXPECT_EQ(RequestIntent::formTarget("type Hello into the Notes field", twice), std::nullopt);
    // One field is secure and the other disabled. If just one of them were ruled out, the other
    // would be a single match and its id would come back, so nullopt needs both to be excluded.
    auto hidden =
        ToviTesting::look({.elements = {element({.id = 4, .role = "textfield", .label = "Notes", .secure = true}),
                                        element({.id = 6, .role = "textfield", .label = "Notes", .enabled = false})}});
    EXPECT_EQ(RequestIntent::formTarget("type Hello into the Notes field", hidden), std::nullopt);
}

TEST(RequestIntentHints, CopyHint) {
    auto screen = ToviTesting::look(
        {.elements = {element({.id = 8, .role = "statictext", .label = "Order number", .value = "A-1234"}),
                      element({.id = 9, .role = "textfield", .label = "Reference"})}});
    // The hint joins the two ids, 8 for the source and 9 for the destination, and its wording is
    // pinned in full.
    EXPECT_EQ(RequestIntent::copyHint("copy the order number into the Reference field", screen),
              "For the requested copy, the value is listed at [8] and the destination is [9]. Use type directly. No "
              "source click or clipboard needed.");
    // In turn: a negated request, the clipboard as destination, a question, no destination, and a
    // bare verb.
    for (const char* request : {"don't copy the order number into Reference", "copy the order number to the clipboard",
                                "what would I copy into Reference?", "copy the order number", "copy"})
        EXPECT_EQ(RequestIntent::copyHint(request, screen), std::nullopt) << request;
    // Two sources with the same label but different values leave it open which one to copy, so
    // there is no hint.
    auto two = ToviTesting::look(
        {.elements = {element({.id = 8, .role = "statictext", .label = "Order number", .value = "A-1234"}),
                      element({.id = 10, .role = "statictext", .label = "Order number", .value = "B-1"}),
                      element({.id = 9, .role = "textfield", .label = "Reference"})}});
    EXPECT_EQ(RequestIntent::copyHint("copy the order number into the Reference field", two), std::nullopt);
}

TEST(RequestIntentHints, FieldEditsNavigationSavingGoals) {
    EXPECT_TRUE(RequestIntent::namedFieldEdit("rename the Title field to Summary"));
    // A second step after the edit means the request is no longer just a field edit.
    EXPECT_FALSE(RequestIntent::namedFieldEdit("change the Title field and submit"));
    EXPECT_FALSE(RequestIntent::namedFieldEdit(""));

    auto page =
        ToviTesting::look({.elements = {element({.id = 3, .role = "button", .label = "Close"}),
                                        element({.id = 4, .role = "button", .label = "Save"}),
                                        element({.id = 5, .role = "statictext", .label = "Total", .value = "12"})}});
    Action clickClose(Action::Click{Target::element(3)});
    Action clickSave(Action::Click{Target::element(4)});
    Action readAll(Action::Read{std::nullopt});
    // Closing something does not serve a request to be shown an invoice, and neither does reading
    // with no target. Clicking Save is left alone.
    EXPECT_TRUE(RequestIntent::reconsiderNavigation(clickClose, "show me the invoice", page));
    EXPECT_FALSE(RequestIntent::reconsiderNavigation(clickSave, "show me the invoice", page));
    EXPECT_TRUE(RequestIntent::reconsiderNavigation(readAll, "show me the invoice", page));
    // The same click stands when the request itself asks to close.
    EXPECT_FALSE(RequestIntent::reconsiderNavigation(clickClose, "open the invoice and close it", page));
    // Only the mouse button differs from the first click, and that is enough to leave the action
    // alone.
    Action rightClose(Action::Click{Target::element(3), ToviCore::MouseButton::right});
    EXPECT_FALSE(RequestIntent::reconsiderNavigation(rightClose, "show me the invoice", page));

    EXPECT_TRUE(RequestIntent::asksToSave("export this as PDF"));
    EXPECT_FALSE(RequestIntent::asksToSave("show me the report"));

    // A goal can be a condition after "until", a named end such as the bottom, or quoted text in
    // straight or curly quotes.
    for (const char* r : {"scroll until you see the footer", "scroll to the bottom", "scroll to \"Pricing\"",
                          "scroll to \u201CPricing\u201D"})
        EXPECT_TRUE(RequestIntent::namesGoal(r)) << r;
    // A quotation that is opened but not closed does not count as a goal.
    for (const char* r : {"scroll down", "scroll to \u201CPricing", "scroll to \"Pricing"})
        EXPECT_FALSE(RequestIntent::namesGoal(r)) << r;
}

TEST(RequestIntentHints, WithoutFormTitle) {
    auto screen = ToviTesting::look(
        {.windowTitle = "Contact form", .elements = {element({.id = 4, .role = "textfield", .label = "Notes"})}});
    const char* request = "type exactly into the Notes field on the Contact form: Hello there";
    // The text to type wrongly starts with the form's title, which the request used only to say
    // where the field is.
    Action typed(Action::Type{"Contact form: Hello there", Target::element(4), false, false});
    EXPECT_EQ(RequestIntent::withoutFormTitle(typed, request, screen),
              Action(Action::Type{"Hello there", Target::element(4), false, false}));
    // A line break after the title works like the colon, and the first flag comes through
    // unchanged.
    Action broken(Action::Type{"Contact form\nHello there", Target::element(4), true, false});
    EXPECT_EQ(RequestIntent::withoutFormTitle(broken, request, screen),
              Action(Action::Type{"Hello there", Target::element(4), true, false}));
    // With the last flag set the action comes back untouched, title included.
    Action submitting(Action::Type{"Contact form: Hello there", Target::element(4), false, true});
    EXPECT_EQ(RequestIntent::withoutFormTitle(submitting, request, screen), submitting);
    // A point target names no element, so the text is left as it is.
    Action atPoint(Action::Type{"Contact form: Hello there", Target::point(3, 4), false, false});
    EXPECT_EQ(RequestIntent::withoutFormTitle(atPoint, request, screen), atPoint);
    // The window title no longer matches the form in the request, so the prefix stays.
    auto untitled = ToviTesting::look(
        {.windowTitle = "Other", .elements = {element({.id = 4, .role = "textfield", .label = "Notes"})}});
    EXPECT_EQ(RequestIntent::withoutFormTitle(typed, request, untitled), typed);
}

}  // namespace
