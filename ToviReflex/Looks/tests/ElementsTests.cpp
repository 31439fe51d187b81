/*
 * Checks the role tests with mixed-case roles, exact table roles and roles that pass only by the
 * looser rules.
 */
#include <gtest/gtest.h>

#include "ToviReflex/Looks/Elements.h"
#include "ToviTesting/Looks.h"

using namespace ToviReflex;
using ToviTesting::element;

TEST(Elements, RolesThatCommitOrTakeText) {
    // The group and label are the same as in the refused case below; only the action differs,
    // which shows that the action decides.
    auto pressable = element({.id = 1, .role = "group", .label = "Card"});
    pressable.actions = {"press"};
    EXPECT_TRUE(Elements::isCommitRole(element({.id = 1, .role = "button"})));
    EXPECT_TRUE(Elements::isCommitRole(element({.id = 1, .role = "RadioButton"})));
    EXPECT_TRUE(Elements::isCommitRole(pressable));
    EXPECT_FALSE(Elements::isCommitRole(element({.id = 1, .role = "group", .label = "Card"})));
    EXPECT_FALSE(Elements::isCommitRole(element({.id = 1, .role = "statictext", .label = "Hi"})));
    EXPECT_TRUE(Elements::isTextEntry(element({.id = 1, .role = "TextField"})));
    // This role is in no table and passes because it contains "text" without "static".
    EXPECT_TRUE(Elements::isTextEntry(element({.id = 1, .role = "richtextbox"})));
    EXPECT_FALSE(Elements::isTextEntry(element({.id = 1, .role = "statictext"})));
}
