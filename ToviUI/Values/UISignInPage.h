#pragma once
// The sign-in page an attempt waits on: its address, which the person can
// also open in a browser of their own, and why the browser did not open
// when it did not.
#include <optional>
#include <string>

namespace ToviUI {

struct UISignInPage {
    std::string address;
    // The browser command's failure, in its words; none while it is not
    // known to have failed.
    std::optional<std::string> browserProblem;
    bool operator==(const UISignInPage&) const = default;
};

}  // namespace ToviUI
