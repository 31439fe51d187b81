#pragma once
// E-mail recipients: the addresses shown in To, Cc and Bcc fields (or in a
// mailto link) compared with the addresses the person's request names.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ToviCore/Screen/Observation.h"
#include "ToviPlatform/Text/Regex.h"
#include "ToviReflex/Evidence/Judged.h"

namespace ToviReflex::Recipients {

// The question about the recipients shown (or refusal when they cannot be read).
[[nodiscard]] Judged review(const std::optional<std::string>& fieldText);
// Typing into a recipient field: a review when the text adds an address the request did not name.
[[nodiscard]] std::optional<Judged> entering(std::string_view text, const ToviCore::UIElementInfo* field,
                                             std::string_view task);
// A shown recipient is outside the request.
[[nodiscard]] bool sending(const ToviCore::Observation* observation, std::string_view task);
// Opening a mailto link: a review or refusal when its recipients are not the requested ones.
[[nodiscard]] std::optional<Judged> opening(std::string_view target, std::string_view task);
// A recipient field: a text entry, not secure, labelled To, Cc, Bcc, Recipients and the like.
[[nodiscard]] bool isField(const ToviCore::UIElementInfo& element);

// One address, whole: local part, "@", domain, a top-level label of letters.
const ToviPlatform::Regex& mailbox();

}  // namespace ToviReflex::Recipients
