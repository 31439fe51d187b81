#pragma once
// A store whose keychain cannot answer (locked, or no Secret Service): every
// read fails so, and no key is ever given.
#include "ToviCore/Models/ModelChoice.h"

namespace ToviKit::Testing {

class UnreadableSecrets : public ToviCore::SecretStore {
public:
    explicit UnreadableSecrets(ToviCore::SecretFailure failure) : failure(failure) {}
    [[nodiscard]] std::optional<std::string> secret(ToviCore::ProviderKind) const override { return std::nullopt; }
    [[nodiscard]] ToviCore::SecretRead read(ToviCore::ProviderKind) const override { return {.failure = failure}; }

    const ToviCore::SecretFailure failure;
};

}  // namespace ToviKit::Testing
