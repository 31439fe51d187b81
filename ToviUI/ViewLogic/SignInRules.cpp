#include "ToviUI/ViewLogic/SignInRules.h"

namespace ToviUI {

SignInScreen signInScreen(bool busy, const std::optional<UISignInPage>& page) {
    SignInScreen screen{.buttons = !busy, .progress = busy};
    // A page outlives no attempt; the launch check and a sign-out have none.
    if (!busy || !page) return screen;
    screen.browserFailed = page->browserProblem.has_value();
    screen.browserLine = screen.browserFailed ? SignInTexts::browserFailed : SignInTexts::continueInBrowser;
    screen.browserReason = page->browserProblem.value_or("");
    screen.linkHint = screen.browserFailed ? SignInTexts::onlyTheLink : SignInTexts::alsoTheLink;
    screen.link = page->address;
    screen.cancel = true;
    return screen;
}

}  // namespace ToviUI
