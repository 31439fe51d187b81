#pragma once
// Confirmations and questions put to the person.
#include <memory>
#include <optional>
#include <string>

#include "ToviCore/Runtime/CancelToken.h"
#include "ToviCore/Gate/GateVerdict.h"

namespace ToviCore {

struct UserAnswer {
    std::string text;
    bool countsAsConsent = false;

    bool operator==(const UserAnswer&) const = default;
};

// How a confirmation ended: no answer (none in time, or nobody to ask) is
// not the person's no.
enum class ConfirmAnswer { yes, no, unanswered };

// The asking calls block the calling task until the person answers or the
// task's token (null: never) is cancelled; a cancelled question gives no
// consent: false, or no answer.
class UserLink {
public:
    virtual ~UserLink() = default;
    // True when the person says yes.
    [[nodiscard]] virtual bool confirm(const ConfirmRequest& request, const std::shared_ptr<CancelToken>& cancel) = 0;
    // How the person answered; a link that cannot tell no answer from a no gives yes or no.
    [[nodiscard]] virtual ConfirmAnswer answerConfirm(const ConfirmRequest& request,
                                                      const std::shared_ptr<CancelToken>& cancel) {
        return confirm(request, cancel) ? ConfirmAnswer::yes : ConfirmAnswer::no;
    }
    // The person's answer; none when none comes.
    [[nodiscard]] virtual std::optional<std::string> ask(const std::string& question,
                                                         const std::shared_ptr<CancelToken>& cancel) = 0;
    // Without its own reading of consent, any answer of ask counts as consent.
    [[nodiscard]] virtual std::optional<UserAnswer> askDetailed(const std::string& question,
                                                                const std::shared_ptr<CancelToken>& cancel) {
        std::optional<std::string> answer = ask(question, cancel);
        if (!answer) return std::nullopt;
        return UserAnswer{std::move(*answer), true};
    }
    // Passes a sentence to the person without waiting.
    virtual void say(const std::string& sentence) = 0;
};

}  // namespace ToviCore
