/*
 * Checks signInScreen with a table in which each row pairs a busy flag and an optional page with
 * the complete screen expected. The busy flag chooses between the buttons and the progress
 * display, and a page adds its link, hint, browser line and cancel only while busy. Screens are
 * compared whole, so a field left out of a row is still expected to hold its default.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ToviUI/ViewLogic/SignInRules.h"

namespace ToviUI {
namespace {

TEST(SignInScreenRules, TheWaitOnAPageShowsItsLinkAndCancel) {
    const std::string address = "https://sign-in.example/oauth2/authorize?state=s";
    struct Row {
        const char* name;
        bool busy;
        std::optional<UISignInPage> page;
        SignInScreen expected;
    };
    const std::vector<Row> rows = {
        {"idle", false, std::nullopt, {.buttons = true}},
        // The launch check and a sign-out have no page.
        {"busy without a page", true, std::nullopt, {.buttons = false, .progress = true}},
        {"a page the browser took",
         true,
         UISignInPage{.address = address},
         {.buttons = false,
          .progress = true,
          .browserLine = "Finish signing in in your browser.",
          .linkHint = "Or open this link in a browser:",
          .link = address,
          .cancel = true}},
        {"a browser that failed",
         true,
         UISignInPage{.address = address, .browserProblem = "cannot open display :0"},
         {.buttons = false,
          .progress = true,
          .browserLine = "Your browser didn’t open.",
          .browserFailed = true,
          .browserReason = "cannot open display :0",
          .linkHint = "Open this link in a browser to sign in:",
          .link = address,
          .cancel = true}},
        // An attempt that ended leaves no page behind it on the idle screen.
        {"a page once idle", false, UISignInPage{.address = address}, {.buttons = true}},
    };
    // SCOPED_TRACE puts the row's name into a failure message, and EXPECT_EQ lets the later rows
    // run after one has failed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(signInScreen(row.busy, row.page), row.expected);
    }
}

}  // namespace
}  // namespace ToviUI
