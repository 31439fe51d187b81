#pragma once
// Secrets in memory only, for a coordinator built without a keychain. The
// running application never makes one.
#include <map>
#include <mutex>
#include <string>

#include "ToviKit/Secrets/MutableSecretStore.h"

namespace ToviKit {

class MemorySecrets : public MutableSecretStore {
public:
    MemorySecrets() = default;
    [[nodiscard]] std::optional<std::string> secret(ToviCore::ProviderKind kind) const override;
    [[nodiscard]] bool hasSecret(ToviCore::ProviderKind kind) const override;
    // Never fails: always true.
    bool setSecret(std::string_view secret, ToviCore::ProviderKind kind) override;

private:
    mutable std::mutex lock_;
    std::map<ToviCore::ProviderKind, std::string> values_;
};

}  // namespace ToviKit
