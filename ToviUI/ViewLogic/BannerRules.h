#pragma once
// The banners over the main window: the message banner's symbol and tint by
// kind, and the pending-answer banner, counted in the router while shown.
#include <string>

#include "ToviUI/State/ToviRouter.h"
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

}  // namespace ToviUI
