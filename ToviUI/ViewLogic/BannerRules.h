#pragma once
// The banners over the main window: the message banner's symbol and tint by
// kind, the pending-answer banner, counted in the router while shown, and
// the page the banners go by.
#include <string>

#include "ToviUI/State/ToviRouter.h"
#include "ToviUI/Values/ToviDestination.h"
#include "ToviUI/Values/UIChoices.h"

namespace ToviUI {

enum class BannerTint { teal, orange };

struct MessageBannerLook {
    std::string symbol;
    BannerTint tint = BannerTint::teal;
    bool operator==(const MessageBannerLook&) const = default;
};
[[nodiscard]] MessageBannerLook messageBannerLook(UIMessageKind kind);

// One pending-answer banner on screen: counted from construction to
// destruction. Its Answer button brings the composer forward with focus.
class PendingAnswerPresence {
public:
    explicit PendingAnswerPresence(ToviRouter& router);
    ~PendingAnswerPresence();
    PendingAnswerPresence(const PendingAnswerPresence&) = delete;
    PendingAnswerPresence& operator=(const PendingAnswerPresence&) = delete;

    void answer();

private:
    ToviRouter& router_;
};

// The page the main window shows. A settings pane opens in a window of its
// own, so while the router points at one the main window keeps the page it
// showed: a reply's banner on the conversation stays away, as it does
// whenever the conversation shows.
class ShownPage {
public:
    // Each destination the router takes.
    void follow(const ToviDestination& destination);
    [[nodiscard]] const ToviDestination& page() const { return page_; }
    [[nodiscard]] bool onConversation() const { return page_.isHome(); }

private:
    ToviDestination page_ = ToviDestination::home();
};

}  // namespace ToviUI
