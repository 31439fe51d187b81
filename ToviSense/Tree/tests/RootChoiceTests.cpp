#include <gtest/gtest.h>

#include "ToviSense/Tree/RootChoice.h"

namespace ToviSense {
namespace {

const std::function<bool(const int&, const int&)> same = [](const int& a, const int& b) { return a == b; };

TEST(RootChoice, FocusedThenMainThenListedEachOnce) {
    auto w = RootChoice::windows<int>(
        {3, 1, 2}, 2, 1, [] { return std::vector<int>{9}; }, same);
    EXPECT_EQ(w.windows, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(w.primary, 2);
    auto noFocus = RootChoice::windows<int>(
        {3, 1}, std::nullopt, 1, [] { return std::vector<int>{}; }, same);
    EXPECT_EQ(noFocus.primary, 1);
    auto listedOnly = RootChoice::windows<int>(
        {3, 1}, std::nullopt, std::nullopt, [] { return std::vector<int>{}; }, same);
    EXPECT_EQ(listedOnly.primary, 3);
}

TEST(RootChoice, WindowChildrenOnlyWhenNothingElse) {
    int asked = 0;
    auto children = [&] {
        ++asked;
        return std::vector<int>{7, 7, 8};
    };
    auto w = RootChoice::windows<int>({}, std::nullopt, std::nullopt, children, same);
    EXPECT_EQ(w.windows, (std::vector<int>{7, 8}));
    EXPECT_EQ(w.primary, 7);
    EXPECT_EQ(RootChoice::windows<int>({4}, std::nullopt, std::nullopt, children, same).windows.size(), 1u);
    EXPECT_EQ(asked, 1);
    auto none = RootChoice::windows<int>(
        {}, std::nullopt, std::nullopt, [] { return std::vector<int>{}; }, same);
    EXPECT_FALSE(none.primary);
}

}  // namespace
}  // namespace ToviSense
