#pragma once
// The Keychain over the Secret Service (libsecret, the session bus): one
// item per generic password, with the attributes "service", "account" and
// "accessible" of its own schema and the item's label.
//
// A Secret Service that is missing, has no default collection or keeps it
// locked fails every call (notAvailable, interactionNotAllowed); nothing
// ever asks the person to unlock it, and nothing is kept anywhere else.
#include <memory>
#include <optional>
#include <string>

#include "ToviPlatform/Desktop/Keychain.h"

namespace ToviPlatform::Linux {

[[nodiscard]] std::shared_ptr<Keychain> makeKeychain();

// Why the Keychain cannot be used here (no session bus, no Secret Service,
// no default collection, a locked one); none when it can.
[[nodiscard]] std::optional<std::string> keychainMissing();

}  // namespace ToviPlatform::Linux
