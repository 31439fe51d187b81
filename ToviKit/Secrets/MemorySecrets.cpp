#include "ToviKit/Secrets/MemorySecrets.h"

#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

std::optional<std::string> MemorySecrets::secret(ToviCore::ProviderKind kind) const {
    std::lock_guard guard(lock_);
    auto it = values_.find(kind);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

bool MemorySecrets::hasSecret(ToviCore::ProviderKind kind) const {
    std::lock_guard guard(lock_);
    return values_.contains(kind);
}

bool MemorySecrets::setSecret(std::string_view secret, ToviCore::ProviderKind kind) {
    std::string value = ToviPlatform::Text::trimmed(secret);
    std::lock_guard guard(lock_);
    if (value.empty())
        values_.erase(kind);
    else
        values_[kind] = std::move(value);
    return true;
}

}  // namespace ToviKit
