#pragma once
// What the sign-in screen shows by the app entry's sign-in state: the two
// ways in while idle; while busy the progress row, and while an attempt
// waits on its page how the browser went, the page's link to open in a
// browser of the person's own, and Cancel.
#include <optional>
#include <string>
#include <string_view>

#include "ToviUI/Values/UISignInPage.h"

namespace ToviUI {

struct SignInScreen {
    // "Sign in with Google" and "Sign in with email".
    bool buttons = true;
    // The spinner and "Checking your account…".
    bool progress = false;
    // While an attempt waits on its page; each empty otherwise.
    std::string browserLine;
    bool browserFailed = false;
    std::string browserReason;
    std::string linkHint;
    std::string link;
    bool cancel = false;
    bool operator==(const SignInScreen&) const = default;
};

[[nodiscard]] SignInScreen signInScreen(bool busy, const std::optional<UISignInPage>& page);

namespace SignInTexts {
inline constexpr std::string_view continueInBrowser = "Finish signing in in your browser.";
inline constexpr std::string_view browserFailed = "Your browser didn’t open.";
inline constexpr std::string_view alsoTheLink = "Or open this link in a browser:";
inline constexpr std::string_view onlyTheLink = "Open this link in a browser to sign in:";
inline constexpr std::string_view copyLink = "Copy Link";
inline constexpr std::string_view copied = "Copied";
}  // namespace SignInTexts

}  // namespace ToviUI
