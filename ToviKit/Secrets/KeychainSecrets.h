#pragma once
// The secrets in the keychain: one generic password per provider kind,
// under the store's service, reached through the installed desktop's
// Keychain on the caller's thread. Immutable, so any thread may use it.
//
//   KeychainSecrets keys(std::string(KeychainSecrets::appService));
//   keys.scoped(to: baseURL).secret(ProviderKind::local);   // the server's key
//
// Nothing is ever kept anywhere else: a keychain that is locked, absent or
// not installed fails the call (false, or no secret; `read` says which).
#include <memory>
#include <string>
#include <string_view>

#include "ToviKit/Secrets/MutableSecretStore.h"
#include "ToviPlatform/Desktop/Keychain.h"
#include "ToviPlatform/Desktop/Preferences.h"
#include "ToviUI/Values/UISettings.h"

namespace ToviKit {

class KeychainSecrets : public MutableSecretStore {
public:
    // The application's bundle identifier (also its preferences domain): the
    // service of the provider store and of the session store.
    static constexpr std::string_view appService = ToviPlatform::PreferencesDomain::lanternfly;
    static constexpr std::string_view defaultLocalAccount = "local";
    static constexpr std::string_view sessionAccount = "lanternfly.session";
    // The base address of the account's hosted model, whose key is the
    // session token.
    [[nodiscard]] static std::string sharedModelURL() { return ToviUI::UIModelSettings::sharedModelURL(); }

    explicit KeychainSecrets(std::string service, std::string localAccount = std::string(defaultLocalAccount))
        : service(std::move(service)), localAccount(std::move(localAccount)) {}

    // The session store: the account service's token is its `local` secret.
    [[nodiscard]] static KeychainSecrets macSession();
    // The store of the key of the model server at `url`: the session store
    // for the account's hosted model, otherwise this service with the
    // scoped local account of the address.
    [[nodiscard]] KeychainSecrets scoped(std::string_view url) const;
    // "local." and the SHA-256 of the address trimmed of white space and
    // line breaks, in lower-case hexadecimal.
    [[nodiscard]] static std::string scopedAccount(std::string_view url);

    [[nodiscard]] std::optional<std::string> secret(ToviCore::ProviderKind kind) const override;
    // A locked keychain reads as `locked`; one not installed or not answering
    // (no Secret Service) as `unavailable`. No item, or one whose value is
    // empty or not UTF-8, is no key.
    [[nodiscard]] ToviCore::SecretRead read(ToviCore::ProviderKind kind) const override;
    [[nodiscard]] bool hasSecret(ToviCore::ProviderKind kind) const override;
    bool setSecret(std::string_view secret, ToviCore::ProviderKind kind) override;

    // The account of a kind in this store, and the label an item of it gets when added.
    [[nodiscard]] std::string account(ToviCore::ProviderKind kind) const;
    [[nodiscard]] std::string label(ToviCore::ProviderKind kind) const;
    // The base query of a kind: generic password, the service, the kind's account.
    [[nodiscard]] ToviPlatform::SecItemQuery query(ToviCore::ProviderKind kind) const;

    const std::string service;
    const std::string localAccount;
};

// The key store for the model server at `url`: a keychain store's own
// scope for it (KeychainSecrets::scoped), any other store as it is.
template <class Store>
[[nodiscard]] std::shared_ptr<Store> keysFor(const std::shared_ptr<Store>& secrets, std::string_view url) {
    if (const auto* keychain = dynamic_cast<const KeychainSecrets*>(secrets.get()))
        return std::make_shared<KeychainSecrets>(keychain->scoped(url));
    return secrets;
}

}  // namespace ToviKit
