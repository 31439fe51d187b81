/*
 * Checks that a pattern matches anywhere inside a longer string.
 */
#include "ToviPlatform/Regex.h"

#include <gtest/gtest.h>

namespace {

using ToviPlatform::Regex;

TEST(RegexBasics, Placeholder) { EXPECT_TRUE(Regex("a+").matches("caat")); }

}  // namespace
