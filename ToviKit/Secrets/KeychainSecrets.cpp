#include "ToviKit/Secrets/KeychainSecrets.h"

#include "ToviCore/Support/AssistantName.h"
#include "ToviPlatform/Data/Crypto.h"
#include "ToviPlatform/Desktop/Desktop.h"
#include "ToviPlatform/System/Log.h"
#include "ToviPlatform/Text/Text.h"

namespace ToviKit {

namespace {

using ToviCore::ProviderKind;
using ToviPlatform::OSStatus;
namespace Status = ToviPlatform::KeychainStatus;

const ToviPlatform::Logger& log() {
    static const ToviPlatform::Logger logger("Tovi", "secrets");
    return logger;
}

// The installed keychain, held for the call; none when the desktop has none.
std::shared_ptr<ToviPlatform::Keychain> keychain() {
    auto desktop = ToviPlatform::currentDesktop();
    if (!desktop || !desktop->hasKeychain()) return nullptr;
    return desktop->keychainFacility;
}

// Says which call failed and its status; never anything of the secret.
void logFailure(std::string_view call, OSStatus status, const std::string& account) {
    log().error(std::string("Keychain ") + std::string(call) + " for account " + account + " failed with status " +
                std::to_string(status));
}

}  // namespace

KeychainSecrets KeychainSecrets::macSession() {
    return KeychainSecrets(std::string(appService), std::string(sessionAccount));
}

std::string KeychainSecrets::scopedAccount(std::string_view url) {
    return "local." + ToviPlatform::Crypto::sha256Hex(ToviPlatform::Text::trimmed(url));
}

KeychainSecrets KeychainSecrets::scoped(std::string_view url) const {
    if (url == sharedModelURL()) return macSession();
    return KeychainSecrets(service, scopedAccount(url));
}

std::string KeychainSecrets::account(ProviderKind kind) const {
    return kind == ProviderKind::local ? localAccount : ToviCore::rawValue(kind);
}

std::string KeychainSecrets::label(ProviderKind kind) const {
    if (kind == ProviderKind::local && localAccount == sessionAccount)
        return ToviCore::AssistantName::named("@NAME@ sign-in");
    return ToviCore::AssistantName::named("@NAME@: ") + ToviCore::displayName(kind) + " API key";
}

ToviPlatform::SecItemQuery KeychainSecrets::query(ProviderKind kind) const {
    return ToviPlatform::SecItemQuery{.service = service, .account = account(kind)};
}

std::optional<std::string> KeychainSecrets::secret(ProviderKind kind) const { return read(kind).key; }

ToviCore::SecretRead KeychainSecrets::read(ProviderKind kind) const {
    using ToviCore::SecretFailure;
    auto chain = keychain();
    if (!chain) return {.failure = SecretFailure::unavailable};
    auto copied = chain->copyMatching(query(kind), ToviPlatform::SecReturn::data);
    if (copied.status == Status::interactionNotAllowed) return {.failure = SecretFailure::locked};
    if (copied.status == Status::notAvailable)
        return {.failure = SecretFailure::unavailable, .reason = chain->unavailableReason().value_or("")};
    if (!copied.ok() || !copied.data) return {};
    if (copied.data->empty() || !ToviPlatform::Text::isValidUTF8(*copied.data)) return {};
    return {.key = std::move(copied.data)};
}

bool KeychainSecrets::hasSecret(ProviderKind kind) const {
    auto chain = keychain();
    return chain && chain->copyMatching(query(kind), ToviPlatform::SecReturn::attributes).ok();
}

bool KeychainSecrets::setSecret(std::string_view secret, ProviderKind kind) {
    auto chain = keychain();
    const auto base = query(kind);
    if (!chain) {
        logFailure("save", Status::notAvailable, base.account);
        return false;
    }
    std::string value = ToviPlatform::Text::trimmed(secret);
    if (value.empty()) {
        const OSStatus deleted = chain->deleteItems(base);
        if (deleted == Status::success || deleted == Status::itemNotFound) return true;
        logFailure("delete", deleted, base.account);
        return false;
    }
    const OSStatus updated = chain->update(base, {.valueData = value});
    if (updated == Status::success) return true;
    if (updated != Status::itemNotFound) {
        logFailure("update", updated, base.account);
        return false;
    }
    const OSStatus added = chain->add({.query = base, .label = label(kind), .valueData = std::move(value)});
    if (added == Status::success) return true;
    logFailure("add", added, base.account);
    return false;
}

}  // namespace ToviKit
