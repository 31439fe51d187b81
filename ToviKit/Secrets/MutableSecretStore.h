#pragma once
// A secret store that also writes: what the model settings and the sign-in
// change keys and the session token through.
#include <string_view>

#include "ToviCore/Models/ModelChoice.h"

namespace ToviKit {

class MutableSecretStore : public ToviCore::SecretStore {
public:
    // Stores the secret trimmed of white space and line breaks, or removes
    // the stored one when nothing is left; true on success. Never throws.
    virtual bool setSecret(std::string_view secret, ToviCore::ProviderKind kind) = 0;
    // Whether an item exists, without reading its value.
    [[nodiscard]] virtual bool hasSecret(ToviCore::ProviderKind kind) const = 0;
};

}  // namespace ToviKit
