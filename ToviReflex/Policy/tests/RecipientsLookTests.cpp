/*
 * Checks which actions call for a new look at the screen because they may send a message to the
 * recipients shown. One composer look, with a filled "To" field and a Send button, is tried with
 * clicks, menus, keys and typing. A look without recipients then shows that the key alone is not
 * enough.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Policy/SafetyPolicy.h"
#include "ToviTesting/Looks.h"

namespace ToviReflex {
namespace {

using ToviTesting::element;

TEST(SafetyPolicyRecipients, FreshLookBeforeASend) {
    using A = ToviCore::Action;
    auto composer = ToviTesting::look(
        {.elements = {
             element(
                 {.id = 1, .role = "textfield", .label = "To", .value = "jane@example.com", .frame = {0, 0, 300, 20}}),
             element({.id = 5, .role = "button", .label = "Send", .frame = {400, 0, 60, 20}})}});
    // The focus is in the "To" field, so the key cases below are judged as pressed there.
    composer.focusedElementID = 1;
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "return"}), nullptr));
    EXPECT_TRUE(SafetyPolicy::recipientsNeedFreshLook(A(A::Click{.target = ToviCore::Target::element(5)}), &composer));
    EXPECT_TRUE(SafetyPolicy::recipientsNeedFreshLook(A(A::Menu{.path = {"Message", "Send"}}), &composer));
    // An amount in the menu title makes the difference: "Send" needs the look, "Send $5" does not.
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Menu{.path = {"Message", "Send $5"}}), &composer));
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Menu{.path = {"File", "Save"}}), &composer));
    // Plain return and shift+return do not count as sending here; return with cmd or ctrl does.
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "return"}), &composer));
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "shift+return"}), &composer));
    EXPECT_TRUE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "cmd+return"}), &composer));
    EXPECT_TRUE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "ctrl+return"}), &composer));
    EXPECT_TRUE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "cmd+shift+d"}), &composer));
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "cmd+d"}), &composer));
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Type{.text = "hi"}), &composer));
    auto plain = ToviTesting::look(
        {.elements = {
             element({.id = 1, .role = "textfield", .label = "Name", .value = "x", .frame = {0, 0, 300, 20}})}});
    // The same cmd+return as above, but the only field is "Name", so there are no recipients to
    // check again.
    EXPECT_FALSE(SafetyPolicy::recipientsNeedFreshLook(A(A::Key{.combo = "cmd+return"}), &plain));
}

}  // namespace
}  // namespace ToviReflex
