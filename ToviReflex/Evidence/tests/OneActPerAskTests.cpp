/*
 * Exercises the reading of a typed clause, of an input action and of a look at the screen, each
 * reduced to a small answer: the object of the act, one or many, a number of acts, the dialogs
 * shown, the rows selected. The clause tests turn literals into words with split and pass the kind
 * of act along, because the same words can read differently for a send and a delete. The screen
 * tests build observations by hand and pass them as pointers, where null stands for having no
 * look. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Evidence/OneActPerAsk.h"
#include "ToviReflex/Evidence/tests/EvidenceTestSupport.h"
#include "ToviTesting/Looks.h"

namespace ToviReflex {
namespace {

using namespace OneActPerAsk;
using EvidenceTests::split;
using ToviTesting::element;
using K = WaiverKind;

// The kind decides whether the clause has an object at all: "reply to mom i'll be late" gives
// "mom" for a send and nothing for a delete. Trailing matter is cut off, so "that john sent" and
// "please" go, and a possessor yields to the thing owned, as "john's email" gives "email". A count
// above one keeps its whole phrase, while "1 of the photos" shrinks to "1".
TEST(OneActPerAsk, ObjectOfAnAsk) {
    struct Case {
        const char* clause;
        K kind;
        // Split in the same way as the clause before comparing; an empty string expects no object
        // words.
        const char* object;
    };
    const Case cases[] = {
        {"delete", K::delete_, ""},
        {"get rid of the old files", K::delete_, "the old files"},
        {"throw away the receipts please", K::delete_, "the receipts"},
        {"click delete on the email", K::delete_, ""},
        {"delete that email", K::delete_, "that email"},
        {"delete the email that john sent", K::delete_, "the email"},
        {"delete all of them", K::delete_, "all of them"},
        {"delete a copy of it", K::delete_, "a copy"},
        {"delete two of the photos", K::delete_, "two of the photos"},
        {"delete 3 of the photos", K::delete_, "3 of the photos"},
        {"delete 1 of the photos", K::delete_, "1"},
        {"delete john's", K::delete_, "john's"},
        {"delete john's email", K::delete_, "email"},
        {"delete the emails they sent", K::delete_, "the emails"},
        {"delete all they sent", K::delete_, "all they"},
        {"reply to mom i'll be late", K::send, "mom"},
        {"reply to mom i'll be late", K::delete_, ""},
        {"write back to jane", K::send, ""},
        {"e mail the report to bob", K::send, "the report"},
        {"send the report now please", K::send, "the report"},
        {"send it", K::send, "it"},
    };
    for (const Case& c : cases) EXPECT_EQ(object(split(c.clause), c.kind), split(c.object)) << c.clause;
    // The key is a string, not a word list, and drops the leading "the" and the tail "from
    // monday", so differently worded asks for the same thing can be compared.
    EXPECT_EQ(objectKey(split("delete the two drafts from monday"), K::delete_), "two drafts");
    EXPECT_EQ(objectKey(split("delete"), K::delete_), "");
}

// An empty optional means that no singular was made, which covers words without a plural s
// ("email"), a double s ("boss"), possessives and short words such as "its" and "os". Otherwise
// the ending is undone by its spelling: "boxes" loses "es" and "entries" turns "ies" into "y".
TEST(OneActPerAsk, Singular) {
    EXPECT_EQ(singular("boss"), std::nullopt);
    EXPECT_EQ(singular("emails"), "email");
    EXPECT_EQ(singular("boxes"), "box");
    EXPECT_EQ(singular("entries"), "entry");
    EXPECT_EQ(singular("its"), std::nullopt);
    EXPECT_EQ(singular("email"), std::nullopt);
    EXPECT_EQ(singular("john's"), std::nullopt);
    EXPECT_EQ(singular("os"), std::nullopt);
}

// A plural noun is not enough: "one of the files" is single. The kind matters too: "all" and "the
// files" are many for a delete but not for a send, while "the emails" and "each" are many for a
// send. "everything" counts, yet "every thing" in two words does not.
TEST(OneActPerAsk, ManyOrAll) {
    struct Case {
        const char* clause;
        K kind;
        bool plural;
    };
    const Case cases[] = {
        {"delete these emails", K::delete_, true},
        {"delete this email", K::delete_, false},
        {"delete another one", K::delete_, false},
        {"delete them all", K::delete_, true},
        {"delete everything", K::delete_, true},
        {"send all", K::send, false},
        {"send each", K::send, true},
        {"delete all of them", K::delete_, true},
        {"delete two of the photos", K::delete_, true},
        {"delete them", K::delete_, true},
        {"delete the rest", K::delete_, true},
        {"delete it", K::delete_, false},
        {"delete that", K::delete_, false},
        {"delete every file", K::delete_, true},
        {"delete every thing", K::delete_, false},
        {"send every email", K::send, true},
        {"send the emails", K::send, true},
        {"send the files", K::send, false},
        {"delete the files", K::delete_, true},
        {"delete one of the files", K::delete_, false},
        {"delete the", K::delete_, false},
        {"delete all", K::delete_, true},
    };
    for (const Case& c : cases) EXPECT_EQ(isPluralOrTotal(split(c.clause), c.kind), c.plural) << c.clause;
}

TEST(OneActPerAsk, ActCount) {
    using A = ToviCore::Action;
    const ToviCore::Target t = ToviCore::Target::point({1, 2});
    EXPECT_EQ(actCount(A(A::Click{.target = t, .count = 2})), 2);
    // A count of zero is still one act, as is a key pressed zero times below.
    EXPECT_EQ(actCount(A(A::Click{.target = t, .count = 0})), 1);
    // One line break and the submit make two acts.
    EXPECT_EQ(actCount(A(A::Type{.text = "one\ntwo", .submit = true})), 2);
    // The pair \r\n is a single break and the lone \r another, so this makes two without a submit.
    EXPECT_EQ(actCount(A(A::Type{.text = "one\r\ntwo\rthree", .submit = false})), 2);
    EXPECT_EQ(actCount(A(A::Type{.text = "one", .submit = false})), 1);
    EXPECT_EQ(actCount(A(A::Key{.combo = "return", .times = 0})), 1);
    EXPECT_EQ(actCount(A(A::Key{.combo = "return", .times = 3})), 3);
    EXPECT_EQ(actCount(A(A::Scroll{.dy = 5})), 1);
}

TEST(OneActPerAsk, DialogsOnScreen) {
    EXPECT_TRUE(dialogs(nullptr).empty());
    ToviCore::Observation look;
    // Sheet and alert survive. The key is the lower-cased role and the frame cut toward zero, so
    // 100.7 becomes 100 and -3.9 becomes -3. The dialog of zero width, the button, and the frames
    // whose x is too large for an integer or not a number are left out.
    look.elements = {
        element({.id = 1, .role = "Sheet", .frame = {100.7, 50.2, 400, 300}}),
        element({.id = 2, .role = "dialog", .frame = {0, 0, 0, 10}}),
        element({.id = 3, .role = "button", .frame = {1, 1, 1, 1}}),
        element({.id = 4, .role = "alert", .frame = {-3.9, 2, 10, 10}}),
        element({.id = 5, .role = "alert", .frame = {1e300, 2, 10, 10}}),
        element({.id = 6, .role = "alert", .frame = {std::numeric_limits<double>::quiet_NaN(), 2, 10, 10}})};
    EXPECT_EQ(dialogs(&look), (std::set<std::string>{"sheet@100,50,400,300", "alert@-3,2,10,10"}));
}

TEST(OneActPerAsk, SelectedItems) {
    EXPECT_EQ(selectedItems(nullptr, nullptr), 0);
    ToviCore::Observation look;
    auto row = [](std::int64_t id, double x, double y, const char* value) {
        auto e = element({.id = id, .role = "row", .frame = {x, y, 300, 20}});
        e.value = value;
        return e;
    };
    // A left list with two selected rows, a right list with one.
    look.elements = {row(1, 20.5, 0, "Selected"), row(2, 20.5, 20, "selected, 3 of 12"), row(3, 20.5, 40, ""),
                     row(4, 400, 0, "Selected"), row(5, 400, 20, "")};
    // The first button lies over the right list, which spans x 400 to 700. The second, at x 0 to
    // 10, lies over neither list but is closer to the left one.
    auto nearRight = element({.id = 9, .role = "button", .label = "Delete", .frame = {450, 100, 10, 10}});
    auto nearLeft = element({.id = 10, .role = "button", .label = "Delete", .frame = {0, 100, 10, 10}});
    EXPECT_EQ(selectedItems(&look, &nearRight), 1);
    EXPECT_EQ(selectedItems(&look, &nearLeft), 2);
    EXPECT_EQ(selectedItems(&look, nullptr), 2);  // the longest list
    // Element 4 is a row of the right list, which has one selected row.
    look.focusedElementID = 4;
    EXPECT_EQ(selectedItems(&look, &nearLeft), 1);  // the focus wins over near

    // No row selected: checked boxes inside the rows count instead.
    ToviCore::Observation boxes;
    auto box = element({.id = 20, .role = "CheckBox", .frame = {25, 2, 10, 10}});
    box.value = "On";
    auto outside = element({.id = 21, .role = "checkbox", .frame = {900, 2, 10, 10}});
    outside.value = "on";
    // "unselected" must not pass for "selected". The box at (25, 2) lies inside the first row; the
    // one at x 900 lies in no row and is not counted.
    boxes.elements = {row(1, 20, 0, ""), row(2, 20, 20, "unselected"), box, outside};
    EXPECT_EQ(selectedItems(&boxes, nullptr), 1);
    // Takes off both checkboxes, leaving two rows with nothing selected or checked.
    boxes.elements.pop_back();
    boxes.elements.pop_back();
    EXPECT_EQ(selectedItems(&boxes, nullptr), 0);
}

// Words run out after ten; larger and negative numbers come back as digits.
TEST(OneActPerAsk, NumberWord) {
    EXPECT_EQ(numberWord(0), "none");
    EXPECT_EQ(numberWord(1), "one");
    EXPECT_EQ(numberWord(10), "ten");
    EXPECT_EQ(numberWord(11), "11");
    EXPECT_EQ(numberWord(-1), "-1");
}

}  // namespace
}  // namespace ToviReflex
